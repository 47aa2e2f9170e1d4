#pragma once

namespace qb::color
{
/** Keeps the processed signal at the loudness of a reference: a continuous K-weighted power
    match with one-pole integration (2 s, or 0.2 s during a 1.5 s warm-up after a re-arm), a hold
    after 100 ms of silence, a +-12 dB clamp and 0.4 s gain smoothing. Runs at the host rate on the
    audio thread; nothing allocates. */
struct AutoGainStage
{
    /** One biquad section's coefficients (transposed direct form II). */
    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    /** Samples measure() takes at once. */
    static constexpr int kBlock = 256;

    /** Every field to its prepared value at `sampleRate` (48000 unless finite and within
        32..192 kHz): K-weighting for that rate, levels zero, gain 1, blend off. */
    void prepare (double sampleRate, int numChannels) noexcept;

    /** Clears filters, levels, counters and the blend; gain 1. */
    void reset() noexcept;

    /** Ramps the blend on (true) or off over `rampLength` samples. */
    void switchOn (bool on) noexcept;

    /** Restarts the fast warm-up adaptation. */
    void rearm() noexcept { warmUpRemaining = warmUpLength; }

    /** The gain for the current sample (right inputs ignored with one channel): measure() and
        nextMeasuredGain() for one sample. */
    float nextGain (float referenceLeft, float referenceRight, float processedLeft,
                    float processedRight) noexcept;

    /** The K-weighted powers of `count` (at most kBlock) consecutive samples, for as many
        nextMeasuredGain calls: the four filter chains as the four lanes of one vector (AVX2 when
        the processor has it), with the same arithmetic per lane as one chain at a time. The right
        pointers may be null with one channel. */
    void measure (const float* referenceLeft, const float* referenceRight, const float* processedLeft,
                  const float* processedRight, int count) noexcept;

    /** The gain for sample `index` of the last measure(), in order. */
    float nextMeasuredGain (int index) noexcept;

    /** nextMeasuredGain (0) .. nextMeasuredGain (count - 1) into `gains`, the same values and
        state; whether every gain is 1. */
    bool measuredGains (float* gains, int count) noexcept;

    /** measuredGains for a batch without a quiet sample while the blend holds. */
    bool steadyGains (float* gains, int count) noexcept;

    Biquad weighting[2]; // stage one (shelf) and two (high-pass) of every chain
    // The chains' states: per stage, reference left, reference right, processed left, processed
    // right.
    double z1[2][4]{};
    double z2[2][4]{};
    int channels = 2;
    int rampLength = 1;
    int rampRemaining = 0;
    int updatePeriod = 1;
    int updateRemaining = 1;
    int quietHold = 1;
    int quietCount = 0;
    double levelCoeff = 0.0;
    double gainCoeff = 0.0;
    int warmUpLength = 1;
    int warmUpRemaining = 0;
    double warmLevelCoeff = 0.0;
    double warmGainCoeff = 0.0;
    double referencePower = 0.0;
    double processedPower = 0.0;
    double gain = 1.0;
    double targetGain = 1.0;
    double amount = 0.0;
    double amountTarget = 0.0;
    double amountStep = 0.0;
    float lastGain = 1.0f;

    // What measure() leaves for nextMeasuredGain: per sample whether it was quiet and both
    // K-weighted powers.
    bool measuredQuiet[kBlock]{};
    double measuredReferencePower[kBlock]{};
    double measuredProcessedPower[kBlock]{};
    double gainTrack[kBlock]{}; // steadyGains' gain per sample
};

} // namespace qb::color
