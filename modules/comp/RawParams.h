#pragma once

#include "foundation/parameters/RawParameterRead.h"
#include "modules/comp/CompParams.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>

namespace qb::comp
{
/** The compressor's 21 lock-free parameter reads, in bridge order (see kRawParamIds). */
struct RawParams
{
    enum Index
    {
        thresholdDb,
        ratio,
        attackMs,
        releaseMs,
        releaseAuto,
        kneeDb,
        rangeDb,
        detectorBlend,
        stereoLink,
        style,
        makeupDb,
        colorAmount,
        colorCharacter,
        hq,
        mix,
        lookaheadMs,
        scHighPassHz,
        scLowPassHz,
        scExternal,
        scListen,
        makeupAuto,
        count
    };

    std::array<qb::parameters::RawParameterRead, count> reads{};

    /** The plain value of one read, or `fallback` when the read is incomplete. Audio thread. */
    float get (Index index, float fallback) const noexcept
    {
        const auto& r = reads[(size_t) index];
        return r.isComplete() ? r.read (r.context) : fallback;
    }

    /** A switch read: on at 0.5 or more. */
    bool isOn (Index index, bool fallback) const noexcept
    {
        return get (index, fallback ? 1.0f : 0.0f) >= 0.5f;
    }
};

/** Parameter identifiers in the order of RawParams::Index. */
extern const std::array<const char*, RawParams::count> kRawParamIds;

/** Fills every read in bridge order from `lookup` (an id-to-read map such as a source's
    findRawParameter). Message thread, at construction. */
RawParams
cacheRawParams (const std::function<qb::parameters::RawParameterRead (const juce::String&)>& lookup);

/** The engine's settings from the first ten reads, read once each in bridge order. Audio thread;
    an incomplete read gives the layout default. */
dsp::CompParams buildCompParams (const RawParams& raw) noexcept;

} // namespace qb::comp
