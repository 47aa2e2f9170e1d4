/*
 * Lays out and paints a wide button holding an optional tag, a name, a dot and a caret. The layout
 * is computed from width, height and the dot's visibility: the name's area comes first, the tag
 * takes its left end if there is room, and the text gets the rest. The dot is a child component
 * whose visibility also decides how much room the name gives up. The caret repeats the name area's
 * arithmetic, so the two must change together.
 */
#include "rack/editor/ChainNameButton.h"

#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/TextMetrics.h"

#include <algorithm>
#include <cmath>

namespace qb::rack::ui
{
namespace
{
constexpr int kTextLeft = 12;
constexpr int kRightPadding = 24; ///< text and caret keep this much from the edges together
constexpr int kCaretColumn = 12;
constexpr int kRoomForDot = 22;
constexpr int kRoomWithoutDot = 8;
constexpr float kFontHeight = 12.5f;
constexpr float kDotDiameter = 6.0f;
constexpr float kTagFontHeight = 9.5f;
constexpr int kTagPadding = 5; ///< left and right of the tag's text, inside its outline
constexpr int kTagHeight = 15;
constexpr int kTagGap = 6;        ///< between the tag and the name
constexpr int kMinNameWidth = 24; ///< the tag is left out when it would leave the name less

/** The name's area without a tag: from x = 12 to the caret, less the dot's room. */
juce::Rectangle<int> nameArea (int width, int height, bool dotVisible) noexcept
{
    // At width 200, c is 176 and m is 12, so the name is 156 wide without the dot and 142 with it,
    // ending at x = 154. The min and max calls take narrow buttons down to an empty area: at width
    // 30, c and m are both 6 and the width is 0.
    const int c = std::max (0, width - kRightPadding);
    const int m = std::min (c, kCaretColumn);
    const int room = dotVisible ? kRoomForDot : kRoomWithoutDot;
    return {kTextLeft, 0, c - m - std::min (c - m, room), height};
}
} // namespace

ChainNameButton::Dot::Dot (const qb::ui::Theme* t)
    : theme (t)
{
    // Lets clicks on the dot reach the button beneath it.
    setInterceptsMouseClicks (false, false);
}

void ChainNameButton::Dot::paint (juce::Graphics& g)
{
    g.setColour (theme->accent);
    g.fillEllipse (getLocalBounds().toFloat().withSizeKeepingCentre (kDotDiameter, kDotDiameter));
}

ChainNameButton::ChainNameButton (const qb::ui::Theme* t)
    : qb::ui::Button ("Chain presets")
    , theme (t)
    , editedDot (t)
{
    setButtonText ("Chain presets");
    setTooltip ("Choose, save or delete a whole-chain preset.");
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    // Added without being made visible, so the dot stays hidden until it is shown explicitly.
    addChildComponent (editedDot);
}

ChainNameButton::~ChainNameButton() = default;

juce::Rectangle<int> ChainNameButton::tagArea (int width, int height, bool dotVisible)
{
    const auto name = nameArea (width, height, dotVisible);
    // Rounded up, so a fractional text width does not leave the tag a pixel too narrow.
    const int tagWidth =
        static_cast<int> (
            std::ceil (qb::ui::type::stringWidth (qb::ui::type::semiBoldAt (kTagFontHeight), kUserTag))) +
        2 * kTagPadding;
    // A tag 30 wide needs a name area of at least 30 + 6 + 24 = 60. The empty rectangle returned
    // otherwise tells textArea() and paintButton() to leave the tag out.
    if (name.getWidth() < tagWidth + kTagGap + kMinNameWidth || height < kTagHeight)
        return {};
    return {name.getX(), (height - kTagHeight) / 2, tagWidth, kTagHeight};
}

juce::Rectangle<int> ChainNameButton::textArea (int width, int height, bool dotVisible, bool userTag)
{
    auto name = nameArea (width, height, dotVisible);
    // An empty tag leaves the name its full area, so hiding the tag for lack of room also gives
    // back its gap.
    if (const auto tag = userTag ? tagArea (width, height, dotVisible) : juce::Rectangle<int>();
        !tag.isEmpty())
        name.setLeft (tag.getRight() + kTagGap);
    return name;
}

void ChainNameButton::setUserTag (bool shown)
{
    if (userTag == shown)
        return;
    userTag = shown;
    repaint();
}

juce::Point<float> ChainNameButton::caretCentre (int width, int height) noexcept
{
    // The same c and m as in nameArea(). At width 200 the caret column runs from 176 to 188 and
    // its centre is x = 182; at 24 or less c is 0 and the centre stays at 12.
    const int c = std::max (0, width - kRightPadding);
    const int m = std::min (c, kCaretColumn);
    return {static_cast<float> (kTextLeft + c - m) + static_cast<float> (m) * 0.5f,
            static_cast<float> (height) * 0.5f};
}

void ChainNameButton::resized()
{
    // At width 200 the dot's box runs from 162 to 176, ending where the caret column starts and
    // clear of the name, which stops at 154. These numbers are not derived from the constants
    // above, so a change there must be matched here.
    editedDot.setBounds (getWidth() - 38, 0, 14, getHeight());
}

void ChainNameButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    getLookAndFeel().drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId),
                                           highlighted, down);

    const bool dotVisible = editedDot.isVisible();
    if (const auto tag = userTag ? tagArea (getWidth(), getHeight(), dotVisible) : juce::Rectangle<int>();
        !tag.isEmpty())
    {
        g.setColour (theme->textDim);
        // Half a pixel in, so the one-pixel outline falls on whole pixels inside the tag's area.
        g.drawRoundedRectangle (tag.toFloat().reduced (0.5f), 3.0f, 1.0f);
        g.setFont (qb::ui::type::semiBoldAt (kTagFontHeight));
        g.drawText (kUserTag, tag, juce::Justification::centred, false);
    }

    g.setColour (theme->text);
    g.setFont (qb::ui::type::semiBoldAt (kFontHeight));
    // One line at a minimum horizontal scale of 1 means a long name is cut short with an ellipsis
    // rather than squeezed.
    g.drawFittedText (getButtonText(), textArea (getWidth(), getHeight(), dotVisible, userTag),
                      juce::Justification::centredLeft, 1, 1.0f);

    const auto centre = caretCentre (getWidth(), getHeight());
    juce::Path caret;
    caret.startNewSubPath (centre.x - 4.0f, centre.y - 2.0f);
    caret.lineTo (centre.x, centre.y + 2.0f);
    caret.lineTo (centre.x + 4.0f, centre.y - 2.0f);
    g.setColour (highlighted ? theme->text : theme->textDim);
    g.strokePath (caret,
                  juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

} // namespace qb::rack::ui
