#pragma once

#include "foundation/dsp/LaneMath.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace qb::dsp
{
/** Base-10 logarithm within a few units in the last place of the C library, inline and without
    a library call, for per-sample loops. Arguments that are not positive, normal and finite
    take the library path (same result as std::log10). */
inline double log10Inline (double x) noexcept
{
    if (!(x >= 2.2250738585072014e-308 && x <= 1.7976931348623157e308))
        return std::log10 (x);

    const auto bits = std::bit_cast<std::uint64_t> (x);
    auto exponent = (int) ((bits >> 52) & 0x7ff) - 1023;
    double m = std::bit_cast<double> ((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL); // [1, 2)
    if (m > 1.4142135623730951)
    {
        m *= 0.5;
        ++exponent;
    }
    // ln m = 2 atanh t with t = (m - 1) / (m + 1), |t| <= 0.1716: the odd series to t^21, whose
    // next term is below 1e-18 of the sum.
    const double t = (m - 1.0) / (m + 1.0);
    const double t2 = t * t;
    double series = 1.0 / 21.0;
    for (int k = 19; k >= 1; k -= 2)
        series = series * t2 + 1.0 / (double) k;
    constexpr double ln2 = 0.69314718055994530942;
    constexpr double log10e = 0.43429448190325182765;
    return ((double) exponent * ln2 + 2.0 * t * series) * log10e;
}

namespace expm1detail
{
// The reduction and polynomial of the batched e^x - 1 (VectorMath.cpp describes them), shared
// with tanhLanes so that both give the same bits.
inline constexpr double kLog2e = 1.4426950408889634;
inline constexpr double kLn2Hi = 6.93147180369123816490e-01;
inline constexpr double kLn2Lo = 1.90821492927058770002e-10;
inline constexpr double kShifter = 6755399441055744.0; // 1.5 * 2^52: rounds to an integer in the low bits
inline constexpr long long kShifterBits = 0x4338000000000000LL;
inline constexpr int kTerms = 10;
inline constexpr double kPolynomial[kTerms] = {
    2.510038319586702e-08,  2.7620085455018414e-07, 2.7557268464831627e-06, 2.4801521302241082e-05,
    0.00019841269863050506, 0.001388888891720967,   0.008333333333330063,   0.041666666666624136,
    0.16666666666666669,    0.5000000000000001};
} // namespace expm1detail

/** The reduced e^y - 1 of vectorExpm1 on every lane of a vector of doubles (a Lane or a Wide),
    y in [-40, 700] or NaN: returns e^r - 1 and sets scale = 2^k, y = k ln 2 + r. */
template<typename V>
[[gnu::always_inline]] inline V expm1Parts (V y, V& scale) noexcept
{
    using namespace expm1detail;
    using Bits = lanemath::BitsOf<V>;
    const V t = y * kLog2e + kShifter;
    const V k = t - kShifter;
    const V r = (y - k * kLn2Hi) - k * kLn2Lo;
    V p = lanemath::splat<V> (kPolynomial[0]);
    for (int c = 1; c < kTerms; ++c)
        p = p * r + kPolynomial[c];
    scale = (V) (((Bits) t - kShifterBits + 1023) << 52);
    return p * r * r + r;
}

/** vectorTanh's arithmetic on every lane of a vector of doubles (a Lane or a Wide), for passes
    that fuse the tanh with more work: the same operations in the same order as the batch, so
    the same bits. */
template<typename V>
[[gnu::always_inline]] inline V tanhLanes (V x) noexcept
{
    namespace lm = lanemath;
    const V raised = lm::select (x < -20.0, lm::splat<V> (-20.0), x);
    V scale;
    const V p = expm1Parts (2.0 * lm::select (20.0 < raised, lm::splat<V> (20.0), raised), scale);
    const V e = scale * p + (scale - 1.0);
    return e / (e + 2.0);
}

/** True when the processor runs AVX2 code (checked once; any thread). The vector loops choose
    their 256-bit form by it at load time. */
bool hasAvx2() noexcept;

/** Element-wise hyperbolic tangent of `count` doubles, within 1e-12 relative of the C library
    (about 1e-15 in practice); a NaN element gives NaN. `out` may equal `in`.
    Real-time safe: no allocation, no lock, no library call. */
void vectorTanh (const double* in, double* out, int count) noexcept;

/** Element-wise e^x - 1 of `count` doubles, within 1e-12 relative of the C library (accurate
    near 0); arguments below -40 give -1 and above 700 are limited to 700. `out` may equal `in`.
    Real-time safe: no allocation, no lock, no library call. */
void vectorExpm1 (const double* in, double* out, int count) noexcept;

/** The same two functions as plain loops over std::tanh and std::expm1: the accuracy reference
    for tests and benchmarks. */
void referenceTanh (const double* in, double* out, int count) noexcept;
void referenceExpm1 (const double* in, double* out, int count) noexcept;

} // namespace qb::dsp
