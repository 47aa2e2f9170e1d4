#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace qb::dsp
{
/** e^r - 1 = r + r^2 q (r) for |r| <= ln2 / 2, q the degree-9 polynomial (Chebyshev
    interpolation of (e^r - 1 - r) / r^2 on |r| <= 0.3466) that the vector exp, expm1 and tanh
    passes share; for a double or a vector of doubles. */
template<typename T>
[[gnu::always_inline]] inline T expm1Small (T r) noexcept
{
    T p = r * 2.510038319586702e-08 + 2.7620085455018414e-07;
    p = p * r + 2.7557268464831627e-06;
    p = p * r + 2.4801521302241082e-05;
    p = p * r + 0.00019841269863050506;
    p = p * r + 0.001388888891720967;
    p = p * r + 0.008333333333330063;
    p = p * r + 0.041666666666624136;
    p = p * r + 0.16666666666666669;
    p = p * r + 0.5000000000000001;
    return p * r * r + r;
}

/** Base-10 logarithm of a positive, normal, finite x by the odd series of 2 atanh t, with
    t = (m - 1) / (m + 1) for x = 2^e m, m in [sqrt(1/2), sqrt(2)], so |t| <= 0.1716; the series
    runs to t^HighestTerm (21: the next term is below 1e-18 of the sum; 13: below 2e-12). */
template<int HighestTerm>
[[gnu::always_inline]] inline double log10Series (double x) noexcept
{
    static_assert (HighestTerm % 2 == 1 && HighestTerm >= 3);
    const auto bits = std::bit_cast<std::uint64_t> (x);
    auto exponent = (int) ((bits >> 52) & 0x7ff) - 1023;
    double m = std::bit_cast<double> ((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL); // [1, 2)
    if (m > 1.4142135623730951)
    {
        m *= 0.5;
        ++exponent;
    }
    const double t = (m - 1.0) / (m + 1.0);
    const double t2 = t * t;
    double series = 1.0 / (double) HighestTerm;
    for (int k = HighestTerm - 2; k >= 1; k -= 2)
        series = series * t2 + 1.0 / (double) k;
    constexpr double ln2 = 0.69314718055994530942;
    constexpr double log10e = 0.43429448190325182765;
    return ((double) exponent * ln2 + 2.0 * t * series) * log10e;
}

/** Base-10 logarithm within a few units in the last place of the C library, inline and without
    a library call, for per-sample loops. Arguments that are not positive, normal and finite
    take the library path (same result as std::log10). */
inline double log10Inline (double x) noexcept
{
    if (!(x >= 2.2250738585072014e-308 && x <= 1.7976931348623157e308))
        return std::log10 (x);
    return log10Series<21> (x);
}

/** True when the vector passes take their AVX2 form: the processor runs AVX2 code and the
    environment variable QB_ROZU_BASELINE_SIMD is not "1". Every pass that has an AVX2 form
    chooses it by this, mostly in a constant initialised at load. Decided at the first call
    (which may come from any translation unit's static initialisation) and fixed for the life of
    the process, so the environment is read once, never on the audio thread; any thread. */
bool hasAvx2() noexcept;

/** The environment variable that, set to "1", makes hasAvx2() false on any processor. */
inline constexpr const char* kBaselineSimdVariable = "QB_ROZU_BASELINE_SIMD";

/** True when the processor runs AVX2 code, whatever QB_ROZU_BASELINE_SIMD says. */
bool processorHasAvx2() noexcept;

/** How many times hasAvx2() has answered so far, by answer: tests read it to see that the passes
    chosen at load asked and which form they were given. Any thread. */
struct Avx2Answers
{
    int wide = 0;
    int baseline = 0;
};
Avx2Answers avx2Answers() noexcept;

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
