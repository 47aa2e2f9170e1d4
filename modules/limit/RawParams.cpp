/*
 * Turns the limiter's parameter reads into one block's plain values. cacheRawParams resolves the
 * identifiers once, and buildParamsSnapshot then reads through the stored result without any
 * further lookup by name. A read is stored by its position in the identifier table and fetched by
 * enum value, so table and enum must keep the same order.
 */
#include "modules/limit/RawParams.h"
#include "modules/limit/ParameterIds.h"

#include <cmath>

namespace qb::limit
{
namespace
{
int truncated (float v) noexcept
{
    // Casting NaN, infinity or a value outside int's range is undefined, so those become 0 first;
    // 2.9 gives 2.
    return std::isfinite (v) && std::abs (v) < 1.0e6f ? (int) v : 0;
}
} // namespace

const std::array<const char*, RawParams::count> kRawParamIds = {
    kInGainId,      kThresholdId,  kOutCeilingId, kLinkId, kReleaseId,
    kAutoReleaseId, kStereoLinkId, kStyleId,      kHqId,
};

RawParams cacheRawParams (const std::function<qb::parameters::RawParameterRead (const juce::String&)>& lookup)
{
    RawParams raw;
    for (size_t i = 0; i < kRawParamIds.size(); ++i)
        raw.reads[i] = lookup (kRawParamIds[i]);
    return raw;
}

LimitParamsSnapshot buildParamsSnapshot (const RawParams& raw) noexcept
{
    const LimitParamsSnapshot defaults;
    LimitParamsSnapshot s;
    s.inGainDb = raw.get (RawParams::inGain, defaults.inGainDb);
    s.thresholdDb = raw.get (RawParams::threshold, defaults.thresholdDb);
    s.ceilingDb = raw.get (RawParams::outCeiling, defaults.ceilingDb);
    s.link = raw.get (RawParams::link, 1.0f) >= 0.5f;
    s.releaseMs = raw.get (RawParams::release, defaults.releaseMs);
    s.autoRelease = raw.get (RawParams::autoRelease, 1.0f) >= 0.5f;
    s.stereoLink = raw.get (RawParams::stereoLink, defaults.stereoLink);
    s.style = truncated (raw.get (RawParams::style, 0.0f));
    s.hq = truncated (raw.get (RawParams::hq, 0.0f));
    return s;
}

} // namespace qb::limit
