#pragma once

#include "modules/eq/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qb::plugin
{
/** The EQ's 388 parameters in their fixed order: 24 bands of 16 parameters (band 0 first),
    then "out_gain", "gain_scale", "global_bypass" and "auto_gain". The rack's host parameter
    table, its descriptors and stored sessions depend on this order, the identifiers, ranges,
    defaults and texts. A pure function: every call returns fresh parameter objects; safe on any
    thread. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** Identifier of a band parameter: "b", the band index zero-filled to at least two digits, "_"
    and the name part ("b00_freq", "b23_prop_q", "b100_freq"). */
juce::String bandParamId (int band, const char* name);

/** Choice texts of the band "type" parameter, indices 0 … 7 (the `qb::FilterType` values). */
extern const juce::StringArray kFilterTypeChoices;

/** Choice texts of the band "placement" parameter, indices 0 … 4 (the `qb::Placement` values). */
extern const juce::StringArray kPlacementChoices;

} // namespace qb::plugin
