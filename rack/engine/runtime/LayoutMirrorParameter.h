#pragma once

#include "foundation/parameters/TypedParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qb::rack::runtime
{
/** The attributes (label, category, meta, automatable, inverted) of a layout parameter, for a
    parameter the engine builds in its place. */
inline juce::AudioProcessorParameterWithIDAttributes attributesOf (const juce::RangedAudioParameter& p)
{
    return juce::AudioProcessorParameterWithIDAttributes()
        .withLabel (p.getLabel())
        .withCategory (p.getCategory())
        .withMeta (p.isMetaParameter())
        .withAutomatable (p.isAutomatable())
        .withInverted (p.isOrientationInverted());
}

/** A parameter whose range, steps, default, texts and reading of typed text are those of a
    module layout parameter of the metadata (which must outlive it); subclasses decide where the
    value lives. Text that holds no value for the layout parameter leaves this one's value as it is.
    The forwards are lock- and allocation-free apart from the texts. */
class LayoutMirrorParameter : public juce::RangedAudioParameter, public qb::parameters::ReadsTypedText
{
public:
    LayoutMirrorParameter (const juce::ParameterID& id, const juce::String& parameterName,
                           const juce::AudioProcessorParameterWithIDAttributes& attributes,
                           juce::RangedAudioParameter& layoutParameter)
        : juce::RangedAudioParameter (id, parameterName, attributes)
        , layout (layoutParameter)
    {
    }

    float getDefaultValue() const override { return layout.getDefaultValue(); }
    int getNumSteps() const override { return layout.getNumSteps(); }
    bool isDiscrete() const override { return layout.isDiscrete(); }
    bool isBoolean() const override { return layout.isBoolean(); }
    juce::String getText (float normalisedValue, int maximumLength) const override
    {
        return layout.getText (normalisedValue, maximumLength);
    }
    float getValueForText (const juce::String& text) const override
    {
        return qb::parameters::normalisedForTypedText (layout, text, getValue());
    }
    std::optional<double> readTypedText (const juce::String& text, const juce::String& shown) const override
    {
        return qb::parameters::typedValueOf (layout, text, shown);
    }
    juce::String typedTextTaken() const override { return qb::parameters::typedTextTaken (layout); }
    juce::String getCurrentValueAsText() const override { return layout.getText (getValue(), 1024); }
    juce::StringArray getAllValueStrings() const override { return layout.getAllValueStrings(); }
    const juce::NormalisableRange<float>& getNormalisableRange() const override
    {
        return layout.getNormalisableRange();
    }

protected:
    juce::RangedAudioParameter& layout;
};

} // namespace qb::rack::runtime
