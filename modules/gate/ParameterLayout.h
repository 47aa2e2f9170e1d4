#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace gate
{
/** The Gate parameter set, 16 parameters in a fixed order (host identifiers and stored
    sessions depend on it). Pure: every call returns new parameter objects; any thread. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace gate
