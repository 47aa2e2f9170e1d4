#pragma once

#include "foundation/parameters/RawParameterRead.h"
#include "modules/image/ParameterIds.h"

#include <juce_core/juce_core.h>

namespace qb::image
{
/** One lock-free read per Image parameter, in layout order. */
struct RawParams
{
    qb::parameters::RawParameterRead width, monoHz, balance, bypass;
};

/** One block's parameter values: width (factor), monoHz (Hz), balance (-1..1), bypass. */
struct ParamsSnapshot
{
    float width = 1.0f;
    float monoHz = 120.0f;
    float balance = 0.0f;
    bool bypass = false;
};

/** Asks `find` (parameter id -> RawParameterRead) once for each identifier, in layout order. */
template<typename Find>
void cacheRawParams (Find&& find, RawParams& out)
{
    out.width = find (juce::String (kWidthId));
    out.monoHz = find (juce::String (kMonoHzId));
    out.balance = find (juce::String (kBalanceId));
    out.bypass = find (juce::String (kBypassId));
}

/** Calls each complete read once; an incomplete read leaves the default. Bypass is on from 0.5.
    Audio thread; no allocation, no lock. */
ParamsSnapshot buildParamsSnapshot (const RawParams& raw) noexcept;

} // namespace qb::image
