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

    /** The plain value `text` means, not yet limited to the range; nothing when it holds no value
        for this parameter. */
    virtual std::optional<double> readTypedText (const juce::String& text) const = 0;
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

    std::optional<double> readTypedText (const juce::String& text) const override;
    const TypedReading& typedReading() const noexcept { return reading; }

private:
    float getValueForText (const juce::String& text) const override;

    TypedReading reading;
};

/** A TypedFloatParameter with JUCE's own value text (a frequency's, "Hz", through
    qb::ui::units::hertz) and `label` (none when empty), reading typed text in the label's unit
    (readingForLabel). */
std::unique_ptr<TypedFloatParameter> makeLabelledFloat (const juce::ParameterID& id, const juce::String& name,
                                                        const juce::NormalisableRange<float>& range,
                                                        float defaultValue, const juce::String& label);

/** The plain value typed `text` means for `parameter`, limited to its range and snapped to its
    interval; nothing when the text holds none. A parameter that does not read typed text itself
    takes a choice's name (any case) when discrete, else a number alone. Message thread or any
    thread that may read the parameter; allocates. */
std::optional<float> typedPlainValue (const juce::RangedAudioParameter& parameter, const juce::String& text);

/** What getValueForText gives a host for `text` on a parameter read as `reader`: for one that reads
    typed text itself, the normalised value the text means, or `currentNormalised` when it holds
    none; for any other (a switch, a choice), JUCE's own reading of `reader`, words and all. */
float normalisedForTypedText (const juce::RangedAudioParameter& reader, const juce::String& text,
                              float currentNormalised);

} // namespace qb::parameters
