/*
 * Turns typed text into parameter values, and values into text with their unit. typedValueOf finds
 * the meaning of the text through the parameter's own reader, its names or a plain number.
 * typedPlainValue limits and snaps that result, and normalisedForTypedText converts it to 0..1 or
 * keeps the current value. TypedFloatParameter sits at both ends: getValueForText enters through
 * the last step, and the chain comes back to its readTypedText for the meaning.
 */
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
    // Blank input is turned away before the search, so it cannot match a choice whose own text is
    // blank.
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return -1;
    const auto steps = std::max (2, parameter.getNumSteps());
    // Each index is converted to its normalised position and the parameter is asked for its text
    // there; with three choices, index 1 sits at 0.5. When two names are alike, the lowest index
    // wins.
    for (int i = 0; i < steps; ++i)
        if (parameter.getText (parameter.convertTo0to1 ((float) i), kLongestText)
                .trim()
                .equalsIgnoreCase (trimmed))
            return i;
    return -1;
}

using ValueText = std::function<juce::String (float, int)>;

/** The text of a value as the editors write `unit`, with the unit ("-3.0 dB", "37.5 ms",
    "4.20 kHz", "73 %", "24 dB/oct", "4.0 : 1"); two decimals for a number without one ("0.71").
    Never JUCE's own float text, which writes seven decimals ("-29.9999943"). */
ValueText textFor (TypedUnit unit)
{
    namespace units = qb::ui::units;
    switch (unit)
    {
        case TypedUnit::hertz:
            return [] (float value, int) { return units::hertz (value); };
        case TypedUnit::decibels:
            return [] (float value, int) { return units::decibels (value); };
        case TypedUnit::milliseconds:
            return [] (float value, int) { return units::milliseconds (value); };
        case TypedUnit::percent:
            return [] (float value, int) { return units::percent (value); };
        case TypedUnit::decibelsPerOctave:
            return [] (float value, int) { return units::decibelsPerOctave (value); };
        case TypedUnit::ratio:
            return [] (float value, int) { return units::ratio (value); };
        // Leaves the switch for the two-decimal text below, which also gives a value outside the
        // enumerators a usable function.
        case TypedUnit::plain:
            break;
    }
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
    // The value in force goes in as the fallback, and its text also tells which unit a bare number
    // counts in.
    return normalisedForTypedText (*this, text, convertTo0to1 (get()));
}

std::unique_ptr<TypedFloatParameter> makeUnitFloat (const juce::ParameterID& id, const juce::String& name,
                                                    const juce::NormalisableRange<float>& range,
                                                    float defaultValue, TypedUnit unit)
{
    // No unit label: the text carries the unit (qb::ui::units).
    return std::make_unique<TypedFloatParameter> (
        id, name, range, defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (textFor (unit)),
        TypedReading{.unit = unit});
}

std::optional<double> typedValueOf (const juce::RangedAudioParameter& parameter, const juce::String& text,
                                    const juce::String& shown)
{
    // Tested first and on the interface, not on TypedFloatParameter, so any parameter class can
    // bring its own reader. Its answer is final, even when it is nothing.
    if (const auto* reader = dynamic_cast<const ReadsTypedText*> (&parameter))
        return reader->readTypedText (text, shown);
    // Names win over numbers: if the choice at index 1 is called "4", typing 4 gives 1. Only text
    // that matches no name is read as a number.
    if (parameter.isDiscrete())
    {
        // A switch's names are its own texts ("On", "Off"), a choice's its choices.
        if (const auto index = indexOfName (parameter, text); index >= 0)
            return index;
        return readTypedValue (text, readings::plain);
    }
    return readTypedValue (text, readings::plain, shown, parameter.getNormalisableRange());
}

juce::String typedTextTaken (const juce::RangedAudioParameter& parameter)
{
    // An empty saying is not returned but falls through to the wording for the parameter's kind.
    if (const auto* reader = dynamic_cast<const ReadsTypedText*> (&parameter))
        if (auto own = reader->typedTextTaken(); own.isNotEmpty())
            return own;
    if (!parameter.isDiscrete() || parameter.isBoolean())
        return {};
    // Normalised 0 is the start of the range, so the name quoted is the first choice.
    return "one of its names, such as " + parameter.getText (0.0f, kLongestText).trim();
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
    // Rounding comes after limiting, so the result is a whole index within the range: with three
    // choices, 1.6 becomes 2, and 7 has already been limited to 2.
    if (parameter.isDiscrete())
        return (float) std::round (limited);
    // Snapping counts from the range's start: with start 0 and interval 0.5, 3.3 becomes 3.5. With
    // interval 0 and no snapping function the value passes as limited.
    return range.snapToLegalValue ((float) limited);
}

std::optional<float> typedPlainValue (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    return typedPlainValue (parameter, text, parameter.getCurrentValueAsText());
}

float normalisedForTypedText (const juce::RangedAudioParameter& reader, const juce::String& text,
                              float currentNormalised)
{
    // The shown text is made from currentNormalised, not from the reader's own value, so the
    // reader may be an object that does not follow the live value, such as a shared layout's
    // parameter. Where that text is "4.20 kHz", a bare 5 typed into a hertz parameter counts in
    // kHz.
    if (const auto value = typedPlainValue (reader, text, reader.getText (currentNormalised, kLongestText)))
        return reader.convertTo0to1 (*value);
    // Handed back exactly as it came, without a trip through text or plain value that could shift
    // it by rounding.
    return currentNormalised;
}

} // namespace qb::parameters
