#include "modules/image/ParameterLayout.h"
#include "modules/image/ParameterIds.h"

#include "foundation/parameters/TypedParameter.h"
#include "foundation/text/UnitTexts.h"

#include <cmath>
#include <memory>

namespace qb::image
{
namespace
{
using qb::parameters::TypedReading;
using qb::parameters::TypedUnit;

// Texts ignore the maximum length JUCE hands in: the host gets the whole text. Typed values are
// limited to the range and snapped to the interval by the parameter.

/** A percentage of the 0 … 2 width, with a decimal ("150.0 %"). */
juce::String widthText (float value, int)
{
    return qb::ui::units::fixedPercent (value * 100.0, 1);
}

juce::String monoRangeText (float value, int)
{
    // 20 is the bottom of the range and means no mono range; every value above it on the 0.1 grid
    // rounds to at least 21, so "Off" is never confused with a real frequency.
    if (value <= 20.05f)
        return "Off";

    return qb::ui::units::hertz (juce::jmax (21.0f, value));
}

/** Hertz or kilohertz; "Off" is the bottom of the range. */
const TypedReading kMonoRangeReading{.unit = TypedUnit::hertz, .off = 20.0};

juce::String balanceText (float value, int)
{
    const auto magnitude = std::abs (value);

    if (magnitude < 0.005f)
        return "C";

    const auto percent = juce::jmax (1, juce::roundToInt (magnitude * 100.0f));
    return juce::String (percent) + (value < 0.0f ? " L" : " R");
}

/** A percentage of the −1 … 1 balance whose side "L" or "R" (before or after it) gives its
    sign, a number alone keeping its own; "C" is the centre. */
const TypedReading kBalanceReading{.unit = TypedUnit::percent, .scale = 0.01, .sides = true};

/** A float whose text carries its unit (no unit label: qb::ui::units). */
std::unique_ptr<juce::AudioParameterFloat>
floatParam (const char* id, const char* name, juce::NormalisableRange<float> range, float defaultValue,
            juce::String (*toText) (float, int), const TypedReading& reading)
{
    return std::make_unique<qb::parameters::TypedFloatParameter> (
        juce::ParameterID{id, 1}, name, range, defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (toText), reading);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (floatParam (kWidthId, "Width", {0.0f, 2.0f, 0.001f, 1.0f}, 1.0f, widthText,
                            qb::parameters::readings::fractionAsPercent));
    layout.add (floatParam (kMonoHzId, "Mono Range", {20.0f, 500.0f, 0.1f, 0.4f}, 120.0f, monoRangeText,
                            kMonoRangeReading));
    layout.add (
        floatParam (kBalanceId, "Balance", {-1.0f, 1.0f, 0.001f, 1.0f}, 0.0f, balanceText, kBalanceReading));
    layout.add (
        std::make_unique<juce::AudioParameterBool> (juce::ParameterID{kBypassId, 1}, "Bypass", false));

    return layout;
}
} // namespace qb::image
