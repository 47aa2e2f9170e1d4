#pragma once

#include "foundation/parameters/RawParameterRead.h"
#include "modules/deess/DeEssParams.h"

#include <juce_core/juce_core.h>

namespace deess
{
/** One lock-free read per De-Ess parameter, in the field order of model::DeEssParams. */
struct RawParams
{
    using Read = qb::parameters::RawParameterRead;
    Read rangeDb, releaseMs, character, bandLowHz, bandHighHz, detectMode, bandMode, channelMode, thresholdDb,
        lookaheadMs, attackMs, stereoLink, mix, outputDb;
};

/** Asks `find` (parameter id -> RawParameterRead) once for each of the 14 ids, in field order. */
template<typename Find>
void cacheRawParams (Find&& find, RawParams& out)
{
    out.rangeDb = find (juce::String ("range_db"));
    out.releaseMs = find (juce::String ("release_ms"));
    out.character = find (juce::String ("character"));
    out.bandLowHz = find (juce::String ("band_lo_hz"));
    out.bandHighHz = find (juce::String ("band_hi_hz"));
    out.detectMode = find (juce::String ("detect_mode"));
    out.bandMode = find (juce::String ("band_mode"));
    out.channelMode = find (juce::String ("channel_mode"));
    out.thresholdDb = find (juce::String ("threshold_db"));
    out.lookaheadMs = find (juce::String ("lookahead_ms"));
    out.attackMs = find (juce::String ("attack_ms"));
    out.stereoLink = find (juce::String ("stereo_link"));
    out.mix = find (juce::String ("mix"));
    out.outputDb = find (juce::String ("output_db"));
}

/** The block's snapshot: each read called exactly once, in field order; choices truncated to
    int, band edges widened to double. A read that is not complete leaves the field's default.
    Audio thread; allocation- and lock-free. */
model::DeEssParams buildParams (const RawParams& raw) noexcept;
} // namespace deess
