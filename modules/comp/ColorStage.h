#pragma once

namespace qb::comp::dsp
{
/** Memory of the saturation stage's 5 Hz DC blocker for one channel at one rate (host rate, 2x or
    4x); each rate keeps its own so switching oversampling never mixes them. */
struct ColorStage
{
    double sampleRate = 48000.0; ///< the stage's own rate (host rate times the oversampling factor)
    double lastInput = 0.0;
    double lastOutput = 0.0;
    double dcCoeff = 0.0; ///< exp(−10π / sampleRate), cached at prepare

    /** Sets the stage rate (48000 when not positive), caches the coefficient and clears memory. */
    void prepare (double rate) noexcept;
    void reset() noexcept
    {
        lastInput = 0.0;
        lastOutput = 0.0;
    }
};

namespace color_detail
{
/** Level compensation, rows by drive amount a = r / 4, columns by character j / 2 − 1. */
extern const float kCompGainTable[5][5];

/** Bilinear lookup of the compensation for drive amount `a` (0..1) and character `character` (−1..1). */
float compensation (float a, float character) noexcept;
} // namespace color_detail

/** Gain and saturation of one channel in place: every sample is multiplied by the engine's gain
    (dB, given at host rate) and, in proportion to the reduction, driven into a waveshaper whose
    shape `character` moves between asymmetric and tanh, level-compensated and DC-blocked.

    `data` holds `numSamples` samples at `factor` times the host rate; `gainDb` holds `numHostSamples`
    host-rate gains, interpolated linearly in dB in between. `amount` 0..1, `character` −1..1.
    Returns the sum of squares of what the saturation added to the clean gained signal.
    Audio thread; allocation-free. */
double applyGainAndColor (float* data, int numSamples, const float* gainDb, int numHostSamples, int factor,
                          float amount, float character, ColorStage& stage) noexcept;

} // namespace qb::comp::dsp
