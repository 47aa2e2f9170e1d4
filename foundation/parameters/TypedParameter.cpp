#include "foundation/parameters/TypedParameter.h"

#include "foundation/text/UnitTexts.h"

#include <algorithm>

namespace qb::parameters
{
TypedFloatParameter::TypedFloatParameter (const juce::ParameterID& id, const juce::String& parameterName,
                                          const juce::NormalisableRange<float>& valueRange,
                                          float defaultValue,
                                          const juce::AudioParameterFloatAttributes& attributes,
                                          const TypedReading& r)
    : juce::AudioParameterFloat (id, parameterName, valueRange, defaultValue, attributes)
    , reading (r)
{
}

std::optional<double> TypedFloatParameter::readTypedText (const juce::String& text) const
{
    return readTypedValue (text, reading);
}

float TypedFloatParameter::getValueForText (const juce::String& text) const
{
    return normalisedForTypedText (*this, text, convertTo0to1 (get()));
}

std::unique_ptr<TypedFloatParameter> makeLabelledFloat (const juce::ParameterID& id, const juce::String& name,
                                                        const juce::NormalisableRange<float>& range,
                                                        float defaultValue, const juce::String& label)
{
    auto attributes = juce::AudioParameterFloatAttributes();
    if (label.isNotEmpty())
        attributes = attributes.withLabel (label);
    // A frequency reads as it does in every editor and card ("4.20 kHz"), not as JUCE's number.
    if (label == "Hz")
        attributes = attributes.withStringFromValueFunction (
            [] (float value, int maxLength) { return qb::ui::units::hertz (value, maxLength); });
    return std::make_unique<TypedFloatParameter> (id, name, range, defaultValue, attributes,
                                                  readingForLabel (label));
}

std::optional<float> typedPlainValue (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    std::optional<double> value;
    if (const auto* reader = dynamic_cast<const ReadsTypedText*> (&parameter))
    {
        value = reader->readTypedText (text);
    }
    else if (parameter.isDiscrete() && !parameter.isBoolean())
    {
        const auto names = parameter.getAllValueStrings();
        const auto index = names.indexOf (text.trim(), true);
        if (index < 0)
            return std::nullopt;
        value = index;
    }
    else
    {
        value = readTypedValue (text, {});
    }
    if (!value.has_value())
        return std::nullopt;

    // Limited in double first: a typed 1e300 would not survive the cast to float.
    const auto& range = parameter.getNormalisableRange();
    const auto limited = std::clamp (*value, (double) range.start, (double) range.end);
    return range.snapToLegalValue ((float) limited);
}

float normalisedForTypedText (const juce::RangedAudioParameter& reader, const juce::String& text,
                              float currentNormalised)
{
    if (dynamic_cast<const ReadsTypedText*> (&reader) == nullptr)
        return reader.getValueForText (text);
    if (const auto value = typedPlainValue (reader, text))
        return reader.convertTo0to1 (*value);
    return currentNormalised;
}

} // namespace qb::parameters
