/*
 * Paints a dashed, rounded box holding a plus and a caption. Every shape is placed from one float
 * rectangle computed at the start of painting, so a change to that rectangle moves the outline,
 * tint, plus and caption together. Hover and press change colours alone, not the layout.
 */
#include "rack/editor/AddSlotButton.h"

#include "foundation/ui/BrandTypefaces.h"

#include <cmath>

namespace qb::rack::ui
{
namespace
{
constexpr float kCornerRadius = 6.0f;
constexpr float kDashes[] = {4.0f, 3.0f};
constexpr float kPlusHalf = 8.0f;  ///< half the length of each bar of the plus
constexpr float kPlusAbove = 9.0f; ///< the plus sits this far above the box's centre
constexpr float kLabelGap = 14.0f; ///< the label's top below the plus's centre
} // namespace

AddSlotButton::AddSlotButton (const qb::ui::Theme& t)
    : qb::ui::TextButton ("+ Add")
    , theme (t)
{
}

AddSlotButton::~AddSlotButton() = default;

void AddSlotButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Insets the box by half a pixel on each side, so a one-pixel stroke centred on its edge fills
    // whole pixels and is not clipped: a width of 100 gives 0.5 to 99.5. The max keeps the size
    // from going negative on an empty component.
    auto box = getLocalBounds().toFloat().translated (0.5f, 0.5f);
    box.setSize (std::max (box.getWidth() - 1.0f, 0.0f), std::max (box.getHeight() - 1.0f, 0.0f));

    if (highlighted || down)
    {
        g.setColour (theme.accent.withAlpha (down ? 0.14f : 0.08f));
        g.fillRoundedRectangle (box, kCornerRadius);
    }

    juce::Path outline;
    outline.addRoundedRectangle (box, kCornerRadius);
    juce::Path dashed;
    // The dashes come back as a shape to fill, hence fillPath below. The 2 is the entry count of
    // kDashes and must change with it.
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, outline, kDashes, 2);
    g.setColour (highlighted ? theme.accent.withAlpha (0.7f) : theme.text.withAlpha (0.18f));
    g.fillPath (dashed);

    const auto ink = highlighted ? theme.accent : theme.textDim;
    // At height 60 the box's centre is y = 30, so the plus sits at 21 and the label runs from 35
    // to 49.
    const juce::Point<float> centre (box.getCentreX(), box.getCentreY() - kPlusAbove);
    g.setColour (ink);
    g.fillRoundedRectangle (centre.x - kPlusHalf, centre.y - 1.0f, 2.0f * kPlusHalf, 2.0f, 1.0f);
    g.fillRoundedRectangle (centre.x - 1.0f, centre.y - kPlusHalf, 2.0f, 2.0f * kPlusHalf, 1.0f);

    g.setFont (qb::ui::type::semiBoldAt (10.5f).withExtraKerningFactor (0.06f));
    const juce::Rectangle<int> label (juce::roundToInt (box.getX()), juce::roundToInt (centre.y + kLabelGap),
                                      juce::roundToInt (box.getWidth()), 14);
    g.drawText (juce::String ("Add module").toUpperCase(), label, juce::Justification::centred, false);
}

} // namespace qb::rack::ui
