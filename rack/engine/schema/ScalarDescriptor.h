#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace qb::rack::schema
{
/** One host-visible scalar of the rack's fixed table: what a value at that index may be. */
struct ScalarDescriptor
{
    juce::String hostId;         ///< "eq.b00_freq", "rack.power.comp.3" or "rack.bypass"
    bool isBoolean = false;      ///< a two-state switch
    bool isDiscrete = false;     ///< takes whole-number steps
    std::int32_t numSteps = 0;   ///< steps the parameter reports
    float rangeStart = 0.0f;     ///< lowest plain value
    float rangeEnd = 0.0f;       ///< highest plain value
    float defaultValue = 0.0f;   ///< default in plain units (not normalised)
    std::int32_t generation = 1; ///< table generation 1..6 that introduced the entry
};

/** Number of host scalars: 8 × 513 module parameters and power switches of the nine kinds,
    the 72 power switches and the rack bypass. */
inline constexpr int kScalarCount = 4177;

/** The whole table, indexed by descriptor index. Its order is part of stored sessions. */
using DescriptorTable = std::array<ScalarDescriptor, kScalarCount>;

/** Parameter count of each kind's layout, indexed by ModuleType. */
inline constexpr int kNativeCounts[9]{388, 21, 14, 16, 9, 16, 4, 21, 24};

/** Fixed places of the table. */
inline constexpr int kBypassIndex = 448;
inline constexpr int kFirstPowerIndex = 449; ///< EQ 1 … Limit 1 at 449..453
inline constexpr int kColorOneStart = 454;   ///< Color 1 at 454..469, its power at 470
inline constexpr int kColorOnePowerIndex = 470;
inline constexpr int kOrdinalBlockStart = 471; ///< ordinals 2..8 of the first six kinds
inline constexpr int kOrdinalBlockSize = 470;  ///< per ordinal
inline constexpr int kImageStart = 3761;
inline constexpr int kAttackStart = 3801;
inline constexpr int kDelayStart = 3977;

/** Number of entries of generation g or lower, for g = 3..6; the session's wire versions 3..6
    store exactly these prefixes of the table. 0 for any other generation. */
constexpr int scalarCountForGeneration (int generation) noexcept
{
    switch (generation)
    {
        case 3:
            return kImageStart;
        case 4:
            return kAttackStart;
        case 5:
            return kDelayStart;
        case 6:
            return kScalarCount;
        default:
            return 0;
    }
}
} // namespace qb::rack::schema
