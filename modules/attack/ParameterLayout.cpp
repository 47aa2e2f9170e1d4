/*
 * Builds the module's parameter list, with the range, default and text conversion of each entry.
 * One helper creates the float parameters from a formatter for display and a reading for typed
 * input, while switches are plain JUCE bools. Parameters are added band by band, then splits, mix
 * and bypass, so the first 20 follow the order of a factory preset's values.
 */
#include "modules/attack/ParameterLayout.h"

#include "foundation/parameters/TypedParameter.h"
#include "foundation/text/UnitTexts.h"

#include <cmath>
#include <memory>

namespace qb::attack
{
namespace
{
using ToText = juce::String (*) (float, int);
using qb::parameters::TypedReading;

// Texts ignore the maximum length JUCE hands in. Typed values are limited to the range and
// snapped to the interval by the parameter.

// Amounts of −1 … 1 or 0 … 1 read as percentages ("+12", "-12 %"), crossovers as hertz or
// kilohertz ("1.5k", "1.50 kHz").
namespace readings = qb::parameters::readings;

/** A bipolar amount as its percentage, "+" before a number above zero ("+25 %", "-33 %", "0 %"). */
juce::String signedPercent (float value, int)
{
    const auto text = qb::ui::units::fractionAsPercent (value);
    // The rounded percentage decides the sign, so 0.004 counts as zero and gets no plus.
    return std::round (value * 100.0f) > 0.0f ? "+" + text : text;
}

juce::String plainPercent (float value, int)
{
    return qb::ui::units::fractionAsPercent (value);
}

juce::String hzText (float value, int maxLength)
{
    return qb::ui::units::hertz (value, maxLength);
}

void addFloat (std::vector<std::unique_ptr<juce::RangedAudioParameter>>& list, const juce::String& id,
               const juce::String& name, juce::NormalisableRange<float> range, float defaultValue,
               ToText toText, const TypedReading& reading)
{
    // The 1 is JUCE's version hint, which orders parameters in Audio Units.
    list.push_back (std::make_unique<qb::parameters::TypedFloatParameter> (
        juce::ParameterID{id, 1}, name, range, defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (toText), reading));
}
} // namespace

const char* bandName (int index) noexcept
{
    static constexpr const char* names[4]{"Low", "Low Mid", "High Mid", "High"};
    // Out-of-range indices take the nearest band: -1 gives "Low", 7 gives "High".
    return names[juce::jlimit (0, 3, index)];
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> list;
    // Four bands of four, three splits, mix and bypass make 21.
    list.reserve (21);

    const juce::NormalisableRange<float> bipolar{-1.0f, 1.0f, 0.001f, 1.0f};
    const juce::NormalisableRange<float> unit{0.0f, 1.0f, 0.001f, 1.0f};

    for (int band = 0; band < 4; ++band)
    {
        const juce::String name (bandName (band));
        addFloat (list, kAttackIds[band], name + " Attack", bipolar, 0.0f, signedPercent,
                  readings::fractionAsPercent);
        addFloat (list, kSustainIds[band], name + " Sustain", bipolar, 0.0f, signedPercent,
                  readings::fractionAsPercent);
        addFloat (list, kSensIds[band], name + " Sensitivity", unit, 0.5f, plainPercent,
                  readings::fractionAsPercent);
        list.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{kOnIds[band], 1},
                                                                    name + " On", true));
    }

    // A skew of 0.5 gives low frequencies more travel: the midpoint is 40 + 360 x 0.25 = 130 Hz.
    // Neighbouring split ranges overlap, so Split Low at 400 Hz with Split Mid at 200 Hz is a
    // possible setting, and the order of the splits is not enforced here.
    addFloat (list, kSplitIds[0], "Split Low", {40.0f, 400.0f, 0.1f, 0.5f}, 150.0f, hzText, readings::hertz);
    addFloat (list, kSplitIds[1], "Split Mid", {200.0f, 2500.0f, 0.1f, 0.5f}, 800.0f, hzText,
              readings::hertz);
    addFloat (list, kSplitIds[2], "Split High", {1200.0f, 14000.0f, 0.1f, 0.5f}, 5000.0f, hzText,
              readings::hertz);
    addFloat (list, kMixId, "Mix", unit, 1.0f, plainPercent, readings::fractionAsPercent);
    list.push_back (
        std::make_unique<juce::AudioParameterBool> (juce::ParameterID{kBypassId, 1}, "Bypass", false));

    // The elements are unique pointers and cannot be copied, so move iterators hand their
    // ownership to the layout.
    return {std::make_move_iterator (list.begin()), std::make_move_iterator (list.end())};
}
} // namespace qb::attack
