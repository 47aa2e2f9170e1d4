#pragma once

#include "modules/eq/Snapshot.h"

#include <array>

namespace qb
{
/** Level-dependent band gains. For every band with dynamics on it listens to the EQ's input (the
    mono sum) through a band-pass around the band, follows the level with an attack/release
    envelope and turns the excess over a threshold (fixed, or the band's own long-term level) into
    a gain offset in dB: 0 at the threshold, the full range 12 dB above it. A band whose dynamics
    are off reports an offset of 0. Audio thread only, except `prepare`/`reset`. */
class DynamicsEngine
{
public:
    static constexpr int kNumBands = 24;

    struct DetectorSection
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, s1 = 0.0, s2 = 0.0;
    };

    /** Stores the rate, the 1.5 s automatic-threshold smoothing and the 0.3 s warm-up; resets. */
    void prepare (double sampleRate) noexcept;

    /** Clears detectors, envelopes and thresholds (levels to −120 dB) and forgets the designs. */
    void reset() noexcept;

    /** Reads channel 0 (and 1 when numChannels ≥ 2); never writes audio. */
    void process (const float* const* channels, int numChannels, int numSamples) noexcept;

    double sampleRate = 48000.0;
    double autoThresholdCoeff = 0.0;
    int warmupSamples = 0;
    std::array<BandDynamics, kNumBands> params{};
    std::array<BandDynamics, kNumBands> designed{};
    std::array<std::array<DetectorSection, 2>, kNumBands> detector{};
    std::array<double, kNumBands> envelope{};
    std::array<double, kNumBands> autoThresholdDb{};
    std::array<bool, kNumBands> autoReady{};
    std::array<int, kNumBands> warmupLeft{};
    std::array<double, kNumBands> attackCoeff{};
    std::array<double, kNumBands> releaseCoeff{};
    std::array<double, kNumBands> offsetDb{};
    std::array<double, kNumBands> detectorDb{};
    int blockPos = 0;

private:
    void redesignActiveBands() noexcept;
};

} // namespace qb
