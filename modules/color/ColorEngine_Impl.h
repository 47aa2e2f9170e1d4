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

#include "foundation/dsp/Ramps.h"
#include "foundation/dsp/TwoChannelOversampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace qb::color
{
/** A meter's held peak, one sample at a time: a value at or above the held one replaces it and
    restarts the hold; once `holdLength` samples pass without one, the current sample replaces it
    and is held anew (a hold with a drop, not a fall rate: qb::dsp::nextHeldPeak does not fit). */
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

    /** update (|x[j]|) for j = 0 .. n - 1 (x finite). When no hold can run out within the n
        samples (remaining > n and holdLength >= n), the held value ends as the largest of the
        old one and the magnitudes, and the hold restarts at the last sample that reached the
        running largest, which is the last one equal to the final largest: the same state. */
    void updateAll (const float* x, int n, std::int32_t holdLength) noexcept;
};

struct ColorEngine::Impl
{
    static constexpr int kWork = 256; // oversampled sub-block length
    static constexpr int kStyles = 3; // preamp, tube, tape

    /** What holds for a whole oversampled call while no colour parameter ramps. */
    struct HeldValues
    {
        double tone = 0.0, highCutHz = 0.0, highCutOn = 0.0, lowCutOn = 0.0;
        float styleGain[kStyles]{}; // calibration times the (compensated) drive trim
    };

    void resetState() noexcept;
    void takeDisplayViewers() noexcept;
    void restartDisplay() noexcept;
    void clearPublishedValues() noexcept;
    void publishDisplay() noexcept;
    float calibration (std::int32_t style, float drive, float character) noexcept;
    const float* calibrationColumn (std::int32_t style, float character) noexcept;
    void clearStyleHistory (std::int32_t style) noexcept;
    void clearChannelHistory (int channel) noexcept;
    int longestOversampledRamp() const noexcept;
    void processChunk (float* const* channels, int offset, int n) noexcept;
    void refreshTrimGains() noexcept;
    void takeInput (float* const* channels, int offset, int n, bool hostRamps) noexcept;
    void writeOutput (float* const* channels, int offset, int n, bool hostRamps) noexcept;
    void processOversampled (float* os, int numOs, int hostSamples, bool ramped) noexcept;
    HeldValues holdValues() noexcept;
    int nextNonFinite (int fromHost, int hostSamples, int numOs) const noexcept;
    void clearNonFiniteChannels (int hostSample) noexcept;
    void startCrossfadeOnStyleChange() noexcept;
    void runStylesRamped (const float* frames, int len, bool crossfading) noexcept;
    void runStylesHeld (const float* frames, int len, bool crossfading, const HeldValues& held) noexcept;
    void blendStyles (int len) noexcept;
    void applyStyleGain (int len) noexcept;
    void postFilters (int len, bool ramped, const HeldValues& held, bool unityGain) noexcept;
    void mixIntoFrames (float* frames, int len) noexcept;
    void styleGainsRamped (std::int32_t style, const float* drive, const float* character,
                           const double* compensate, float* gains, int count, bool characterConstant,
                           bool compensateConstant) noexcept;
    void runStyle (std::int32_t style, float* wet, float* activity, int len) noexcept;
    void runStyleRamped (std::int32_t style, float* wet, float* activity, float* gains, int len) noexcept;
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
    // Per channel the sanitised raw input and the trimmed input: the last `latency` samples of
    // the previous call, then the current call's (so sample j of the call, delayed by the
    // latency, is at [j]).
    std::vector<float> rawHistory[2];
    std::vector<float> trimHistory[2];
    std::vector<std::uint8_t> nonFinite[2]; // written only when inputNonFinite
    bool inputNonFinite = false;            // some sample of the current call was not finite
    std::vector<float> inputGains;
    std::vector<float> outputGains;
    std::vector<float> bypassValues;
    std::vector<float> autoGains;
    // Interleaved frames of one oversampled sub-block.
    float preBuffer[2 * kWork]{};
    float wetBuffer[2 * kWork]{};
    float nextWetBuffer[2 * kWork]{};
    float activityBuffer[2 * kWork]{};
    float nextActivityBuffer[2 * kWork]{};
    float referenceBuffer[2 * kWork]{};
    float gainBuffer[kWork]{};
    ModelScratch modelScratch;
    /** What an idle ramp left in its array: `value` (as the array's type) in the first `count`
        entries (0: nothing known). */
    struct HeldFill
    {
        double value = 0.0;
        int count = 0;
    };

    // While parameters ramp: every oversampled sample's values of one sub-block.
    ModelRamp modelRamp;
    HeldFill
        rampFills[8]; // drive, character, tone, low cut Hz, high cut Hz, low cut on, high cut on, compensate
    HeldFill mixFill; // rampMix (also filled for the held path)
    static_assert (ModelRamp::kFrames == kWork);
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
    // The held low cut of this sub-block passes its input (its blend is 0): its sections run
    // beside the post filters (postFilters) rather than before the model.
    bool lowCutInPost = false;
    // 20 ms parameter ramps: the colour stages' at the oversampled rate, the trims' and the
    // bypass's at the host rate.
    qb::dsp::LinearRamp driveRamp, characterRamp, toneRamp, mixRamp;
    qb::dsp::LinearRamp inputDbRamp, outputDbRamp, bypassRamp;
    qb::dsp::LinearRamp lowCutHzRamp, highCutHzRamp, lowCutOnRamp, highCutOnRamp, compensateRamp;
    std::uint64_t oversampledRampLength = 1; // samples of one full ramp
    std::uint64_t hostRampLength = 1;

    /** Calls f (ramp, value, oversampled) for every ramp with its value from `p`. */
    template<typename F>
    void forEachRamp (const Parameters& p, F&& f) noexcept
    {
        f (driveRamp, (double) p.drive, true);
        f (characterRamp, (double) p.character, true);
        f (toneRamp, (double) p.tone, true);
        f (mixRamp, (double) p.mix, true);
        f (lowCutHzRamp, (double) p.lowCutHz, true);
        f (highCutHzRamp, (double) p.highCutHz, true);
        f (lowCutOnRamp, p.lowCutOn ? 1.0 : 0.0, true);
        f (highCutOnRamp, p.highCutOn ? 1.0 : 0.0, true);
        f (compensateRamp, p.compensate ? 1.0 : 0.0, true);
        f (inputDbRamp, (double) p.inputDb, false);
        f (outputDbRamp, (double) p.outputDb, false);
        f (bypassRamp, p.bypass ? 1.0 : 0.0, false);
    }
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
    // Viewers of the display: their count in the low 32 bits, in the high 32 bits the number of
    // times the count left 0 (a new viewing). The audio thread takes both once per call.
    static constexpr std::uint64_t kViewerCountMask = 0xFFFFFFFFu;
    static constexpr std::uint64_t kViewingStep = std::uint64_t{1} << 32;
    std::atomic<std::uint64_t> displayViewers{0};
    static_assert (std::atomic<std::uint64_t>::is_always_lock_free);
    bool displayOn = false;        // this call does the display-only work
    std::uint64_t viewingSeen = 0; // the viewing the display state belongs to
    double lastInputDb = 999.0;
    double lastOutputDb = 999.0;
    float inputGain = 1.0f;
    float outputGain = 1.0f;
    float calibrationDrive[kStyles] = {-1.0f, -1.0f, -1.0f};
    float calibrationCharacter[kStyles] = {-2.0f, -2.0f, -2.0f};
    float calibrationGain[kStyles] = {1.0f, 1.0f, 1.0f};
    float driveTrim[kStyles] = {1.0f, 1.0f, 1.0f};
    // Per style, the calibration table interpolated to one character for every drive row.
    float columnCharacter[kStyles] = {-2.0f, -2.0f, -2.0f};
    float columnGain[kStyles][33]{};
    DisplayBlock display;
};

} // namespace qb::color
