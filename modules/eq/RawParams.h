#pragma once

#include "foundation/parameters/RawParameterRead.h"
#include "modules/eq/ParameterIds.h"
#include "modules/eq/ParameterLayout.h"
#include "modules/eq/Snapshot.h"

#include <array>

namespace qb::plugin
{
/** One real-time reader per EQ parameter, bound once when the processor is built so that the
    audio thread never looks a parameter up by name. Valid as long as the source that made them. */
struct RawParams
{
    using Read = qb::parameters::RawParameterRead;

    struct BandReads
    {
        Read active, type, freq, gain, q, shape, slope, placement, bypass, dynActive, dynRange, dynAuto,
            dynThreshold, dynAttack, dynRelease, propQ;
    };

    std::array<BandReads, kNumBands> bands{};
    Read outGain, gainScale, globalBypass, autoGain;
};

static_assert (sizeof (RawParams::BandReads) == kParamsPerBand * sizeof (RawParams::Read));

/** Asks `provider` (identifier → RawParameterRead) for every parameter in layout order and stores
    each answer as it comes; checking them is the caller's concern. */
template<typename Provider>
void cacheRawParams (Provider&& provider, RawParams& out)
{
    for (int b = 0; b < kNumBands; ++b)
    {
        auto* reads = &out.bands[(size_t) b].active;
        for (int k = 0; k < kParamsPerBand; ++k)
            reads[k] = provider (bandParamId (b, kBandParamNames[k]));
    }
    out.outGain = provider (juce::String (kOutGainId));
    out.gainScale = provider (juce::String (kGainScaleId));
    out.globalBypass = provider (juce::String (kGlobalBypassId));
    out.autoGain = provider (juce::String (kAutoGainId));
}

/** Every parameter of one block as plain values: booleans at ≥ 0.5, choices truncated to their
    index, Bell bands with proportional Q get q × 10^((6 − |gain × scale|) / 40) clamped to
    0.025 … 40. Audio thread: no lock, no allocation. Every reader must be complete. */
Snapshot buildSnapshot (const RawParams& raw) noexcept;

/** The "global_bypass" reader is at 0.5 or above. */
bool globalBypassOn (const RawParams& raw) noexcept;

/** The effective Q of a band by the proportional-Q rule (shared by the snapshot and auto gain). */
double effectiveQ (int type, double q, bool propQ, double gainDb, double gainScale) noexcept;

} // namespace qb::plugin
