#include "foundation/dsp/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qb::dsp
{
namespace
{
// e^x - 1 without library calls, written branch-free so the compiler can vectorise the loops.
// Cody-Waite reduction x = k ln2 + r with |r| <= ln2 / 2, a degree-13 Taylor polynomial for
// e^r - 1 (truncation below 2e-17 relative), then 2^k (1 + p) - 1 = 2^k p + (2^k - 1), which
// keeps full relative accuracy near 0 (k = 0) and cannot cancel elsewhere (|result| > 0.29).
inline double expm1Kernel (double x) noexcept
{
    constexpr double log2e = 1.4426950408889634;
    constexpr double ln2Hi = 6.93147180369123816490e-01;
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    constexpr double shifter = 6755399441055744.0; // 1.5 * 2^52: rounds to an integer in the low bits

    // Below -40 the result is -1 to double precision; above 700 it would overflow.
    x = std::max (std::min (x, 700.0), -40.0); // this order keeps a NaN

    const double t = x * log2e + shifter;
    const double k = t - shifter;
    const double r = (x - k * ln2Hi) - k * ln2Lo;

    double p = 1.0 / 6227020800.0; // 1/13!
    p = p * r + 1.0 / 479001600.0;
    p = p * r + 1.0 / 39916800.0;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r * r + r;

    std::int64_t bits;
    std::memcpy (&bits, &t, sizeof bits);
    const std::int64_t exponent = (bits - 0x4338000000000000LL + 1023) << 52;
    double scale;
    std::memcpy (&scale, &exponent, sizeof scale);

    return scale * p + (scale - 1.0);
}

[[gnu::always_inline]] inline void tanhLoop (const double* in, double* out, int count) noexcept
{
    // tanh |x| = e / (e + 2) with e = e^(2|x|) - 1; beyond |x| = 20 it is 1 to double precision.
    for (int i = 0; i < count; ++i)
    {
        const double x = in[i];
        const double a = std::min (std::abs (x), 20.0);
        const double e = expm1Kernel (2.0 * a);
        const double t = e / (e + 2.0);
        out[i] = std::copysign (t, x);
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

bool hasAvx2() noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool available = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }();
    return available;
#else
    return false;
#endif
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
