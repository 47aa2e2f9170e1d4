#pragma once

#include "foundation/dsp/Decibels.h"
#include "modules/deess/DeEssParams.h"
#include "modules/deess/SplitComplexFft.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <memory>
#include <utility>

namespace deess::dsp
{
/** Decides per sample how strongly the de-esser acts (0..1): the band level against the
    threshold, weighted in "Voice" mode by a spectral judgement of the mono signal (a 1024-point
    analysis every 512 samples) of whether the band energy looks like sibilance: noise-like,
    above its own recent level and strong against the voice range below the band.

    Audio thread only; `prepare` allocates and runs while the module is not processing. */
class SibilanceDetector
{
public:
    static constexpr int kFftOrder = 10;
    static constexpr int kFftSize = 1 << kFftOrder;   // 1024
    static constexpr int kHopSize = kFftSize / 2;     // 512
    static constexpr int kNumBins = kFftSize / 2 + 1; // 513

    SibilanceDetector();
    ~SibilanceDetector();

    /** Creates the FFT, computes the rate-dependent coefficients and clears every signal state.
        The block size is not used. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Clears ring, counters, band power, spectra, floor and scores; band level back to −120 dB. */
    void clearSignalState() noexcept;

    /** The snapshot last handed over; prepare sets one no parameter can produce (attack −1 ms),
        so the first block after prepare always hands its parameters over. */
    const model::DeEssParams& rememberedParams() const noexcept { return remembered; }

    /** Takes a new snapshot and derives the score smoothing, threshold and voice floor from it. */
    void setParams (const model::DeEssParams& params) noexcept;

    /** One sample: `mono` is the detection input, `band` the same sample band-passed. Returns 0..1. */
    float process (float mono, float band) noexcept;

    /** One spectral analysis of the ring (called by process every 512 samples once it is full). */
    void doHop() noexcept;

    /** Band level in dB, 10 log10(band power + 1e-12); −120 after prepare. */
    double bandLevelDb() const noexcept;
    const std::array<float, kNumBins>& slowSpectrum() const noexcept { return slow; }
    bool hasSpectrum() const noexcept { return hasData; }
    double voiceFloor() const noexcept { return floorK; }

    /** The bins b (first, one past last) whose frequency b × binWidth lies in [fromHz, toHz);
        empty when either edge is not a number. */
    static std::pair<int, int> binRange (double fromHz, double toHz, double binWidth) noexcept;
    float smoothedScore() const noexcept { return score; }

private:
    // Added to every power before a ratio or a level is taken (−120 dB), so silence stays finite.
    static constexpr double kPowerOffset = 1.0e-12;
    // The band level's ramp above the threshold to full action, dB.
    static constexpr double kFullActionDb = 3.0;
    // The smoothed score gives full weight this far above the voice floor.
    static constexpr double kScoreRampToFullWeight = 0.15;

    double sampleRate = 48000.0;
    model::DeEssParams params;
    model::DeEssParams remembered;

    // The 1024-point real transform runs as a 512-point complex one over the even/odd sample
    // pairs, then split into the real spectrum: the same unnormalised DFT at half the cost.
    SplitComplexFft halfFft;
    bool fftReady = false;
    std::array<float, kFftSize> window{};
    std::array<float, kFftSize / 2> packedRe{}, packedIm{};
    std::array<std::complex<double>, kNumBins> splitTwiddles{};

    std::array<float, kFftSize> ring{};
    int writePosition = 0;
    int fillCount = 0;
    int hopCounter = 0;

    std::array<float, kNumBins> slow{}, fast{};
    bool hasData = false;
    std::array<float, kNumBins> binPower{}; // the latest analysis, before smoothing

    double bandPower = 0.0;
    float bandFloor = 0.0f;
    float targetScore = 0.0f;
    float score = 0.0f;

    double powerRise = 1.0, powerFall = 1.0;
    double floorCoeff = 1.0, slowCoeff = 1.0, fastCoeff = 1.0;
    double scoreSmoothing = 1.0;
    double thresholdDb = model::kThresholdDefaultDb;
    // The band level only matters against the threshold, so per sample the power is compared
    // with these and the logarithm is taken only inside the 3 dB ramp.
    double thresholdPower = 0.0, fullActionPower = 0.0;
    double floorK = 1.0; // voice floor: the smoothed score must pass it before the detector acts
};
// Inline: the engine calls this once per sample.
inline float SibilanceDetector::process (float mono, float band) noexcept
{
    const auto p = (double) band * (double) band;
    bandPower += (p > bandPower ? powerRise : powerFall) * (p - bandPower);

    double weight = 1.0;
    if (params.detectMode == 0)
    {
        ring[(size_t) writePosition] = mono;
        writePosition = (writePosition + 1) % kFftSize;
        const auto fillBefore = fillCount;
        fillCount = std::min (fillCount, kFftSize - 1) + 1;

        if (hopCounter >= kHopSize - 1)
        {
            if (fillBefore >= kFftSize - 1)
                doHop();
            hopCounter = 0;
        }
        else
        {
            ++hopCounter;
        }

        score += (float) ((targetScore - score) * scoreSmoothing);
        weight = std::clamp ((score - floorK) * (1.0 / kScoreRampToFullWeight), 0.0, 1.0);
    }

    if (weight <= 0.0)
        return 0.0f;
    const auto power = bandPower + kPowerOffset;
    if (power <= thresholdPower)
        return 0.0f;
    if (power >= fullActionPower)
        return (float) weight;
    const auto amount =
        std::min (1.0, std::max (0.0, qb::dsp::ratioToPowerDb (power) - thresholdDb) / kFullActionDb);
    return (float) (amount * weight);
}
} // namespace deess::dsp
