#pragma once

// Private state of ColorEngine, shared by its three source files (preparation, targets,
// processing). One heap object; only preparation allocates the vectors, the trim buffer and the
// oversampler.
//
// The oversampled stages work on interleaved frames (left at [2k], right at [2k + 1]; the right
// lane carries zeros with one channel), so that each serial recursion runs both channels as the
// two lanes of one vector.

#include "modules/color/AutoGainStage.h"
#include "modules/color/ColorEngine.h"
#include "modules/color/DynamicsStage.h"
#include "modules/color/ModelRack.h"
#include "modules/color/WetFilters.h"

#include "foundation/dsp/TwoChannelOversampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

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
    void processOversampled (float* os, int numOs, int hostSamples, bool ramped) noexcept;
    void styleGainsRamped (std::int32_t style, const float* drive, const float* character,
                           const double* compensate, float* gains, int count) noexcept;
    void runStyle (std::int32_t style, float* wet, float* activity, int len) noexcept;
    void followDisplay (const float* frames, const float* activity, int len) noexcept;

    HeldPeak inputHold[2];
    HeldPeak outputHold[2];
    std::int32_t peakHoldLength = 1;
    PrepareSpec spec;
    Parameters params;
    bool prepared = false;
    std::int32_t factor = 1;
    std::int32_t latency = 0;
    qb::dsp::TwoChannelOversampler oversampler;
    juce::AudioBuffer<float> trimBuffer;
    std::vector<float> rawDelayLine[2];
    std::vector<float> rawDelayed[2];
    std::vector<float> trimDelayLine[2];
    std::vector<float> trimDelayed[2];
    std::vector<std::uint8_t> nonFinite[2];
    std::vector<float> outputGains;
    std::vector<float> bypassValues;
    size_t delayIndex = 0;
    // Interleaved frames of one oversampled sub-block.
    float preBuffer[2 * kWork]{};
    float wetBuffer[2 * kWork]{};
    float nextWetBuffer[2 * kWork]{};
    float activityBuffer[2 * kWork]{};
    float nextActivityBuffer[2 * kWork]{};
    float referenceBuffer[2 * kWork]{};
    float gainBuffer[kWork]{};
    ModelScratch modelScratch;
    // While parameters ramp: every oversampled sample's values of one sub-block.
    ModelRamp modelRamp;
    double rampTone[kWork]{};
    double rampLowCutHz[kWork]{};
    double rampHighCutHz[kWork]{};
    double rampLowCutOn[kWork]{};
    double rampHighCutOn[kWork]{};
    double rampCompensate[kWork]{};
    float rampMix[kWork]{};
    float styleGainCurrent[kWork]{};
    float styleGainTarget[kWork]{};
    double rampCoefficients[1][kWork]{};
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
    // Display envelopes, followed once per host sample (from the largest values of its
    // oversampled samples) with host-rate coefficients.
    double signalEnvelope = 0.0;
    double activityEnvelope = 0.0;
    double envelopeAttack = 0.0;
    double envelopeRelease = 0.0;
    float displayInputPeak = 0.0f;
    float displayActivityPeak = 0.0f;
    int displayPhase = 0;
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
