#include "foundation/dsp/VectorMath.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace qb::dsp
{
namespace
{
// e^x - 1 without library calls, written branch-free so the compiler can vectorise the loops.
// Cody-Waite reduction x = k ln2 + r with |r| <= ln2 / 2, e^r - 1 = r + r^2 q (r) with q a
// degree-9 polynomial (Chebyshev interpolation of (e^r - 1 - r) / r^2 on |r| <= 0.3466: the
// relative error of e^r - 1 stays within 1.7e-16, the rounding of the sum itself), then
// 2^k (1 + p) - 1 = 2^k p + (2^k - 1), which keeps full relative accuracy near 0 (k = 0) and
// cannot cancel elsewhere (|result| > 0.29). Arguments must lie in [-40, 700] (or be NaN).
inline double expm1Reduced (double x) noexcept
{
    constexpr double log2e = 1.4426950408889634;
    constexpr double ln2Hi = 6.93147180369123816490e-01;
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    constexpr double shifter = 6755399441055744.0; // 1.5 * 2^52: rounds to an integer in the low bits

    const double t = x * log2e + shifter;
    const double k = t - shifter;
    const double r = (x - k * ln2Hi) - k * ln2Lo;

    const double p = expm1Small (r);

    std::int64_t bits;
    std::memcpy (&bits, &t, sizeof bits);
    const std::int64_t exponent = (bits - 0x4338000000000000LL + 1023) << 52;
    double scale;
    std::memcpy (&scale, &exponent, sizeof scale);

    return scale * p + (scale - 1.0);
}

inline double expm1Kernel (double x) noexcept
{
    // Below -40 the result is -1 to double precision; above 700 it would overflow.
    return expm1Reduced (std::max (std::min (x, 700.0), -40.0)); // this order keeps a NaN
}

[[gnu::always_inline]] inline void tanhLoop (const double* in, double* out, int count) noexcept
{
    // tanh x = e / (e + 2) with e = e^(2x) - 1, of either sign: for x < 0, -1 < e < 0 and
    // e + 2 > 1, so nothing cancels. Beyond |x| = 20 tanh is +-1 to double precision, and the
    // limits keep a NaN.
    for (int i = 0; i < count; ++i)
    {
        const double x = std::min (std::max (in[i], -20.0), 20.0);
        const double e = expm1Reduced (2.0 * x);
        out[i] = e / (e + 2.0);
    }
}

[[gnu::always_inline]] inline void expm1Loop (const double* in, double* out, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = expm1Kernel (in[i]);
}

using Loop = void (*) (const double*, double*, int) noexcept;

// Each loop is compiled twice: for the baseline (two doubles per SSE2 vector) and, chosen once at
// load time on processors that have it, for AVX2 (four per vector). The arithmetic is the same
// per element; AVX2 does not bring fused multiply-add, so the results are the same bits.
void tanhBaseline (const double* in, double* out, int count) noexcept
{
    tanhLoop (in, out, count);
}
void expm1Baseline (const double* in, double* out, int count) noexcept
{
    expm1Loop (in, out, count);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__ ((target ("avx2"))) void tanhAvx2 (const double* in, double* out, int count) noexcept
{
    tanhLoop (in, out, count);
}
__attribute__ ((target ("avx2"))) void expm1Avx2 (const double* in, double* out, int count) noexcept
{
    expm1Loop (in, out, count);
}
const Loop tanhChosen = hasAvx2() ? tanhAvx2 : tanhBaseline;
const Loop expm1Chosen = hasAvx2() ? expm1Avx2 : expm1Baseline;
#else
const Loop tanhChosen = tanhBaseline;
const Loop expm1Chosen = expm1Baseline;
#endif
} // namespace

bool processorHasAvx2() noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool available = []
    {
        __builtin_cpu_init(); // may run before the library's own initialiser, at static init
        return __builtin_cpu_supports ("avx2") != 0;
    }();
    return available;
#else
    return false;
#endif
}

namespace
{
// Zero-initialised before any dynamic initialisation, so counting is safe from the constants of
// any translation unit.
std::atomic<int> wideAnswers{0};
std::atomic<int> baselineAnswers{0};
} // namespace

bool hasAvx2() noexcept
{
    static const bool wide = []
    {
        const char* forced = std::getenv (kBaselineSimdVariable);
        return processorHasAvx2() && !(forced != nullptr && std::strcmp (forced, "1") == 0);
    }();
    (wide ? wideAnswers : baselineAnswers).fetch_add (1, std::memory_order_relaxed);
    return wide;
}

Avx2Answers avx2Answers() noexcept
{
    return {wideAnswers.load (std::memory_order_relaxed), baselineAnswers.load (std::memory_order_relaxed)};
}

void vectorTanh (const double* in, double* out, int count) noexcept
{
    tanhChosen (in, out, count);
}

void vectorExpm1 (const double* in, double* out, int count) noexcept
{
    expm1Chosen (in, out, count);
}

void referenceTanh (const double* in, double* out, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = std::tanh (in[i]);
}

void referenceExpm1 (const double* in, double* out, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = std::expm1 (in[i]);
}

} // namespace qb::dsp
