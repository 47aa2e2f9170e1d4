// The batched passes the stereo model kernels share, each compiled for the baseline and for AVX2
// and chosen once at load time (the same arithmetic per element, no fused multiply-add, so the
// same bits either way).

#include "modules/color/ModelMath.h"

#include "foundation/dsp/VectorMath.h"

namespace qb::color::modelmath
{
namespace
{
// Force-inlined so that the body is compiled for whichever function calls it: the AVX2 wrapper
// gets 256-bit code from the same source as the baseline one. t[i] must already hold tanh of v[i].
[[gnu::always_inline]] inline void antiderivativeLoop (const double* v, const double* t, double* f,
                                                       int count) noexcept
{
    for (int i = 0; i < count; ++i)
        f[i] = antiderivativeFromTanh (v[i], t[i]);
}

void antiderivativeBaseline (const double* v, const double* t, double* f, int count) noexcept
{
    antiderivativeLoop (v, t, f, count);
}

/** tanhAsBatched<V, shorter> over `count` values (without `shorter` the same bits as
    dsp::vectorTanh). */
template<typename V, bool shorter = false>
[[gnu::always_inline]] inline void tanhLoop (const double* v, double* t, int count) noexcept
{
    // Two doubles per step for Lane, four for Wide.
    constexpr int width = qb::dsp::lanemath::kLanesOf<V>;
    int i = 0;
    // Stops before a partial vector, so nothing past `count` is read or written. With seven
    // values, Wide takes one step (0 to 3) and leaves three, while Lane takes three steps and
    // leaves one.
    for (; i + width <= count; i += width)
        storeAt (t + i, tanhAsBatched<V, shorter> (loadAt<V> (v + i)));
    // The rest go through the same vector function with the value in both lanes and lane 0 kept.
    // Calling std::tanh here would make a sample's bits depend on its position in the block.
    for (; i < count; ++i)
        t[i] = tanhAsBatched<Lane, shorter> (laneOf (v[i]))[0];
}

/** f = |v| - log1pSeries (|t|) over `count` values. */
template<typename V>
[[gnu::always_inline]] inline void seriesAntiderivativeLoop (const double* v, const double* t, double* f,
                                                             int count) noexcept
{
    namespace lm = qb::dsp::lanemath;
    constexpr int width = lm::kLanesOf<V>;
    int i = 0;
    // Since 1 + tanh |v| = 2 / (1 + e^(-2|v|)), subtracting its logarithm from |v| gives ln(cosh
    // v). At |v| = 20, |t| is 1 to double precision and f is 20 - ln 2, about 19.307. |t| stays in
    // [0, 1], the range log1pSeries is fitted for.
    for (; i + width <= count; i += width)
        storeAt (f + i, lm::abs (loadAt<V> (v + i)) - log1pSeries (lm::abs (loadAt<V> (t + i))));
    for (; i < count; ++i)
        f[i] = std::abs (v[i]) - log1pSeries (std::abs (t[i]));
}

void tanhBaseline (const double* v, double* t, int count) noexcept
{
    tanhLoop<Lane> (v, t, count);
}

void shorterTanhBaseline (const double* v, double* t, int count) noexcept
{
    tanhLoop<Lane, true> (v, t, count);
}

void seriesAntiderivativeBaseline (const double* v, const double* t, double* f, int count) noexcept
{
    seriesAntiderivativeLoop<Lane> (v, t, f, count);
}

using Pass = void (*) (const double*, const double*, double*, int) noexcept;
using TanhPass = void (*) (const double*, double*, int) noexcept;

/** Four host values sanitised (the limits by comparison; a NaN lane, whatever it becomes here, is
    dropped by the finiteness mask; the sign of zero kept) and widened exactly. `wide` where the
    caller is compiled for AVX2: there GCC takes the x86 forms (the same values). */
template<bool wide>
[[gnu::always_inline]] inline qb::dsp::lanemath::Wide sanitisedFour (const float* in) noexcept
{
    namespace lm = qb::dsp::lanemath;
    using Float4 = lm::Float4;
    const Float4 lowest = lm::splat<Float4> (-1000000.0f), highest = lm::splat<Float4> (1000000.0f);
    const Float4 largest = lm::splat<Float4> (std::numeric_limits<float>::max());
    Float4 x;
    // Copying the bytes lets `in` have any float alignment, but four floats must be readable
    // there.
    __builtin_memcpy (&x, in, sizeof (x));
#if QB_WIDE_X86_BUILTINS
    // Decided at compile time, so the baseline instantiation holds no AVX instruction.
    if constexpr (wide)
    {
        // maxps and minps pick as lm::max and lm::min do.
        const Float4 limited = __builtin_ia32_minps (__builtin_ia32_maxps (x, lowest), highest);
        // The test looks at x and not at `limited`, because an infinity has already become 1e6
        // there and would pass as finite. So 2e6 gives 1e6, while infinity and NaN give 0.
        return __builtin_ia32_cvtps2pd256 (lm::select (lm::abs (x) <= largest, limited, Float4{}));
    }
#endif
    const Float4 limited = lm::min (lm::max (x, lowest), highest);
    return __builtin_convertvector(lm::select (lm::abs (x) <= largest, limited, Float4{}), lm::Wide);
}

/** sanitise on `count` values, four per step. */
template<bool wide>
[[gnu::always_inline]] inline void sanitiseLoop (const float* in, double* out, int count) noexcept
{
    int i = 0;
    // With six samples, one step covers 0 to 3 and the scalar loop takes 4 and 5 through sanitise,
    // which gives the same values.
    for (; i + 4 <= count; i += 4)
        storeAt (out + i, sanitisedFour<wide> (in + i));
    for (; i < count; ++i)
        out[i] = sanitise (in[i]);
}

/** sanitiseLoop on interleaved frames that also writes the shaped inputs gain x + bias, each
    lane with its own channel's gain and bias (four values, two frames, per step). */
template<bool wide>
[[gnu::always_inline]] inline void sanitiseShapeLoop (const float* in, double* x, double* v, Lane gain,
                                                      Lane bias, int count) noexcept
{
    using Wide = qb::dsp::lanemath::Wide;
    // Repeated as left, right, left, right to line up with the interleaved samples. This holds
    // only while i is even at the start of a step.
    const Wide g = framesOf<Wide> (gain), b = framesOf<Wide> (bias);
    int i = 0;
#if QB_WIDE_X86_BUILTINS
    if constexpr (wide)
    {
        // Eight values per step: sanitisedFour's operations on both halves at once.
        using Float8 = float __attribute__ ((vector_size (32)));
        namespace lm = qb::dsp::lanemath;
        const Float8 lowest = lm::splat<Float8> (-1000000.0f), highest = lm::splat<Float8> (1000000.0f);
        const Float8 largest = lm::splat<Float8> (std::numeric_limits<float>::max());
        // Leaves at most seven values, so the loop of four below then runs at most once. Fourteen
        // values go as 8, 4 and 2.
        for (; i + 8 <= count; i += 8)
        {
            Float8 in8;
            __builtin_memcpy (&in8, in + i, sizeof (in8));
            const Float8 limited = __builtin_ia32_minps256 (__builtin_ia32_maxps256 (in8, lowest), highest);
            const Float8 clean = lm::select (lm::abs (in8) <= largest, limited, Float8{});
            // The conversion takes four floats to four doubles, so the eight cleaned floats are
            // split into halves, each holding two whole frames.
            const Wide low = __builtin_ia32_cvtps2pd256 (__builtin_shufflevector (clean, clean, 0, 1, 2, 3));
            const Wide high = __builtin_ia32_cvtps2pd256 (__builtin_shufflevector (clean, clean, 4, 5, 6, 7));
            storeAt (x + i, low);
            storeAt (x + i + 4, high);
            storeAt (v + i, g * low + b);
            storeAt (v + i + 4, g * high + b);
        }
    }
#endif
    for (; i + 4 <= count; i += 4)
    {
        const Wide sanitised = sanitisedFour<wide> (in + i);
        storeAt (x + i, sanitised);
        storeAt (v + i, g * sanitised + b);
    }
    // The steps above advance by 8 or 4, both even, so the parity of i still tells the channel:
    // even is left, odd is right.
    for (; i < count; ++i)
    {
        x[i] = sanitise (in[i]);
        v[i] = gain[i & 1] * x[i] + bias[i & 1];
    }
}

using SanitisePass = void (*) (const float*, double*, int) noexcept;
using SanitiseShapePass = void (*) (const float*, double*, double*, Lane, Lane, int) noexcept;

// The `false` argument keeps the AVX builtins out of a function that must run on a processor
// without them.
void sanitiseBaseline (const float* in, double* out, int count) noexcept
{
    sanitiseLoop<false> (in, out, count);
}

void sanitiseShapeBaseline (const float* in, double* x, double* v, Lane gain, Lane bias, int count) noexcept
{
    sanitiseShapeLoop<false> (in, x, v, gain, bias, count);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The attribute enables avx2 and not fma, so it gives the compiler no licence to fuse a product
// and a sum, which would round once instead of twice and change the last bits against the
// baseline.
__attribute__ ((target ("avx2"))) void antiderivativeAvx2 (const double* v, const double* t, double* f,
                                                           int count) noexcept
{
    antiderivativeLoop (v, t, f, count);
}
// The processor is asked before the AVX2 version can be picked, as running it without that support
// would be an illegal instruction. The pointer is filled during static initialisation, so the
// passes must not be called from another file's static initialisers, where it may still be null.
const Pass antiderivativePass = dsp::hasAvx2() ? antiderivativeAvx2 : antiderivativeBaseline;

__attribute__ ((target ("avx2"))) void tanhAvx2 (const double* v, double* t, int count) noexcept
{
    tanhLoop<qb::dsp::lanemath::Wide> (v, t, count);
}
const TanhPass tanhPass = dsp::hasAvx2() ? tanhAvx2 : tanhBaseline;

__attribute__ ((target ("avx2"))) void shorterTanhAvx2 (const double* v, double* t, int count) noexcept
{
    tanhLoop<qb::dsp::lanemath::Wide, true> (v, t, count);
}
// Must follow the same choice as the other passes' pointers: an AVX2 function may be reached only
// through a hasAvx2 test.
const TanhPass shorterTanhPass = dsp::hasAvx2() ? shorterTanhAvx2 : shorterTanhBaseline;

__attribute__ ((target ("avx2"))) void seriesAntiderivativeAvx2 (const double* v, const double* t, double* f,
                                                                 int count) noexcept
{
    seriesAntiderivativeLoop<qb::dsp::lanemath::Wide> (v, t, f, count);
}
const Pass seriesAntiderivativePass =
    dsp::hasAvx2() ? seriesAntiderivativeAvx2 : seriesAntiderivativeBaseline;

__attribute__ ((target ("avx2"))) void sanitiseAvx2 (const float* in, double* out, int count) noexcept
{
    sanitiseLoop<true> (in, out, count);
}
const SanitisePass sanitisePass = dsp::hasAvx2() ? sanitiseAvx2 : sanitiseBaseline;

__attribute__ ((target ("avx2"))) void sanitiseShapeAvx2 (const float* in, double* x, double* v, Lane gain,
                                                          Lane bias, int count) noexcept
{
    sanitiseShapeLoop<true> (in, x, v, gain, bias, count);
}
const SanitiseShapePass sanitiseShapePass = dsp::hasAvx2() ? sanitiseShapeAvx2 : sanitiseShapeBaseline;
#else
// Without the target attribute there is one candidate per pass. The same pointer names are kept so
// the public functions below need no platform test.
const SanitisePass sanitisePass = sanitiseBaseline;
const SanitiseShapePass sanitiseShapePass = sanitiseShapeBaseline;
const Pass antiderivativePass = antiderivativeBaseline;
const TanhPass tanhPass = tanhBaseline;
const TanhPass shorterTanhPass = shorterTanhBaseline;
const Pass seriesAntiderivativePass = seriesAntiderivativeBaseline;
#endif
} // namespace

// vectorExpm1 writes e^x - 1 into `out` and the loop adds the one back in place, so an input of 0
// goes through 0 to 1.
void vectorExp (const double* in, double* out, int count) noexcept
{
    dsp::vectorExpm1 (in, out, count);
    for (int i = 0; i < count; ++i)
        out[i] += 1.0;
}

// The order matters, since the second pass reads the t the first one wrote. It also reads v again,
// so t must not overwrite v.
void tanhAndAntiderivative (const double* v, double* t, double* f, int count) noexcept
{
    tanhPass (v, t, count);
    antiderivativePass (v, t, f, count);
}

// The two passes belong together. Each f may be off by about 2e-13, so a difference of two by up
// to 4e-13; divided by a step longer than 0.001 that stays below 4e-10, but shorter steps would
// magnify it.
void tanhAndSeriesAntiderivative (const double* v, double* t, double* f, int count) noexcept
{
    shorterTanhPass (v, t, count);
    seriesAntiderivativePass (v, t, f, count);
}

// A count of zero runs none of the loops and leaves `out` untouched.
void sanitiseAll (const float* in, double* out, int count) noexcept
{
    sanitisePass (in, out, count);
}

// in[0] must be a left sample: gain and bias are assigned by position from the start of the block,
// so starting on a right sample would swap the channels' settings.
void sanitiseAndShape (const float* in, double* x, double* v, Lane gain, Lane bias, int count) noexcept
{
    sanitiseShapePass (in, x, v, gain, bias, count);
}

} // namespace qb::color::modelmath
