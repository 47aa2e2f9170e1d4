#pragma once

#include "foundation/parameters/RawParameterRead.h"
#include "modules/deess/DeEssParams.h"
#include "modules/deess/ParameterIds.h"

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
    out.rangeDb = find (juce::String (kRangeDbId));
    out.releaseMs = find (juce::String (kReleaseMsId));
    out.character = find (juce::String (kCharacterId));
    out.bandLowHz = find (juce::String (kBandLoHzId));
    out.bandHighHz = find (juce::String (kBandHiHzId));
    out.detectMode = find (juce::String (kDetectModeId));
    out.bandMode = find (juce::String (kBandModeId));
    out.channelMode = find (juce::String (kChannelModeId));
    out.thresholdDb = find (juce::String (kThresholdDbId));
    out.lookaheadMs = find (juce::String (kLookaheadMsId));
    out.attackMs = find (juce::String (kAttackMsId));
    out.stereoLink = find (juce::String (kStereoLinkId));
    out.mix = find (juce::String (kMixId));
    out.outputDb = find (juce::String (kOutputDbId));
}

/** The block's snapshot: each read called exactly once, in field order; choices truncated to
    int, band edges widened to double. A read that is not complete leaves the field's default.
    Audio thread; allocation- and lock-free. */
model::DeEssParams buildParams (const RawParams& raw) noexcept;
} // namespace deess
