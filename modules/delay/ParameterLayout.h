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

/** Motion rate display: two decimals below 0.995 Hz, one from there ("0.60 Hz", "1.2 Hz"). */
juce::String motionRateText (float hz);

/** L/R offset display: the side that repeats later and the rounded amount ("R +12 %", "L +5 %"),
    "0 %" when it rounds to 0. */
juce::String lrOffsetText (float percent);

/** Tilt display, for the host and the panel alike: rounded to half a dB, "0 dB" below 0.25,
    otherwise signed with one decimal only when not whole ("+1.5 dB", "-3 dB"; the ASCII minus of
    every level, qb::ui::units). */
juce::String tiltText (float decibels);

} // namespace qbdelay_m3
