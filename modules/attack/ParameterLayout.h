#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qb::attack
{
/** Parameter identifiers by band, 0 (lowest) to 3 (highest); shared with the processor's factory
    presets and the editor's band cards. */
inline constexpr const char* kAttackIds[4]{"b0Attack", "b1Attack", "b2Attack", "b3Attack"};
inline constexpr const char* kSustainIds[4]{"b0Sustain", "b1Sustain", "b2Sustain", "b3Sustain"};
inline constexpr const char* kSensIds[4]{"b0Sens", "b1Sens", "b2Sens", "b3Sens"};
inline constexpr const char* kOnIds[4]{"b0On", "b1On", "b2On", "b3On"};

/** Crossover identifiers, lowest crossover first. */
inline constexpr const char* kSplitIds[3]{"split1", "split2", "split3"};

/** The band's display name ("Low", "Low Mid", "High Mid", "High"); the index is limited to 0..3. */
const char* bandName (int index) noexcept;

/** The Attack's 21 parameters in their fixed order: per band attack, sustain, sensitivity, on;
    then the three crossovers (Hz), mix (0..1) and bypass. The order and the identifiers are part
    of stored sessions and host parameter identifiers.

    Builds new parameter objects on every call; no state, callable from any thread. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace qb::attack
