#include "rack/editor/ChainNameButton.h"

#include "foundation/ui/BrandTypefaces.h"

#include <algorithm>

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
} // namespace

ChainNameButton::Dot::Dot (const qb::ui::Theme* t)
    : theme (t)
{
    setInterceptsMouseClicks (false, false);
}

void ChainNameButton::Dot::paint (juce::Graphics& g)
{
    g.setColour (theme->accent);
    g.fillEllipse (getLocalBounds().toFloat().withSizeKeepingCentre (kDotDiameter, kDotDiameter));
}

ChainNameButton::ChainNameButton (const qb::ui::Theme* t)
    : juce::Button ("Chain presets")
    , theme (t)
    , editedDot (t)
{
    setButtonText ("Chain presets");
    setTooltip ("Choose, save or delete a whole-chain preset.");
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    addChildComponent (editedDot);
}

ChainNameButton::~ChainNameButton() = default;

juce::Rectangle<int> ChainNameButton::textArea (int width, int height, bool dotVisible) noexcept
{
    const int c = std::max (0, width - kRightPadding);
    const int m = std::min (c, kCaretColumn);
    const int room = dotVisible ? kRoomForDot : kRoomWithoutDot;
    return {kTextLeft, 0, c - m - std::min (c - m, room), height};
}

juce::Point<float> ChainNameButton::caretCentre (int width, int height) noexcept
{
    const int c = std::max (0, width - kRightPadding);
    const int m = std::min (c, kCaretColumn);
    return {static_cast<float> (kTextLeft + c - m) + static_cast<float> (m) * 0.5f,
            static_cast<float> (height) * 0.5f};
}

void ChainNameButton::resized()
{
    editedDot.setBounds (getWidth() - 38, 0, 14, getHeight());
}

void ChainNameButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    getLookAndFeel().drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId),
                                           highlighted, down);

    g.setColour (theme->text);
    g.setFont (qb::ui::type::semiBoldAt (kFontHeight));
    g.drawFittedText (getButtonText(), textArea (getWidth(), getHeight(), editedDot.isVisible()),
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
