#pragma once

// The functions of FastMath.h on vectors of two or four doubles (lanemath::Lane, lanemath::Wide):
// the same operations per element, so the same bits, for the arguments the dynamics engines give
// them, without branches, so that passes over whole blocks vectorise. Inline only; a pass that
// wants four-wide vectors is compiled for AVX2 and chosen at load time (see VectorMath.h).

#include "foundation/dsp/LaneMath.h"

#include <cstdint>

namespace qb::dsp::fast::lanes
{
namespace detail
{
template<typename V>
struct IntegersOf;
template<>
struct IntegersOf<lanemath::Lane>
{
    using Int32 = std::int32_t __attribute__ ((vector_size (8)));
};
template<>
struct IntegersOf<lanemath::Wide>
{
    using Int32 = std::int32_t __attribute__ ((vector_size (16)));
};

} // namespace detail

/** Per lane: `whenTrue` where the mask is set, else `whenFalse` (any vector type). Kernels use
    this rather than lambdas: a lambda is a function of its own that an AVX2 entry point's target
    does not reach. */
template<typename V>
[[gnu::always_inline]] inline V select (lanemath::BitsOf<V> m, V whenTrue, V whenFalse) noexcept
{
    using Bits = lanemath::BitsOf<V>;
    return (V) (((Bits) whenTrue & m) | ((Bits) whenFalse & ~m));
}

/** Lanes that are neither infinite nor NaN. */
template<typename V>
[[gnu::always_inline]] inline lanemath::BitsOf<V> isFinite (V v) noexcept
{
    return (v == v) & (v < HUGE_VAL) & (v > -HUGE_VAL);
}

/** fast::log2 for positive, normal, finite arguments (other arguments: unspecified). */
template<typename V>
[[gnu::always_inline]] inline V log2 (V x) noexcept
{
    using Bits = lanemath::BitsOf<V>;
    const Bits bits = (Bits) x;
    const Bits biased = (bits >> 52) & 0x7ff;
    const V raw = (V) ((bits & 0x000fffffffffffffLL) | 0x3ff0000000000000LL);
    const Bits high = raw > 1.4142135623730951;
    const V m = select<V> (high, raw * 0.5, raw);
    // The exponent as a double without a 64-bit conversion: 2^52 + e, less 2^52.
    const V exponent = ((V) (biased | 0x4330000000000000LL) - 4503599627370496.0 - 1023.0) +
                       select<V> (high, V{} + 1.0, V{});
    const V t = (m - 1.0) / (m + 1.0);
    const V t2 = t * t;
    const V series = t * (1.0 + t2 * (1.0 / 3.0 + t2 * (1.0 / 5.0 + t2 * (1.0 / 7.0 + t2 * (1.0 / 9.0)))));
    constexpr double kTwoOverLn2 = 2.8853900817779268;
    return exponent + kTwoOverLn2 * series;
}

/** True when a lane holds a positive value below the smallest normal double, which log2 above
    does not cover (the scalar fast::log2 takes the library's path there). */
template<typename V>
[[gnu::always_inline]] inline bool anySubnormal (V v) noexcept
{
    const auto m = (v > 0.0) & (v < 2.2250738585072014e-308);
    for (size_t k = 0; k < sizeof (V) / sizeof (double); ++k)
        if (m[k] != 0)
            return true;
    return false;
}

/** `dbPerLog2` x log2 v for a positive finite v, else `floorDb`: the decibel forms the dynamics
    engines use (20 log10 2 per octave of amplitude, 10 log10 2 of power). No subnormal v. */
template<typename V>
[[gnu::always_inline]] inline V decibels (V v, double dbPerLog2, double floorDb) noexcept
{
    return select<V> ((v > 0.0) & (v < HUGE_VAL), dbPerLog2 * log2 (v), V{} + floorDb);
}

/** fast::exp2: 0 at or below -1022 (NaN stays NaN), infinity from 1024. */
template<typename V>
[[gnu::always_inline]] inline V exp2 (V x) noexcept
{
    using Bits = lanemath::BitsOf<V>;
    using Int32 = typename detail::IntegersOf<V>::Int32;
    const Bits low = !(x > -1022.0);
    const Bits high = x >= 1024.0;
    const V clamped = select<V> (low | high, V{}, x);
    // Nearest integer by truncation of x +- 0.5, as the scalar form.
    const Int32 n = __builtin_convertvector(select<V> (clamped < 0.0, clamped - 0.5, clamped + 0.5), Int32);
    const V f = (clamped - __builtin_convertvector(n, V)) * 0.69314718055994531;
    const V p =
        1.0 +
        f * (1.0 + f * (0.5 + f * (1.0 / 6.0 + f * (1.0 / 24.0 + f * (1.0 / 120.0 + f * (1.0 / 720.0))))));
    const V scale = (V) ((__builtin_convertvector(n, Bits) + 1023) << 52);
    const V result = p * scale;
    const V lowResult = select<V> (x != x, x, V{});
    return select<V> (low, lowResult, select<V> (high, V{} + HUGE_VAL, result));
}

/** fast::expNegativeSmall. */
template<typename V>
[[gnu::always_inline]] inline V expNegativeSmall (V x) noexcept
{
    const auto small = (x >= 0.0) & (x <= 0.1);
    const V series = 1.0 - x * (1.0 - x * (0.5 - x * (1.0 / 6.0 - x * (1.0 / 24.0 - x * (1.0 / 120.0)))));
    bool allSmall = true;
    for (size_t k = 0; k < sizeof (V) / sizeof (double); ++k)
        allSmall = allSmall && small[k] != 0;
    return allSmall ? series : select<V> (small, series, exp2 (-x * 1.4426950408889634));
}
} // namespace qb::dsp::fast::lanes
