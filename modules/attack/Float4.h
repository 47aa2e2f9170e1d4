#pragma once

#include <cstdint>

namespace qb::attack
{
// Four floats in one SIMD register through the GCC/Clang vector extension (SSE on x86-64, NEON
// on ARM). The Attack engine runs its four bands, and its left/right filter pairs, lane by lane
// with the same per-lane arithmetic as the scalar description.

using Float4 = float __attribute__ ((vector_size (16)));
using Int4 = std::int32_t __attribute__ ((vector_size (16)));

inline Float4 splat (float x) noexcept
{
    return Float4{x, x, x, x};
}

/** Lane-wise choice: where `mask` is all ones `a`, else `b` (masks come from comparisons). */
inline Float4 select (Int4 mask, Float4 a, Float4 b) noexcept
{
    return (Float4) ((mask & (Int4) a) | (~mask & (Int4) b));
}

inline Float4 abs4 (Float4 x) noexcept
{
    return (Float4) ((Int4) x & Int4{0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff});
}

/** The larger of each lane pair (b where they are unordered, like std::max (b, a)). */
inline Float4 max4 (Float4 a, Float4 b) noexcept
{
    return select (a > b, a, b);
}

inline Float4 min4 (Float4 a, Float4 b) noexcept
{
    return select (a < b, a, b);
}

/** Lanes whose magnitude is below `floor` become 0. */
inline Float4 flushBelow (Float4 x, float floor) noexcept
{
    return select (abs4 (x) < splat (floor), splat (0.0f), x);
}

} // namespace qb::attack
