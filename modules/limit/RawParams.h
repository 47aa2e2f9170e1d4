#pragma once

#include "foundation/parameters/RawParameterRead.h"
#include "modules/limit/LimitEngine.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>

namespace qb::limit
{
/** The limiter's nine lock-free parameter reads, in layout order. */
struct RawParams
{
    enum Index
    {
        inGain,
        threshold,
        outCeiling,
        link,
        release,
        autoRelease,
        stereoLink,
        style,
        hq,
        count
    };

    std::array<qb::parameters::RawParameterRead, count> reads{};

    /** The plain value of one read, or `fallback` when the read is incomplete. Audio thread. */
    float get (Index index, float fallback) const noexcept
    {
        const auto& r = reads[(size_t) index];
        return r.isComplete() ? r.read (r.context) : fallback;
    }
};

/** Parameter identifiers in the order of RawParams::Index. */
extern const std::array<const char*, RawParams::count> kRawParamIds;

/** One block's parameter values. */
struct LimitParamsSnapshot
{
    float inGainDb = 0.0f;
    float thresholdDb = 0.0f;
    float ceilingDb = -0.3f;
    bool link = true;
    float releaseMs = 100.0f;
    bool autoRelease = true;
    float stereoLink = 100.0f;
    int style = 0;
    int hq = 0;

    /** The engine's part of the snapshot. */
    Params engineParams() const noexcept
    {
        return {thresholdDb, ceilingDb, releaseMs, autoRelease, stereoLink, style};
    }
};

/** Fills every read in layout order from `lookup`. Message thread, at construction. */
RawParams
cacheRawParams (const std::function<qb::parameters::RawParameterRead (const juce::String&)>& lookup);

/** Reads each parameter once, in layout order. Audio thread; an incomplete read gives the default
    (a trim of 0 dB, style and hq 0). */
LimitParamsSnapshot buildParamsSnapshot (const RawParams& raw) noexcept;

} // namespace qb::limit
