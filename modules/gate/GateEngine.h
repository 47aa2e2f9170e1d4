#pragma once

#include "foundation/dsp/EnvelopeFollower.h"
#include "foundation/dsp/LookaheadDelay.h"
#include "foundation/dsp/SidechainFilter.h"
#include "modules/gate/GateParams.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace gate::dsp
{
/** The Gate signal core: a gate and downward expander with threshold, hysteresis, hold, ratio,
    soft knee and range. One key (the summed main input, or the external sidechain with its
    gain) passes a band filter into a peak detector; the gain in dB is smoothed with the attack
    (opening) and the release with its shape (closing) and applied after a lookahead of up to
    10 ms. At most two channels.

    Threads: the processor writes the snapshot and lookahead length and calls `process` on the
    audio thread; `prepare` allocates and runs while the module is not processing. */
class GateEngine
{
public:
    static constexpr double kSilenceDb = -200.0;

    /** Sets up for playback at `sampleRate` (48000 when not above 0) and clears all signal state.
        The block size is not used. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Gates the main channels in place. `sidechainLeft`/`sidechainRight` are both given (as long
        as the buffer) or both null; only the "External" key source uses them. */
    void process (juce::AudioBuffer<float>& buffer, const float* sidechainLeft,
                  const float* sidechainRight) noexcept;

    void setParams (const model::GateParams& p) noexcept { params = p; }
    const model::GateParams& currentParams() const noexcept { return params; }

    /** Lookahead in samples, clamped to 0 .. lookaheadCapacity() − 1. */
    void setLookaheadSamples (int samples) noexcept;
    int lookaheadSamples() const noexcept { return lookaheadLength; }
    int lookaheadCapacity() const noexcept { return lookahead.getCapacity(); }

    double sampleRate() const noexcept { return rate; }

    /** Largest gain reduction of the last call, dB, positive = reduction. */
    double blockReductionDb() const noexcept { return blockReduction; }

    /** Detector level at the end of the last call, dBFS (−200 for silence). */
    double detectorLevelDb() const noexcept { return detectorLevel; }

    bool isOpen() const noexcept { return open; }

    /** The closed gate's static curve: the gain in dB (0 or negative) for a detector level `x` dB
        with threshold, ratio, knee and range as the parameters hold them. A threshold that is not
        finite counts as 0 dB, a knee not above 0 as none, a ratio not above 1 as no slope, a range
        not above 0 as no floor. Used by the engine per sample and by the editor's curve. */
    static float staticCurveGainDb (float x, float thresholdDb, float ratio, float kneeDb,
                                    float rangeDb) noexcept;

private:
    void refreshHold() noexcept;
    float curveDb (double levelDb) const noexcept;

    double rate = 48000.0;
    model::GateParams params;

    qb::dsp::SidechainFilter keyFilter;
    qb::dsp::EnvelopeFollower detector;
    qb::dsp::EnvelopeFollower gainFollower;

    float holdMs = model::kDefaultHoldMs;
    int holdSamples = 0;
    int holdCounter = 0;
    bool open = false;

    qb::dsp::LookaheadDelay lookahead;
    int lookaheadLength = 0;

    double blockReduction = 0.0;
    double detectorLevel = kSilenceDb;
};
} // namespace gate::dsp
