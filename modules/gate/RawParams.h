#pragma once

#include "foundation/parameters/RawParameterRead.h"
#include "modules/gate/GateParams.h"
#include "modules/gate/ParameterIds.h"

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
    out.thresholdDb = find (juce::String (kThresholdDbId));
    out.ratio = find (juce::String (kRatioId));
    out.rangeDb = find (juce::String (kRangeDbId));
    out.kneeDb = find (juce::String (kKneeDbId));
    out.attackMs = find (juce::String (kAttackMsId));
    out.holdMs = find (juce::String (kHoldMsId));
    out.releaseMs = find (juce::String (kReleaseMsId));
    out.lookaheadMs = find (juce::String (kLookaheadMsId));
    out.scLowHz = find (juce::String (kScLoHzId));
    out.scHighHz = find (juce::String (kScHiHzId));
    out.scGainDb = find (juce::String (kScGainDbId));
    out.hysteresisDb = find (juce::String (kHysteresisDbId));
    out.outputDb = find (juce::String (kOutputDbId));
    out.detectMode = find (juce::String (kDetectModeId));
    out.scSource = find (juce::String (kScSourceId));
    out.releaseSlope = find (juce::String (kReleaseSlopeId));
}

/** The block's snapshot: each read called once, in layout order; the key cuts widened to double,
    the choices truncated to int. A read that is not complete leaves the field's default.
    Audio thread; allocation- and lock-free. */
model::GateParams buildParams (const RawParams& raw) noexcept;
} // namespace gate
