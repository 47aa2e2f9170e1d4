#pragma once

#include "foundation/dsp/Ramps.h"

namespace qb::color
{
/** The gain behind the "Dynamics" control, per oversampled sample. Positive amounts (Preserve)
    lift transients by up to 6 dB while a fast envelope leads a slow one; negative amounts
    (Soften) level the signal from a held peak, up to 6 dB either way. Audio thread only. */
struct DynamicsStage
{
    /** Coefficients for the rate it runs at (48000 when outside 1 kHz..10 MHz or not finite)
        and a neutral state. */
    void prepare (double sampleRate, int numChannels) noexcept;

    /** Clears detectors and ramps (neutral gain); coefficients stay. */
    void reset() noexcept;

    /** Ramps the amount (limited to -1..1) over `rampLength`; an unchanged target is ignored. */
    void setAmount (double target) noexcept;

    /** Ramps the on/off blend over `rampLength`; an unchanged target is ignored. */
    void setEnable (double target) noexcept;

    /** One gain: transient pair feeds the onset detector, level pair the peak detector. */
    float nextGain (float transientLeft, float transientRight, float levelLeft, float levelRight) noexcept;

    /** The same over `count` samples (at most kBlock) of interleaved frames (left at [2k], right
        at [2k + 1]; the right lane unread with one channel), in passes: both inputs' magnitudes
        (vectorised); then, chunk by chunk, the level detectors (serial) side by side with the
        transient follower (serial) a chunk behind, and the transient judgement with its
        logarithms (vectorised) between; then the gain. The same arithmetic per sample as
        nextGain. True when every gain is exactly 1 because the amount or the switch rests at 0. */
    bool processBlock (const float* transientFrames, const float* levelFrames, float* gainOut,
                       int count) noexcept;

    static constexpr int kBlock = 256;

    qb::dsp::LinearRamp amount; // -1..1: Soften below 0, Preserve above
    qb::dsp::LinearRamp enable; // the on/off blend, 0..1
    double fastEnvelope = 0.0;
    double slowEnvelope = 0.0;
    double transient = 0.0;
    double fastAttack = 0.0;
    double fastRelease = 0.0;
    double slowAttack = 0.0;
    double slowRelease = 0.0;
    double transientAttack = 0.0;
    double transientRelease = 0.0;
    int rampLength = 1;
    int channels = 2;
    int holdLength = 1;
    int holdRemaining = 0;
    float lastGainDb = 0.0f;
    float lastSoftenGain = 1.0f;
    double peak = 0.0;
    double peakRelease = 0.0;
    bool softenActive = false;

    // Per-sample intermediates of processBlock.
    float blockTransientMagnitude[kBlock]{};
    float blockLevelMagnitude[kBlock]{};
    double blockEnvelopes[2 * kBlock]{}; // each sample's fast envelope, then its slow one
    double blockPeak[kBlock]{};
    double blockJudgement[kBlock]{}; // each sample's judgement, then its transient
};

} // namespace qb::color
