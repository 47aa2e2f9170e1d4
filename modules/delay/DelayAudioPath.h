#pragma once

#include "modules/delay/DelayCore.h"
#include "modules/delay/RawValues.h"

#include <cstdint>

namespace qbdelay_m3
{
/** What the Delay processor drives for every sample: the core, the control update every 32
    samples, the 20 ms crossfade of the Delay's own bypass, and the emptying of the lines
    around a bypass (a completed bypass clears them silently, an interrupted one with a short
    fade, so repeats never survive a bypass).

    prepare on the thread that prepares the processor; everything else on the audio thread,
    without allocating. The editor's Clear reaches core() from the message thread. */
class DelayAudioPath
{
public:
    struct SampleResult
    {
        double left = 0.0, right = 0.0;
        float leftFloat = 0.0f, rightFloat = 0.0f;
        qbdelay_m2::DelayCore::FrameReport report;
    };

    /** Prepares the core for maxDelaySeconds; starts idle when bypassed. The core's
        std::invalid_argument passes through. */
    void prepare (double sampleRate, double maxDelaySeconds, bool bypassed);

    /** Once per block. True only in the block in which a bypass begins. */
    bool beginBlock (bool bypassed) noexcept;

    /** Before any other per-sample call: one ramp step. True when fully active. */
    bool beginSample (bool bypassed) noexcept;

    /** New values for the core; the next update is due in 32 samples. Values, tempo and rate
        the same as the last update's, with the core at rest since, are not taken again (they
        would change nothing). */
    void applyControl (const RawValues& values, double bpm, double sampleRate) noexcept;

    /** One frame, crossfaded with the dry input while the bypass ramp runs. */
    SampleResult processSample (double inLeft, double inRight, int numInputs, int numOutputs) noexcept;

    /** No bypass and no bypass ramp: beginSample keeps the path fully active. */
    bool settled() const noexcept { return !bypassed && rampPosition == 0; }

    /** Two samples at once, for settled() with controlCountdown() >= 2 (after beginSample for
        each): the same results as two calls of processSample, see DelayCore::processTwoFrames. */
    void processTwoSamples (const double* inLeft, const double* inRight, int numInputs, int numOutputs,
                            SampleResult* results) noexcept;

    /** Once after the block: completes a bypass by clearing the lines silently. */
    void endBlock (bool bypassed) noexcept;

    /** Samples until the next control update; 0 means one is due now. */
    std::int32_t controlCountdown() const noexcept { return countdown; }

    /** The bypass completed and the lines were emptied: the block passes through untouched. */
    bool isIdle() const noexcept { return idle; }

    qbdelay_m2::DelayCore& core() noexcept { return delayCore; }
    const qbdelay_m2::DelayCore& core() const noexcept { return delayCore; }

private:
    qbdelay_m2::DelayCore delayCore;
    std::int32_t countdown = 0;
    bool bypassed = false;
    std::int32_t rampLength = 1;
    std::int32_t rampPosition = 0;
    bool idle = false;
    bool clearPending = false;
    // The last update that reached the core, and the core's settings count just after it.
    RawValues appliedValues;
    double appliedBpm = 0.0, appliedRate = 0.0;
    std::uint64_t appliedGeneration = 0;
    bool applied = false;
};

} // namespace qbdelay_m3
