#include "modules/color/TubeModel.h"

#include "foundation/dsp/Decibels.h"
#include "foundation/dsp/VectorMath.h"
#include "modules/color/ModelMath.h"

#include <limits>

namespace qb::color
{
using namespace modelmath;

namespace
{
// Anti-aliased tanh between u and v on the per-sample path.
double stage (double u, double v) noexcept
{
    const double delta = v - u;
    const double m = (v + u) / 2.0;
    if (std::abs (delta) <= (std::abs (m) + 1.0) * 1.0e-5)
    {
        const double t = std::tanh (m);
        return t - delta * delta * t * (1.0 - t * t) / 12.0;
    }
    return (antiderivative (v) - antiderivative (u)) / delta;
}

// The three branches of the block path, given tanh and F of the current shaped input; a held
// input at the stage's fixed bias gives that bias's known tanh (silence, no library call).
double blockStage (double delta, double v, double t, double fv, double fu, double bias = 0.0,
                   double tanhBias = 0.0) noexcept
{
    if (delta == 0.0)
        return v == bias ? tanhBias : std::tanh (v);
    if (std::abs (delta) <= 0.01)
        return nearEqual (t, delta);
    return (fv - fu) / delta;
}

namespace lm = qb::dsp::lanemath;

// The batched passes below run on V = Lane (one frame: left, right) or, when the processor has
// AVX2, V = Wide (two frames). Every frame of a pass depends only on the arrays, not on another
// frame's result, and every lane takes the same arithmetic either way, so both give the same bits.
/** A per-sample setting (the same on both channels) over the frames of V, from `s` on. */
template<typename V>
[[gnu::always_inline]] inline V perFrame (const double* s) noexcept
{
    if constexpr (sizeof (V) == sizeof (Lane))
        return V{s[0], s[0]};
    else
    {
        const Lane x = loadAt<Lane> (s);
        return __builtin_shufflevector (x, x, 0, 0, 1, 1);
    }
}

/** The left and right values repeated over every frame of V. */
/** One bit per lane of a comparison's mask (the sign bits; movmskpd where there is one). */
template<typename V>
[[gnu::always_inline]] inline int maskBits (lm::BitsOf<V> m) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    if constexpr (sizeof (V) == sizeof (Lane))
        return __builtin_ia32_movmskpd ((V) m);
#endif
#if QB_WIDE_X86_BUILTINS
    if constexpr (sizeof (V) != sizeof (Lane))
        return __builtin_ia32_movmskpd256 ((V) m);
#endif
    int bits = 0;
    for (int k = 0; k < lm::kLanesOf<V>; ++k)
        bits |= (m[k] != 0 ? 1 : 0) << k;
    return bits;
}

template<typename V>
[[gnu::always_inline]] inline bool anySet (lm::BitsOf<V> m) noexcept
{
    return maskBits<V> (m) != 0;
}

template<typename V>
[[gnu::always_inline]] inline bool allSet (lm::BitsOf<V> m) noexcept
{
    return maskBits<V> (m) == (1 << lm::kLanesOf<V>) -1;
}

/** antiderivativeStage with nearMeanOfTanh for the short steps: the same series as nearEqual with
    its coefficients rounded differently by a unit or two in their last place; scaled by the step
    (at most 0.01) they move the mean, below 1 in magnitude, by at most a unit in its last place
    (2.2e-16), and what follows the stages (normalisations below 2, stable one-pole filters, the
    second stage's mean, which moves no more than its ends, its F differences over steps of at
    least 0.01 rounded anew: below 3e-13 with |F| < 7) keeps that below 1e-12 at the output. */
template<typename V>
[[gnu::always_inline]] inline V stageOf (V d, V t, V fv, V fu, V held) noexcept
{
    const V close = lm::select (lm::abs (d) <= 0.01, nearMeanOfTanh (t, d), (fv - fu) / d);
    return lm::select (d == 0.0, held, close);
}

/** normalisedStage with stageOf. */
template<typename V>
[[gnu::always_inline]] inline V normalisedStageOf (V v, V u, V t, V fv, V fu, V bias, V tanhBias,
                                                   V norm) noexcept
{
    const V held = lm::select (v == bias, tanhBias, t);
    return (stageOf (v - u, t, fv, fu, held) - tanhBias) * norm;
}

/** An anti-aliased tanh stage stepping from u to v whose F at u comes from the previous step's F
    and tanh by a Taylor step of `delta` (the argument moved little since: a moving bias or gain),
    or afresh where the step is not `known` or larger than `largest`. With `nested` the Taylor step
    is nestedTaylorStep: it rounds differently from antiderivativeStep by a few units in the last
    place of F, which the second stage takes: its argument stays below 7 in magnitude (the first
    stage's normalised output is within 2 / (1 - tanh^2 bias) / g with the bias below 0.6, the
    coupling high-pass at most doubles it, times g, plus a bias below 0.5), so F moves by less than
    1e-14, and the stage takes the difference of two F only over a step of at least 0.01 (shorter
    steps take the Taylor mean, which does not use F): its output moves by less than 1e-12, where a
    float step at full scale is 6e-8. The first stage's argument follows the host's input,
    unbounded, and keeps the term-by-term form. */
template<bool nested, typename V>
[[gnu::always_inline]] inline V steppedStage (V v, V t, V fv, V u, V previousF, V previousT, V delta,
                                              lm::BitsOf<V> known, double largest, V held) noexcept
{
    V fu = nested ? nestedTaylorStep (previousF, previousT, delta)
                  : antiderivativeStep (previousF, previousT, delta);
    const auto taylor = known & (lm::abs (delta) <= largest);
    if (!allSet<V> (taylor))
        for (int c = 0; c < lm::kLanesOf<V>; ++c)
            if (taylor[c] == 0)
                fu[c] = antiderivative (u[c]);
    return stageOf (v - u, t, fv, fu, held);
}

// The second stage's output: (y - tanh b) / (1 - tanh^2 b) / g, with tanh of the moving bias b in
// its [7/6] Pade form; where y - tanh b cancels, the library tanh instead, except where the
// stage's shaped input v is the bias itself (no input): there tanh b is t, the batch's tanh of v,
// from which y was taken, so a stage at rest gives exactly 0. (The library's tanh can differ from
// the batch's in the last place: at rest that would leave a constant output of about 1e-17, which
// the high-passes after the stage carry for over a second of digital silence.)
template<typename V>
[[gnu::always_inline]] inline V overMovingBias (V y, V b, V g, V v, V t) noexcept
{
    const V E = b * b;
    const V Q = ((28.0 * E + 3150.0) * E + 62370.0) * E + 135135.0;
    const V R = b * (((E + 378.0) * E + 17325.0) * E + 135135.0);
    V z = (y * Q - R) * Q / (Q * Q - R * R) / g;
    const auto cancels = lm::abs (y * Q - R) < 1.0e-12 * Q;
    if (anySet<V> (cancels))
        for (int c = 0; c < lm::kLanesOf<V>; ++c)
            if (cancels[c] != 0)
            {
                const double tb = v[c] == b[c] ? t[c] : std::tanh (b[c]);
                z[c] = (y[c] - tb) / (1.0 - tb * tb) / g[c];
            }
    return z;
}

/** What the second stage's pass reads (interleaved frames) and writes: after the stage, the
    output high-pass, whose state runs through the frames in order. */
struct SecondStageArrays
{
    const double* bias; // the moving bias of each frame
    const double* v;    // shaped input, its tanh and F
    const double* t;
    const double* f;
    const double* u;    // unshaped input (the frame before's, under this frame's bias and
                        // gain, is where the step starts)
    const double* gain; // per sample while the settings ramp, else null
    Lane heldGain;      // the gain when `gain` is null
    Lane outputCoeff;
    float* wet;
};

/** One step of the output high-pass per frame of z, in frame order; the wet output. */
template<typename V>
[[gnu::always_inline]] inline void outputHighPass (V z, Lane& output, Lane coeff, float* wet) noexcept
{
    if constexpr (sizeof (V) == sizeof (Lane))
    {
        output += (z - output) * coeff;
        storeFrame (wet, z - output);
    }
    else
    {
        const Lane first = __builtin_shufflevector (z, z, 0, 1),
                   second = __builtin_shufflevector (z, z, 2, 3);
        output += (first - output) * coeff;
        const Lane y0 = first - output;
        output += (second - output) * coeff;
        const Lane y1 = second - output;
        const lm::Float4 y =
            __builtin_convertvector(__builtin_shufflevector (y0, y1, 0, 1, 2, 3), lm::Float4);
        __builtin_memcpy (wet, &y, sizeof (y));
    }
}

/** The second stage for one step of V frames at interleaved index j, stepping from the frame
    before it. Held settings take the Taylor step over the bias's move (0.001 at most), ramped ones
    over the argument's (kSmallStep at most). */
template<typename V, bool ramped>
[[gnu::always_inline]] inline V secondStageAt (const SecondStageArrays& a, int j, V g) noexcept
{
    const V b = loadAt<V> (a.bias + j), v = loadAt<V> (a.v + j), t = loadAt<V> (a.t + j);
    const V w = g * loadAt<V> (a.u + j - 2) + b;
    const V delta = ramped ? w - loadAt<V> (a.v + j - 2) : b - loadAt<V> (a.bias + j - 2);
    const lm::BitsOf<V> known = lm::BitsOf<V>{} == 0;
    const V y =
        steppedStage<true> (v, t, loadAt<V> (a.f + j), w, loadAt<V> (a.f + j - 2), loadAt<V> (a.t + j - 2),
                            delta, known, ramped ? kSmallStep : 0.001, lm::select (v == 0.0, V{}, t));
    return overMovingBias (y, b, g, v, t);
}

/** Frames [from, count) in steps of V's frames; returns the first frame left over. */
template<typename V, bool ramped>
[[gnu::always_inline]] inline int secondStageLoop (const SecondStageArrays& arrays, Lane& output, int from,
                                                   int count) noexcept
{
    const SecondStageArrays a = arrays; // a copy the stores cannot alias
    constexpr int frames = (int) (sizeof (V) / sizeof (Lane));
    const V held = framesOf<V> (a.heldGain);
    Lane state = output;
    int i = from;
    for (; i + frames <= count; i += frames)
        outputHighPass (secondStageAt<V, ramped> (a, 2 * i, ramped ? perFrame<V> (a.gain + i) : held), state,
                        a.outputCoeff, a.wet + 2 * i);
    output = state;
    return i;
}

/** What follows the first stage frame by frame, in order: the program envelope, the coupling
    high-pass and the second stage's bias, input and shaped input. Holds the running state, the
    settings (held, or per sample while the settings ramp) and where the results go. */
struct AfterFirstStage
{
    Lane envelope, coupling;
    Lane envelopeScale, bias2, sagDepth, gain;                 // held
    const double *envelopeScales, *bias2s, *sagDepths, *gains; // ramped
    Lane envelopeCoeff, couplingCoeff;
    double *b2s, *v2, *u2s;
};

/** One frame i with its first stage's output w and envelope target k = e / (e + 1). */
template<bool ramped>
[[gnu::always_inline]] inline void afterFirstFrame (AfterFirstStage& s, Lane w, Lane k, int i) noexcept
{
    s.envelope += (k - s.envelope) * s.envelopeCoeff;
    s.coupling += (w - s.coupling) * s.couplingCoeff;
    const Lane u2 = w - s.coupling;
    const Lane b2 = (ramped ? laneOf (s.bias2s[i]) : s.bias2) -
                    s.envelope * (ramped ? laneOf (s.sagDepths[i]) : s.sagDepth);
    storeFrame (s.b2s + 2 * i, b2);
    storeFrame (s.v2 + 2 * i, (ramped ? laneOf (s.gains[i]) : s.gain) * u2 + b2);
    storeFrame (s.u2s + 2 * i, u2);
}

/** The frames of V from frame i: their envelope targets side by side, then each frame in turn. */
template<typename V, bool ramped>
[[gnu::always_inline]] inline void afterFirst (AfterFirstStage& s, V w, int i) noexcept
{
    const V scale = ramped ? perFrame<V> (s.envelopeScales + i) : framesOf<V> (s.envelopeScale);
    const V e = (scale * w) * (scale * w);
    const V k = e / (e + 1.0);
    if constexpr (sizeof (V) == sizeof (Lane))
        afterFirstFrame<ramped> (s, w, k, i);
    else
    {
        afterFirstFrame<ramped> (s, __builtin_shufflevector (w, w, 0, 1),
                                 __builtin_shufflevector (k, k, 0, 1), i);
        afterFirstFrame<ramped> (s, __builtin_shufflevector (w, w, 2, 3),
                                 __builtin_shufflevector (k, k, 2, 3), i + 1);
    }
}

/** What the held first stage's pass reads (interleaved frames). */
struct HeldFirstStageArrays
{
    const double* v; // shaped input, its tanh and F
    const double* t;
    const double* f;
    StageLanes lanes;
};

/** normalisedStage over frames [from, count), each stepping from the frame before it, and what
    follows it; returns the first frame left over. */
template<typename V>
[[gnu::always_inline]] inline int heldFirstStageLoop (const HeldFirstStageArrays& arrays,
                                                      AfterFirstStage& after, int from, int count) noexcept
{
    const HeldFirstStageArrays a = arrays;
    AfterFirstStage s = after; // copies the stores cannot alias
    constexpr int frames = (int) (sizeof (V) / sizeof (Lane));
    const V bias = framesOf<V> (a.lanes.bias), tanhBias = framesOf<V> (a.lanes.tanhBias),
            norm = framesOf<V> (a.lanes.norm);
    int i = from;
    for (; i + frames <= count; i += frames)
    {
        const int j = 2 * i;
        afterFirst<V, false> (s,
                              normalisedStageOf (loadAt<V> (a.v + j), loadAt<V> (a.v + j - 2),
                                                 loadAt<V> (a.t + j), loadAt<V> (a.f + j),
                                                 loadAt<V> (a.f + j - 2), bias, tanhBias, norm),
                              i);
    }
    after.envelope = s.envelope;
    after.coupling = s.coupling;
    return i;
}

/** What the ramped first stage's pass reads (interleaved frames, per-sample settings); its
    normalised output (y - tanh bias) x norm goes on to what follows the first stage. */
struct FirstStageArrays
{
    const double* v; // shaped input, its tanh and F
    const double* t;
    const double* f;
    const double* input; // unshaped input (the frame before's, under this frame's settings, is
                         // where the step starts)
    const double* gain;
    const double* bias;
    const double* tanhBias;
    const double* norm;
};

template<typename V>
[[gnu::always_inline]] inline int firstStageLoop (const FirstStageArrays& arrays, AfterFirstStage& after,
                                                  int from, int count) noexcept
{
    const FirstStageArrays a = arrays;
    AfterFirstStage s = after; // copies the stores cannot alias
    constexpr int frames = (int) (sizeof (V) / sizeof (Lane));
    const lm::BitsOf<V> known = lm::BitsOf<V>{} == 0;
    int i = from;
    for (; i + frames <= count; i += frames)
    {
        const int j = 2 * i;
        const V bias = perFrame<V> (a.bias + i), tanhBias = perFrame<V> (a.tanhBias + i);
        const V v = loadAt<V> (a.v + j), t = loadAt<V> (a.t + j);
        const V u = perFrame<V> (a.gain + i) * loadAt<V> (a.input + j - 2) + bias;
        const V y = steppedStage<false> (v, t, loadAt<V> (a.f + j), u, loadAt<V> (a.f + j - 2),
                                         loadAt<V> (a.t + j - 2), u - loadAt<V> (a.v + j - 2), known,
                                         kSmallStep, lm::select (v == bias, tanhBias, t));
        afterFirst<V, true> (s, (y - tanhBias) * perFrame<V> (a.norm + i), i);
    }
    after.envelope = s.envelope;
    after.coupling = s.coupling;
    return i;
}

/** update()'s settings for every sample of a ramp (one value per sample, both channels). */
struct RampSettings
{
    const float* drive;
    const float* character;
    double* gainExponent; // the gain's dB part as a natural exponent (e^x follows in a batch)
    double* root;         // sqrt (9 d^2 + 0.8)
    double* hotBlend;
    double* bias1;
    double* bias2;
    double* sagDepth;
    double* s1;
    const double* tanhBias1; // for the second pass, with e^x - 1 in gainExponent
    double* envelopeScale;
};

/** As many floats from p as V has lanes, widened (exactly) to its doubles. */
template<typename V>
[[gnu::always_inline]] inline V widenedAt (const float* p) noexcept
{
    if constexpr (sizeof (V) == sizeof (Lane))
    {
        using Floats = float __attribute__ ((vector_size (8)));
        Floats x;
        __builtin_memcpy (&x, p, sizeof (x));
        return __builtin_convertvector(x, V);
    }
    else
    {
        lm::Float4 x;
        __builtin_memcpy (&x, p, sizeof (x));
        return __builtin_convertvector(x, V);
    }
}

/** The correctly rounded square root of every lane (as std::sqrt gives). */
template<typename V>
[[gnu::always_inline]] inline V rootOf (V x) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    if constexpr (sizeof (V) == sizeof (Lane))
        return __builtin_ia32_sqrtpd (x);
#endif
#if QB_WIDE_X86_BUILTINS
    if constexpr (sizeof (V) != sizeof (Lane))
        return __builtin_ia32_sqrtpd256 (x);
#endif
    for (int k = 0; k < lm::kLanesOf<V>; ++k)
        x[k] = std::sqrt (x[k]);
    return x;
}

template<typename V>
[[gnu::always_inline]] inline V clamp01Of (V x) noexcept
{
    return lm::select (x < 0.0, V{}, lm::select (x > 1.0, V{} + 1.0, x));
}

template<typename V>
[[gnu::always_inline]] inline V smoothstepOf (V x) noexcept
{
    return x * x * (3.0 - 2.0 * x);
}

/** rampSettingsLoop for the one sample at i, in update()'s own scalar form. */
void rampSettingsAt (const RampSettings& r, int i) noexcept
{
    constexpr double ln10 = 2.302585092994045684;
    const double d = clampDrive (r.drive[i]);
    const double c = mapCharacter (r.character[i]);
    const double s1 = smoothstep (clamp01 ((d - 1.0 / 3.0) / (2.0 / 3.0)));
    const double s2 = smoothstep (clamp01 ((d - 0.2) / 0.45));
    r.gainExponent[i] = 12.0 * s1 / 20.0 * ln10;
    r.root[i] = std::sqrt (9.0 * d * d + 0.8);
    r.hotBlend[i] = s2;
    r.bias1[i] = (0.22 * c + 0.12) + s2 * ((0.34 * c + 0.25) - (0.22 * c + 0.12));
    const double q = (-0.16 * c - 0.1) + s1 * ((0.16 * c - 0.08) - (-0.16 * c - 0.1));
    r.bias2[i] = q + s2 * ((0.34 * c + 0.1) - q);
    r.sagDepth[i] = 0.18 + s1 * (0.02 * c - 0.14);
    r.s1[i] = s1;
}

/** What of update()'s blends follows from the character alone. */
template<typename V>
struct CharacterTerms
{
    V bias1, bias1Span, rest2, rest2Span, hot2, sagSpan;
};

template<typename V>
[[gnu::always_inline]] inline CharacterTerms<V> characterTerms (V c) noexcept
{
    const V bias1 = 0.22 * c + 0.12, rest2 = -0.16 * c - 0.1;
    return {bias1,          (0.34 * c + 0.25) - bias1, rest2, (0.16 * c - 0.08) - rest2, 0.34 * c + 0.1,
            0.02 * c - 0.14};
}

/** Whether all `count` values equal the first (NaN never does). */
[[gnu::always_inline]] inline bool heldOver (const float* x, int count) noexcept
{
    const lm::Float4 first = lm::splat<lm::Float4> (x[0]);
    lm::BitsOf<lm::Float4> moved{};
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        lm::Float4 v;
        __builtin_memcpy (&v, x + i, sizeof (v));
        moved |= v != first;
    }
    bool held = (moved[0] | moved[1] | moved[2] | moved[3]) == 0;
    for (; i < count; ++i)
        held = held && x[i] == x[0];
    return held;
}

/** clampDrive, mapCharacter and update()'s blends on V samples at once, branch-free with the
    same values (a float's finiteness is |x| <= FLT_MAX on its exact widening). With
    `characterHeld` the character's own terms are worked out once, from the first sample. */
template<typename V, bool characterHeld>
[[gnu::always_inline]] inline int rampSettingsLoop (const RampSettings& settings, int from,
                                                    int count) noexcept
{
    const RampSettings r = settings; // a copy the stores cannot alias
    constexpr int n = lm::kLanesOf<V>;
    constexpr double largestFloat = (double) std::numeric_limits<float>::max();
    constexpr double ln10 = 2.302585092994045684;
    const auto heldTerms = characterTerms<V> (V{} + mapCharacter (r.character[0]));
    int i = from;
    for (; i + n <= count; i += n)
    {
        const V x = widenedAt<V> (r.drive + i);
        const V d = lm::select (lm::abs (x) <= largestFloat,
                                lm::select (x < 0.0, V{}, lm::select (1.0 < x, V{} + 1.0, x)), V{} + 0.25);
        CharacterTerms<V> k = heldTerms;
        if constexpr (!characterHeld)
        {
            const V y = widenedAt<V> (r.character + i);
            k = characterTerms (lm::select (
                lm::abs (y) <= largestFloat,
                lm::select (y < -1.0, V{}, (lm::select (1.0 < y, V{} + 1.0, y) + 1.0) / 2.0), V{} + 0.5));
        }
        const V s1 = smoothstepOf (clamp01Of ((d - 1.0 / 3.0) / (2.0 / 3.0)));
        const V s2 = smoothstepOf (clamp01Of ((d - 0.2) / 0.45));
        storeAt (r.gainExponent + i, 12.0 * s1 / 20.0 * ln10);
        storeAt (r.root + i, rootOf (9.0 * d * d + 0.8));
        storeAt (r.hotBlend + i, s2);
        storeAt (r.bias1 + i, k.bias1 + s2 * k.bias1Span);
        const V q = k.rest2 + s1 * k.rest2Span;
        storeAt (r.bias2 + i, q + s2 * (k.hot2 - q));
        storeAt (r.sagDepth + i, 0.18 + s1 * k.sagSpan);
        storeAt (r.s1 + i, s1);
    }
    return i;
}

/** rampSettingsLoop over every sample, the tail in update()'s own scalar form. */
template<typename V>
[[gnu::always_inline]] inline void rampSettingsAll (const RampSettings& r, int count) noexcept
{
    int i = 0;
    if (heldOver (r.character, count))
        i = rampSettingsLoop<Lane, true> (r, rampSettingsLoop<V, true> (r, 0, count), count);
    else
        i = rampSettingsLoop<Lane, false> (r, rampSettingsLoop<V, false> (r, 0, count), count);
    for (; i < count; ++i)
        rampSettingsAt (r, i);
}

/** The second pass over the ramp's settings, once e^x - 1 and tanh of the first bias are known
    (e^x as vectorExp gives it, the 1 added here): the gain in place of e^x - 1, the first stage's
   normalisation in place of the root, the envelope's scale. */
template<typename V>
[[gnu::always_inline]] inline int rampGainsLoop (const RampSettings& settings, int from, int count) noexcept
{
    const RampSettings r = settings; // a copy the stores cannot alias
    constexpr int n = lm::kLanesOf<V>;
    int i = from;
    for (; i + n <= count; i += n)
    {
        const V gain = (loadAt<V> (r.gainExponent + i) + 1.0) * loadAt<V> (r.root + i);
        const V tb = loadAt<V> (r.tanhBias1 + i);
        storeAt (r.gainExponent + i, gain);
        storeAt (r.root + i, 1.0 / (1.0 - tb * tb) / gain);
        storeAt (r.envelopeScale + i, 1.0 + loadAt<V> (r.s1 + i) * (gain - 1.0));
    }
    for (; i < count; ++i)
    {
        const double gain = (r.gainExponent[i] + 1.0) * r.root[i];
        r.gainExponent[i] = gain;
        r.root[i] = 1.0 / (1.0 - r.tanhBias1[i] * r.tanhBias1[i]) / gain;
        r.envelopeScale[i] = 1.0 + r.s1[i] * (gain - 1.0);
    }
    return i;
}

using SecondStagePass = void (*) (const SecondStageArrays&, Lane&, int) noexcept;
using FirstStagePass = void (*) (const FirstStageArrays&, AfterFirstStage&, int) noexcept;
using HeldFirstStagePass = void (*) (const HeldFirstStageArrays&, AfterFirstStage&, int) noexcept;
using RampSettingsPass = void (*) (const RampSettings&, int) noexcept;

template<bool ramped>
void secondStagesBaseline (const SecondStageArrays& a, Lane& output, int count) noexcept
{
    secondStageLoop<Lane, ramped> (a, output, 1, count);
}

void firstStagesBaseline (const FirstStageArrays& a, AfterFirstStage& after, int count) noexcept
{
    firstStageLoop<Lane> (a, after, 1, count);
}

void heldFirstStagesBaseline (const HeldFirstStageArrays& a, AfterFirstStage& after, int count) noexcept
{
    heldFirstStageLoop<Lane> (a, after, 1, count);
}

void rampSettingsBaseline (const RampSettings& r, int count) noexcept
{
    rampSettingsAll<Lane> (r, count);
}

void rampGainsBaseline (const RampSettings& r, int count) noexcept
{
    rampGainsLoop<Lane> (r, 0, count);
}

#if defined(__x86_64__) && defined(__GNUC__)
template<bool ramped>
__attribute__ ((target ("avx2"))) void secondStagesAvx2 (const SecondStageArrays& a, Lane& output,
                                                         int count) noexcept
{
    const int rest = secondStageLoop<lm::Wide, ramped> (a, output, 1, count);
    secondStageLoop<Lane, ramped> (a, output, rest, count);
}

__attribute__ ((target ("avx2"))) void firstStagesAvx2 (const FirstStageArrays& a, AfterFirstStage& after,
                                                        int count) noexcept
{
    const int rest = firstStageLoop<lm::Wide> (a, after, 1, count);
    firstStageLoop<Lane> (a, after, rest, count);
}

__attribute__ ((target ("avx2"))) void heldFirstStagesAvx2 (const HeldFirstStageArrays& a,
                                                            AfterFirstStage& after, int count) noexcept
{
    const int rest = heldFirstStageLoop<lm::Wide> (a, after, 1, count);
    heldFirstStageLoop<Lane> (a, after, rest, count);
}

__attribute__ ((target ("avx2"))) void rampSettingsAvx2 (const RampSettings& r, int count) noexcept
{
    rampSettingsAll<lm::Wide> (r, count);
}

__attribute__ ((target ("avx2"))) void rampGainsAvx2 (const RampSettings& r, int count) noexcept
{
    rampGainsLoop<lm::Wide> (r, 0, count);
}

const SecondStagePass heldSecondStages =
    dsp::hasAvx2() ? secondStagesAvx2<false> : secondStagesBaseline<false>;
const SecondStagePass rampedSecondStages =
    dsp::hasAvx2() ? secondStagesAvx2<true> : secondStagesBaseline<true>;
const FirstStagePass rampedFirstStages = dsp::hasAvx2() ? firstStagesAvx2 : firstStagesBaseline;
const HeldFirstStagePass heldFirstStages = dsp::hasAvx2() ? heldFirstStagesAvx2 : heldFirstStagesBaseline;
const RampSettingsPass rampSettingsPass = dsp::hasAvx2() ? rampSettingsAvx2 : rampSettingsBaseline;
const RampSettingsPass rampGainsPass = dsp::hasAvx2() ? rampGainsAvx2 : rampGainsBaseline;
#else
const SecondStagePass heldSecondStages = secondStagesBaseline<false>;
const SecondStagePass rampedSecondStages = secondStagesBaseline<true>;
const FirstStagePass rampedFirstStages = firstStagesBaseline;
const HeldFirstStagePass heldFirstStages = heldFirstStagesBaseline;
const RampSettingsPass rampSettingsPass = rampSettingsBaseline;
const RampSettingsPass rampGainsPass = rampGainsBaseline;
#endif
} // namespace

void TubeModel::update (float newDrive, float newCharacter) noexcept
{
    const double c = mapCharacter (newCharacter);
    const double d = clampDrive (newDrive);

    if (d == drive && c == character)
        return;

    if (d != drive)
    {
        haveF1 = haveF2 = false;
        drive = d;
        const double l = smoothstep (clamp01 ((d - 1.0 / 3.0) / (2.0 / 3.0)));
        gain = qb::dsp::dbToGain (12.0 * l) * std::sqrt (9.0 * d * d + 0.8);
    }

    if (c != character)
    {
        haveF1 = haveF2 = false;
        character = c;
    }

    const double s1 = smoothstep (clamp01 ((d - 1.0 / 3.0) / (2.0 / 3.0)));
    const double s2 = smoothstep (clamp01 ((d - 0.2) / 0.45));
    hotBlend = s2;

    const double newBias1 = (0.22 * c + 0.12) + s2 * ((0.34 * c + 0.25) - (0.22 * c + 0.12));
    if (newBias1 != bias1 || slope1 == 1.0)
    {
        bias1 = newBias1;
        tanhBias1 = std::tanh (bias1);
        slope1 = 1.0 - tanhBias1 * tanhBias1;
    }

    const double r = (-0.16 * c - 0.1) + s1 * ((0.16 * c - 0.08) - (-0.16 * c - 0.1));
    bias2 = r + s2 * ((0.34 * c + 0.1) - r);
    envelopeScale = 1.0 + s1 * (gain - 1.0);
    sagDepth = 0.18 + s1 * (0.02 * c - 0.14);
}

float TubeModel::processPrepared (float in) noexcept
{
    haveF1 = haveF2 = false;
    const double a = sanitise (in);
    const double g = gain;

    preState += (a - preState) * preCoeff;
    const double i1 = hotBlend == 0.0 ? a : a + hotBlend * (preState - a);

    const double y1 = stage (g * lastStage1Input + bias1, g * i1 + bias1);
    lastStage1Input = i1;

    const double w = (y1 - tanhBias1) / slope1 / g;
    const double e = (envelopeScale * w) * (envelopeScale * w);
    envelope += (e / (e + 1.0) - envelope) * envelopeCoeff;

    couplingState += (w - couplingState) * couplingCoeff;
    const double u2 = w - couplingState;

    const double b2 = bias2 - envelope * sagDepth;
    const double y2 = stage (g * lastStage2Input + b2, g * u2 + b2);
    lastStage2Input = u2;

    const double tb = std::tanh (b2);
    const double z = (y2 - tb) / (1.0 - tb * tb) / g;
    outputState += (z - outputState) * outputCoeff;
    return (float) (z - outputState);
}

float TubeModel::reference (float in) noexcept
{
    float out;
    referenceBlock (&in, &out, 1);
    return out;
}

void TubeModel::referenceBlock (const float* in, float* out, int count) noexcept
{
    // The linear path of the wet chain; states in locals so they stay in registers.
    double pre = refPreState, coupling = refCouplingState, output = refOutputState;
    double last1 = lastRef1, last2 = lastRef2;
    const double blend = hotBlend;

    for (int i = 0; i < count; ++i)
    {
        const double x = sanitise (in[i]);
        pre += (x - pre) * preCoeff;
        const double h = blend == 0.0 ? x : x + blend * (pre - x);
        const double m = (last1 + h) / 2.0;
        last1 = h;
        coupling += (m - coupling) * couplingCoeff;
        const double p = m - coupling;
        const double t = (last2 + p) / 2.0;
        last2 = p;
        output += (t - output) * outputCoeff;
        out[i] = (float) (t - output);
    }

    refPreState = pre;
    refCouplingState = coupling;
    refOutputState = output;
    lastRef1 = last1;
    lastRef2 = last2;
}

void TubeModel::processBlockPrepared (const float* in, float* wetOut, float* referenceOut,
                                      double* shapedScratch, double* tanhScratch, int count,
                                      bool vectorised) noexcept
{
    if (!vectorised)
    {
        for (int i = 0; i < count; ++i)
        {
            wetOut[i] = processPrepared (in[i]);
            referenceOut[i] = reference (in[i]);
        }
        return;
    }

    (void) tanhScratch; // laid out at shapedScratch + 256 (see kScratchDoubles)

    for (int start = 0; start < count; start += 256)
    {
        const int n = std::min (256, count - start);
        processChunk (in + start, wetOut + start, referenceOut + start, shapedScratch, n);
    }
}

void TubeModel::processChunk (const float* in, float* wetOut, float* referenceOut, double* scratch,
                              int count) noexcept
{
    // Scratch layout, 256 doubles each: stage-one shaped input, its tanh, its antiderivative,
    // stage-two bias, stage-two input, its shaped input, its tanh, its antiderivative.
    double* v1 = scratch;
    double* t1 = scratch + 256;
    double* f1 = scratch + 512;
    double* b2s = scratch + 768;
    double* u2s = scratch + 1024;
    double* v2 = scratch + 1280;
    double* t2 = scratch + 1536;
    double* f2 = scratch + 1792;

    const double g = gain;
    double lastI1 = lastStage1Input;

    for (int i = 0; i < count; ++i)
    {
        const double a = sanitise (in[i]);
        preState += (a - preState) * preCoeff;
        lastI1 = hotBlend == 0.0 ? a : a + hotBlend * (preState - a);
        v1[i] = g * lastI1 + bias1;
    }

    dsp::vectorTanh (v1, t1, count);
    for (int i = 0; i < count; ++i)
        f1[i] = antiderivativeFromTanh (v1[i], t1[i]);

    double u = g * lastStage1Input + bias1;
    double fu = haveF1 ? cachedF1 : antiderivative (u);
    const double norm1 = 1.0 / slope1 / g;

    for (int i = 0; i < count; ++i)
    {
        const double y1 = blockStage (v1[i] - u, v1[i], t1[i], f1[i], fu, bias1, tanhBias1);
        u = v1[i];
        fu = f1[i];

        const double w = (y1 - tanhBias1) * norm1;
        const double e = (envelopeScale * w) * (envelopeScale * w);
        envelope += (e / (e + 1.0) - envelope) * envelopeCoeff;

        couplingState += (w - couplingState) * couplingCoeff;
        const double u2 = w - couplingState;
        const double b2 = bias2 - envelope * sagDepth;
        b2s[i] = b2;
        u2s[i] = u2;
        v2[i] = g * u2 + b2;
    }

    lastStage1Input = lastI1;
    cachedF1 = fu;
    haveF1 = true;

    dsp::vectorTanh (v2, t2, count);
    for (int i = 0; i < count; ++i)
        f2[i] = antiderivativeFromTanh (v2[i], t2[i]);

    double prevU2 = lastStage2Input;
    double prevBias = cachedBias2;
    double prevTanh = cachedTanh2;
    double prevF = cachedF2;
    bool havePrev = haveF2;

    for (int i = 0; i < count; ++i)
    {
        const double b2 = b2s[i];
        const double w = g * prevU2 + b2;

        double fw;
        const double delta = b2 - prevBias;
        if (havePrev && std::abs (delta) <= 0.001)
            fw = antiderivativeStep (prevF, prevTanh, delta);
        else
            fw = antiderivative (w);

        const double y2 = blockStage (v2[i] - w, v2[i], t2[i], f2[i], fw);

        // tanh of the moving bias through its [7/6] Pade form.
        const double E = b2 * b2;
        const double Q = ((28.0 * E + 3150.0) * E + 62370.0) * E + 135135.0;
        const double R = b2 * (((E + 378.0) * E + 17325.0) * E + 135135.0);
        double z;
        if (std::abs (y2 * Q - R) < 1.0e-12 * Q)
        {
            const double tb = std::tanh (b2);
            z = (y2 - tb) / (1.0 - tb * tb) / g;
        }
        else
        {
            z = (y2 * Q - R) * Q / (Q * Q - R * R) / g;
        }

        outputState += (z - outputState) * outputCoeff;
        wetOut[i] = (float) (z - outputState);

        prevU2 = u2s[i];
        prevBias = b2;
        prevTanh = t2[i];
        prevF = f2[i];
        havePrev = true;
    }

    referenceBlock (in, referenceOut, count);

    lastStage2Input = prevU2;
    cachedF2 = prevF;
    cachedTanh2 = prevTanh;
    cachedBias2 = prevBias;
    haveF2 = havePrev;
}

void TubeModel::processStereo (TubeModel& left, TubeModel& right, const float* in, float* wetOut,
                               float* referenceOut, ModelScratch& scratch, int count) noexcept
{
    if (count <= 0)
        return;

    TubeModel* models[2]{&left, &right};
    const auto pair = [&] (double TubeModel::*field) { return Lane{left.*field, right.*field}; };
    const Lane g = pair (&TubeModel::gain);
    const Lane bias1 = pair (&TubeModel::bias1);
    const Lane tanhBias1 = pair (&TubeModel::tanhBias1);
    const Lane hotBlend = pair (&TubeModel::hotBlend);
    const Lane preCoeff = pair (&TubeModel::preCoeff);
    const Lane envelopeScale = pair (&TubeModel::envelopeScale);
    const Lane envelopeCoeff = pair (&TubeModel::envelopeCoeff);
    const Lane couplingCoeff = pair (&TubeModel::couplingCoeff);
    const Lane outputCoeff = pair (&TubeModel::outputCoeff);
    const Lane bias2 = pair (&TubeModel::bias2);
    const Lane sagDepth = pair (&TubeModel::sagDepth);
    const Lane norm1{1.0 / left.slope1 / left.gain, 1.0 / right.slope1 / right.gain};
    const LaneMask blendOff = hotBlend == 0.0;
    const bool blendOn = blendOff[0] == 0 && blendOff[1] == 0; // the select then always takes the blend

    double* v1 = scratch.lanes[0];
    double* t1 = scratch.lanes[1];
    double* f1 = scratch.lanes[2];
    double* b2s = scratch.lanes[3];
    double* u2s = scratch.lanes[4];
    double* v2 = scratch.lanes[5];
    double* t2 = scratch.lanes[6];
    double* f2 = scratch.lanes[7];
    double* xs = scratch.lanes[9];

    // 1. Input pre-filter blend and the first stage's shaped input; its tanh and F in batches.
    sanitiseAll (in, xs, 2 * count);
    Lane pre = pair (&TubeModel::preState);
    Lane lastI1 = pair (&TubeModel::lastStage1Input);
    for (int i = 0; i < count; ++i)
    {
        const Lane a = loadFrame (xs + 2 * i);
        pre += (a - pre) * preCoeff;
        const Lane blended = a + hotBlend * (pre - a);
        lastI1 = blendOn ? blended : select (blendOff, a, blended);
        storeFrame (v1 + 2 * i, g * lastI1 + bias1);
    }
    tanhAndAntiderivative (v1, t1, f1, 2 * count);

    // 2. First stage, normalised, for every frame (the first steps from the model's last input,
    //    the others from the frame before: batched); then envelope, coupling high-pass, the
    //    second stage's bias, its input and its shaped input.
    const auto startF = [] (const TubeModel& m, double u)
    { return m.haveF1 ? m.cachedF1 : antiderivative (u); };
    const Lane u = g * pair (&TubeModel::lastStage1Input) + bias1;
    const Lane fu{startF (left, u[0]), startF (right, u[1])};
    AfterFirstStage after{pair (&TubeModel::envelope),
                          pair (&TubeModel::couplingState),
                          envelopeScale,
                          bias2,
                          sagDepth,
                          g,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr,
                          envelopeCoeff,
                          couplingCoeff,
                          b2s,
                          v2,
                          u2s};
    afterFirst<Lane, false> (
        after,
        normalisedStageOf (loadFrame (v1), u, loadFrame (t1), loadFrame (f1), fu, bias1, tanhBias1, norm1),
        0);
    heldFirstStages ({v1, t1, f1, {bias1, tanhBias1, norm1}}, after, count);
    for (int c = 0; c < 2; ++c)
    {
        auto& m = *models[c];
        m.preState = pre[c];
        m.lastStage1Input = lastI1[c];
        m.cachedF1 = f1[2 * (count - 1) + c];
        m.haveF1 = true;
        m.envelope = after.envelope[c];
        m.couplingState = after.coupling[c];
    }

    tanhAndAntiderivative (v2, t2, f2, 2 * count);

    // 3. Second stage against its moving bias, its normalisation and the output high-pass, for
    //    every frame (the first steps from the model's cached F, the others from the frame before:
    //    batched). F at the previous input under the new bias is a Taylor step from the previous
    //    frame's F while the bias moves little (nearly always), the exact form otherwise.
    Lane output = pair (&TubeModel::outputState);
    {
        const Lane b2 = loadFrame (b2s), v = loadFrame (v2), t = loadFrame (t2);
        const Lane w = g * pair (&TubeModel::lastStage2Input) + b2;
        const LaneMask known{left.haveF2 ? -1 : 0, right.haveF2 ? -1 : 0};
        const Lane y2 = steppedStage<true> (
            v, t, loadFrame (f2), w, pair (&TubeModel::cachedF2), pair (&TubeModel::cachedTanh2),
            b2 - pair (&TubeModel::cachedBias2), known, 0.001, select (v == 0.0, Lane{}, t));
        outputHighPass (overMovingBias (y2, b2, g, v, t), output, outputCoeff, wetOut);
    }
    heldSecondStages ({b2s, v2, t2, f2, u2s, nullptr, g, outputCoeff, wetOut}, output, count);

    const int last = 2 * (count - 1);
    for (int c = 0; c < 2; ++c)
    {
        auto& m = *models[c];
        m.outputState = output[c];
        m.lastStage2Input = u2s[last + c];
        m.cachedF2 = f2[last + c];
        m.cachedTanh2 = t2[last + c];
        m.cachedBias2 = b2s[last + c];
        m.haveF2 = true;
    }

    // 4. The linear reference path.
    if (referenceOut == nullptr)
        return;
    Lane refPre = pair (&TubeModel::refPreState);
    Lane refCoupling = pair (&TubeModel::refCouplingState);
    Lane refOutput = pair (&TubeModel::refOutputState);
    Lane last1 = pair (&TubeModel::lastRef1);
    Lane last2 = pair (&TubeModel::lastRef2);
    for (int i = 0; i < count; ++i)
    {
        const Lane x = loadFrame (xs + 2 * i);
        refPre += (x - refPre) * preCoeff;
        const Lane h = select (blendOff, x, x + hotBlend * (refPre - x));
        const Lane m = (last1 + h) / 2.0;
        last1 = h;
        refCoupling += (m - refCoupling) * couplingCoeff;
        const Lane p = m - refCoupling;
        const Lane t = (last2 + p) / 2.0;
        last2 = p;
        refOutput += (t - refOutput) * outputCoeff;
        storeFrame (referenceOut + 2 * i, t - refOutput);
    }
    for (int c = 0; c < 2; ++c)
    {
        auto& m = *models[c];
        m.refPreState = refPre[c];
        m.refCouplingState = refCoupling[c];
        m.refOutputState = refOutput[c];
        m.lastRef1 = last1[c];
        m.lastRef2 = last2[c];
    }
}

void TubeModel::processStereoRamped (TubeModel& left, TubeModel& right, ModelRamp& ramp, const float* in,
                                     float* wetOut, float* referenceOut, ModelScratch& scratch,
                                     int count) noexcept
{
    if (count <= 0)
        return;

    // 1. update()'s settings for every sample, all of it in batches: branch-free forms of its
    //    arithmetic, then e^x - 1 and tanh, then what follows from them.
    double* gain = ramp.coefficients[0];
    double* bias1 = ramp.coefficients[1];
    double* tanhBias1 = ramp.coefficients[2];
    double* norm1 = ramp.coefficients[3];
    double* hotBlend = ramp.coefficients[4];
    double* bias2 = ramp.coefficients[5];
    double* envelopeScale = ramp.coefficients[6];
    double* sagDepth = ramp.coefficients[7];
    double* s1s = ramp.coefficients[8];
    const RampSettings settings{ramp.drive, ramp.character, gain, norm1,     hotBlend,     bias1,
                                bias2,      sagDepth,       s1s,  tanhBias1, envelopeScale};
    rampSettingsPass (settings, count);
    dsp::vectorExpm1 (gain, gain, count);
    dsp::vectorTanh (bias1, tanhBias1, count);
    rampGainsPass (settings, count);

    TubeModel* models[2]{&left, &right};
    const auto pair = [&] (double TubeModel::*field) { return Lane{left.*field, right.*field}; };
    const Lane preCoeff = pair (&TubeModel::preCoeff);
    const Lane envelopeCoeff = pair (&TubeModel::envelopeCoeff);
    const Lane couplingCoeff = pair (&TubeModel::couplingCoeff);
    const Lane outputCoeff = pair (&TubeModel::outputCoeff);

    double* v1 = scratch.lanes[0];
    double* i1s = scratch.lanes[1];
    double* t1 = scratch.lanes[2];
    double* f1 = scratch.lanes[3];
    double* b2s = scratch.lanes[4];
    double* v2 = scratch.lanes[5];
    double* u2s = scratch.lanes[6];
    double* t2 = scratch.lanes[7];
    double* f2 = scratch.lanes[8];
    double* xs = scratch.lanes[9];
    sanitiseAll (in, xs, 2 * count);

    // Each stage's F one sample back under the current settings comes from the previous sample's
    // F and tanh by a Taylor step (the settings move little per sample); where the argument moved
    // more, and at the start when the model holds no F, it is taken afresh. Every frame but the
    // first steps from the frame before it, so those run batched.

    // 2. Pre-filter blend: the first stage's input and its shaped input.
    Lane pre = pair (&TubeModel::preState);
    for (int i = 0; i < count; ++i)
    {
        const Lane a = loadFrame (xs + 2 * i);
        pre += (a - pre) * preCoeff;
        const Lane blend = laneOf (hotBlend[i]);
        const Lane i1 = select (blend == 0.0, a, a + blend * (pre - a));
        storeFrame (i1s + 2 * i, i1);
        storeFrame (v1 + 2 * i, gain[i] * i1 + bias1[i]);
    }
    tanhAndAntiderivative (v1, t1, f1, 2 * count);

    // 3. First stage, normalised; then envelope and coupling, the second stage's bias, its input
    //    and its shaped input.
    AfterFirstStage after{pair (&TubeModel::envelope),
                          pair (&TubeModel::couplingState),
                          Lane{},
                          Lane{},
                          Lane{},
                          Lane{},
                          envelopeScale,
                          bias2,
                          sagDepth,
                          gain,
                          envelopeCoeff,
                          couplingCoeff,
                          b2s,
                          v2,
                          u2s};
    {
        const Lane v = loadFrame (v1), t = loadFrame (t1);
        const Lane u = gain[0] * pair (&TubeModel::lastStage1Input) + bias1[0];
        const Lane previousV =
            pair (&TubeModel::gain) * pair (&TubeModel::lastStage1Input) + pair (&TubeModel::bias1);
        const Lane previousT{std::tanh (previousV[0]), std::tanh (previousV[1])};
        const LaneMask known{left.haveF1 ? -1 : 0, right.haveF1 ? -1 : 0};
        const Lane y1 = steppedStage<false> (v, t, loadFrame (f1), u, pair (&TubeModel::cachedF1), previousT,
                                             u - previousV, known, kSmallStep,
                                             select (v == bias1[0], laneOf (tanhBias1[0]), t));
        afterFirst<Lane, true> (after, (y1 - tanhBias1[0]) * norm1[0], 0);
    }
    rampedFirstStages ({v1, t1, f1, i1s, gain, bias1, tanhBias1, norm1}, after, count);
    tanhAndAntiderivative (v2, t2, f2, 2 * count);

    // 4. Second stage, its normalisation and the output high-pass.
    Lane output = pair (&TubeModel::outputState);
    {
        const Lane b2 = loadFrame (b2s), v = loadFrame (v2), t = loadFrame (t2);
        const Lane w = gain[0] * pair (&TubeModel::lastStage2Input) + b2;
        const Lane previousV =
            pair (&TubeModel::gain) * pair (&TubeModel::lastStage2Input) + pair (&TubeModel::cachedBias2);
        const LaneMask known{left.haveF2 ? -1 : 0, right.haveF2 ? -1 : 0};
        const Lane y2 = steppedStage<true> (v, t, loadFrame (f2), w, pair (&TubeModel::cachedF2),
                                            pair (&TubeModel::cachedTanh2), w - previousV, known, kSmallStep,
                                            select (v == 0.0, Lane{}, t));
        outputHighPass (overMovingBias (y2, b2, laneOf (gain[0]), v, t), output, outputCoeff, wetOut);
    }
    rampedSecondStages ({b2s, v2, t2, f2, u2s, gain, Lane{}, outputCoeff, wetOut}, output, count);

    // 5. The linear reference path.
    Lane refPre = pair (&TubeModel::refPreState);
    Lane refCoupling = pair (&TubeModel::refCouplingState);
    Lane refOutput = pair (&TubeModel::refOutputState);
    Lane last1 = pair (&TubeModel::lastRef1);
    Lane last2 = pair (&TubeModel::lastRef2);
    for (int i = 0; i < count && referenceOut != nullptr; ++i)
    {
        const Lane x = loadFrame (xs + 2 * i);
        refPre += (x - refPre) * preCoeff;
        const Lane h = hotBlend[i] == 0.0 ? x : x + hotBlend[i] * (refPre - x);
        const Lane m = (last1 + h) / 2.0;
        last1 = h;
        refCoupling += (m - refCoupling) * couplingCoeff;
        const Lane p = m - refCoupling;
        const Lane t = (last2 + p) / 2.0;
        last2 = p;
        refOutput += (t - refOutput) * outputCoeff;
        storeFrame (referenceOut + 2 * i, t - refOutput);
    }

    const int last = count - 1;
    for (int c = 0; c < 2; ++c)
    {
        auto& m = *models[c];
        m.update (ramp.drive[last], ramp.character[last]);
        m.cachedF1 = f1[2 * last + c];
        m.cachedF2 = f2[2 * last + c];
        m.cachedTanh2 = t2[2 * last + c];
        m.cachedBias2 = b2s[2 * last + c];
        m.haveF1 = m.haveF2 = true;
        m.preState = pre[c];
        m.lastStage1Input = i1s[2 * last + c];
        m.envelope = after.envelope[c];
        m.couplingState = after.coupling[c];
        m.lastStage2Input = u2s[2 * last + c];
        m.outputState = output[c];
        m.refPreState = refPre[c];
        m.refCouplingState = refCoupling[c];
        m.refOutputState = refOutput[c];
        m.lastRef1 = last1[c];
        m.lastRef2 = last2[c];
    }
}

void TubeModel::prepare (double oversampledRate) noexcept
{
    const double fs =
        (std::isfinite (oversampledRate) && oversampledRate >= 32000.0) ? oversampledRate : 48000.0;
    sampleRate = fs;
    couplingCoeff = onePoleCoeff (12.0, fs);
    outputCoeff = onePoleCoeff (7.0, fs);
    envelopeCoeff = 1.0 - std::exp (-1.0 / (0.03 * fs));
    preCoeff = onePoleCoeff (32000.0, fs);
    drive = character = -2.0;
    reset();
}

void TubeModel::reset() noexcept
{
    envelope = 0.0;
    haveF1 = haveF2 = false;
    lastStage1Input = lastStage2Input = lastRef1 = lastRef2 = 0.0;
    preState = refPreState = couplingState = outputState = refCouplingState = refOutputState = 0.0;
}

void TubeModel::restartReference() noexcept
{
    // The reference's input pre-filter and blend see the same input as the wet path's.
    refPreState = preState;
    lastRef1 = lastStage1Input;
    lastRef2 = refCouplingState = refOutputState = 0.0;
}

} // namespace qb::color
