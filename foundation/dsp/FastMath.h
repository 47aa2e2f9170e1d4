#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace qb::dsp::fast
{
/** Inline log2 / exp2 / exp for the per-sample paths of the dynamics engines (level detection in
    dB, dB-to-gain, release coefficients). log2 is within 1e-7 (absolute, 6e-7 dB) and exp2 within
    2e-7 relative (2e-6 dB): far under anything audible or measurable, and several times cheaper
    than the library calls, which the compiler cannot inline or interleave. No tables. */

/** log2 of a positive, finite x. Values below the smallest normal double take the library path. */
inline double log2 (double x) noexcept
{
    constexpr double kSmallestNormal = 2.2250738585072014e-308;
    if (!(x >= kSmallestNormal) || x == HUGE_VAL)
        return std::log2 (x);

    const auto bits = std::bit_cast<std::uint64_t> (x);
    auto exponent = (int) ((bits >> 52) & 0x7ff) - 1023;
    double m = std::bit_cast<double> ((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL); // [1, 2)
    if (m > 1.4142135623730951)
    {
        m *= 0.5;
        ++exponent;
    }
    // ln m = 2 atanh t with t = (m − 1) / (m + 1), |t| <= 0.1716: the odd series to t^9.
    const double t = (m - 1.0) / (m + 1.0);
    const double t2 = t * t;
    const double series =
        t * (1.0 + t2 * (1.0 / 3.0 + t2 * (1.0 / 5.0 + t2 * (1.0 / 7.0 + t2 * (1.0 / 9.0)))));
    constexpr double kTwoOverLn2 = 2.8853900817779268; // 2 / ln 2
    return (double) exponent + kTwoOverLn2 * series;
}

/** 2^x. Results below the smallest normal double flush to 0; above the largest give infinity. */
inline double exp2 (double x) noexcept
{
    if (!(x > -1022.0))
        return x != x ? x : 0.0; // NaN stays NaN
    if (x >= 1024.0)
        return HUGE_VAL;

    // Nearest integer by truncation of x ± 0.5 (no library call, no rounding-mode dependence).
    const auto n = (std::int64_t) (x < 0.0 ? x - 0.5 : x + 0.5);
    const double f = (x - (double) n) * 0.69314718055994531; // |f| <= ln2 / 2
    // e^f, Taylor to f^6 (|f| <= 0.347: error < 2e-7 relative).
    const double p =
        1.0 +
        f * (1.0 + f * (0.5 + f * (1.0 / 6.0 + f * (1.0 / 24.0 + f * (1.0 / 120.0 + f * (1.0 / 720.0))))));
    const auto scale = std::bit_cast<double> ((std::uint64_t) (n + 1023) << 52);
    return p * scale;
}

/** e^x. */
inline double exp (double x) noexcept
{
    return exp2 (x * 1.4426950408889634);
}

/** e^−x for 0 <= x <= 0.1 (release coefficients of times above 10 samples): Taylor to x^5,
    error below 2e-9; larger x take the general path. */
inline double expNegativeSmall (double x) noexcept
{
    if (!(x >= 0.0 && x <= 0.1))
        return exp (-x);
    return 1.0 - x * (1.0 - x * (0.5 - x * (1.0 / 6.0 - x * (1.0 / 24.0 - x * (1.0 / 120.0)))));
}

} // namespace qb::dsp::fast
