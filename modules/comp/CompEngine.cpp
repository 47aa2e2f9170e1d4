#include "modules/comp/CompEngine.h"

// The 256-bit lanes are only ever inlined into the AVX2 entry points, so the ABI of a 256-bit
// argument without AVX never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "foundation/dsp/FastMath.h"
#include "foundation/dsp/FastMathLanes.h"
#include "foundation/dsp/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qb::comp::dsp
{
namespace
{
// dB per octave of amplitude and of power; log2 is much cheaper than log10 in glibc.
constexpr double kAmplitudeDbPerLog2 = 6.0205999132796239; // 20 log10 2
constexpr double kPowerDbPerLog2 = 3.0102999566398120;     // 10 log10 2

inline double amplitudeDb (double v) noexcept
{
    return (v > 0.0 && v < HUGE_VAL) ? kAmplitudeDbPerLog2 * qb::dsp::fast::log2 (v) : kFloorDb;
}

inline double powerDb (double v) noexcept
{
    return (v > 0.0 && v < HUGE_VAL) ? kPowerDbPerLog2 * qb::dsp::fast::log2 (v) : kFloorDb;
}

// Non-finite or negative settings fall back to 0 before clamping.
inline double nonNegative (double v) noexcept
{
    return (std::isfinite (v) && v > 0.0) ? v : 0.0;
}
} // namespace

void CompEngine::prepare (double newSampleRate, int, int newChannels)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    channels = std::max (1, newChannels);

    const auto perChannel = (size_t) channels * (size_t) (kChunk + 4);
    for (auto* v : {&chunkPeaks, &chunkMeanSquares, &chunkLevels})
        v->assign (perChannel, 0.0);
    for (auto* v :
         {&chunkCrestPeaks, &chunkCrestMeanSquares, &chunkLoudest, &chunkReleaseCoeffs, &chunkReleaseSteps})
        v->assign ((size_t) kChunk + 4, 0.0);
    chunkReleaseTaken.assign ((size_t) kChunk, 0);

    peakFollowers.assign ((size_t) channels, {});
    meanSquareFollowers.assign ((size_t) channels, {});
    gainFollowers.assign ((size_t) channels, {});
    for (int c = 0; c < channels; ++c)
    {
        peakFollowers[(size_t) c].prepare (sampleRate, 0.0f, 30.0f);
        meanSquareFollowers[(size_t) c].prepare (sampleRate, 30.0f, 30.0f);
        gainFollowers[(size_t) c].prepare (sampleRate, 10.0f, 150.0f);
    }
    channelLevelsDb.assign ((size_t) channels, kFloorDb);
    crestPeakFollower.prepare (sampleRate, 0.0f, 400.0f);
    crestMeanSquareFollower.prepare (sampleRate, 400.0f, 400.0f);
    blockMaxLevelDb = kFloorDb;
    gainFollowersInSync = true;
}

void CompEngine::reset() noexcept
{
    for (auto* list : {&peakFollowers, &meanSquareFollowers, &gainFollowers})
        for (auto& f : *list)
            f.reset();
    crestPeakFollower.reset();
    crestMeanSquareFollower.reset();
    std::fill (channelLevelsDb.begin(), channelLevelsDb.end(), kFloorDb);
    blockMaxLevelDb = kFloorDb;
    gainFollowersInSync = true;
}

CompEngine::Resolved CompEngine::resolve (const CompParams& params) noexcept
{
    const auto& row = styleBundle (params.style);
    Resolved r{};

    // At its default (70 %) the detector blend is the style's; moved away, it is the user's.
    const double blend = std::abs ((double) params.detectorBlend - 0.7) < 0.000001
                             ? (double) row.detectorBlend
                             : (double) params.detectorBlend;
    r.detectorBlend = std::clamp (nonNegative (blend), 0.0, 1.0);
    r.stereoLink = std::clamp (nonNegative (params.stereoLink), 0.0, 1.0);
    r.kneeDb = std::clamp ((float) nonNegative (params.kneeDb) * row.kneeScale, 0.0f, 24.0f);
    r.attackMs = std::clamp ((float) nonNegative (params.attackMs) * row.attackScale, 0.05f, 250.0f);
    r.releaseMs = std::clamp ((float) nonNegative (params.releaseMs) * row.releaseScale, 25.0f, 2500.0f);
    r.autoRelease = params.releaseAuto || row.autoRelease;
    r.crestWindowMs = row.autoRelease ? 800.0f : 400.0f;
    return r;
}

double CompEngine::autoReleaseFactor (double crestDb) noexcept
{
    if (!std::isfinite (crestDb))
        return 4.0;
    const double factor = qb::dsp::fast::exp2 ((12.0 - crestDb) / 6.0);
    return std::isfinite (factor) ? std::clamp (factor, 0.25, 4.0) : 4.0;
}

void CompEngine::computeGain (const float* const* key, int numSamples, const CompParams& params,
                              float* const* gainDbOut) noexcept
{
    if (numSamples < 1 || channels < 1 || peakFollowers.size() < (size_t) channels)
        return;

    const auto s = resolve (params);

    crestPeakFollower.setTimes (0.0f, s.crestWindowMs);
    crestMeanSquareFollower.setTimes (s.crestWindowMs, s.crestWindowMs);

    // Attack is fixed for the block; with automatic release only the release is re-timed per
    // sample, and the coefficient is shared by every channel (it depends on the channel mean only).
    for (auto& f : gainFollowers)
        f.setTimes (s.attackMs, s.releaseMs, qb::dsp::EnvelopeFollower::exponential);

    const float threshold = std::isfinite (params.thresholdDb) ? params.thresholdDb : (float) kFloorDb;
    const double link = s.stereoLink;
    const float slope = curveSlope (params.ratio);
    const float range = params.rangeDb;

    double blockMax = kFloorDb;

    // With full stereo link every channel's static curve sees the same level, so while the gain
    // followers are still identical (since the last reset) only channel 0's is run and shared.
    const bool shared = link >= 1.0 && gainFollowersInSync;
    if (!shared)
        gainFollowersInSync = false;

    for (int start = 0; start < numSamples; start += kChunk)
        computeChunk (key, start, std::min (kChunk, numSamples - start), s, threshold, slope, range, shared,
                      gainDbOut, blockMax);

    if (shared)
    {
        for (int c = 1; c < channels; ++c)
        {
            std::copy (gainDbOut[0], gainDbOut[0] + numSamples, gainDbOut[c]);
            gainFollowers[(size_t) c] = gainFollowers[0];
        }
    }

    blockMaxLevelDb = blockMax;
}

namespace
{
/** Each sample's level in dB from its peak and mean square (the peak/RMS blend), lane by lane
    with the fast log2's exact bits; groups with a subnormal argument take the scalar form. */
template<typename V>
[[gnu::always_inline]] inline void levelLanes (const double* peaks, const double* meanSquares, double* levels,
                                               int count, double blend) noexcept
{
    namespace lanes = qb::dsp::fast::lanes;
    constexpr int width = (int) (sizeof (V) / sizeof (double));
    for (int i = 0; i < count; i += width)
    {
        V peak, meanSquare;
        std::memcpy (&peak, peaks + i, sizeof peak);
        std::memcpy (&meanSquare, meanSquares + i, sizeof meanSquare);
        if (lanes::anySubnormal (peak) || lanes::anySubnormal (meanSquare))
        {
            for (int k = i; k < i + width; ++k)
                levels[k] = blend <= 0.0 ? amplitudeDb (peaks[k])
                            : blend >= 1.0
                                ? powerDb (meanSquares[k])
                                : amplitudeDb (peaks[k]) * (1.0 - blend) + powerDb (meanSquares[k]) * blend;
            continue;
        }
        V level;
        if (blend <= 0.0)
            level = lanes::decibels (peak, kAmplitudeDbPerLog2, kFloorDb);
        else if (blend >= 1.0)
            level = lanes::decibels (meanSquare, kPowerDbPerLog2, kFloorDb);
        else
            level = lanes::decibels (peak, kAmplitudeDbPerLog2, kFloorDb) * (1.0 - blend) +
                    lanes::decibels (meanSquare, kPowerDbPerLog2, kFloorDb) * blend;
        std::memcpy (levels + i, &level, sizeof level);
    }
}

/** The automatic release coefficient and step of each sample from the crest followers:
    R = release x 2^((12 - crest) / 6), the factor limited to 0.25..4 (4 when not finite),
    worked as 1 / R; crest = peak dB - RMS dB, each term -200 dB when not positive. */
template<typename V>
[[gnu::always_inline]] inline void releaseLanes (const double* crestPeaks, const double* crestMeanSquares,
                                                 double* coeffs, double* steps, int count,
                                                 double inverseReleaseSamples) noexcept
{
    namespace lanes = qb::dsp::fast::lanes;
    using Bits = qb::dsp::lanemath::BitsOf<V>;
    constexpr int width = (int) (sizeof (V) / sizeof (double));
    for (int i = 0; i < count; i += width)
    {
        V peak, meanSquare;
        std::memcpy (&peak, crestPeaks + i, sizeof peak);
        std::memcpy (&meanSquare, crestMeanSquares + i, sizeof meanSquare);
        const V ratio = peak * peak / meanSquare;
        const Bits bothPositive = (peak > 0.0) & (meanSquare > 0.0);
        bool allPositive = true;
        for (int k = 0; k < width; ++k)
            allPositive = allPositive && bothPositive[k] != 0;
        if (lanes::anySubnormal (ratio) || lanes::anySubnormal (peak) || lanes::anySubnormal (meanSquare))
        {
            for (int k = i; k < i + width; ++k)
            {
                const double p = crestPeaks[k], m = crestMeanSquares[k];
                const double crest =
                    (p > 0.0 && m > 0.0) ? powerDb (p * p / m) : amplitudeDb (p) - powerDb (m);
                const double inverse = inverseReleaseSamples / CompEngine::autoReleaseFactor (crest);
                coeffs[k] = qb::dsp::fast::expNegativeSmall (inverse);
                steps[k] = 60.0 * inverse;
            }
            continue;
        }
        V crest = lanes::decibels (ratio, kPowerDbPerLog2, kFloorDb);
        if (!allPositive)
            crest = lanes::select<V> (bothPositive, crest,
                                      lanes::decibels (peak, kAmplitudeDbPerLog2, kFloorDb) -
                                          lanes::decibels (meanSquare, kPowerDbPerLog2, kFloorDb));
        const V raw = lanes::exp2 ((12.0 - crest) / 6.0);
        const V clamped =
            lanes::select<V> (raw < 0.25, V{} + 0.25, lanes::select<V> (4.0 < raw, V{} + 4.0, raw));
        const V factor =
            lanes::select<V> (lanes::isFinite (crest) & lanes::isFinite (raw), clamped, V{} + 4.0);
        const V inverse = inverseReleaseSamples / factor;
        const V coeff = lanes::expNegativeSmall (inverse);
        const V step = 60.0 * inverse;
        std::memcpy (coeffs + i, &coeff, sizeof coeff);
        std::memcpy (steps + i, &step, sizeof step);
    }
}

void levelsBaseline (const double* p, const double* m, double* out, int count, double blend) noexcept
{
    levelLanes<qb::dsp::lanemath::Lane> (p, m, out, count, blend);
}
void releasesBaseline (const double* p, const double* m, double* c, double* s, int count, double inv) noexcept
{
    releaseLanes<qb::dsp::lanemath::Lane> (p, m, c, s, count, inv);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__ ((target ("avx2"))) void levelsAvx2 (const double* p, const double* m, double* out, int count,
                                                   double blend) noexcept
{
    levelLanes<qb::dsp::lanemath::Wide> (p, m, out, count, blend);
}
__attribute__ ((target ("avx2"))) void releasesAvx2 (const double* p, const double* m, double* c, double* s,
                                                     int count, double inv) noexcept
{
    releaseLanes<qb::dsp::lanemath::Wide> (p, m, c, s, count, inv);
}
using Levels = void (*) (const double*, const double*, double*, int, double) noexcept;
using Releases = void (*) (const double*, const double*, double*, double*, int, double) noexcept;
const bool wide = qb::dsp::hasAvx2();
const Levels levelPass = wide ? levelsAvx2 : levelsBaseline;
const Releases releasePass = wide ? releasesAvx2 : releasesBaseline;
#else
const auto levelPass = levelsBaseline;
const auto releasePass = releasesBaseline;
#endif
} // namespace

void CompEngine::computeChunk (const float* const* key, int offset, int n, const Resolved& s, float threshold,
                               float slope, float range, bool shared, float* const* gainDbOut,
                               double& blockMax) noexcept
{
    const double blend = s.detectorBlend;
    const double link = s.stereoLink;
    const float knee = s.kneeDb;
    const double invChannels = 1.0 / (double) channels;
    const int stride = kChunk + 4;
    const int padded = (n + 3) & ~3;

    // 1. The detectors' followers, every channel, and the crest followers of the channel mean
    // (serial; the crest followers run every sample).
    for (int i = 0; i < n; ++i)
    {
        double sum = 0.0;
        for (int c = 0; c < channels; ++c)
        {
            double x = (double) key[c][offset + i];
            if (!std::isfinite (x))
                x = 0.0;
            sum += x;
            chunkPeaks[(size_t) (c * stride + i)] =
                peakFollowers[(size_t) c].processExponential (std::abs (x));
            chunkMeanSquares[(size_t) (c * stride + i)] =
                meanSquareFollowers[(size_t) c].processExponential (x * x);
        }
        const double mean = sum * invChannels;
        chunkCrestPeaks[(size_t) i] = crestPeakFollower.processExponential (std::abs (mean));
        chunkCrestMeanSquares[(size_t) i] = crestMeanSquareFollower.processExponential (mean * mean);
    }
    for (int i = n; i < padded; ++i)
    {
        for (int c = 0; c < channels; ++c)
            chunkPeaks[(size_t) (c * stride + i)] = chunkMeanSquares[(size_t) (c * stride + i)] = 0.0;
        chunkCrestPeaks[(size_t) i] = chunkCrestMeanSquares[(size_t) i] = 0.0;
    }

    // 2. Each channel's level, the loudest of them, and the automatic release of every sample
    // (independent per sample: logarithms and exponentials in vector passes).
    for (int c = 0; c < channels; ++c)
        levelPass (chunkPeaks.data() + c * stride, chunkMeanSquares.data() + c * stride,
                   chunkLevels.data() + c * stride, padded, blend);
    for (int i = 0; i < n; ++i)
    {
        double loudest = kFloorDb;
        for (int c = 0; c < channels; ++c)
            loudest = std::max (loudest, chunkLevels[(size_t) (c * stride + i)]);
        chunkLoudest[(size_t) i] = loudest;
    }
    if (s.autoRelease)
        releasePass (chunkCrestPeaks.data(), chunkCrestMeanSquares.data(), chunkReleaseCoeffs.data(),
                     chunkReleaseSteps.data(), padded, 1.0 / ((double) s.releaseMs * 0.001 * sampleRate));

    // 3. Static curve on the linked level, then smoothing of the reduction (serial per channel).
    // Once a channel's reduction falls at a sample, the release it implies is taken by that
    // channel and every later one at that sample.
    std::fill (chunkReleaseTaken.begin(), chunkReleaseTaken.begin() + n, (unsigned char) 0);
    const int gainChannels = shared ? 1 : channels;
    for (int c = 0; c < gainChannels; ++c)
    {
        auto& follower = gainFollowers[(size_t) c];
        const double* levels = chunkLevels.data() + c * stride;
        float* out = gainDbOut[c] + offset;
        for (int i = 0; i < n; ++i)
        {
            const double linkedD = link * chunkLoudest[(size_t) i] + (1.0 - link) * levels[i];
            float linked = (float) linkedD;
            blockMax = std::max (blockMax, (double) linked);
            if (!std::isfinite (linked))
                linked = (float) kFloorDb;

            const float g = staticGainDb (linked - threshold, knee, slope, range);
            const double reduction = -(double) g;
            if (s.autoRelease)
            {
                auto& taken = chunkReleaseTaken[(size_t) i];
                if (taken != 0 || reduction < follower.getValue())
                {
                    taken = 1;
                    follower.setReleaseCoefficients (chunkReleaseCoeffs[(size_t) i],
                                                     chunkReleaseSteps[(size_t) i]);
                }
            }
            out[i] = (float) -follower.processExponential (reduction);
        }
    }
}

} // namespace qb::comp::dsp
