#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qbdelay_m3
{
/** The Delay's 24 parameters in their fixed order, as a fresh layout. The rack derives its
    Delay host-parameter table from it and the processor builds its reference tree from it.
    Stateless; any thread. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** The normalised value a parameter takes when stored data predates it: 0 (off) for
    "duck_recovery_sync", so old data keeps its recovery time in ms; the parameter's own
    normalised default otherwise. Stateless; any thread. */
float predatedParameterValue (const juce::RangedAudioParameter& parameter);

/** Tilt display: rounded to half a dB, "0 dB" below 0.25, otherwise signed with one decimal
    only when not whole ("+1.5 dB"). Negative values use U+2212 unless forHost asks for an
    ASCII hyphen-minus. */
juce::String tiltText (float decibels, bool forHost);

} // namespace qbdelay_m3
