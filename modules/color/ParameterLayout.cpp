/*
 * Builds the JUCE parameter layout from the spec table and gives each continuous parameter its
 * text formatting and typed-text reading. Both directions choose the unit through the same index
 * predicates, so shown and typed text stay in step; an index that no predicate matches falls
 * through to hertz. The predicates hold bare table positions, so they depend on the row order.
 */
#include "modules/color/ParameterLayout.h"

#include "foundation/parameters/TypedParameter.h"
#include "foundation/text/UnitTexts.h"

namespace qb::color
{
namespace
{
bool showsPercent (int index)
{
    // Drive and Mix, which run from 0 to 1.
    return index == 1 || index == 6;
}
bool showsHundredths (int index)
{
    // Character, Dynamics and Tone, which run from -1 to 1.
    return index == 2 || index == 3 || index == 5;
}
bool showsDecibels (int index)
{
    return index == 7 || index == 9;
}
} // namespace

juce::String valueToText (int index, float value)
{
    // Whole hundredths, as the Color's knobs and card chips show them.
    if (showsHundredths (index))
        return qb::ui::units::whole (value * 100.0);

    if (showsPercent (index))
        return qb::ui::units::fractionAsPercent (value);

    if (showsDecibels (index))
        return qb::ui::units::decibels (value);

    return qb::ui::units::hertz (value);
}

qb::parameters::TypedReading typedReading (int index)
{
    // Both kinds store a fraction and differ only in how they are shown, so one reading serves
    // them.
    if (showsPercent (index) || showsHundredths (index))
        return qb::parameters::readings::fractionAsPercent;
    if (showsDecibels (index))
        return qb::parameters::readings::decibels;
    return qb::parameters::readings::hertz;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int i = 0; i < kNumParameters; ++i)
    {
        const auto& spec = parameterSpecs[(size_t) i];
        const juce::ParameterID id{spec.id, 1};

        // Row 0 is also marked discrete, so this test must come first or Style would become a
        // two-state switch.
        if (i == 0)
        {
            layout.add (std::make_unique<juce::AudioParameterChoice> (id, spec.name, styleNames(), 0));
        }
        else if (spec.discrete)
        {
            layout.add (
                std::make_unique<juce::AudioParameterBool> (id, spec.name, spec.defaultValue != 0.0f));
        }
        else
        {
            auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                [i] (float v, int) { return valueToText (i, v); });

            layout.add (std::make_unique<qb::parameters::TypedFloatParameter> (
                id, spec.name, juce::NormalisableRange<float> (spec.min, spec.max), spec.defaultValue,
                attributes, typedReading (i)));
        }
    }

    return layout;
}

} // namespace qb::color
