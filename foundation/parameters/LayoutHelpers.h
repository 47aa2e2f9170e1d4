#pragma once

#include "foundation/parameters/TypedParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>

namespace qb::parameters
{
/** Pieces the module kinds' parameter layouts share. Every parameter carries version hint 1.
    Message thread (layouts are built at construction). */

/** Skew that puts `centre` at mid-travel of start .. end, worked in single precision as the
    stored layout tables were. */
inline float skewForCentre (float start, float end, float centre)
{
    return std::log (0.5f) / std::log ((centre - start) / (end - start));
}

/** A continuous float parameter over start .. end with `skew` (not symmetric), its text (which
    carries its unit: the parameter has no unit label, qb::ui::units) and the reading of typed
    text (TypedFloatParameter). */
inline std::unique_ptr<juce::RangedAudioParameter> makeFloat (const char* id, const char* name, float start,
                                                              float end, float skew, float defaultValue,
                                                              juce::String (*toText) (float, int),
                                                              const TypedReading& reading)
{
    return std::make_unique<TypedFloatParameter> (
        juce::ParameterID{id, 1}, name, juce::NormalisableRange<float> (start, end, 0.0f, skew), defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (toText), reading);
}

/** A switch parameter. */
inline std::unique_ptr<juce::RangedAudioParameter> makeBool (const char* id, const char* name,
                                                             bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID{id, 1}, name, defaultValue);
}

/** A choice parameter whose default is its first choice. */
inline std::unique_ptr<juce::RangedAudioParameter> makeChoice (const char* id, const char* name,
                                                               const juce::StringArray& choices)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{id, 1}, name, choices, 0);
}

/** A value rounded to a whole number for display, halves away from zero (−0.5 reads as −1). */
inline juce::String roundedInt (float value)
{
    return juce::String ((long long) std::llround ((double) value));
}
} // namespace qb::parameters
