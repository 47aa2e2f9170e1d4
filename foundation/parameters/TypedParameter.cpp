#include "foundation/parameters/TypedParameter.h"

#include "foundation/text/UnitTexts.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace qb::parameters
{
namespace
{
/** The longest text JUCE asks a parameter for. */
constexpr int kLongestText = 1024;

/** The index of a choice or switch named `text` (trimmed, any letter case); -1 for none. */
int indexOfName (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return -1;
    const auto steps = std::max (2, parameter.getNumSteps());
    for (int i = 0; i < steps; ++i)
        if (parameter.getText (parameter.convertTo0to1 ((float) i), kLongestText)
                .trim()
                .equalsIgnoreCase (trimmed))
            return i;
    return -1;
}

using ValueText = std::function<juce::String (float, int)>;

/** The number of a value as the editors write it in the unit `label` names, without the unit:
    hosts show the label beside the text (JUCE's own generic editor appends it; the rack's value
    chips do too), so writing it here as well would show it twice ("-3.0", "37.5", "24", "73";
    two decimals without a unit, "0.71"). A frequency keeps its own unit, as it may read in kHz
    ("4.20 kHz"). Never JUCE's own float text, which writes seven decimals ("-29.9999943"). */
ValueText textForLabel (const juce::String& label)
{
    namespace units = qb::ui::units;
    if (label == "Hz")
        return [] (float value, int maxLength) { return units::hertz (value, maxLength); };
    if (label == "dB")
        return [] (float value, int) { return units::fixed (value, 1); };
    if (label == "ms")
        return [] (float value, int maxLength)
        { return units::milliseconds (value, maxLength).upToLastOccurrenceOf (" ms", false, false); };
    if (label == "%" || label == "dB/oct")
        return [] (float value, int) { return units::whole (value); };
    return [] (float value, int) { return units::fixed (value, 2); };
}
} // namespace

TypedFloatParameter::TypedFloatParameter (const juce::ParameterID& id, const juce::String& parameterName,
                                          const juce::NormalisableRange<float>& valueRange,
                                          float defaultValue,
                                          const juce::AudioParameterFloatAttributes& attributes,
                                          const TypedReading& r)
    : juce::AudioParameterFloat (id, parameterName, valueRange, defaultValue, attributes)
    , reading (r)
{
}

std::optional<double> TypedFloatParameter::readTypedText (const juce::String& text,
                                                          const juce::String& shown) const
{
    return readTypedValue (text, reading, shown, getNormalisableRange());
}

float TypedFloatParameter::getValueForText (const juce::String& text) const
{
    return normalisedForTypedText (*this, text, convertTo0to1 (get()));
}

std::unique_ptr<TypedFloatParameter> makeLabelledFloat (const juce::ParameterID& id, const juce::String& name,
                                                        const juce::NormalisableRange<float>& range,
                                                        float defaultValue, const juce::String& label)
{
    auto attributes =
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (textForLabel (label));
    if (label.isNotEmpty())
        attributes = attributes.withLabel (label);
    return std::make_unique<TypedFloatParameter> (id, name, range, defaultValue, attributes,
                                                  readingForLabel (label));
}

std::optional<double> typedValueOf (const juce::RangedAudioParameter& parameter, const juce::String& text,
                                    const juce::String& shown)
{
    if (const auto* reader = dynamic_cast<const ReadsTypedText*> (&parameter))
        return reader->readTypedText (text, shown);
    if (parameter.isDiscrete())
    {
        // A switch's names are its own texts ("On", "Off"), a choice's its choices.
        if (const auto index = indexOfName (parameter, text); index >= 0)
            return index;
        return readTypedValue (text, readings::plain);
    }
    return readTypedValue (text, readings::plain, shown, parameter.getNormalisableRange());
}

std::optional<float> typedPlainValue (const juce::RangedAudioParameter& parameter, const juce::String& text,
                                      const juce::String& shown)
{
    const auto value = typedValueOf (parameter, text, shown);
    if (!value.has_value())
        return std::nullopt;

    // Limited in double first: a typed 1e300 would not survive the cast to float.
    const auto& range = parameter.getNormalisableRange();
    const auto limited = std::clamp (*value, (double) range.start, (double) range.end);
    if (parameter.isDiscrete())
        return (float) std::round (limited);
    return range.snapToLegalValue ((float) limited);
}

std::optional<float> typedPlainValue (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    return typedPlainValue (parameter, text, parameter.getCurrentValueAsText());
}

float normalisedForTypedText (const juce::RangedAudioParameter& reader, const juce::String& text,
                              float currentNormalised)
{
    if (const auto value = typedPlainValue (reader, text, reader.getText (currentNormalised, kLongestText)))
        return reader.convertTo0to1 (*value);
    return currentNormalised;
}

} // namespace qb::parameters
