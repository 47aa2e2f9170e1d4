#include "modules/comp/CompEngine.h"

#include "foundation/dsp/FastMath.h"

#include <algorithm>
#include <cmath>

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
    const double blend = s.detectorBlend;
    const double link = s.stereoLink;
    const double inverseReleaseSamples =
        1.0 / ((double) s.releaseMs * 0.001 * sampleRate); // release >= 25 ms
    const float knee = s.kneeDb;
    const float slope = curveSlope (params.ratio);
    const float range = params.rangeDb;
    const double invChannels = 1.0 / (double) channels;

    double blockMax = kFloorDb;

    // With full stereo link every channel's static curve sees the same level, so while the gain
    // followers are still identical (since the last reset) only channel 0's is run and shared.
    const bool shared = link >= 1.0 && gainFollowersInSync;
    if (!shared)
        gainFollowersInSync = false;
    const int gainChannels = shared ? 1 : channels;

    for (int i = 0; i < numSamples; ++i)
    {
        // 1. Per-channel detector levels and the loudest of them.
        double loudest = kFloorDb;
        double sum = 0.0;
        for (int c = 0; c < channels; ++c)
        {
            double x = (double) key[c][i];
            if (!std::isfinite (x))
                x = 0.0;
            sum += x;
            const double peak = peakFollowers[(size_t) c].processExponential (std::abs (x));
            const double meanSquare = meanSquareFollowers[(size_t) c].processExponential (x * x);
            double level;
            if (blend <= 0.0)
                level = amplitudeDb (peak);
            else if (blend >= 1.0)
                level = powerDb (meanSquare);
            else
                level = amplitudeDb (peak) * (1.0 - blend) + powerDb (meanSquare) * blend;
            channelLevelsDb[(size_t) c] = level;
            loudest = std::max (loudest, level);
        }

        // 2. Crest followers of the channel mean run every sample; the crest itself (and the
        //    release it implies) is only worked out when a channel's reduction falls.
        const double mean = sum * invChannels;
        const double crestPeak = crestPeakFollower.processExponential (std::abs (mean));
        const double crestMeanSquare = crestMeanSquareFollower.processExponential (mean * mean);
        bool releaseKnown = !s.autoRelease;
        double releaseCoeff = 0.0, releaseStep = 0.0;

        // 3. Static curve on the linked level, then smoothing of the reduction.
        for (int c = 0; c < gainChannels; ++c)
        {
            const double linkedD = link * loudest + (1.0 - link) * channelLevelsDb[(size_t) c];
            float linked = (float) linkedD;
            blockMax = std::max (blockMax, (double) linked);
            if (!std::isfinite (linked))
                linked = (float) kFloorDb;

            const float g = staticGainDb (linked - threshold, knee, slope, range);
            auto& follower = gainFollowers[(size_t) c];
            const double reduction = -(double) g;

            if (!releaseKnown && reduction < follower.getValue())
            {
                // R = release × 2^((12 − crest) / 6), factor limited to 0.25..4, worked as 1 / R.
                // peak dB − RMS dB = 10 log10 (peak² / meanSquare), each term −200 dB when not positive.
                const double crest = (crestPeak > 0.0 && crestMeanSquare > 0.0)
                                         ? powerDb (crestPeak * crestPeak / crestMeanSquare)
                                         : amplitudeDb (crestPeak) - powerDb (crestMeanSquare);
                const double inverseSamples = inverseReleaseSamples / autoReleaseFactor (crest);
                releaseCoeff = qb::dsp::fast::expNegativeSmall (inverseSamples);
                releaseStep = 60.0 * inverseSamples;
                releaseKnown = true;
            }
            if (s.autoRelease && releaseKnown)
                follower.setReleaseCoefficients (releaseCoeff, releaseStep);

            gainDbOut[c][i] = (float) -follower.processExponential (reduction);
        }
    }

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

} // namespace qb::comp::dsp
