#pragma once

// Numerical pieces shared by the three saturation models (preamp, tube, tape). All of them run
// on the audio thread at the oversampled rate; nothing here allocates or throws.

#include "foundation/dsp/LaneMath.h"
#include "foundation/dsp/VectorMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qb::color
{
/** Scratch the stereo model kernels need: twelve arrays of up to 256 interleaved frames of
    doubles (left at [2k], right at [2k + 1]). Owned by the caller so nothing is allocated on the
    audio thread. */
struct ModelScratch
{
    static constexpr int kFrames = 256;
    double lanes[12][2 * kFrames];
};

/** The drive and character of every oversampled sample of a sub-block while they ramp, and room
    for the per-sample coefficients a model derives from them (one value per sample, the same
    for both channels). */
struct ModelRamp
{
    static constexpr int kFrames = ModelScratch::kFrames;
    float drive[kFrames];
    float character[kFrames];
    double coefficients[10][kFrames];
};
} // namespace qb::color

namespace qb::color::modelmath
{
/** The left and right channel side by side (see foundation/dsp/LaneMath.h). */
using Lane = qb::dsp::lanemath::Lane;
using LaneMask = qb::dsp::lanemath::BitsOf<Lane>;

inline Lane laneOf (double x) noexcept
{
    return Lane{x, x};
}

/** |v| per lane (clears the sign bit, as std::abs does). */
inline Lane absOf (Lane v) noexcept
{
    return (Lane) ((LaneMask) v & (LaneMask{} + 0x7FFFFFFFFFFFFFFFLL));
}

/** Per lane: `whenTrue` where the mask is set, else `whenFalse`. */
inline Lane select (LaneMask m, Lane whenTrue, Lane whenFalse) noexcept
{
    return (Lane) (((LaneMask) whenTrue & m) | ((LaneMask) whenFalse & ~m));
}

/** One interleaved frame of floats as a lane pair, and back (rounded to float, as the scalar
    paths store). */
inline Lane loadFrame (const float* p) noexcept
{
    return Lane{(double) p[0], (double) p[1]};
}
inline Lane loadFrame (const double* p) noexcept
{
    return Lane{p[0], p[1]};
}
inline void storeFrame (float* p, Lane v) noexcept
{
    p[0] = (float) v[0];
    p[1] = (float) v[1];
}
inline void storeFrame (double* p, Lane v) noexcept
{
    p[0] = v[0];
    p[1] = v[1];
}

/** One interleaved frame (V = Lane) or two (V = Wide) of doubles as one move. */
template<typename V>
[[gnu::always_inline]] inline V loadAt (const double* p) noexcept
{
    V x;
    __builtin_memcpy (&x, p, sizeof (V));
    return x;
}

template<typename V>
[[gnu::always_inline]] inline void storeAt (double* p, V x) noexcept
{
    __builtin_memcpy (p, &x, sizeof (V));
}

/** The left and right constants repeated over every frame of V. */
template<typename V>
[[gnu::always_inline]] inline V framesOf (Lane x) noexcept
{
    if constexpr (sizeof (V) == sizeof (Lane))
        return x;
    else
        return V{x[0], x[1], x[0], x[1]};
}

/** A host sample made safe for the models: non-finite gives 0, magnitude limited to 1e6.
    Branch-free so the loops over it vectorise (|x| <= FLT_MAX is false for NaN and infinities). */
inline double sanitise (float x) noexcept
{
    const float limited = std::min (std::max (x, -1000000.0f), 1000000.0f);
    return std::abs (x) <= std::numeric_limits<float>::max() ? (double) limited : 0.0;
}

/** sanitise on `count` samples at once (four per step), with the same values. */
void sanitiseAll (const float* in, double* out, int count) noexcept;

/** sanitiseAll on `count` interleaved values (left at [2k], right at [2k + 1]) into `x`, and
    the shaped inputs gain x + bias into `v`, each lane with its channel's gain and bias (the
    same values as the two steps apart). */
void sanitiseAndShape (const float* in, double* x, double* v, Lane gain, Lane bias, int count) noexcept;

/** ln(cosh v) without overflow: the antiderivative of tanh. */
inline double antiderivative (double v) noexcept
{
    const double a = std::abs (v);
    return a + std::log1p (std::exp (-2.0 * a)) - 0.69314718055994530942;
}

/** Mean of tanh along [v - d, v] by its Taylor expansion in d (fourth order), with t = tanh v.
    Used where the antiderivative difference would cancel. */
template<typename T>
inline T nearEqual (T t, T d) noexcept
{
    // t - d q (1/2 + d (t/3 - d ((1 - 3s)/12 + d t (2 - 3s)/15))) with s = t^2 and q = 1 - s
    // (every derivative of tanh carries the factor q), nested, the constant divisors as
    // multiplications. Against the expanded form this moves the result by a few units in the
    // last place of |t| <= 1, far below the series' own truncation (d^5 with |d| <= 0.01).
    const T s = t * t;
    const T q = 1.0 - s;
    return t - d * q *
                   (0.5 + d * (t * (1.0 / 3.0) - d * ((1.0 - 3.0 * s) * (1.0 / 12.0) +
                                                      d * t * (2.0 - 3.0 * s) * (1.0 / 15.0))));
}

/** The mean of tanh along [v - d, v] to second order in d, with t = tanh v: t - d q (1/2 +
    d t / 3), q = 1 - t^2. What it drops is about d^3 q (1 - 3 t^2) / 12, below 1e-10 for
    |d| <= kShortNearStep; at d = 0 it is t itself. The Preamp's held stage takes it over such
    steps and the antiderivative difference over longer ones. */
inline constexpr double kShortNearStep = 0.001;
template<typename T>
[[gnu::always_inline]] inline T shortNearEqual (T t, T d) noexcept
{
    return t - d * (1.0 - t * t) * (0.5 + d * t * (1.0 / 3.0));
}

/** An anti-aliased tanh stage on every lane (a Lane, or a Wide of two frames), from the step
    d = v - u, t = tanh v and the antiderivative at both ends: `held` where the input did not
    move, the Taylor form while the step is small, the antiderivative difference otherwise. */
template<typename V>
[[gnu::always_inline]] inline V antiderivativeStage (V d, V t, V fv, V fu, V held) noexcept
{
    namespace lm = qb::dsp::lanemath;
    const V close = lm::select (lm::abs (d) <= 0.01, nearEqual (t, d), (fv - fu) / d);
    return lm::select (d == 0.0, held, close);
}

/** The normalised output (y - tanh bias) x norm of an anti-aliased tanh stage with a fixed bias
    for one step from u to v (t = tanh v, fv and fu the antiderivatives): an input resting on
    the bias gives tanh of the bias itself. */
template<typename V>
[[gnu::always_inline]] inline V normalisedStage (V v, V u, V t, V fv, V fu, V bias, V tanhBias,
                                                 V norm) noexcept
{
    namespace lm = qb::dsp::lanemath;
    const V held = lm::select (v == bias, tanhBias, t);
    return (antiderivativeStage (v - u, t, fv, fu, held) - tanhBias) * norm;
}

/** The per-lane constants of a fixed-bias stage: left and right. */
struct StageLanes
{
    Lane bias, tanhBias, norm;
};

/** ln(1 + a) for a in [0, 1], as a degree-14 polynomial; with it the antiderivative of tanh
    becomes |v| - log1pPoly(|tanh v|), reusing a tanh the block paths already have. */
template<typename T>
inline T log1pPoly (T a) noexcept
{
    constexpr double c[] = {5.22263577500289e-13,  0.9999999997586865,   -0.4999999814164958,
                            0.33333276534177364,   -0.24999084326078355, 0.19991025760916029,
                            -0.16608519487905005,  0.14022702099468645,  -0.11637355248392561,
                            0.0899930738598188,    -0.06041389168556078, 0.032457581575352765,
                            -0.012690038048514441, 0.003147259281482489, -0.0003672760875850773};
    T r = T{} + c[14];
    for (int k = 13; k >= 0; --k)
        r = r * a + c[k];
    return r;
}

/** ln(1 + a) for a in [0, 1] as 2 atanh s with s = a / (2 + a) <= 1/3: s (2 + z G(z)), z = s^2,
    G twice the series' bracket (2/3 + 2z/5 + ...) fitted on z in [0, 1/9] by a degree-6
    Chebyshev economisation (within 2e-13 of ln(1 + a), the difference between two nearby
    arguments far less), by Horner's rule. Fewer operations than log1pPoly, for a kernel that
    only divides differences of it by steps longer than kShortNearStep (0.001; shorter steps take
    shortNearEqual). */
template<typename T>
[[gnu::always_inline]] inline T log1pSeries (T a) noexcept
{
    const T s = a / (2.0 + a);
    const T z = s * s;
    T g = z * 0.19065788945808865 + 0.1444609483538129;
    g = g * z + 0.1825530344879272;
    g = g * z + 0.2221931172031761;
    g = g * z + 0.2857148303407252;
    g = g * z + 0.3999999961980292;
    g = g * z + 0.6666666666709817;
    return s * (g * z + 2.0);
}

/** The antiderivative from a known tanh of the same argument. */
inline double antiderivativeFromTanh (double v, double tanhV) noexcept
{
    return std::abs (v) - log1pPoly (std::abs (tanhV));
}

/** F (v + delta) from F (v) and t = tanh v, by Taylor's series to delta^4 (F' = tanh,
    F'' = 1 - tanh^2, ...): within 1e-13 for |delta| <= kSmallStep. The kernels use it where the
    argument moves a little between two evaluations (a moving bias or gain). */
inline constexpr double kSmallStep = 0.004;
template<typename T>
inline T antiderivativeStep (T f, T t, T delta) noexcept
{
    // f + delta (t + delta q (1/2 - delta (t/3 + delta (1 - 3 t^2)/12))) with q = 1 - t^2 (the
    // second derivative is q, the third -2 t q, the fourth -2 q (1 - 3 t^2)), nested and without
    // divisions: within a few units in the last place of |f| + |delta| of the expanded sum.
    const T t2 = t * t;
    const T q = 1.0 - t2;
    return f + delta * (t + delta * q *
                                (0.5 - delta * (t * (1.0 / 3.0) + delta * (1.0 - 3.0 * t2) * (1.0 / 12.0))));
}

/** e^(2r) - 1 for |r| <= ln 2 / 4 as r (2 + r Q(r)), Q of degree 7 fitted by Chebyshev
    economisation (within 2e-13 of it, relative): two terms fewer than dsp::expm1Small, and the
    argument not doubled first. */
template<typename T>
[[gnu::always_inline]] inline T expm1OfTwiceShorter (T r) noexcept
{
    T q = r * 0.0014140193170368556 + 0.006366174766000058;
    q = q * r + 0.025396767487559695;
    q = q * r + 0.08888857030766086;
    q = q * r + 0.2666666670144954;
    q = q * r + 0.6666666685802517;
    q = q * r + 1.3333333333330069;
    q = q * r + 1.9999999999982043;
    return r * (q * r + 2.0);
}

/** tanh on every lane with the arithmetic of dsp::vectorTanh element by element (so the same
    bits): e / (e + 2) with e = e^(2x) - 1, x limited to +-20, e^(2x) - 1 by Cody-Waite reduction
    and a degree-9 polynomial. Arguments must be finite or NaN. With `shorter` e^(2x) - 1 takes
    expm1OfTwiceShorter of x - k ln2 / 2 instead (one rounding in the reduction, within 3e-13
    of it, relative; not the shared bits), for a stage whose every tanh, its bias's included,
    comes from this same form. */
template<typename V, bool shorter = false>
[[gnu::always_inline]] inline V tanhAsBatched (V in) noexcept
{
    namespace lm = qb::dsp::lanemath;
    using Bits = lm::BitsOf<V>;
    constexpr double log2e = 1.4426950408889634;
    constexpr double ln2Hi = 6.93147180369123816490e-01;
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    constexpr double shifter = 6755399441055744.0;

    V x;
#if QB_WIDE_X86_BUILTINS
    if constexpr (sizeof (V) == sizeof (lm::Wide))
        x = __builtin_ia32_minpd256 (lm::splat<V> (20.0), __builtin_ia32_maxpd256 (lm::splat<V> (-20.0), in));
    else
#endif
        x = lm::min (lm::splat<V> (20.0), lm::max (lm::splat<V> (-20.0), in)); // a NaN passes, as there
    V t, p;
    if constexpr (shorter)
    {
        t = x * (2.0 * log2e) + shifter;
        const V k = t - shifter;
        p = expm1OfTwiceShorter (x - k * (0.5 * 6.93147180559945309417e-01));
    }
    else
    {
        const V y = 2.0 * x;
        t = y * log2e + shifter;
        const V k = t - shifter;
        const V r = (y - k * ln2Hi) - k * ln2Lo;
        p = qb::dsp::expm1Small (r);
    }
    const V scale = (V) (((Bits) t - 0x4338000000000000LL + 1023) << 52);
    const V e = scale * p + (scale - 1.0);
    return e / (e + 2.0);
}

/** t = tanh v and f = antiderivativeFromTanh (v, t) for `count` values (batched; AVX2 when the
    processor has it; t as dsp::vectorTanh gives it). Real-time safe. */
void tanhAndAntiderivative (const double* v, double* t, double* f, int count) noexcept;

/** tanhAndAntiderivative with t = tanhAsBatched<V, true> (the shorter polynomial, not the shared
    bits) and f = |v| - log1pSeries (|t|): for a stage that divides differences of f only by steps
    longer than kShortNearStep and takes its bias's tanh by the same form. Real-time safe. */
void tanhAndSeriesAntiderivative (const double* v, double* t, double* f, int count) noexcept;

/** e^x for `count` values (batched; within a few units in the last place of std::exp). */
void vectorExp (const double* in, double* out, int count) noexcept;

/** Smoothstep x^2 (3 - 2x) on [0, 1]. */
inline double smoothstep (double x) noexcept
{
    return x * x * (3.0 - 2.0 * x);
}

inline double clamp01 (double x) noexcept
{
    return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
}

/** Character -1..1 mapped to 0..1 (non-finite gives 0.5). */
inline double mapCharacter (float character) noexcept
{
    if (!std::isfinite (character))
        return 0.5;
    if (character < -1.0f)
        return 0.0;
    return ((double) std::min (character, 1.0f) + 1.0) / 2.0;
}

/** Drive limited to 0..1 (non-finite gives 0.25). */
inline double clampDrive (float drive) noexcept
{
    if (!std::isfinite (drive))
        return 0.25;
    if (drive < 0.0f)
        return 0.0;
    return (double) std::min (drive, 1.0f);
}

/** One-pole smoothing coefficient for a corner frequency at a rate. */
inline double onePoleCoeff (double cornerHz, double sampleRate) noexcept
{
    return 1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * cornerHz / sampleRate);
}

} // namespace qb::color::modelmath
