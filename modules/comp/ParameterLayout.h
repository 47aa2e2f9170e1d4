#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qb::comp
{
/** The compressor's 21 parameters in their fixed order. The rack's host-parameter table and saved
    sessions depend on this order and on every identifier, range and default, so treat it as a
    stored format. Pure: returns fresh parameter objects on every call, from any thread. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** Style choice names (index 0 Clean, 1 Punch, 2 Smooth). */
const juce::StringArray& styleChoices();

/** Oversampling choice names (index 0 Off, 1 2x, 2 4x). */
const juce::StringArray& hqChoices();

/** Number of parameters in the layout. */
inline constexpr int kNumParameters = 21;

} // namespace qb::comp
