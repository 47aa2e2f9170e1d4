#pragma once

// Private state of ColorEngine, shared by its three source files (preparation, targets,
// processing). One heap object; only preparation allocates the vectors, the trim buffer and the
// oversampler.

#include "modules/color/AutoGainStage.h"
#include "modules/color/ColorEngine.h"
#include "modules/color/DynamicsStage.h"
#include "modules/color/ModelRack.h"
#include "modules/color/WetFilters.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace qb::color
{
/** Linear parameter ramp; a full ramp takes `length` samples. */
struct LinearRamp
{
    double current = 0.0;
    double target = 0.0;
    double step = 0.0;
    std::int32_t remaining = 0;
    std::int32_t length = 1;

    void setTarget (double t) noexcept
    {
        if (t == target)
            return;
        target = t;
        remaining = length;
        step = (t - current) / (double) length;
    }

    void advance() noexcept
    {
        if (remaining > 0)
        {
            current += step;
            if (--remaining == 0)
                current = target;
        }
    }

    void snap (double value, std::int32_t newLength) noexcept
    {
        current = target = value;
        step = 0.0;
        remaining = 0;
        length = newLength;
    }
};

struct HeldPeak
{
    float peak = 0.0f;
    std::int32_t remaining = 0;

    void update (float v, std::int32_t holdLength) noexcept
    {
        if (remaining > 0)
            --remaining;
        if (v >= peak || remaining == 0)
        {
            peak = v;
            remaining = holdLength;
        }
    }
};

struct ColorEngine::Impl
{
    static constexpr int kWork = 256; // oversampled sub-block length

    void resetState() noexcept;
    void publishDisplay() noexcept;
    float calibration (std::int32_t style, float drive, float character) noexcept;
    void clearStyleHistory (std::int32_t style) noexcept;
    void clearChannelHistory (int channel) noexcept;
    void processChunk (float* const* channels, int offset, int n) noexcept;
    void processOversampledPerSample (float* const* os, int numOs, int hostSamples) noexcept;
    void processOversampledBlocks (float* const* os, int numOs, int hostSamples) noexcept;

    HeldPeak inputHold[2];
    HeldPeak outputHold[2];
    std::int32_t peakHoldLength = 1;
    PrepareSpec spec;
    Parameters params;
    bool prepared = false;
    std::int32_t factor = 1;
    std::int32_t latency = 0;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    juce::AudioBuffer<float> trimBuffer;
    std::vector<float> rawDelayLine[2];
    std::vector<float> rawDelayed[2];
    std::vector<float> trimDelayLine[2];
    std::vector<float> trimDelayed[2];
    std::vector<std::uint8_t> nonFinite[2];
    std::vector<float> outputGains;
    std::vector<float> bypassValues;
    size_t delayIndex = 0;
    float preBuffer[2][kWork]{};
    float wetBuffer[2][kWork]{};
    float nextWetBuffer[2][kWork]{};
    float activityBuffer[2][kWork]{};
    float nextActivityBuffer[2][kWork]{};
    float gainBuffer[kWork]{};
    float referenceLeftBuffer[kWork]{};
    double shapedScratch[kWork]{};
    double tanhScratch[kWork]{};
    float referenceRightBuffer[kWork]{};
    double tubeScratch[3072]{};
    ModelRack models;
    DynamicsStage dynamics;
    AutoGainStage autoGain;
    WetFilters wetFilters[2];
    LinearRamp driveRamp, characterRamp, toneRamp, mixRamp;
    LinearRamp inputDbRamp, outputDbRamp, bypassRamp;
    LinearRamp lowCutHzRamp, highCutHzRamp, lowCutOnRamp, highCutOnRamp, compensateRamp;
    std::int32_t currentStyle = 0;
    std::int32_t targetStyle = 0;
    std::int32_t crossfadeRemaining = 0;
    std::int32_t styleWarmUpLength = 0;
    std::int32_t crossfadeLength = 1;
    double signalEnvelope = 0.0;
    double activityEnvelope = 0.0;
    double envelopeAttack = 0.0;
    double envelopeRelease = 0.0;
    double lastInputDb = 999.0;
    double lastOutputDb = 999.0;
    float inputGain = 1.0f;
    float outputGain = 1.0f;
    float calibrationDrive[3] = {-1.0f, -1.0f, -1.0f};
    float calibrationCharacter[3] = {-2.0f, -2.0f, -2.0f};
    float calibrationGain[3] = {1.0f, 1.0f, 1.0f};
    float driveTrim[3] = {1.0f, 1.0f, 1.0f};
    DisplayBlock display;
};

} // namespace qb::color
