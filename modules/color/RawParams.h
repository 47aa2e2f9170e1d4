#pragma once

#include "foundation/parameters/RawParameterRead.h"
#include "modules/color/Parameters.h"

#include <array>

namespace qb::color
{
/** The raw values in layout order (see ParameterLayout.h) turned into one record: style
    truncated when finite and within 0..2, else Preamp; switches on at 0.5 and above (NaN off);
    continuous values copied unchanged. */
Parameters parametersFromRaw (const float (&raw)[16]) noexcept;

/** Calls each of the sixteen readers once, in layout order, and converts as parametersFromRaw.
    Audio thread: no allocation, no lock. Every reader must be complete. */
Parameters readParameters (const std::array<qb::parameters::RawParameterRead, 16>& reads) noexcept;

} // namespace qb::color
