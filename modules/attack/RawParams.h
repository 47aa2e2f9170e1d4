#pragma once

#include "foundation/parameters/RawParameterRead.h"
#include "modules/attack/AttackEngine.h"
#include "modules/attack/ParameterIds.h"

#include <juce_core/juce_core.h>

#include <array>

namespace qb::attack
{
/** One lock-free read per Attack parameter: per band attack, sustain, sensitivity and on (band
    0 first), then split1, split2, split3, mix and bypass. */
struct RawParams
{
    struct Band
    {
        qb::parameters::RawParameterRead attack, sustain, sens, on;
    };

    std::array<Band, 4> bands;
    qb::parameters::RawParameterRead split1, split2, split3, mix, bypass;
};

/** One block's values: bands, splits in Hz, mix 0..1 and bypass. */
struct ParamsSnapshot
{
    BandParams bands[4];
    float split1 = 150.0f, split2 = 800.0f, split3 = 5000.0f;
    float mix = 1.0f;
    bool bypass = false;
};

/** Asks `find` (parameter id -> RawParameterRead) once for each identifier, in field order. */
template<typename Find>
void cacheRawParams (Find&& find, RawParams& out)
{
    for (size_t b = 0; b < 4; ++b)
    {
        out.bands[b].attack = find (juce::String (kAttackIds[b]));
        out.bands[b].sustain = find (juce::String (kSustainIds[b]));
        out.bands[b].sens = find (juce::String (kSensIds[b]));
        out.bands[b].on = find (juce::String (kOnIds[b]));
    }
    out.split1 = find (juce::String (kSplitIds[0]));
    out.split2 = find (juce::String (kSplitIds[1]));
    out.split3 = find (juce::String (kSplitIds[2]));
    out.mix = find (juce::String (kMixId));
    out.bypass = find (juce::String (kBypassId));
}

/** Calls each complete read once; an incomplete read leaves the default. Switches are on from
    0.5. Audio thread; no allocation, no lock. */
ParamsSnapshot buildParamsSnapshot (const RawParams& raw) noexcept;

} // namespace qb::attack
