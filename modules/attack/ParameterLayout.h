#pragma once

#include "modules/attack/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qb::attack
{
/** The band's display name ("Low", "Low Mid", "High Mid", "High"); the index is limited to 0..3. */
const char* bandName (int index) noexcept;

/** The Attack's 21 parameters in their fixed order: per band attack, sustain, sensitivity, on;
    then the three crossovers (Hz), mix (0..1) and bypass. The order and the identifiers are part
    of stored sessions and host parameter identifiers.

    Builds new parameter objects on every call; no state, callable from any thread. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace qb::attack
