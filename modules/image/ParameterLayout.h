#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qb::image
{
/** The Image's four parameters in their fixed order: width (factor 0..2, shown in percent),
    monoHz (Hz, 20 reads "Off"), balance (-1 left .. 1 right) and bypass. The order and the
    identifiers are part of stored sessions and host parameter identifiers.

    Builds new parameter objects on every call; no state, callable from any thread. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace qb::image
