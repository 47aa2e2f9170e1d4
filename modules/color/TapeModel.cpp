#include "modules/color/TapeModel.h"

#include "foundation/dsp/Decibels.h"
#include "foundation/dsp/VectorMath.h"
#include "modules/color/ModelMath.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace qb::color
{
using namespace modelmath;

namespace
{
// tanh as Lambert's continued fraction ([13/12] Pade) for |v| <= 4, the library beyond.
double tanhR (double v) noexcept
{
    if (std::abs (v) > 4.0)
        return std::tanh (v);
    const double v2 = v * v;
    double d = 25.0;
    for (double k = 23.0; k >= 1.0; k -= 2.0)
        d = k + v2 / d;
    return v / d;
}

// 1 - e^-u; a short series for small u.
double oneMinusExp (double u) noexcept
{
    if (u <= 0.125)
    {
        double term = u, sum = u;
        for (int k = 2; k <= 10; ++k)
        {
            term *= -u / (double) k;
            sum += term;
        }
        return sum;
    }
    return -std::expm1 (-u);
}

// The series of centre for u <= 1: 1/2 + sum of B(2k) u^(2k-1) / (2k)!, k = 1..7.
constexpr double kCentreSeries[] = {1.0 / 12.0,         -1.0 / 720.0,     1.0 / 30240.0,
                                    -1.0 / 1209600.0,   1.0 / 47900160.0, -691.0 / 1307674368000.0,
                                    1.0 / 74724249600.0};

// Centre of gravity of the exponential weighting along a segment, 1/(1 - e^-u) - 1/u.
double centre (double u, double v) noexcept
{
    if (u <= 1.0)
    {
        const double u2 = u * u;
        double r = kCentreSeries[6];
        for (int k = 5; k >= 0; --k)
            r = r * u2 + kCentreSeries[k];
        return 0.5 + u * r;
    }
    return std::clamp (1.0 / v - 1.0 / u, 0.5, 1.0);
}

[[gnu::always_inline]] inline Lane load2 (const double* p) noexcept
{
    return loadAt<Lane> (p);
}

[[gnu::always_inline]] inline void store2 (double* p, Lane v) noexcept
{
    storeAt (p, v);
}

// Per lane: `whenTrue` where the mask is set, else `whenFalse`, as select; written as the vector
// conditional, which keeps the mask in a vector register (the bitwise form can end up taken
// apart into scalar moves).
template<typename V>
[[gnu::always_inline]] inline V pick (qb::dsp::lanemath::BitsOf<V> mask, V whenTrue, V whenFalse) noexcept
{
    return mask ? whenTrue : whenFalse;
}

// std::max (x, lo) and std::min (x, hi) per lane, that is x < lo ? lo : x and hi < x ? hi : x:
// the SSE2 and AVX maximum and minimum with the bound first (they give the second operand where
// the comparison fails, NaN included).
template<typename V>
[[gnu::always_inline]] inline V atLeast (V x, V lo) noexcept
{
#if defined(__SSE2__)
    if constexpr (sizeof (V) == sizeof (Lane))
        return __builtin_ia32_maxpd (lo, x);
#endif
#if QB_WIDE_X86_BUILTINS
    if constexpr (sizeof (V) != sizeof (Lane))
        return __builtin_ia32_maxpd256 (lo, x);
#endif
    return x < lo ? lo : x;
}

template<typename V>
[[gnu::always_inline]] inline V atMost (V x, V hi) noexcept
{
#if defined(__SSE2__)
    if constexpr (sizeof (V) == sizeof (Lane))
        return __builtin_ia32_minpd (hi, x);
#endif
#if QB_WIDE_X86_BUILTINS
    if constexpr (sizeof (V) != sizeof (Lane))
        return __builtin_ia32_minpd256 (hi, x);
#endif
    return hi < x ? hi : x;
}

// One frame rounded to float and stored, as storeFrame, in one conversion.
[[gnu::always_inline]] inline void storeFloats (float* p, Lane v) noexcept
{
    using Floats = float __attribute__ ((vector_size (8)));
    const Floats f = __builtin_convertvector(v, Floats);
    std::memcpy (p, &f, sizeof f);
}

// The lanes where a mask is set, one bit each from bit 0 (the left lane of the first frame).
template<typename V>
[[gnu::always_inline]] inline int lanesOf (qb::dsp::lanemath::BitsOf<V> m) noexcept
{
#if defined(__SSE2__)
    if constexpr (sizeof (V) == sizeof (Lane))
        return __builtin_ia32_movmskpd ((Lane) m);
#endif
#if QB_WIDE_X86_BUILTINS
    if constexpr (sizeof (V) != sizeof (Lane))
        return __builtin_ia32_movmskpd256 ((qb::dsp::lanemath::Wide) m);
#endif
    int bits = 0;
    for (int k = 0; k < qb::dsp::lanemath::kLanesOf<V>; ++k)
        bits |= (m[k] & 1) << k;
    return bits;
}

[[gnu::always_inline]] inline int laneBits (LaneMask m) noexcept
{
    return lanesOf<Lane> (m);
}

// centre on every lane, with the same operations per lane: the series where u <= 1, else the
// clamped difference (std::clamp's comparisons), each worked out only when a lane takes it.
template<typename V>
[[gnu::always_inline]] inline V centreOf (V u, V v) noexcept
{
    namespace lm = qb::dsp::lanemath;
    constexpr int allLanes = (1 << lm::kLanesOf<V>) -1;
    const auto small = u <= 1.0;
    const int seriesLanes = lanesOf<V> (small);
    V series{};
    if (seriesLanes != 0)
    {
        const V u2 = u * u;
        V r = lm::splat<V> (kCentreSeries[6]);
        for (int k = 5; k >= 0; --k)
            r = r * u2 + kCentreSeries[k];
        series = 0.5 + u * r;
        if (seriesLanes == allLanes)
            return series;
    }
    const V q = 1.0 / v - 1.0 / u;
    const V clamped = atMost (atLeast (q, lm::splat<V> (0.5)), lm::splat<V> (1.0));
    return seriesLanes == 0 ? clamped : pick (small, series, clamped);
}

// The mean of tanh along a segment from its length d, the tanh and antiderivative at its end and
// the antiderivative at its start, on every lane: the tanh of the end where the segment is empty,
// the Taylor form while it is short, the antiderivative difference otherwise.
template<typename V>
[[gnu::always_inline]] inline V segmentMean (V d, V tEnd, V fEnd, V fStart) noexcept
{
    namespace lm = qb::dsp::lanemath;
    const V difference = (fEnd - fStart) / d;
    const auto small = lm::abs (d) <= 0.01;
    if (lanesOf<V> (small) == 0)
        return difference;
    return pick (d == 0.0, tEnd, pick (small, nearEqual (tEnd, d), difference));
}

// The same on one lane.
inline double segmentMean (double d, double tEnd, double fEnd, double fStart) noexcept
{
    if (d == 0.0)
        return tEnd;
    if (std::abs (d) <= 0.01)
        return nearEqual (tEnd, d);
    return (fEnd - fStart) / d;
}

/** The first segments' tables of a stereo call, interleaved (left at [2k], right at [2k + 1]). */
struct CentreTables
{
    double *start, *end, *weight, *u, *v, *w, *point, *tanhEnd, *fEnd;
};

/** Frames [from, count) in steps of V's frames; returns the first frame left over. From u, the
    batched e^x - 1 of -u in v, the ends' tanh and F, and F at each start in `point`: writes
    v = 1 - e^-u, 1 - v w in place of w (w the centre), the point where the tanh is taken, the
    mean of tanh along the segment in place of its start and the mean's first share of the
    anhysteretic average (0 + e x weight) in place of the end's tanh. Every frame stands alone. */
template<typename V>
[[gnu::always_inline]] inline int centreFrames (const CentreTables& tables, int from, int count) noexcept
{
    constexpr int frames = (int) (sizeof (V) / sizeof (Lane));
    const CentreTables t = tables; // the pointers in registers: the stores could alias the struct
    int i = from;
    for (; i + frames <= count; i += frames)
    {
        const int j = 2 * i;
        const V v = -loadAt<V> (t.v + j);
        const V w = centreOf (loadAt<V> (t.u + j), v);
        const V start = loadAt<V> (t.start + j);
        const V delta = loadAt<V> (t.end + j) - start;
        const V e =
            segmentMean (delta, loadAt<V> (t.tanhEnd + j), loadAt<V> (t.fEnd + j), loadAt<V> (t.point + j));
        storeAt (t.v + j, v);
        storeAt (t.w + j, 1.0 - v * w);
        storeAt (t.point + j, start + w * delta);
        storeAt (t.start + j, e);
        storeAt (t.tanhEnd + j, V{} + e * loadAt<V> (t.weight + j));
    }
    return i;
}

// Compiled for the baseline and for AVX2 (two frames per vector), chosen once at load time: the
// same operations per element, no fused multiply-add, so the same bits either way.
void centresBaseline (const CentreTables& t, int count) noexcept
{
    centreFrames<Lane> (t, 0, count);
}

using CentrePass = void (*) (const CentreTables&, int) noexcept;

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__ ((target ("avx2"))) void centresAvx2 (const CentreTables& t, int count) noexcept
{
    const int rest = centreFrames<qb::dsp::lanemath::Wide> (t, 0, count);
    centreFrames<Lane> (t, rest, count);
}
const CentrePass centres = dsp::hasAvx2() ? centresAvx2 : centresBaseline;
#else
const CentrePass centres = centresBaseline;
#endif

/** The tables the turning-point pass fills from the fields (interleaved in `end`, which it
    overwrites with the first segments' ends): each frame's first segment (start, end, weight,
    u = |length| / width and -u), which lanes of each frame split and the split frames in order,
    the second segments (in the left model's tables, in order of frame and lane, each with its
    lane's width), and the reference's sums when `referenceSum` is set. */
struct SplitTables
{
    double *start, *end, *weight, *u, *negU, *referenceSum;
    const double* invWidthOfFrame; // null when every frame takes `invWidth`
    Lane invWidth;
    unsigned char* split;
    short* splitFrames;
    double *secondStart, *secondEnd, *secondWeight, *secondInvWidth;
    int numSplitFrames, numSecond;
};

/** Frames [from, count) in steps of V's frames, `lastField2` and `lastField` the fields of the two
    frames before `from` (updated to those before the first frame left over, which it returns).
    Every frame depends only on three fields, so the frames of a vector are worked out together;
    the rare split lanes are written out one by one in order. */
template<typename V, bool widthOfFrame>
[[gnu::always_inline]] inline int splitFrames (SplitTables& tables, int from, int count, Lane& lastField2,
                                               Lane& lastField) noexcept
{
    SplitTables t = tables; // the pointers and counts in registers: the stores could alias the struct
    namespace lm = qb::dsp::lanemath;
    constexpr int frames = (int) (sizeof (V) / sizeof (Lane));
    V before2, before;
    if constexpr (frames == 1)
    {
        before2 = lastField2;
        before = lastField;
    }
    else
    {
        before2 = V{lastField2[0], lastField2[1], lastField[0], lastField[1]};
    }
    const V fixedInvWidth = framesOf<V> (t.invWidth);
    int i = from;
    for (; i + frames <= count; i += frames)
    {
        const int j = 2 * i;
        const V h = loadAt<V> (t.end + j);
        V lf2, lf;
        if constexpr (frames == 1)
        {
            lf2 = before2;
            lf = before;
        }
        else
        {
            lf2 = before2;
            lf = __builtin_shufflevector (before2, h, 2, 3, 4, 5);
        }

        const V t2 = (h - 2.0 * lf + lf2) / 2.0;
        const V t1 = (h - lf2) / 2.0;
        const V vertex = pick (t2 != 0.0, -t1 / (2.0 * t2), V{});
        // A lane splits where it is curved and its vertex lies inside (0, 1); the vertex of a
        // straight lane is 0, so the two bounds say it all. Each comparison's lanes taken on
        // their own: the compiler takes a combined mask apart into scalars.
        const int split = lanesOf<V> (vertex > 0.0) & lanesOf<V> (vertex < 1.0);
        V invWidth = fixedInvWidth;
        if constexpr (widthOfFrame)
        {
            if constexpr (frames == 1)
                invWidth = lm::splat<V> (t.invWidthOfFrame[i]);
            else
                invWidth = V{t.invWidthOfFrame[i], t.invWidthOfFrame[i], t.invWidthOfFrame[i + 1],
                             t.invWidthOfFrame[i + 1]};
        }

        V end = h;
        V weight = lm::splat<V> (1.0);
        if constexpr (frames == 1)
        {
            t.split[i] = (unsigned char) split;
        }
        else
        {
            const unsigned char both[2]{(unsigned char) (split & 3), (unsigned char) (split >> 2)};
            std::memcpy (t.split + i, both, sizeof both);
        }
        if (split != 0)
        {
            const auto splitMask = (vertex > 0.0) & (vertex < 1.0);
            const V peak = (t2 * vertex + t1) * vertex + lf;
            end = pick (splitMask, peak, h);
            weight = pick (splitMask, vertex, weight);
            for (int f = 0; f < frames; ++f)
            {
                if (((split >> (2 * f)) & 3) == 0)
                    continue;
                t.splitFrames[t.numSplitFrames++] = (short) (i + f);
                for (int c = 0; c < 2; ++c)
                {
                    const int lane = 2 * f + c;
                    if ((split & (1 << lane)) == 0)
                        continue;
                    const int k = t.numSecond++;
                    t.secondStart[k] = peak[lane];
                    t.secondEnd[k] = h[lane];
                    t.secondWeight[k] = 1.0 - vertex[lane];
                    t.secondInvWidth[k] = invWidth[lane];
                }
            }
            if (t.referenceSum != nullptr)
                storeAt (t.referenceSum + j,
                         pick (splitMask, (lf + peak) * vertex + (peak + h) * (1.0 - vertex), h + lf));
        }
        else if (t.referenceSum != nullptr)
        {
            storeAt (t.referenceSum + j, h + lf);
        }

        storeAt (t.start + j, lf);
        storeAt (t.end + j, end);
        storeAt (t.weight + j, weight);
        const V u = lm::abs (end - lf) * invWidth;
        storeAt (t.u + j, u);
        storeAt (t.negU + j, -u);

        if constexpr (frames == 1)
        {
            before2 = lf;
            before = h;
        }
        else
        {
            before2 = h;
        }
    }
    if constexpr (frames == 1)
    {
        lastField2 = before2;
        lastField = before;
    }
    else
    {
        lastField2 = Lane{before2[0], before2[1]};
        lastField = Lane{before2[2], before2[3]};
    }
    tables.numSplitFrames = t.numSplitFrames;
    tables.numSecond = t.numSecond;
    return i;
}

using SplitPass = void (*) (SplitTables&, int, Lane&, Lane&) noexcept;

template<bool widthOfFrame>
[[gnu::always_inline]] inline void splitsBaselineLoop (SplitTables& t, int count, Lane& lastField2,
                                                       Lane& lastField) noexcept
{
    splitFrames<Lane, widthOfFrame> (t, 0, count, lastField2, lastField);
}

void splitsBaseline (SplitTables& t, int count, Lane& lastField2, Lane& lastField) noexcept
{
    if (t.invWidthOfFrame != nullptr)
        splitsBaselineLoop<true> (t, count, lastField2, lastField);
    else
        splitsBaselineLoop<false> (t, count, lastField2, lastField);
}

#if defined(__x86_64__) && defined(__GNUC__)
template<bool widthOfFrame>
[[gnu::always_inline]] inline void splitsAvx2Loop (SplitTables& t, int count, Lane& lastField2,
                                                   Lane& lastField) noexcept
{
    const int rest = splitFrames<qb::dsp::lanemath::Wide, widthOfFrame> (t, 0, count, lastField2, lastField);
    splitFrames<Lane, widthOfFrame> (t, rest, count, lastField2, lastField);
}

__attribute__ ((target ("avx2"))) void splitsAvx2 (SplitTables& t, int count, Lane& lastField2,
                                                   Lane& lastField) noexcept
{
    if (t.invWidthOfFrame != nullptr)
        splitsAvx2Loop<true> (t, count, lastField2, lastField);
    else
        splitsAvx2Loop<false> (t, count, lastField2, lastField);
}
const SplitPass splits = dsp::hasAvx2() ? splitsAvx2 : splitsBaseline;
#else
const SplitPass splits = splitsBaseline;
#endif

} // namespace

void TapeModel::update (float newDrive, float newCharacter) noexcept
{
    const double c = mapCharacter (newCharacter);
    const double d = clampDrive (newDrive);

    if (d != drive)
    {
        drive = d;
        const double l = smoothstep (clamp01 ((d - 1.0 / 3.0) / (2.0 / 3.0)));
        gain = qb::dsp::dbToGain (12.0 * l) * (6.0 * d * d + 0.65);
    }

    if (c != character)
    {
        character = c;
        width = 0.12 + 0.12 * c;
        anhystereticWeight = 0.82 - 0.1 * c;
        emphasis = 0.35 + 1.65 * c;
        const double p =
            std::exp (-2.0 * juce::MathConstants<double>::pi * (3000.0 - 1200.0 * c) / sampleRate);
        emphasisCoeff = 1.0 - p;
        deemphasisCoeff = (1.0 - p) / (1.0 + emphasis * p);
    }
}

void TapeModel::segmentStep (double a0, double b0, double tb, double f, double& meanE, double& meanM) noexcept
{
    const double delta = b0 - a0;
    const double u = std::abs (delta) / width;
    const double m0 = magnetisation;
    const double v = oneMinusExp (u);
    const double w = centre (u, v);

    double target;
    if (std::abs (delta) <= 0.12)
    {
        const double q = (1.0 - w) * delta;
        const double q2 = q * q;
        const double tq =
            q * (1.0 + q2 * (-1.0 / 3.0 + q2 * (2.0 / 15.0 + q2 * (-17.0 / 315.0 + q2 * 62.0 / 2835.0))));
        target = std::clamp ((tb - tq) / (1.0 - tq * tb), -1.0, 1.0);
    }
    else
    {
        target = tanhR (a0 + w * delta);
    }

    const double m1 = m0 + v * (target - m0);
    magnetisation = m1;

    double e;
    if (std::abs (delta) > (std::abs ((a0 + b0) / 2.0) + 1.0) * 1.0e-5)
        e = (antiderivative (b0) - antiderivative (a0)) / delta;
    else
        e = std::tanh ((a0 + b0) / 2.0);

    meanE += e * f;
    meanM += (u > 1.0e-4 ? e - (m1 - m0) / u : (m0 + m1) / 2.0) * f;
}

float TapeModel::finishWet (double meanE, double meanM) noexcept
{
    const double a = anhystereticWeight;
    const double y = (a * meanE + (1.0 - a) * meanM) / (a * gain);
    deemphasisState += (y - deemphasisState) * deemphasisCoeff;
    const double e = (y + emphasis * deemphasisState) / (1.0 + emphasis);
    lowpassState += (e - lowpassState) * lowpassCoeff;
    dcState += (lowpassState - dcState) * dcCoeff;
    return (float) (lowpassState - dcState);
}

float TapeModel::finishReference (double y) noexcept
{
    refDeemphasisState += (y - refDeemphasisState) * deemphasisCoeff;
    const double e = (y + emphasis * refDeemphasisState) / (1.0 + emphasis);
    refLowpassState += (e - refLowpassState) * lowpassCoeff;
    refDcState += (refLowpassState - refDcState) * dcCoeff;
    return (float) (refLowpassState - refDcState);
}

float TapeModel::processPrepared (float in) noexcept
{
    const double a = sanitise (in);
    emphasisState += (a - emphasisState) * emphasisCoeff;
    const double h = gain * (a + emphasis * (a - emphasisState));
    const double t = tanhR (h);

    const double t2 = (h - 2.0 * lastField + lastField2) / 2.0;
    const double t1 = (h - lastField2) / 2.0;
    double meanE = 0.0, meanM = 0.0;

    const double vertex = t2 != 0.0 ? -t1 / (2.0 * t2) : 0.0;
    if (t2 != 0.0 && vertex > 0.0 && vertex < 1.0)
    {
        const double peak = (t2 * vertex + t1) * vertex + lastField;
        segmentStep (lastField, peak, tanhR (peak), vertex, meanE, meanM);
        segmentStep (peak, h, t, 1.0 - vertex, meanE, meanM);
    }
    else
    {
        segmentStep (lastField, h, t, 1.0, meanE, meanM);
    }

    lastField2 = lastField;
    lastField = h;
    return finishWet (meanE, meanM);
}

float TapeModel::linearFromField (double x) noexcept
{
    const double h = gain * x;
    const double t2 = (h - 2.0 * lastRefField + lastRefField2) / 2.0;
    const double t1 = (h - lastRefField2) / 2.0;
    double sum = h + lastRefField;

    if (t2 != 0.0)
    {
        const double vertex = -t1 / (2.0 * t2);
        if (vertex > 0.0 && vertex < 1.0)
        {
            const double peak = (t2 * vertex + t1) * vertex + lastRefField;
            sum = (lastRefField + peak) * vertex + (peak + h) * (1.0 - vertex);
        }
    }

    lastRefField2 = lastRefField;
    lastRefField = h;
    return finishReference (sum / 2.0 / gain);
}

void TapeModel::processBlockPrepared (const float* in, float* wetOut, float* referenceOut, double*, double*,
                                      int count, bool vectorised) noexcept
{
    if (!vectorised)
    {
        for (int i = 0; i < count; ++i)
        {
            wetOut[i] = processPrepared (in[i]);
            const double a = sanitise (in[i]);
            refEmphasisState += (a - refEmphasisState) * emphasisCoeff;
            referenceOut[i] = linearFromField (a + emphasis * (a - refEmphasisState));
        }
        return;
    }

    for (int start = 0; start < count; start += kChunk)
    {
        const int n = std::min (kChunk, count - start);
        processChunk (in + start, wetOut + start, referenceOut + start, n);
    }
}

int TapeModel::buildSegments (const float* in, int stride, int count) noexcept
{
    auto& s = segments;
    int numSegments = 0;
    for (int i = 0; i < count; ++i)
    {
        const double a = sanitise (in[i * stride]);
        emphasisState += (a - emphasisState) * emphasisCoeff;
        const double h = gain * (a + emphasis * (a - emphasisState));

        const double t2 = (h - 2.0 * lastField + lastField2) / 2.0;
        const double t1 = (h - lastField2) / 2.0;
        const double vertex = t2 != 0.0 ? -t1 / (2.0 * t2) : 0.0;

        if (t2 != 0.0 && vertex > 0.0 && vertex < 1.0)
        {
            const double peak = (t2 * vertex + t1) * vertex + lastField;
            s.start[(size_t) numSegments] = lastField;
            s.end[(size_t) numSegments] = peak;
            s.weight[(size_t) numSegments++] = vertex;
            s.start[(size_t) numSegments] = peak;
            s.end[(size_t) numSegments] = h;
            s.weight[(size_t) numSegments++] = 1.0 - vertex;
            s.perSample[(size_t) i] = 2;
            s.referenceSum[(size_t) i] = (lastField + peak) * vertex + (peak + h) * (1.0 - vertex);
        }
        else
        {
            s.start[(size_t) numSegments] = lastField;
            s.end[(size_t) numSegments] = h;
            s.weight[(size_t) numSegments++] = 1.0;
            s.perSample[(size_t) i] = 1;
            s.referenceSum[(size_t) i] = h + lastField;
        }

        lastField2 = lastField;
        lastField = h;
    }
    return numSegments;
}

void TapeModel::segmentTables (int numSegments, bool widthPerSegment) noexcept
{
    // Two segments per step, each with the operations of one (the last one alone).
    auto& s = segments;
    const double invWidth = 1.0 / width;
    for (int k = 0; k < numSegments; ++k)
        s.u[(size_t) k] = -std::abs (s.end[(size_t) k] - s.start[(size_t) k]) *
                          (widthPerSegment ? s.invWidthOf[(size_t) k] : invWidth);

    dsp::vectorExpm1 (s.u.data(), s.v.data(), numSegments);

    int k = 0;
    for (; k + 2 <= numSegments; k += 2)
    {
        const Lane u = -load2 (s.u.data() + k);
        const Lane v = -load2 (s.v.data() + k);
        const Lane w = centreOf (u, v);
        const Lane start = load2 (s.start.data() + k);
        store2 (s.u.data() + k, u);
        store2 (s.v.data() + k, v);
        store2 (s.w.data() + k, w);
        store2 (s.point.data() + k, start + w * (load2 (s.end.data() + k) - start));
    }
    for (; k < numSegments; ++k)
    {
        const auto kk = (size_t) k;
        const double u = -s.u[kk];
        const double v = -s.v[kk];
        s.u[kk] = u;
        s.v[kk] = v;
        s.w[kk] = centre (u, v);
        s.point[kk] = s.start[kk] + s.w[kk] * (s.end[kk] - s.start[kk]);
    }

    dsp::vectorTanh (s.point.data(), s.tanhPoint.data(), numSegments);
    tanhAndAntiderivative (s.end.data(), s.tanhEnd.data(), s.antiderivativeEnd.data(), numSegments);
}

void TapeModel::processChunk (const float* in, float* wetOut, float* referenceOut, int count) noexcept
{
    auto& s = segments;
    const bool sharedReference = referenceSharesFields();

    // 1 and 2. Fields, turning-point splits and the batched transcendentals.
    const int numSegments = buildSegments (in, 1, count);
    segmentTables (numSegments);

    // 3 and 4. Magnetisation and anhysteretic averages per segment, combined per sample.
    double fStart = numSegments > 0 ? antiderivative (s.start[0]) : 0.0;
    double m = magnetisation;
    int k = 0;

    for (int i = 0; i < count; ++i)
    {
        double meanE = 0.0, meanM = 0.0;

        for (int j = 0; j < s.perSample[(size_t) i]; ++j, ++k)
        {
            const auto kk = (size_t) k;
            const double delta = s.end[kk] - s.start[kk];
            const double tEnd = s.tanhEnd[kk];
            const double fEnd = s.antiderivativeEnd[kk];

            double e;
            if (delta == 0.0)
                e = tEnd; // the batched tanh of the end, within rounding of the library's
            else if (std::abs (delta) <= 0.01)
                e = nearEqual (tEnd, delta);
            else
                e = (fEnd - fStart) / delta;
            fStart = fEnd;

            const double pull = s.tanhPoint[kk] - m;
            const double m1 = m + s.v[kk] * pull;
            const double mean = s.u[kk] > 1.0e-4 ? e - (1.0 - s.v[kk] * s.w[kk]) * pull : (m + m1) / 2.0;
            m = m1;

            meanE += e * s.weight[kk];
            meanM += mean * s.weight[kk];
        }

        magnetisation = m;
        wetOut[i] = finishWet (meanE, meanM);

        if (sharedReference)
        {
            referenceOut[i] = finishReference (s.referenceSum[(size_t) i] / 2.0 / gain);
        }
        else
        {
            const double a = sanitise (in[i]);
            refEmphasisState += (a - refEmphasisState) * emphasisCoeff;
            referenceOut[i] = linearFromField (a + emphasis * (a - refEmphasisState));
        }
    }

    if (sharedReference)
    {
        refEmphasisState = emphasisState;
        lastRefField = lastField;
        lastRefField2 = lastField2;
    }
}

namespace
{
/** The settings the stereo Tape kernel reads, per sample: fixed (processStereo), only the gain
    ramping (a drive ramp at a steady character) or all of them ramping. Both lanes take the same
    settings in a ramp. */
struct TapeLanes
{
    Lane gain, invWidth, anhysteretic, emphasis, emphasisCoeff, deemphasisCoeff;
};

struct FixedTapeSettings
{
    TapeLanes lanes;
    const TapeLanes& operator() (int) const noexcept { return lanes; }
    const double* invWidthOfFrame() const noexcept { return nullptr; }
    Lane invWidthLanes() const noexcept { return lanes.invWidth; }
};

struct DriveRampedTapeSettings
{
    TapeLanes lanes; // all but the gain
    const double* gain;
    TapeLanes operator() (int i) const noexcept
    {
        TapeLanes set = lanes;
        set.gain = laneOf (gain[i]);
        return set;
    }
    const double* invWidthOfFrame() const noexcept { return nullptr; }
    Lane invWidthLanes() const noexcept { return lanes.invWidth; }
};

struct RampedTapeSettings
{
    const double *gain, *invWidth, *anhysteretic, *emphasis, *emphasisCoeff, *deemphasisCoeff;
    TapeLanes operator() (int i) const noexcept
    {
        return {laneOf (gain[i]),     laneOf (invWidth[i]),      laneOf (anhysteretic[i]),
                laneOf (emphasis[i]), laneOf (emphasisCoeff[i]), laneOf (deemphasisCoeff[i])};
    }
    const double* invWidthOfFrame() const noexcept { return invWidth; }
    Lane invWidthLanes() const noexcept { return Lane{}; }
};

} // namespace

/** The interleaved tables of one stereo call (in the caller's scratch) and which lanes of each
    frame split at a turning point. */
struct TapeModel::StereoTables
{
    double *start, *end, *weight, *u, *v, *w, *point, *tanhPoint, *tanhEnd, *fEnd, *xs, *referenceSum;
    unsigned char split[ModelScratch::kFrames];
    short splitFrames[ModelScratch::kFrames];
    int numSplitFrames;
};

template<typename Settings>
void TapeModel::buildStereoSegments (TapeModel& left, TapeModel& right, const Settings& settings,
                                     StereoTables& t, int count, int& numSecond) noexcept
{
    // As buildSegments for both channels as two lanes: the fields one sample after the other
    // (the emphasis is a recursion), then the turning points of all frames, with each sample's
    // first segment at [2i + lane] of the tables and only the second segments of split samples
    // (rare: a turning point inside the interval) in the left model's tables.
    TapeModel* models[2]{&left, &right};
    const auto pair = [&] (double TapeModel::*field) { return Lane{left.*field, right.*field}; };
    Lane emphasisState = pair (&TapeModel::emphasisState);
    for (int i = 0; i < count; ++i)
    {
        const auto& set = settings (i);
        const Lane a = load2 (t.xs + 2 * i);
        emphasisState += (a - emphasisState) * set.emphasisCoeff;
        store2 (t.end + 2 * i, set.gain * (a + set.emphasis * (a - emphasisState)));
    }

    auto& s = left.segments;
    SplitTables tables{t.start,
                       t.end,
                       t.weight,
                       t.u,
                       t.w,
                       t.referenceSum,
                       settings.invWidthOfFrame(),
                       settings.invWidthLanes(),
                       t.split,
                       t.splitFrames,
                       s.start.data(),
                       s.end.data(),
                       s.weight.data(),
                       s.invWidthOf.data(),
                       0,
                       0};
    Lane lastField2 = pair (&TapeModel::lastField2);
    Lane lastField = pair (&TapeModel::lastField);
    splits (tables, count, lastField2, lastField);
    t.numSplitFrames = tables.numSplitFrames;
    numSecond = tables.numSecond;

    for (int c = 0; c < 2; ++c)
    {
        auto& model = *models[c];
        model.emphasisState = emphasisState[c];
        model.lastField = lastField[c];
        model.lastField2 = lastField2[c];
    }
}

template<typename Settings>
void TapeModel::processStereoWith (TapeModel& left, TapeModel& right, const Settings& settings,
                                   const float* in, float* wetOut, float* referenceOut, ModelScratch& scratch,
                                   int count) noexcept
{
    TapeModel* models[2]{&left, &right};
    bool sharedReference[2]{};
    int numSecond = 0;

    // 1. Fields and turning points: first segments interleaved in the scratch, second segments in
    // the left model's tables; then the batched transcendentals of both.
    StereoTables t;
    t.start = scratch.lanes[0];
    t.end = scratch.lanes[1];
    t.weight = scratch.lanes[2];
    t.u = scratch.lanes[3];
    t.v = scratch.lanes[4];
    t.w = scratch.lanes[5];
    t.point = scratch.lanes[6];
    t.tanhPoint = scratch.lanes[7];
    t.tanhEnd = scratch.lanes[8];
    t.fEnd = scratch.lanes[9];
    t.xs = scratch.lanes[10];
    t.referenceSum = referenceOut != nullptr ? scratch.lanes[11] : nullptr;
    const int n = 2 * count;
    for (int c = 0; c < 2; ++c)
        sharedReference[c] = models[c]->referenceSharesFields();
    sanitiseAll (in, t.xs, n);
    buildStereoSegments (left, right, settings, t, count, numSecond);

    left.segmentTables (numSecond, true);

    // v = 1 - e^-u and F at every end; then per frame the centre w, the point where the tanh is
    // taken and the mean of tanh along the segment, which needs F at the segment's start: the
    // frame before's end, or where that one split, the end of its second segment.
    dsp::vectorExpm1 (t.w, t.v, n);
    tanhAndAntiderivative (t.end, t.tanhEnd, t.fEnd, n);
    t.point[0] = antiderivative (t.start[0]);
    t.point[1] = antiderivative (t.start[1]);
    std::memcpy (t.point + 2, t.fEnd, sizeof (double) * (size_t) (n - 2));
    {
        auto& s = left.segments;
        int k = 0;
        for (int q = 0; q < t.numSplitFrames; ++q)
        {
            const int i = t.splitFrames[q];
            for (int c = 0; c < 2; ++c)
            {
                if ((t.split[i] & (1 << c)) == 0)
                    continue;
                const auto kk = (size_t) k++;
                const int j = 2 * i + c;
                // The second segment starts at the turning point, where the first one ended; its
                // mean is kept in its `point`, which its tanh has been taken of already.
                s.point[kk] =
                    segmentMean (s.end[kk] - s.start[kk], s.tanhEnd[kk], s.antiderivativeEnd[kk], t.fEnd[j]);
                if (i + 1 < count)
                    t.point[j + 2] = s.antiderivativeEnd[kk];
            }
        }
    }
    centres ({t.start, t.end, t.weight, t.u, t.v, t.w, t.point, t.tanhEnd, t.fEnd}, count);
    dsp::vectorTanh (t.point, t.tanhPoint, n);

    // 2. Magnetisation and anhysteretic averages, both channels per step; a channel whose sample
    // has one segment takes an empty one (zero length, weight 0) in the rare second step, which
    // leaves the magnetisation and both averages exactly as they were.
    const auto pair = [&] (double TapeModel::*field) { return Lane{left.*field, right.*field}; };
    const Lane lowpassCoeff = pair (&TapeModel::lowpassCoeff);
    const Lane dcCoeff = pair (&TapeModel::dcCoeff);
    Lane deemphasis = pair (&TapeModel::deemphasisState);
    Lane lowpass = pair (&TapeModel::lowpassState);
    Lane dc = pair (&TapeModel::dcState);
    Lane refDeemphasis = pair (&TapeModel::refDeemphasisState);
    Lane refLowpass = pair (&TapeModel::refLowpassState);
    Lane refDc = pair (&TapeModel::refDcState);
    Lane m = pair (&TapeModel::magnetisation);
    const bool bothShared = sharedReference[0] && sharedReference[1];
    int nextSecond = 0;

    // The magnetisation's step along a segment and its mean along it (the ends' average where u
    // is tiny); `keep` is 1 - v w.
    const auto magnetise = [&] (Lane e, Lane tanhPoint, Lane v, Lane keep, Lane u) noexcept
    {
        const Lane pull = tanhPoint - m;
        const Lane m1 = m + v * pull;
        Lane mean = e - keep * pull;
        const LaneMask moves = u > 1.0e-4;
        if (laneBits (moves) != 3)
            mean = pick (moves, mean, (m + m1) / 2.0);
        m = m1;
        return mean;
    };

    // A copy the stores cannot reach, so its settings stay in registers.
    const Settings held = settings;
    for (int i = 0; i < count; ++i)
    {
        const int j = 2 * i;
        const Lane weight = load2 (t.weight + j);
        Lane meanE = load2 (t.tanhEnd + j);
        Lane meanM = Lane{} + magnetise (load2 (t.start + j), load2 (t.tanhPoint + j), load2 (t.v + j),
                                         load2 (t.w + j), load2 (t.u + j)) *
                                  weight;

        const int split = t.split[i];
        if (split != 0)
        {
            Lane e{}, tP = m, vL{}, uL{}, wL{}, weightL{};
            for (int c = 0; c < 2; ++c)
            {
                if ((split & (1 << c)) == 0)
                    continue;
                const auto& s = left.segments;
                const auto k = (size_t) nextSecond++;
                e[c] = s.point[k];
                tP[c] = s.tanhPoint[k];
                vL[c] = s.v[k];
                uL[c] = s.u[k];
                wL[c] = s.w[k];
                weightL[c] = s.weight[k];
            }
            const Lane mean = magnetise (e, tP, vL, 1.0 - vL * wL, uL);
            meanE += e * weightL;
            meanM += mean * weightL;
        }

        // finishWet on both lanes.
        const auto& set = held (i);
        const Lane gain = set.gain, emphasis = set.emphasis, deemphasisCoeff = set.deemphasisCoeff;
        const Lane a = set.anhysteretic;
        const Lane y = (a * meanE + (1.0 - a) * meanM) / (a * gain);
        deemphasis += (y - deemphasis) * deemphasisCoeff;
        const Lane e = (y + emphasis * deemphasis) / (1.0 + emphasis);
        lowpass += (e - lowpass) * lowpassCoeff;
        dc += (lowpass - dc) * dcCoeff;
        storeFloats (wetOut + 2 * i, lowpass - dc);

        if (referenceOut == nullptr)
        {
            continue;
        }
        if (bothShared)
        {
            // finishReference on both lanes.
            const Lane r = load2 (t.referenceSum + 2 * i) / 2.0 / gain;
            refDeemphasis += (r - refDeemphasis) * deemphasisCoeff;
            const Lane re = (r + emphasis * refDeemphasis) / (1.0 + emphasis);
            refLowpass += (re - refLowpass) * lowpassCoeff;
            refDc += (refLowpass - refDc) * dcCoeff;
            storeFloats (referenceOut + 2 * i, refLowpass - refDc);
        }
        else
        {
            for (int c = 0; c < 2; ++c)
            {
                auto& model = *models[c];
                model.refDeemphasisState = refDeemphasis[c];
                model.refLowpassState = refLowpass[c];
                model.refDcState = refDc[c];
                if (sharedReference[c])
                {
                    referenceOut[2 * i + c] =
                        model.finishReference (t.referenceSum[2 * i + c] / 2.0 / gain[c]);
                }
                else
                {
                    const double x = t.xs[2 * i + c];
                    model.refEmphasisState += (x - model.refEmphasisState) * model.emphasisCoeff;
                    referenceOut[2 * i + c] =
                        model.linearFromField (x + model.emphasis * (x - model.refEmphasisState));
                }
                refDeemphasis[c] = model.refDeemphasisState;
                refLowpass[c] = model.refLowpassState;
                refDc[c] = model.refDcState;
            }
        }
    }

    for (int c = 0; c < 2; ++c)
    {
        auto& model = *models[c];
        model.magnetisation = m[c];
        model.deemphasisState = deemphasis[c];
        model.lowpassState = lowpass[c];
        model.dcState = dc[c];
        model.refDeemphasisState = refDeemphasis[c];
        model.refLowpassState = refLowpass[c];
        model.refDcState = refDc[c];
        if (sharedReference[c] && referenceOut != nullptr)
        {
            model.refEmphasisState = model.emphasisState;
            model.lastRefField = model.lastField;
            model.lastRefField2 = model.lastField2;
        }
    }
}

void TapeModel::processStereo (TapeModel& left, TapeModel& right, const float* in, float* wetOut,
                               float* referenceOut, ModelScratch& scratch, int count) noexcept
{
    if (count <= 0)
        return;
    const auto pair = [&] (double TapeModel::*field) { return Lane{left.*field, right.*field}; };
    const FixedTapeSettings settings{{pair (&TapeModel::gain), Lane{1.0 / left.width, 1.0 / right.width},
                                      pair (&TapeModel::anhystereticWeight), pair (&TapeModel::emphasis),
                                      pair (&TapeModel::emphasisCoeff), pair (&TapeModel::deemphasisCoeff)}};
    processStereoWith (left, right, settings, in, wetOut, referenceOut, scratch, count);
}

void TapeModel::processStereoRamped (TapeModel& left, TapeModel& right, ModelRamp& ramp, const float* in,
                                     float* wetOut, float* referenceOut, ModelScratch& scratch,
                                     int count) noexcept
{
    if (count <= 0)
        return;

    // update()'s settings for every sample, their exponentials in batches. The drive's part two
    // samples at a time (clampDrive, the smoothstep's clamp and the rest per lane, as written
    // for one sample).
    double* gain = ramp.coefficients[0];
    double* invWidth = ramp.coefficients[1];
    double* anhysteretic = ramp.coefficients[2];
    double* emphasis = ramp.coefficients[3];
    double* emphasisCoeff = ramp.coefficients[4];
    double* deemphasisCoeff = ramp.coefficients[5];
    double* scale = ramp.coefficients[6];
    constexpr double ln10 = 2.302585092994045684;
    constexpr double pi = juce::MathConstants<double>::pi;
    const auto driveAt = [&] (int at, Lane d)
    {
        const Lane x = (d - 1.0 / 3.0) / (2.0 / 3.0);
        const Lane clamped = atMost (atLeast (x, Lane{}), laneOf (1.0)); // clamp01
        const Lane l = clamped * clamped * (3.0 - 2.0 * clamped);
        store2 (gain + at, 12.0 * l / 20.0 * ln10);
        store2 (scale + at, 6.0 * d * d + 0.65);
    };
    int i = 0;
    for (; i + 2 <= count; i += 2)
    {
        const Lane raw{(double) ramp.drive[i], (double) ramp.drive[i + 1]};
        const LaneMask finite = absOf (raw) <= (double) std::numeric_limits<float>::max();
        const Lane limited = atMost (atLeast (raw, Lane{}), laneOf (1.0));
        driveAt (i, pick (finite, limited, laneOf (0.25)));
    }
    for (; i < count; ++i)
    {
        const double d = clampDrive (ramp.drive[i]);
        const double l = smoothstep (clamp01 ((d - 1.0 / 3.0) / (2.0 / 3.0)));
        gain[i] = 12.0 * l / 20.0 * ln10;
        scale[i] = 6.0 * d * d + 0.65;
    }
    // e^x as vectorExp has it (e^x - 1, then 1 added) and the drive's factor in one pass.
    dsp::vectorExpm1 (gain, gain, count);
    for (int k = 0; k < count; ++k)
        gain[k] = (gain[k] + 1.0) * scale[k];

    if (std::all_of (ramp.character, ramp.character + count,
                     [&] (float c) { return c == ramp.character[0]; }))
    {
        // Only the drive moves: the character's settings once.
        const double c = mapCharacter (ramp.character[0]);
        const double p = std::exp (-2.0 * pi * (3000.0 - 1200.0 * c) / left.sampleRate);
        const double e = 0.35 + 1.65 * c;
        const DriveRampedTapeSettings settings{{Lane{}, laneOf (1.0 / (0.12 + 0.12 * c)),
                                                laneOf (0.82 - 0.1 * c), laneOf (e), laneOf (1.0 - p),
                                                laneOf ((1.0 - p) / (1.0 + e * p))},
                                               gain};
        processStereoWith (left, right, settings, in, wetOut, referenceOut, scratch, count);
    }
    else
    {
        for (int k = 0; k < count; ++k)
        {
            const double c = mapCharacter (ramp.character[k]);
            invWidth[k] = 1.0 / (0.12 + 0.12 * c);
            anhysteretic[k] = 0.82 - 0.1 * c;
            emphasis[k] = 0.35 + 1.65 * c;
            emphasisCoeff[k] = -2.0 * pi * (3000.0 - 1200.0 * c) / left.sampleRate;
        }
        vectorExp (emphasisCoeff, emphasisCoeff, count);
        for (int k = 0; k < count; ++k)
        {
            const double p = emphasisCoeff[k];
            emphasisCoeff[k] = 1.0 - p;
            deemphasisCoeff[k] = (1.0 - p) / (1.0 + emphasis[k] * p);
        }
        const RampedTapeSettings settings{gain,     invWidth,      anhysteretic,
                                          emphasis, emphasisCoeff, deemphasisCoeff};
        processStereoWith (left, right, settings, in, wetOut, referenceOut, scratch, count);
    }

    const int last = count - 1;
    for (auto* m : {&left, &right})
        m->update (ramp.drive[last], ramp.character[last]);
}

void TapeModel::prepare (double oversampledRate) noexcept
{
    const double fs =
        (std::isfinite (oversampledRate) && oversampledRate >= 32000.0) ? oversampledRate : 48000.0;
    sampleRate = fs;
    lowpassCoeff = onePoleCoeff (14000.0, fs);
    dcCoeff = onePoleCoeff (7.0, fs);
    drive = character = -2.0;
    reset();
}

void TapeModel::reset() noexcept
{
    magnetisation = 0.0;
    lastField = lastField2 = lastRefField = lastRefField2 = 0.0;
    emphasisState = deemphasisState = refEmphasisState = refDeemphasisState = 0.0;
    lowpassState = refLowpassState = dcState = refDcState = 0.0;
}

void TapeModel::restartReference() noexcept
{
    // The reference's fields come from the same input through the same emphasis as the wet
    // path's, so they share them again (the batched path's fast case).
    refEmphasisState = emphasisState;
    lastRefField = lastField;
    lastRefField2 = lastField2;
    refDeemphasisState = refLowpassState = refDcState = 0.0;
}

} // namespace qb::color
