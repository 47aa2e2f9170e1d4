/*
 * Lets the base class draw the suite knob, then lays a glowing value arc over it. Where the knob's
 * properties carry warmth, a thinner stroke in the drive colour follows the same arc.
 */
#include "modules/delay/ui/DelayKnobLookAndFeel.h"

#include "foundation/ui/InterfaceIds.h"

#include <algorithm>
#include <cmath>

namespace qbdelay_m3::ui
{
DelayKnobLookAndFeel::DelayKnobLookAndFeel (const qb::ui::Theme& t)
    : qb::ui::KnobLookAndFeel (t)
{
}

DelayKnobLookAndFeel::~DelayKnobLookAndFeel() = default;

void DelayKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float pos, float start, float end, juce::Slider& slider)
{
    qb::ui::KnobLookAndFeel::drawRotarySlider (g, x, y, width, height, pos, start, end, slider);

    const auto s = (float) std::min (width, height);
    const auto inactive = (bool) slider.getProperties().getWithDefault (qb::ui::kInactiveKnobProperty, false);
    // Near zero the rounded ends alone would show as a dot, so the arc is left out.
    if (!slider.isEnabled() || pos <= 0.001f || s < (float) kFullKnobMinimum || inactive)
        return;

    const auto cx = (float) x + (float) width * 0.5f;
    const auto cy = (float) y + (float) height * 0.5f;
    const auto radius = 0.42f * s;
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, start, start + pos * (end - start), true);

    // The stroke follows the knob's size down to a floor: size 200 gives 5.4, while size 80 gives
    // 2.7 instead of 2.16.
    const auto t = std::max (0.027f * s, 2.7f);
    const auto stroke = [] (float w)
    { return juce::PathStrokeType (w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded); };

    juce::Path glow;
    // The shadow is cast by a filled shape, so the arc is first widened into an outline 1.8
    // strokes thick.
    stroke (1.8f * t).createStrokedPath (glow, arc);
    const auto accent = currentTheme().accent;
    juce::DropShadow (accent.withAlpha (0.22f), std::max ((int) std::lround (0.028f * s), 3), {})
        .drawForPath (g, glow);
    g.setColour (accent);
    g.strokePath (arc, stroke (t));

    const auto warmth = std::clamp (
        (float) (double) slider.getProperties().getWithDefault (kWarmthProperty, 0.0), 0.0f, 1.0f);
    // Zero warmth, the default for a knob without the property, leaves the plain accent arc.
    if (warmth > 0.0f)
    {
        const auto grit = (bool) slider.getProperties().getWithDefault (kGritProperty, false);
        g.setColour ((grit ? kGrit : kWarm).withAlpha (0.9f * warmth));
        g.strokePath (arc, stroke (std::max (0.4f * t, 1.2f)));
    }
}

} // namespace qbdelay_m3::ui
