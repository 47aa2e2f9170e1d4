#include "modules/image/ParameterLayout.h"
#include "modules/image/ParameterIds.h"

#include <cmath>
#include <memory>

namespace qb::image
{
namespace
{
// Texts ignore the maximum length JUCE hands in: the host gets the whole text. Parsed values are
// left unlimited here; the parameter limits them to its range and snaps them to its interval.

juce::String widthText (float value, int)
{
    return juce::String (value * 100.0f, 1) + " %";
}

float widthFromText (const juce::String& text)
{
    return text.retainCharacters ("0123456789.-").getFloatValue() / 100.0f;
}

juce::String monoRangeText (float value, int)
{
    // 20 is the bottom of the range and means no mono range; every value above it on the 0.1 grid
    // rounds to at least 21, so "Off" is never confused with a real frequency.
    if (value <= 20.05f)
        return "Off";

    const auto hz = juce::jmax (21, static_cast<int> (std::round (value)));
    return juce::String (hz) + " Hz";
}

float monoRangeFromText (const juce::String& text)
{
    if (text.containsIgnoreCase ("off"))
        return 20.0f;

    auto value = text.retainCharacters ("0123456789.").getFloatValue();

    if (text.containsIgnoreCase ("k"))
        value *= 1000.0f;

    if (text.trim().startsWith ("-"))
        value = -value;

    return value;
}

juce::String balanceText (float value, int)
{
    const auto magnitude = std::abs (value);

    if (magnitude < 0.005f)
        return "C";

    const auto percent = juce::jmax (1, juce::roundToInt (magnitude * 100.0f));
    return juce::String (percent) + (value < 0.0f ? " L" : " R");
}

float balanceFromText (const juce::String& text)
{
    const auto upper = text.trim().toUpperCase();

    if (upper.isEmpty() || upper == "C")
        return 0.0f;

    const auto magnitude = upper.retainCharacters ("0123456789.").getFloatValue() / 100.0f;

    // "L" wins over "R"; a bare number keeps its own sign.
    if (upper.contains ("L"))
        return -magnitude;

    if (upper.contains ("R"))
        return magnitude;

    return upper.startsWith ("-") ? -magnitude : magnitude;
}

std::unique_ptr<juce::AudioParameterFloat>
floatParam (const char* id, const char* name, juce::NormalisableRange<float> range, float defaultValue,
            const char* label, juce::String (*toText) (float, int), float (*fromText) (const juce::String&))
{
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withStringFromValueFunction (toText)
                          .withValueFromStringFunction (fromText);

    if (label != nullptr)
        attributes = attributes.withLabel (label);

    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{id, 1}, name, range, defaultValue,
                                                        attributes);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (
        floatParam (kWidthId, "Width", {0.0f, 2.0f, 0.001f, 1.0f}, 1.0f, "%", widthText, widthFromText));
    layout.add (floatParam (kMonoHzId, "Mono Range", {20.0f, 500.0f, 0.1f, 0.4f}, 120.0f, "Hz", monoRangeText,
                            monoRangeFromText));
    layout.add (floatParam (kBalanceId, "Balance", {-1.0f, 1.0f, 0.001f, 1.0f}, 0.0f, nullptr, balanceText,
                            balanceFromText));
    layout.add (
        std::make_unique<juce::AudioParameterBool> (juce::ParameterID{kBypassId, 1}, "Bypass", false));

    return layout;
}
} // namespace qb::image
