#pragma once

namespace qb::color
{
struct ModelScratch;
struct ModelRamp;

/** The "Preamp" saturation model for one channel: a biased tanh stage with first-order
    antiderivative anti-aliasing, normalised to unity small-signal gain without offset, then a
    one-pole low-pass whose corner falls from 24 kHz to 15 kHz as the character rises.
    Runs at the oversampled rate on the audio thread; every operation is real-time safe. The
    engine prepares and resets it through prepare() and reset(). */
struct PreampModel
{
    /** Applies drive (0..1) and character (-1..1); does nothing when neither changed. */
    void update (float newDrive, float newCharacter) noexcept;

    /** One wet output sample. */
    float processPrepared (float x) noexcept;

    /** `count` samples: the wet output and the linear reference (the input delayed by the
        anti-aliasing's half sample through the same low-pass). Both scratch arrays must hold
        `count` doubles. `vectorised` selects the batched path (the engine's). */
    void processBlockPrepared (const float* in, float* wetOut, float* referenceOut, double* shapedScratch,
                               double* tanhScratch, int count, bool vectorised) noexcept;

    /** The batched path for a left and a right model at once, as the two lanes of one vector,
        over interleaved frames (left at [2k], right at [2k + 1]), at most ModelScratch::kFrames:
        the same arithmetic per sample as each model's own batched path. A null `referenceOut`
        skips the linear reference (its state waits for restartReference). */
    static void processStereo (PreampModel& left, PreampModel& right, const float* in, float* wetOut,
                               float* referenceOut, ModelScratch& scratch, int count) noexcept;

    /** processStereo while drive and character ramp: every sample takes the settings of `ramp`
        (as update would give them) before it is processed, as the per-sample path does. Leaves
        both models updated to the last sample's settings. */
    static void processStereoRamped (PreampModel& left, PreampModel& right, ModelRamp& ramp, const float* in,
                                     float* wetOut, float* referenceOut, ModelScratch& scratch,
                                     int count) noexcept;

    /** Sets the rate (48000 when below 32 kHz or not finite), forgets the settings and clears
        the history. */
    void prepare (double oversampledRate) noexcept;

    /** Clears the history; settings and coefficients stay. */
    void reset() noexcept;

    /** Starts the linear reference again from rest on the input history the wet path keeps
        (after a stretch of processStereo without it). */
    void restartReference() noexcept;

    double lastInput = 0.0;
    double lastDryInput = 0.0;
    double lastAntiderivative = 0.0;
    bool haveLast = false;
    double drive = -2.0;
    double character = -2.0;
    double gain = 1.0;
    double bias = 0.1;
    double tanhBias = 0.0;
    double slope = 1.0;
    double lowpassCoeff = 0.5;
    double sampleRate = 48000.0;
    double wetState = 0.0;
    double dryState = 0.0;
};

} // namespace qb::color
