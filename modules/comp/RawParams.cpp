/*
 * Turns the parameter store into engine settings in two stages: ids are resolved once into cached
 * reads, and every later build of the settings uses those reads with no further look-up by id.
 */
#include "modules/comp/RawParams.h"
#include "modules/comp/ParameterIds.h"

#include <cmath>

namespace qb::comp
{
// Position alone ties an id to its RawParams::Index, so a new parameter goes at the same place in
// both lists. A swap still compiles and feeds one parameter's value to another.
const std::array<const char*, RawParams::count> kRawParamIds = {
    kThresholdDbId, kRatioId,       kAttackMsId,       kReleaseMsId,  kReleaseAutoId,
    kKneeDbId,      kRangeDbId,     kDetectorBlendId,  kStereoLinkId, kStyleId,
    kMakeupDbId,    kColorAmountId, kColorCharacterId, kHqId,         kMixId,
    kLookaheadMsId, kScHpHzId,      kScLpHzId,         kScExternalId, kScListenId,
    kMakeupAutoId,
};

RawParams cacheRawParams (const std::function<qb::parameters::RawParameterRead (const juce::String&)>& lookup)
{
    RawParams raw;
    for (size_t i = 0; i < kRawParamIds.size(); ++i)
        raw.reads[i] = lookup (kRawParamIds[i]);
    return raw;
}

dsp::CompParams buildCompParams (const RawParams& raw) noexcept
{
    const dsp::CompParams defaults;
    dsp::CompParams p;
    p.thresholdDb = raw.get (RawParams::thresholdDb, defaults.thresholdDb);
    p.ratio = raw.get (RawParams::ratio, defaults.ratio);
    p.attackMs = raw.get (RawParams::attackMs, defaults.attackMs);
    p.releaseMs = raw.get (RawParams::releaseMs, defaults.releaseMs);
    p.releaseAuto = raw.isOn (RawParams::releaseAuto, defaults.releaseAuto);
    p.kneeDb = raw.get (RawParams::kneeDb, defaults.kneeDb);
    p.rangeDb = raw.get (RawParams::rangeDb, defaults.rangeDb);
    // The read is in percent and the engine takes a fraction, so the default is scaled up to
    // match: 50 gives 0.5.
    p.detectorBlend = raw.get (RawParams::detectorBlend, defaults.detectorBlend * 100.0f) / 100.0f;
    p.stereoLink = raw.get (RawParams::stereoLink, defaults.stereoLink * 100.0f) / 100.0f;
    const float style = raw.get (RawParams::style, 0.0f);
    // Tested before the cast, which is undefined for NaN or out-of-range floats: 2.9 gives 2, NaN
    // gives 0.
    p.style = std::isfinite (style) && std::abs (style) < 1.0e6f ? (int) style : 0; // truncated toward zero
    return p;
}

} // namespace qb::comp
