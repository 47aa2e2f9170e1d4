#pragma once

#include "foundation/dsp/EnvelopeFollower.h"
#include "modules/comp/CompParams.h"

#include <vector>

namespace qb::comp::dsp
{
/** The compressor's detector and gain computer: turns the key signal into a per-channel,
    per-sample gain in dB (0 or negative). Peak/RMS detector blend, style bundles, soft-knee
    static curve, range, stereo link, crest-driven automatic release and gain smoothing.

    It never touches audio; the processor applies the gain. `prepare` allocates (call it off the
    audio thread); `reset` and `computeGain` are allocation-free; `computeGain` runs on the audio
    thread only. */
class CompEngine
{
public:
    /** Sizes the per-channel followers (rate <= 0 counts as 48000, channels below 1 as 1). */
    void prepare (double sampleRate, int maxBlockSize, int channels);

    /** Clears every envelope and level; keeps coefficients. */
    void reset() noexcept;

    /** Writes gainDbOut[c][i] for every prepared channel c and sample i < numSamples. `key` and
        `gainDbOut` hold one array per prepared channel. Nothing happens for numSamples < 1. */
    void computeGain (const float* const* key, int numSamples, const CompParams& params,
                      float* const* gainDbOut) noexcept;

    /** Largest linked detector level (dB) seen in the last computeGain call; −200 before. */
    double getBlockMaxLevelDb() const noexcept { return blockMaxLevelDb; }

    int getNumChannels() const noexcept { return channels; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** Settings resolved from a parameter block and the style bundle (exposed for tests). */
    struct Resolved
    {
        double detectorBlend;
        double stereoLink;
        float kneeDb;
        float attackMs;
        float releaseMs;
        bool autoRelease;
        float crestWindowMs;
    };
    static Resolved resolve (const CompParams& params) noexcept;

    /** Crest-driven release factor 2^((12 − crest)/6), limited to 0.25..4; 4 when not finite. */
    static double autoReleaseFactor (double crestDb) noexcept;

private:
    double sampleRate = 48000.0;
    int channels = 2;
    std::vector<qb::dsp::EnvelopeFollower> peakFollowers;
    std::vector<qb::dsp::EnvelopeFollower> meanSquareFollowers;
    std::vector<qb::dsp::EnvelopeFollower> gainFollowers;
    std::vector<double> channelLevelsDb;
    qb::dsp::EnvelopeFollower crestPeakFollower;
    qb::dsp::EnvelopeFollower crestMeanSquareFollower;
    double blockMaxLevelDb = kFloorDb;
    bool gainFollowersInSync = true; // every gain follower equals channel 0's (full link since reset)

    // Per-sample intermediates of one chunk of up to kChunk samples (sized in prepare): each
    // channel's peak, mean square and level; the crest followers; the loudest level; the
    // automatic release coefficient and step; whether a channel took them at that sample.
    static constexpr int kChunk = 256;
    std::vector<double> chunkPeaks, chunkMeanSquares, chunkLevels;
    std::vector<double> chunkCrestPeaks, chunkCrestMeanSquares, chunkLoudest, chunkReleaseCoeffs,
        chunkReleaseSteps;
    std::vector<unsigned char> chunkReleaseTaken;

    void computeChunk (const float* const* key, int offset, int numSamples, const Resolved& s,
                       float threshold, float slope, float range, bool shared, float* const* gainDbOut,
                       double& blockMax) noexcept;
};

} // namespace qb::comp::dsp
