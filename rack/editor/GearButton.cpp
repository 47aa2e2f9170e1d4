/*
 * Draws the settings button in two layers: the look and feel paints the background, then the gear
 * is filled over it. The outline is rebuilt around the button's centre on each paint, at a fixed
 * size.
 */
#include "rack/editor/GearButton.h"

#include "foundation/ui/InterfaceIds.h"

#include <cmath>

namespace qb::rack::ui
{
namespace
{
constexpr int kOutlinePoints = 32;
constexpr float kToothRadius = 6.4f;
constexpr float kRootRadius = 4.9f;
constexpr float kHoleDiameter = 4.4f;
} // namespace

GearButton::GearButton (const qb::ui::Theme* t)
    : qb::ui::Button ("Settings")
    , theme (t)
{
    getProperties().set (qb::ui::style::kRound, true);
    getProperties().set (qb::ui::style::kQuiet, true);
}

GearButton::~GearButton() = default;

juce::Path GearButton::gearPath (juce::Point<float> centre)
{
    juce::Path gear;
    for (int k = 0; k < kOutlinePoints; ++k)
    {
        // Clockwise from straight up; points 0–1 on a tooth, 2–3 at the root, and so on.
        const auto angle = (static_cast<float> (k) + 0.5f) * juce::MathConstants<float>::twoPi /
                           static_cast<float> (kOutlinePoints);
        // Bit 1 of k gives two outer points, then two inner ones, so 32 points make eight teeth.
        // Points 0 and 1 lie at 5.625 and 16.875 degrees, which centres the first tooth at 11.25.
        const auto radius = (k & 2) == 0 ? kToothRadius : kRootRadius;
        const juce::Point<float> p (centre.x + radius * std::sin (angle),
                                    centre.y - radius * std::cos (angle));
        if (k == 0)
            gear.startNewSubPath (p);
        else
            gear.lineTo (p);
    }
    gear.closeSubPath();
    gear.addEllipse (centre.x - kHoleDiameter * 0.5f, centre.y - kHoleDiameter * 0.5f, kHoleDiameter,
                     kHoleDiameter);
    // Even-odd filling leaves the ellipse open whichever way it is wound.
    gear.setUsingNonZeroWinding (false);
    return gear;
}

void GearButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    getLookAndFeel().drawButtonBackground (g, *this, juce::Colours::transparentBlack, highlighted, down);
    g.setColour (highlighted ? theme->text : theme->textDim);
    g.fillPath (gearPath (getLocalBounds().toFloat().getCentre()));
}

} // namespace qb::rack::ui
