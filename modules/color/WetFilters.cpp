#include "modules/color/WetFilters.h"

#include "foundation/dsp/Decibels.h"
#include "foundation/dsp/LaneMath.h"
#include "foundation/dsp/VectorMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qb::color
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

void design (WetFilters::Section& s, double hz, double fs, bool highPass) noexcept
{
    s.cutoff = hz;
    const double fc = std::min (hz, 0.45 * fs);
    const double w = 2.0 * pi * fc / fs;
    const double sn = std::sin (w), c = std::cos (w);
    const double r = sn * 0.7071067811865476;
    const double n = 1.0 / (1.0 + r);

    if (highPass)
    {
        s.b0 = (1.0 + c) / 2.0 * n;
        s.b1 = -(1.0 + c) * n;
        s.b2 = (1.0 + c) / 2.0 * n;
    }
    else
    {
        s.b0 = (1.0 - c) / 2.0 * n;
        s.b1 = (1.0 - c) * n;
        s.b2 = (1.0 - c) / 2.0 * n;
    }
    s.a1 = -2.0 * c * n;
    s.a2 = (1.0 - r) * n;
}
} // namespace

void WetFilters::setLowCut (double hz) noexcept
{
    if (hz != lowCut.cutoff)
        design (lowCut, hz, sampleRate, true);
}

void WetFilters::setHighCut (double hz) noexcept
{
    if (hz != highCut.cutoff)
        design (highCut, hz, sampleRate, false);
}

void WetFilters::setTone (double newTone) noexcept
{
    if (newTone == tilt.tone)
        return;
    tilt.tone = newTone;
    const double g = qb::dsp::dbToGain (6.0 * newTone);
    const double m = 1.0 / (g * tilt.k + 1.0);
    tilt.b0 = (g + tilt.k) * m;
    tilt.b1 = (tilt.k - g) * m;
    tilt.a1 = (g * tilt.k - 1.0) * m;
}

float WetFilters::post (float x, double newTone, double highCutHz, double highCutOn) noexcept
{
    setHighCut (highCutHz);
    setTone (newTone);

    const double xd = (double) x;
    const double t = newTone == 0.0 ? xd : tilt.b0 * xd + tilt.b1 * tilt.x1 - tilt.a1 * tilt.y1;
    tilt.x1 = xd;
    tilt.y1 = t;

    const float u = (float) t;
    const double l = highCut.process ((double) u);
    const double v = (double) (float) (((double) (float) l - (double) u) * highCutOn + (double) u);

    const double y = v - dcBlock.x1 + dcBlock.coeff * dcBlock.y1;
    dcBlock.x1 = v;
    dcBlock.y1 = y;
    return (float) y;
}

void WetFilters::postBlock (const float* in, float* out, int count, double newTone, double highCutHz,
                            double highCutOn) noexcept
{
    setHighCut (highCutHz);
    setTone (newTone);

    const bool tiltOn = newTone != 0.0;
    const double tb0 = tilt.b0, tb1 = tilt.b1, ta1 = tilt.a1, dcCoeff = dcBlock.coeff;
    double tx1 = tilt.x1, ty1 = tilt.y1, dx1 = dcBlock.x1, dy1 = dcBlock.y1;
    auto section = highCut;

    for (int i = 0; i < count; ++i)
    {
        const double xd = (double) in[i];
        const double t = tiltOn ? tb0 * xd + tb1 * tx1 - ta1 * ty1 : xd;
        tx1 = xd;
        ty1 = t;

        const float u = (float) t;
        const double l = section.process ((double) u);
        const double v = (double) (float) (((double) (float) l - (double) u) * highCutOn + (double) u);

        const double y = v - dx1 + dcCoeff * dy1;
        dx1 = v;
        dy1 = y;
        out[i] = (float) y;
    }

    tilt.x1 = tx1;
    tilt.y1 = ty1;
    dcBlock.x1 = dx1;
    dcBlock.y1 = dy1;
    highCut = section;
}

namespace
{
using Lane = qb::dsp::lanemath::Lane;

/** A section of each channel side by side (transposed direct form II, as Section::process). */
struct SectionPair
{
    Lane b0, b1, b2, a1, a2, z1, z2;

    SectionPair (const WetFilters::Section& l, const WetFilters::Section& r) noexcept
        : b0{l.b0, r.b0}
        , b1{l.b1, r.b1}
        , b2{l.b2, r.b2}
        , a1{l.a1, r.a1}
        , a2{l.a2, r.a2}
        , z1{l.z1, r.z1}
        , z2{l.z2, r.z2}
    {
    }

    [[gnu::always_inline]] void takeCoefficients (const WetFilters::Section& l,
                                                  const WetFilters::Section& r) noexcept
    {
        b0 = Lane{l.b0, r.b0};
        b1 = Lane{l.b1, r.b1};
        b2 = Lane{l.b2, r.b2};
        a1 = Lane{l.a1, r.a1};
        a2 = Lane{l.a2, r.a2};
    }

    /** With `equalEnds` the caller has seen b2 equal b0 in both lanes (as every design gives
        them: the same expression), so b0 v serves for b2 v. */
    template<bool equalEnds = false>
    [[gnu::always_inline]] Lane process (Lane v) noexcept
    {
        const Lane b0v = b0 * v;
        const Lane out = b0v + z1;
        z1 = b1 * v - a1 * out + z2;
        z2 = (equalEnds ? b0v : b2 * v) - a2 * out;
        return out;
    }

    [[gnu::always_inline]] bool endsEqual() const noexcept { return b0[0] == b2[0] && b0[1] == b2[1]; }

    [[gnu::always_inline]] void storeStates (WetFilters::Section& l, WetFilters::Section& r) const noexcept
    {
        l.z1 = z1[0];
        l.z2 = z2[0];
        r.z1 = z1[1];
        r.z2 = z2[1];
    }
};

#if defined(__SSE2__)
// The conversions in SSE2's own forms, which keep a pair of values in the low half of one
// register (the generic vector forms take extra moves on the way); the same roundings.

/** Rounds both lanes to float and back, as the scalar path's float intermediates do. */
[[gnu::always_inline]] inline Lane viaFloat (Lane v) noexcept
{
    return (Lane) _mm_cvtps_pd (_mm_cvtpd_ps ((__m128d) v));
}

/** The two floats of an interleaved frame, in the low half. */
[[gnu::always_inline]] inline __m128 loadFloats (const float* p) noexcept
{
    return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p)));
}

/** An interleaved frame as two lanes. */
[[gnu::always_inline]] inline Lane loadFrame (const float* p) noexcept
{
    return (Lane) _mm_cvtps_pd (loadFloats (p));
}

/** An interleaved frame times `gain` (in single precision), as two lanes. */
[[gnu::always_inline]] inline Lane loadScaledFrame (const float* p, float gain) noexcept
{
    return (Lane) _mm_cvtps_pd (_mm_mul_ps (loadFloats (p), _mm_set1_ps (gain)));
}

/** Both lanes rounded to float into an interleaved frame. */
[[gnu::always_inline]] inline void storeFrame (float* p, Lane v) noexcept
{
    _mm_storel_pi (reinterpret_cast<__m64*> (p), _mm_cvtpd_ps ((__m128d) v));
}
#else
using Floats = float __attribute__ ((vector_size (8)));

/** Rounds both lanes to float and back, as the scalar path's float intermediates do. */
[[gnu::always_inline]] inline Lane viaFloat (Lane v) noexcept
{
    return qb::dsp::lanemath::roundedToFloat (v);
}

[[gnu::always_inline]] inline Floats loadFloats (const float* p) noexcept
{
    Floats f;
    __builtin_memcpy (&f, p, sizeof (f));
    return f;
}

/** An interleaved frame as two lanes. */
[[gnu::always_inline]] inline Lane loadFrame (const float* p) noexcept
{
    return __builtin_convertvector(loadFloats (p), Lane);
}

/** An interleaved frame times `gain` (in single precision), as two lanes. */
[[gnu::always_inline]] inline Lane loadScaledFrame (const float* p, float gain) noexcept
{
    return __builtin_convertvector(loadFloats (p) * gain, Lane);
}

/** Both lanes rounded to float into an interleaved frame. */
[[gnu::always_inline]] inline void storeFrame (float* p, Lane v) noexcept
{
    const Floats f = __builtin_convertvector(v, Floats);
    __builtin_memcpy (p, &f, sizeof (f));
}
#endif

/** A setting that holds for a whole sub-block, read like an array of per-sample values. */
struct Held
{
    double value;
    double operator[] (int) const noexcept { return value; }
};

template<typename T>
inline constexpr bool isHeld = std::is_same_v<T, Held>;

#if defined(__x86_64__) && defined(__GNUC__)
/** From `count`, steps down past the groups of eight samples, from the end, in which every
    array holds its value at `count - 1` (AVX2); returns where it stopped. */
template<std::size_t N>
__attribute__ ((target ("avx2"), always_inline)) inline int
restingGroupsWide (const double* const (&arrays)[N], int count) noexcept
{
    if (count <= 0)
        return 0;
    __m256d last[N];
    for (std::size_t n = 0; n < N; ++n)
        last[n] = _mm256_set1_pd (arrays[n][count - 1]);
    int k = count;
    for (; k >= 8; k -= 8)
    {
        __m256d differ = _mm256_setzero_pd();
        for (std::size_t n = 0; n < N; ++n)
        {
            differ = _mm256_or_pd (differ,
                                   _mm256_cmp_pd (last[n], _mm256_loadu_pd (arrays[n] + k - 8), _CMP_NEQ_UQ));
            differ = _mm256_or_pd (differ,
                                   _mm256_cmp_pd (last[n], _mm256_loadu_pd (arrays[n] + k - 4), _CMP_NEQ_UQ));
        }
        if (_mm256_movemask_pd (differ) != 0)
            break;
    }
    return k;
}
#endif

#if defined(__SSE2__)
/** restingGroupsWide in SSE2. */
template<std::size_t N>
[[gnu::always_inline]] inline int restingGroups (const double* const (&arrays)[N], int count) noexcept
{
    if (count <= 0)
        return 0;
    __m128d last[N];
    for (std::size_t n = 0; n < N; ++n)
        last[n] = _mm_set1_pd (arrays[n][count - 1]);
    int k = count;
    for (; k >= 8; k -= 8)
    {
        __m128d differ = _mm_setzero_pd();
        for (std::size_t n = 0; n < N; ++n)
            for (int j = 8; j > 0; j -= 2)
                differ = _mm_or_pd (differ, _mm_cmpneq_pd (last[n], _mm_loadu_pd (arrays[n] + k - j)));
        if (_mm_movemask_pd (differ) != 0)
            break;
    }
    return k;
}
#else
template<std::size_t N>
[[gnu::always_inline]] inline int restingGroups (const double* const (&)[N], int count) noexcept
{
    return std::max (count, 0);
}
#endif

/** The first index from which every array holds its last value to the end (`count` when the
    last values differ from the ones before, 0 for a whole block of settings at rest); a NaN
    never counts as at rest. `k` is where restingGroups or restingGroupsWide stopped: eight
    samples at a time from the end, so that a block at rest costs little to recognise. */
template<std::size_t N>
[[gnu::always_inline]] inline int restingFrom (const double* const (&arrays)[N], int count, int k) noexcept
{
    for (; k > 0; --k)
    {
        bool same = true;
        for (std::size_t n = 0; n < N; ++n)
            same = same && arrays[n][k - 1] == arrays[n][count - 1];
        if (!same)
            break;
    }
    return k;
}

/** The low cut of both channels with its corner and blend per sample (each indexable by the
    sample: a Held value or an array); the corner is redesigned where it changes (held: by the
    caller, before the sub-block). Without `blended` the blend is held at 0 and the output is
    the input itself: (h - x) * 0 + x is x for every finite h (up to the sign of a zero), and h
    stays finite (a stable section fed finite samples: the engine's input is sanitised), so only
    the section's state is kept running, for when the blend ramps up again. `equalEnds`: see
    SectionPair::process (held corners only). */
template<bool blended, bool equalEnds, typename Hz, typename On>
[[gnu::always_inline]] inline void lowCutLoop (WetFilters& left, WetFilters& right, const float* in,
                                               float* out, const Hz& hz, const On& on, int count) noexcept
{
    static_assert (isHeld<Hz> || !equalEnds);
    if (!blended && in != out && count > 0)
        std::memcpy (out, in, sizeof (float) * 2 * (size_t) count);
    SectionPair section (left.lowCut, right.lowCut);
#pragma GCC unroll 2
    for (int i = 0; i < count; ++i)
    {
        if (!isHeld<Hz> && (hz[i] != left.lowCut.cutoff || hz[i] != right.lowCut.cutoff))
        {
            left.setLowCut (hz[i]);
            right.setLowCut (hz[i]);
            section.takeCoefficients (left.lowCut, right.lowCut);
        }
        const Lane x = loadFrame (in + 2 * i);
        const Lane h = section.process<equalEnds> (x);
        if constexpr (blended)
            storeFrame (out + 2 * i, (viaFloat (h) - x) * on[i] + x);
    }
    section.storeStates (left.lowCut, right.lowCut);
}

template<bool blended>
[[gnu::always_inline]] inline void lowCutHeldWith (WetFilters& left, WetFilters& right, const float* in,
                                                   float* out, double hz, double on, int count) noexcept
{
    if (left.lowCut.b0 == left.lowCut.b2 && right.lowCut.b0 == right.lowCut.b2)
        lowCutLoop<blended, true> (left, right, in, out, Held{hz}, Held{on}, count);
    else
        lowCutLoop<blended, false> (left, right, in, out, Held{hz}, Held{on}, count);
}

/** lowCutLoop with the corner and blend held for the sub-block. */
[[gnu::always_inline]] inline void lowCutHeld (WetFilters& left, WetFilters& right, const float* in,
                                               float* out, double hz, double on, int count) noexcept
{
    left.setLowCut (hz);
    right.setLowCut (hz);
    if (on == 0.0)
        lowCutHeldWith<false> (left, right, in, out, hz, on, count);
    else
        lowCutHeldWith<true> (left, right, in, out, hz, on, count);
}

/** lowCutLoop over per-sample settings: per sample up to where they come to rest, held after. */
[[gnu::always_inline]] inline void lowCutRamped (WetFilters& left, WetFilters& right, const float* in,
                                                 float* out, const double* hz, const double* on, int count,
                                                 int groupsFrom) noexcept
{
    const int k = restingFrom ({hz, on}, count, groupsFrom);
    lowCutLoop<true, false> (left, right, in, out, hz, on, k);
    if (k < count)
        lowCutHeld (left, right, in + 2 * k, out + 2 * k, hz[count - 1], on[count - 1], count - k);
}

/** Tilt, blended high cut and DC blocker of both channels, with tone, corner and blend per
    sample (a Held value or an array each); coefficients are redesigned where they change (held:
    by the caller, before the sub-block). With a held tone, `tilted` says whether it is not 0
    (at 0 the tilt passes its input, which is already a float, so rounding it is skipped); with
    a held blend, `blended` says whether it is not 0 (at 0 the blend gives its input u: see
    lowCutLoop; the high cut's state keeps running). `equalEnds`: see SectionPair::process.
    `withLowCut`: the low cut's sections run here too (ends equal), from its input `lowCutIn`,
    for a low cut whose blend is 0 (see WetFilters::lowCutPasses): their recursion is
    independent of this one, so the two latencies overlap. */
template<bool tilted, bool blended, bool equalEnds, bool withLowCut = false, bool scaled = true,
         typename Tone, typename Hz, typename On>
[[gnu::always_inline]] inline void postLoop (WetFilters& left, WetFilters& right, const float* in,
                                             const float* gain, float* out, const Tone& tone,
                                             const Hz& highCutHz, const On& highCutOn, int count,
                                             const float* lowCutIn = nullptr) noexcept
{
    constexpr bool held = isHeld<Tone> && isHeld<Hz>;
    static_assert (held || !equalEnds);
    Lane tx1{left.tilt.x1, right.tilt.x1}, ty1{left.tilt.y1, right.tilt.y1};
    Lane dx1{left.dcBlock.x1, right.dcBlock.x1}, dy1{left.dcBlock.y1, right.dcBlock.y1};
    const Lane dcCoeff{left.dcBlock.coeff, right.dcBlock.coeff};
    SectionPair section (left.highCut, right.highCut);
    SectionPair low (left.lowCut, right.lowCut);
    Lane tb0{left.tilt.b0, right.tilt.b0}, tb1{left.tilt.b1, right.tilt.b1}, ta1{left.tilt.a1, right.tilt.a1};

#pragma GCC unroll 2
    for (int i = 0; i < count; ++i)
    {
        if (!held && (highCutHz[i] != left.highCut.cutoff || highCutHz[i] != right.highCut.cutoff))
        {
            left.setHighCut (highCutHz[i]);
            right.setHighCut (highCutHz[i]);
            section.takeCoefficients (left.highCut, right.highCut);
        }
        if (!held && (tone[i] != left.tilt.tone || tone[i] != right.tilt.tone))
        {
            left.setTone (tone[i]);
            right.setTone (tone[i]);
            tb0 = Lane{left.tilt.b0, right.tilt.b0};
            tb1 = Lane{left.tilt.b1, right.tilt.b1};
            ta1 = Lane{left.tilt.a1, right.tilt.a1};
        }

        if constexpr (withLowCut)
            low.process<true> (loadFrame (lowCutIn + 2 * i));

        const Lane xd = scaled ? loadScaledFrame (in + 2 * i, gain[i]) : loadFrame (in + 2 * i);
        Lane t = xd;
        if constexpr (!isHeld<Tone>)
            t = tone[i] != 0.0 ? tb0 * xd + tb1 * tx1 - ta1 * ty1 : xd;
        else if constexpr (tilted)
            t = tb0 * xd + tb1 * tx1 - ta1 * ty1;
        tx1 = xd;
        ty1 = t;

        const Lane u = isHeld<Tone> && !tilted ? xd : viaFloat (t);
        const Lane l = section.process<equalEnds> (u);
        Lane v = u;
        if constexpr (!isHeld<On> || blended)
            v = viaFloat ((viaFloat (l) - u) * highCutOn[i] + u);

        const Lane y = v - dx1 + dcCoeff * dy1;
        dx1 = v;
        dy1 = y;
        storeFrame (out + 2 * i, y);
    }

    left.tilt.x1 = tx1[0];
    right.tilt.x1 = tx1[1];
    left.tilt.y1 = ty1[0];
    right.tilt.y1 = ty1[1];
    left.dcBlock.x1 = dx1[0];
    right.dcBlock.x1 = dx1[1];
    left.dcBlock.y1 = dy1[0];
    right.dcBlock.y1 = dy1[1];
    section.storeStates (left.highCut, right.highCut);
    if constexpr (withLowCut)
        low.storeStates (left.lowCut, right.lowCut);
}

template<bool tilted, bool blended>
[[gnu::always_inline]] inline void postHeldWith (WetFilters& left, WetFilters& right, const float* in,
                                                 const float* gain, float* out, double tone, double highCutHz,
                                                 double highCutOn, int count, const float* lowCutIn) noexcept
{
    const Held t{tone}, hz{highCutHz}, on{highCutOn};
    const bool equalEnds = left.highCut.b0 == left.highCut.b2 && right.highCut.b0 == right.highCut.b2;
    if (lowCutIn != nullptr)
    {
        // A gain of 1 throughout (none given) leaves each float sample as it is.
        if (gain == nullptr)
        {
            if (equalEnds)
                postLoop<tilted, blended, true, true, false> (left, right, in, gain, out, t, hz, on, count,
                                                              lowCutIn);
            else
                postLoop<tilted, blended, false, true, false> (left, right, in, gain, out, t, hz, on, count,
                                                               lowCutIn);
        }
        else if (equalEnds)
            postLoop<tilted, blended, true, true> (left, right, in, gain, out, t, hz, on, count, lowCutIn);
        else
            postLoop<tilted, blended, false, true> (left, right, in, gain, out, t, hz, on, count, lowCutIn);
    }
    else if (gain == nullptr)
    {
        if (equalEnds)
            postLoop<tilted, blended, true, false, false> (left, right, in, gain, out, t, hz, on, count);
        else
            postLoop<tilted, blended, false, false, false> (left, right, in, gain, out, t, hz, on, count);
    }
    else if (equalEnds)
        postLoop<tilted, blended, true> (left, right, in, gain, out, t, hz, on, count);
    else
        postLoop<tilted, blended, false> (left, right, in, gain, out, t, hz, on, count);
}

/** postLoop with tone, corner and blend held for the sub-block. */
[[gnu::always_inline]] inline void postHeld (WetFilters& left, WetFilters& right, const float* in,
                                             const float* gain, float* out, double tone, double highCutHz,
                                             double highCutOn, int count,
                                             const float* lowCutIn = nullptr) noexcept
{
    for (auto* f : {&left, &right})
    {
        f->setHighCut (highCutHz);
        f->setTone (tone);
    }
    if (tone != 0.0)
    {
        if (highCutOn != 0.0)
            postHeldWith<true, true> (left, right, in, gain, out, tone, highCutHz, highCutOn, count,
                                      lowCutIn);
        else
            postHeldWith<true, false> (left, right, in, gain, out, tone, highCutHz, highCutOn, count,
                                       lowCutIn);
    }
    else if (highCutOn != 0.0)
        postHeldWith<false, true> (left, right, in, gain, out, tone, highCutHz, highCutOn, count, lowCutIn);
    else
        postHeldWith<false, false> (left, right, in, gain, out, tone, highCutHz, highCutOn, count, lowCutIn);
}

/** postLoop over per-sample settings: per sample up to where they come to rest, held after. */
[[gnu::always_inline]] inline void postRamped (WetFilters& left, WetFilters& right, const float* in,
                                               const float* gain, float* out, const double* tone,
                                               const double* highCutHz, const double* highCutOn, int count,
                                               int groupsFrom) noexcept
{
    const int k = restingFrom ({tone, highCutHz, highCutOn}, count, groupsFrom);
    postLoop<true, true, false> (left, right, in, gain, out, tone, highCutHz, highCutOn, k);
    if (k < count)
        postHeld (left, right, in + 2 * k, gain + k, out + 2 * k, tone[count - 1], highCutHz[count - 1],
                  highCutOn[count - 1], count - k);
}

// Each pass is built twice, for the baseline and for AVX2 (the same arithmetic: AVX2 only
// spares register copies), and chosen at load time.
using LowCutHeldPass = void (*) (WetFilters&, WetFilters&, const float*, float*, double, double,
                                 int) noexcept;
using LowCutRampedPass = void (*) (WetFilters&, WetFilters&, const float*, float*, const double*,
                                   const double*, int) noexcept;
using PostHeldPass = void (*) (WetFilters&, WetFilters&, const float*, const float*, float*, double, double,
                               double, int, const float*) noexcept;
using PostRampedPass = void (*) (WetFilters&, WetFilters&, const float*, const float*, float*, const double*,
                                 const double*, const double*, int) noexcept;

void lowCutHeldBaseline (WetFilters& l, WetFilters& r, const float* in, float* out, double hz, double on,
                         int count) noexcept
{
    lowCutHeld (l, r, in, out, hz, on, count);
}
void lowCutRampedBaseline (WetFilters& l, WetFilters& r, const float* in, float* out, const double* hz,
                           const double* on, int count) noexcept
{
    lowCutRamped (l, r, in, out, hz, on, count, restingGroups ({hz, on}, count));
}
void postHeldBaseline (WetFilters& l, WetFilters& r, const float* in, const float* gain, float* out,
                       double tone, double hz, double on, int count, const float* lowCutIn) noexcept
{
    postHeld (l, r, in, gain, out, tone, hz, on, count, lowCutIn);
}
void postRampedBaseline (WetFilters& l, WetFilters& r, const float* in, const float* gain, float* out,
                         const double* tone, const double* hz, const double* on, int count) noexcept
{
    postRamped (l, r, in, gain, out, tone, hz, on, count, restingGroups ({tone, hz, on}, count));
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__ ((target ("avx2"))) void lowCutHeldAvx2 (WetFilters& l, WetFilters& r, const float* in,
                                                       float* out, double hz, double on, int count) noexcept
{
    lowCutHeld (l, r, in, out, hz, on, count);
}
__attribute__ ((target ("avx2"))) void lowCutRampedAvx2 (WetFilters& l, WetFilters& r, const float* in,
                                                         float* out, const double* hz, const double* on,
                                                         int count) noexcept
{
    lowCutRamped (l, r, in, out, hz, on, count, restingGroupsWide ({hz, on}, count));
}
__attribute__ ((target ("avx2"))) void postHeldAvx2 (WetFilters& l, WetFilters& r, const float* in,
                                                     const float* gain, float* out, double tone, double hz,
                                                     double on, int count, const float* lowCutIn) noexcept
{
    postHeld (l, r, in, gain, out, tone, hz, on, count, lowCutIn);
}
__attribute__ ((target ("avx2"))) void postRampedAvx2 (WetFilters& l, WetFilters& r, const float* in,
                                                       const float* gain, float* out, const double* tone,
                                                       const double* hz, const double* on, int count) noexcept
{
    postRamped (l, r, in, gain, out, tone, hz, on, count, restingGroupsWide ({tone, hz, on}, count));
}
const bool wide = qb::dsp::hasAvx2();
const LowCutHeldPass lowCutHeldPass = wide ? lowCutHeldAvx2 : lowCutHeldBaseline;
const LowCutRampedPass lowCutRampedPass = wide ? lowCutRampedAvx2 : lowCutRampedBaseline;
const PostHeldPass postHeldPass = wide ? postHeldAvx2 : postHeldBaseline;
const PostRampedPass postRampedPass = wide ? postRampedAvx2 : postRampedBaseline;
#else
const LowCutHeldPass lowCutHeldPass = lowCutHeldBaseline;
const LowCutRampedPass lowCutRampedPass = lowCutRampedBaseline;
const PostHeldPass postHeldPass = postHeldBaseline;
const PostRampedPass postRampedPass = postRampedBaseline;
#endif
} // namespace

void WetFilters::lowCutStereo (WetFilters& left, WetFilters& right, const float* in, float* out, int count,
                               double lowCutOn) noexcept
{
    // The corner was set for the sub-block (setLowCut).
    lowCutHeldPass (left, right, in, out, left.lowCut.cutoff, lowCutOn, count);
}

bool WetFilters::lowCutPasses (const WetFilters& left, const WetFilters& right, double lowCutOn) noexcept
{
    return lowCutOn == 0.0 && left.lowCut.b0 == left.lowCut.b2 && right.lowCut.b0 == right.lowCut.b2;
}

void WetFilters::postStereo (WetFilters& left, WetFilters& right, const float* in, const float* gain,
                             float* out, int count, double newTone, double highCutHz, double highCutOn,
                             const float* lowCutIn) noexcept
{
    postHeldPass (left, right, in, gain, out, newTone, highCutHz, highCutOn, count, lowCutIn);
}

void WetFilters::lowCutStereoRamped (WetFilters& left, WetFilters& right, const float* in, float* out,
                                     const double* hz, const double* on, int count) noexcept
{
    lowCutRampedPass (left, right, in, out, hz, on, count);
}

void WetFilters::postStereoRamped (WetFilters& left, WetFilters& right, const float* in, const float* gain,
                                   float* out, const double* tone, const double* highCutHz,
                                   const double* highCutOn, int count) noexcept
{
    postRampedPass (left, right, in, gain, out, tone, highCutHz, highCutOn, count);
}

void WetFilters::prepare (double oversampledRate) noexcept
{
    sampleRate = oversampledRate;
    tilt.k = std::tan (pi * 1000.0 / oversampledRate);
    tilt.tone = 2.0;
    lowCut.cutoff = highCut.cutoff = -1.0;
    dcBlock.coeff = std::exp (-2.0 * pi * 5.0 / oversampledRate);
    clearStates();
}

void WetFilters::clearStates() noexcept
{
    lowCut.z1 = lowCut.z2 = highCut.z1 = highCut.z2 = 0.0;
    tilt.x1 = tilt.y1 = 0.0;
    dcBlock.x1 = dcBlock.y1 = 0.0;
}

} // namespace qb::color
