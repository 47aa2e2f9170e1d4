/*
 * Draws the suite's knob and then lays a glowing arc over its value path. The strength comes from
 * a property on the slider, passed through glowStrength, which also decides whether there is an
 * arc at all. Without the property the strength is 0 and painting ends after the base knob.
 */
#include "modules/color/ui/ColorKnobLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace qb::color
{
namespace
{
constexpr float kActivityGain = 1.12f;
constexpr float kVisible = 0.001f;
constexpr float kArcRadiusShare = 0.42f; // the base knob's value-arc radius

/** One stroke of the glow: alpha (× strength) and thickness as shares of the knob's size. */
struct GlowBand
{
    float alpha;
    float thickness;
};
constexpr GlowBand kWideBand{0.16f, 0.11f};
constexpr GlowBand kNarrowBand{0.34f, 0.065f};
constexpr float kCoreWhiten = 0.65f;
constexpr float kCoreThickness = 0.027f;

juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}
} // namespace

ColorKnobLookAndFeel::ColorKnobLookAndFeel (const qb::ui::Theme& editorTheme)
    : qb::ui::KnobLookAndFeel (editorTheme)
{
}

ColorKnobLookAndFeel::~ColorKnobLookAndFeel() = default;

float ColorKnobLookAndFeel::glowStrength (float activity, float sliderPos, bool enabled) noexcept
{
    // The negated comparison also turns a NaN position into 0.
    if (!std::isfinite (activity) || !(sliderPos > kVisible))
        return 0.0f;
    // The gain makes the glow reach full strength at an activity of about 0.89; 0.5 gives 0.56.
    const auto a = std::clamp (kActivityGain * activity, 0.0f, 1.0f);
    return (a > kVisible && enabled) ? a : 0.0f;
}

void ColorKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPos, float startAngle, float endAngle,
                                             juce::Slider& slider)
{
    qb::ui::KnobLookAndFeel::drawRotarySlider (g, x, y, width, height, sliderPos, startAngle, endAngle,
                                               slider);

    const auto* property = slider.getProperties().getVarPointer (kColorActivityProperty);
    const auto activity = property != nullptr ? static_cast<float> (static_cast<double> (*property)) : 0.0f;
    const auto a = glowStrength (activity, sliderPos, slider.isEnabled());
    if (a <= 0.0f)
        return;

    // The shorter side sets the scale, so the arc stays circular in a non-square area. A size of
    // 110 gives a radius of 46.2 and strokes about 12.1, 7.2 and 3.0 px wide.
    const auto size = static_cast<float> (std::min (width, height));
    const auto radius = kArcRadiusShare * size;
    const auto cx = static_cast<float> (x) + 0.5f * static_cast<float> (width);
    const auto cy = static_cast<float> (y) + 0.5f * static_cast<float> (height);

    juce::Path path;
    path.addCentredArc (cx, cy, radius, radius, 0.0f, startAngle,
                        startAngle + sliderPos * (endAngle - startAngle), true);

    const auto accent = currentTheme().accent;
    // Widest first, so that the narrower, stronger strokes land on top.
    for (const auto& band : {kWideBand, kNarrowBand})
    {
        g.setColour (accent.withAlpha (band.alpha * a));
        g.strokePath (path, roundStroke (band.thickness * size));
    }
    // The core fades by colour rather than by alpha: it stays near the accent at low strength and
    // goes up to 65 % of the way to white at full strength.
    g.setColour (accent.interpolatedWith (juce::Colours::white, kCoreWhiten * a));
    g.strokePath (path, roundStroke (std::max (kCoreThickness * size, 1.0f)));
}

} // namespace qb::color
