#include "foundation/ui/ColourContrast.h"

#include <algorithm>
#include <cmath>

namespace qb::ui::contrast
{
namespace
{
// D65 white of the sRGB space.
constexpr float kWhiteX = 0.95047f, kWhiteZ = 1.08883f;
// Steps of the search for a reference colour far enough away (toward black or white).
constexpr int kSearchSteps = 100;

float linear (juce::uint8 channel) noexcept
{
    const auto u = static_cast<float> (channel) / 255.0f;
    return u <= 0.04045f ? u / 12.92f : std::pow ((u + 0.055f) / 1.055f, 2.4f);
}

float labCurve (float t) noexcept
{
    return t > 0.008856f ? std::cbrt (t) : 7.787f * t + 16.0f / 116.0f;
}
} // namespace

Lab toLab (juce::Colour colour) noexcept
{
    const auto r = linear (colour.getRed());
    const auto g = linear (colour.getGreen());
    const auto b = linear (colour.getBlue());
    const auto fx = labCurve ((0.4124f * r + 0.3576f * g + 0.1805f * b) / kWhiteX);
    const auto fy = labCurve (0.2126f * r + 0.7152f * g + 0.0722f * b);
    const auto fz = labCurve ((0.0193f * r + 0.1192f * g + 0.9505f * b) / kWhiteZ);
    return {116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

float distance (juce::Colour first, juce::Colour second) noexcept
{
    const auto p = toLab (first);
    const auto q = toLab (second);
    return std::hypot (p.l - q.l, std::hypot (p.a - q.a, p.b - q.b));
}

bool distinguishable (juce::Colour first, juce::Colour second) noexcept
{
    const auto p = toLab (first);
    const auto q = toLab (second);
    const auto hue = std::hypot (p.a - q.a, p.b - q.b);
    const auto lightness = std::abs (p.l - q.l);
    return std::hypot (lightness, hue) >= kMinDistance &&
           (hue >= kHueDistance || lightness >= kMinLightnessStep);
}

juce::Colour apartFrom (juce::Colour reference, juce::Colour signal) noexcept
{
    if (distinguishable (reference, signal))
        return reference;

    // Black or white is always far enough: one of them is at least 50 apart in lightness from any
    // signal. Of the two ways, the shorter one.
    const auto opaque = reference.withAlpha (1.0f);
    const auto stepsToward = [&] (juce::Colour end)
    {
        auto step = 1;
        while (step < kSearchSteps &&
               !distinguishable (opaque.interpolatedWith (end, static_cast<float> (step) / kSearchSteps),
                                 signal))
            ++step;
        return step;
    };
    const auto darker = stepsToward (juce::Colours::black);
    const auto lighter = stepsToward (juce::Colours::white);
    const auto end = darker <= lighter ? juce::Colours::black : juce::Colours::white;
    return opaque.interpolatedWith (end, static_cast<float> (std::min (darker, lighter)) / kSearchSteps)
        .withAlpha (reference.getAlpha());
}

} // namespace qb::ui::contrast
