#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace qb::dsp
{
/** Polyphase IIR half-band oversampling of one or two channels, both channels in one SIMD
    register: the same filters, arithmetic, denormal snapping and latency as JUCE's
    `dsp::Oversampling<float>` with `filterHalfBandPolyphaseIIR` stages (sample for sample equal
    output), at about half the cost, because JUCE runs the channels one after the other through
    the same serial all-pass sections.

    The oversampled signal is interleaved: frame k holds the left sample at [2k] and the right
    one at [2k + 1] (0 for a single channel), so that a two-lane caller can load a frame at once.

    Threads: prepare allocates (message thread, or whichever thread prepares while nothing
    processes); reset, processUp and processDown are real-time safe. The filter designs are
    computed once per process for each stage ladder and shared read-only between instances. */
class TwoChannelOversampler
{
public:
    /** One 2x stage: transition width (normalised to the stage's output rate) and stop-band
        level in dB of its up- and down-sampling half-band filter. */
    struct Stage
    {
        float transitionUp;
        float stopbandUpDb;
        float transitionDown;
        float stopbandDownDb;

        bool operator== (const Stage&) const = default;
    };

    /** The ladder JUCE builds for `count` stages at maximum quality (0 stages: no oversampling). */
    static std::vector<Stage> maximumQualityStages (int count);

    TwoChannelOversampler();
    ~TwoChannelOversampler();
    TwoChannelOversampler (const TwoChannelOversampler&) = delete;
    TwoChannelOversampler& operator= (const TwoChannelOversampler&) = delete;

    /** Builds the stages for `channels` (1 or 2) and blocks of up to `maximumBlockSize` host
        samples, then resets. With `integerLatency` a first-order Thiran fractional delay after
        the down-sampling rounds the total latency up to whole host samples, as JUCE does.
        Allocates. */
    void prepare (const std::vector<Stage>& stages, int channels, int maximumBlockSize, bool integerLatency);

    /** Clears every filter state and the fractional delay. */
    void reset() noexcept;

    /** 2^stages (1 before prepare). */
    int factor() const noexcept { return oversamplingFactor; }

    /** The round-trip latency in host samples (whole with integer latency). */
    float latencyInSamples() const noexcept { return latency; }

    /** Up-samples `numSamples` (at most the prepared block size) host samples of the prepared
        channels into the interleaved oversampled buffer and returns it (numSamples × factor
        frames). The caller may change it in place before processDown. */
    float* processUp (const float* const* channels, int numSamples) noexcept;

    /** Down-samples the buffer processUp returned into `channels`, `numSamples` host samples. */
    void processDown (float* const* channels, int numSamples) noexcept;

    /** The interleaved buffer processUp returns (valid after prepare). */
    float* oversampledFrames() noexcept;

    struct Design;

private:
    struct StageState;

    std::shared_ptr<const Design> design;
    std::vector<StageState> stages;
    int numChannels = 2;
    int oversamplingFactor = 1;
    float latency = 0.0f;
    bool useFractionalDelay = false;

    // The fractional delay (JUCE's DelayLine<float, Thiran> with room for 8 samples). Its input
    // per channel: the last delayWhole + 1 samples of the previous call, then the current call's.
    static constexpr int kDelayRing = 9;
    std::vector<float> delayInput[2];
    float delayState[2]{};
    int delayWhole = 0;
    float delayFraction = 0.0f;
    float delayAlpha = 0.0f;

    std::vector<float> passThrough; // the interleaved buffer when there are no stages
};

} // namespace qb::dsp
