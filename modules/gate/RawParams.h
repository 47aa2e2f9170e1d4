#pragma once

#include "foundation/parameters/RawParameterRead.h"
#include "modules/gate/GateParams.h"

#include <juce_core/juce_core.h>

namespace gate
{
/** One lock-free read per Gate parameter, in layout order. */
struct RawParams
{
    using Read = qb::parameters::RawParameterRead;
    Read thresholdDb, ratio, rangeDb, kneeDb, attackMs, holdMs, releaseMs, lookaheadMs, scLowHz, scHighHz,
        scGainDb, hysteresisDb, outputDb, detectMode, scSource, releaseSlope;
};

/** Asks `find` (parameter id -> RawParameterRead) once for each of the 16 ids, in layout order. */
template<typename Find>
void cacheRawParams (Find&& find, RawParams& out)
{
    out.thresholdDb = find (juce::String ("threshold_db"));
    out.ratio = find (juce::String ("ratio"));
    out.rangeDb = find (juce::String ("range_db"));
    out.kneeDb = find (juce::String ("knee_db"));
    out.attackMs = find (juce::String ("attack_ms"));
    out.holdMs = find (juce::String ("hold_ms"));
    out.releaseMs = find (juce::String ("release_ms"));
    out.lookaheadMs = find (juce::String ("lookahead_ms"));
    out.scLowHz = find (juce::String ("sc_lo_hz"));
    out.scHighHz = find (juce::String ("sc_hi_hz"));
    out.scGainDb = find (juce::String ("sc_gain_db"));
    out.hysteresisDb = find (juce::String ("hysteresis_db"));
    out.outputDb = find (juce::String ("output_db"));
    out.detectMode = find (juce::String ("detect_mode"));
    out.scSource = find (juce::String ("sc_source"));
    out.releaseSlope = find (juce::String ("release_slope"));
}

/** The block's snapshot: each read called once, in layout order; the key cuts widened to double,
    the choices truncated to int. A read that is not complete leaves the field's default.
    Audio thread; allocation- and lock-free. */
model::GateParams buildParams (const RawParams& raw) noexcept;
} // namespace gate
