#pragma once

#include "foundation/parameters/TypedValue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace qb::parameters
{
/** A parameter that tells what typed text means for it, and when the text means nothing. */
class ReadsTypedText
{
public:
    virtual ~ReadsTypedText() = default;

    /** The plain value `text` means when typed where `shown` is shown (a number alone counts in
        the unit `shown` names, readTypedValue), not yet limited to the range nor snapped to its
        interval; nothing when it holds no value for this parameter. */
    virtual std::optional<double> readTypedText (const juce::String& text,
                                                 const juce::String& shown) const = 0;

    /** What a box of this parameter takes, said when it refuses text ("a note value, such as
        1/8"); empty for the saying of its kind (typedTextTaken). */
    virtual juce::String typedTextTaken() const { return {}; }
};

/** A float parameter of a module layout whose typed text goes through the shared reader
    (readTypedValue) with its own reading. Hosts that set it from text through getValueForText get
    the value the text means limited to the range, or the current value when the text holds none,
    so a typo never moves it. */
class TypedFloatParameter : public juce::AudioParameterFloat, public ReadsTypedText
{
public:
    TypedFloatParameter (const juce::ParameterID& id, const juce::String& parameterName,
                         const juce::NormalisableRange<float>& valueRange, float defaultValue,
                         const juce::AudioParameterFloatAttributes& attributes, const TypedReading& reading);

    std::optional<double> readTypedText (const juce::String& text, const juce::String& shown) const override;
    const TypedReading& typedReading() const noexcept { return reading; }

private:
    float getValueForText (const juce::String& text) const override;

    TypedReading reading;
};

/** A TypedFloatParameter without a unit label whose text writes the value with `unit` as the
    editors write it (qb::ui::units: "-3.0 dB", "37.5 ms", "4.20 kHz", "73 %", "24 dB/oct"; two
    decimals for a plain number, "0.71") and whose typed text reads in `unit`. */
std::unique_ptr<TypedFloatParameter> makeUnitFloat (const juce::ParameterID& id, const juce::String& name,
                                                    const juce::NormalisableRange<float>& range,
                                                    float defaultValue, TypedUnit unit);

/** The plain value typed `text` means for `parameter` where `shown` is shown, not yet limited:
    a parameter that reads typed text itself reads it (ReadsTypedText); a choice takes one of its
    names in any letter case, a switch "On" or "Off" in any case, and either a number (its plain
    value: a choice's index, 0 or 1). Nothing when the text holds no value. Any thread that may
    read the parameter; allocates. */
std::optional<double> typedValueOf (const juce::RangedAudioParameter& parameter, const juce::String& text,
                                    const juce::String& shown);

/** What a box of `parameter` takes where its value is no number, for the refusal of text it
    cannot read: the parameter's own saying (ReadsTypedText::typedTextTaken), else for a choice
    "one of its names, such as <its first>"; empty for a number or a switch, whose refusal needs
    no more. */
juce::String typedTextTaken (const juce::RangedAudioParameter& parameter);

/** typedValueOf limited to the parameter's range and snapped to its interval. */
std::optional<float> typedPlainValue (const juce::RangedAudioParameter& parameter, const juce::String& text,
                                      const juce::String& shown);

/** typedPlainValue where the parameter's own text of its current value is shown (as a host shows
    it). */
std::optional<float> typedPlainValue (const juce::RangedAudioParameter& parameter, const juce::String& text);

/** What getValueForText gives a host for `text` on a parameter read as `reader` whose value is
    `currentNormalised` (and so shows `reader`'s text of it): the normalised value the text means
    (typedPlainValue), or `currentNormalised` when it holds none, so a typo never moves it. */
float normalisedForTypedText (const juce::RangedAudioParameter& reader, const juce::String& text,
                              float currentNormalised);

} // namespace qb::parameters
