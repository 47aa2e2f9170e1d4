#pragma once

#include "foundation/dsp/Dynamics.h"
#include "foundation/dsp/EnvelopeFollower.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace qb::limit
{
/** The limiter engine's settings, filled by the processor every block. */
struct Params
{
    float thresholdDb = 0.0f;
    float ceilingDb = -0.3f;
    float releaseMs = 100.0f;
    bool autoRelease = true;
    float stereoLink = 100.0f; ///< percent 0..100
    int style = 0;             ///< 0 Transparent, 1 Punch, 2 Smooth; anything else Transparent
};

/** Per-style lookahead, knee, release floor and RMS blend. */
struct StyleRow
{
    float lookaheadMs;
    float kneeDb;
    float releaseFloorMs;
    float rmsBlend;
};

/** The row of a style index; anything outside 0..2 is Transparent. */
const StyleRow& styleRow (int style) noexcept;

/** The largest magnitude of `n` samples that are never NaN (0 for none). Any thread. */
float largestMagnitudeOf (const float* data, int n) noexcept;

/** Lookahead peak limiter: soft knee, infinite ratio above it, stereo link, RMS blend (Smooth),
    crest-driven automatic release, makeup that maps the threshold to the ceiling, and a final hard
    clamp at the ceiling. The gain reaches its full reduction for a peak by the time the peak leaves
    the lookahead line (sliding minimum and moving average over L + 1 samples).

    `prepare` allocates (message thread, while not processing); `reset`, `setParams` and `process`
    are real-time safe and run on the audio thread. */
class LimitEngine
{
public:
    void prepare (double sampleRate, int channels, int maximumBlockSize);

    /** Clears every signal state (windows, followers, lookahead audio) without allocating. */
    void reset() noexcept;

    /** Call before every block; cheap when nothing changed. Resets the windows when their length
        changes (style or rate). */
    void setParams (const Params& params) noexcept;

    /** Processes min(prepared, buffer) channels in place. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** Gain reduction (positive dB) after the last processed sample; 0 outside the prepared channels. */
    float lastGrDb (int channel) const noexcept;
    /** Largest detection level (dB) of the last block; −200 outside the prepared channels. */
    float lastDetectorDb (int channel) const noexcept;

    int getLookaheadSamples() const noexcept { return lookahead; }
    int getWindowSamples() const noexcept { return window; }
    int getCapacity() const noexcept { return capacity; }
    float getMakeupGain() const noexcept { return makeupGain; }
    float getCeilingGain() const noexcept { return ceilingGain; }
    float getEffectiveReleaseMs() const noexcept;

private:
    struct ChannelState
    {
        // The window's history, oldest first: the last window − 1 target gains followed by the
        // current chunk's (from index window − 1), and the last `window` sliding minima followed
        // by the current chunk's (from index window). Zeros after a clear: targets are never
        // positive, so a zero never wins a minimum over a real target, and a zero minimum adds
        // nothing to the sum.
        std::vector<float> targets;
        std::vector<float> minima;
        double sum = 0.0;
        qb::dsp::EnvelopeFollower release;
        float grDb = 0.0f;
        float detectorDb = -200.0f;
    };

    void clearWindows() noexcept;
    void retimeRelease (double releaseMs) noexcept;
    void processChunk (float* const* data, int w, int numSamples) noexcept;
    /** The channel's targets of the chunk, written by the caller before followGainReduction. */
    float* chunkTargets (ChannelState& s) noexcept { return s.targets.data() + window - 1; }
    void followGainReduction (ChannelState& s, float* gains, float makeup, int numSamples) noexcept;

    double sampleRate = 48000.0;
    int numChannels = 1;
    int blockSize = 0; // the chunk length: the prepared block size, at most 256
    int lookahead = 0;
    int window = 1;
    double inverseWindow = 1.0;
    int capacity = 2;

    Params params;
    float ceilingGain = 1.0f;
    float makeupGain = 1.0f;
    float kneeDb = 0.5f;
    float releaseFloorMs = 0.0f;
    float rmsBlend = 0.0f;

    std::vector<ChannelState> states;
    // Per channel, a row of audioRowLength samples: the last capacity − 1 input samples (the
    // longest lookahead) followed by the current chunk's.
    std::vector<float> audioHistory;
    int audioRowLength = 0;
    qb::dsp::dynamics::CrestFollowers programme; // of the channel mean: crest and RMS
    bool prepared = false;

    // Gains of the current chunk, one row of blockSize per channel (sized in prepare).
    std::vector<float> gainScratch;
    // Per-sample intermediates of a chunk (sized in prepare): the largest
    // magnitude of the channels, the programme followers' peak and mean square, the automatic
    // release coefficient they give, the level of the loudest channel, the running minima of the
    // sliding minimum's blocks (towards their end and from their start, over a channel's target
    // history), and the gain reduction before its conversion to a gain.
    std::vector<float> largestMagnitude, loudestDb, minimumToEnd, minimumFromStart;
    std::vector<double> programmePeak, programmeMeanSquare, autoReleaseCoeff, programmeRmsDb,
        reductionScratch;
    // With full link and no RMS blend every channel sees the same detection level, so their
    // windows and followers stay identical: only channel 0's are run and its gain is shared.
    // True while the other channels' states still equal channel 0's.
    bool channelsInSync = true;
    // Per-block constants of the release timing (1 / samples; 0 means instant).
    double inverseReleaseSamples = 0.0;
    double inverseFloorSamples = 0.0;
};

} // namespace qb::limit
