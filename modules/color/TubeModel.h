#pragma once

namespace qb::color
{
struct ModelScratch;
struct ModelRamp;

/** F (v + delta) from F (v) and t = tanh v, F being the antiderivative of tanh, by Taylor's series
    to delta^4 in nested form (constant divisors as multiplications): within 1e-13 of the exact F
    for |delta| <= 0.004. T is double or a vector of doubles. The Tube's second stage steps its F
    with it where the moving bias shifts the previous input. */
template<typename T>
[[gnu::always_inline]] inline T nestedTaylorStep (T f, T t, T delta) noexcept
{
    const T s = t * t, h = 1.0 - s;
    return f +
           delta * (t + delta * (0.5 * h + delta * ((-1.0 / 3.0) * h * t +
                                                    delta * ((1.0 / 24.0) * (8.0 * s - 2.0 - 6.0 * s * s)))));
}

/** The mean of tanh along [v - d, v] by its Taylor expansion in d (fourth order), t = tanh v, with
    the coefficients factored over 1 - t^2 (1 - 4s + 3s^2 = (1 - s)(1 - 3s) and 2 - 5s + 3s^2 =
    (1 - s)(2 - 3s), s = t^2): within a unit in the last place of modelmath::nearEqual for
    |d| <= 0.01. The Tube's batched stages take it for their short steps. */
template<typename T>
[[gnu::always_inline]] inline T nearMeanOfTanh (T t, T d) noexcept
{
    const T s = t * t, h = 1.0 - s, ht = h * t, s3 = 3.0 * s;
    return t + d * ((-0.5) * h + d * ((-1.0 / 3.0) * ht + d * ((1.0 / 12.0) * (h * (1.0 - s3)) +
                                                               d * ((1.0 / 15.0) * (ht * (2.0 - s3))))));
}

/** The "Tube" saturation model for one channel: a 32 kHz input pre-filter blended in with drive,
    a biased anti-aliased tanh stage, a 12 Hz coupling high-pass, a second anti-aliased tanh stage
    whose bias sags with a 30 ms program envelope, and a 7 Hz output high-pass. Both stages are
    normalised to unity small-signal gain. Runs at the oversampled rate on the audio thread;
    every operation is real-time safe. */
struct TubeModel
{
    /** Doubles the block path needs from `shapedScratch` onward (`tanhScratch` must point 256
        values in, as the engine hands them out). */
    static constexpr int kScratchDoubles = 2048;

    /** Applies drive (0..1) and character (-1..1); does nothing when neither changed. */
    void update (float newDrive, float newCharacter) noexcept;

    /** One wet output sample (clears the block path's caches). */
    float processPrepared (float x) noexcept;

    /** `count` samples of wet output and linear reference. With `vectorised` the batched path
        runs in sub-chunks of 256 and uses `kScratchDoubles` doubles from `shapedScratch`, with
        `tanhScratch` == `shapedScratch` + 256. */
    void processBlockPrepared (const float* in, float* wetOut, float* referenceOut, double* shapedScratch,
                               double* tanhScratch, int count, bool vectorised) noexcept;

    /** The batched path for a left and a right model at once, as the two lanes of one vector,
        over interleaved frames (left at [2k], right at [2k + 1]), at most ModelScratch::kFrames:
        the arithmetic per sample of each model's own batched path, but for the short-step mean
        (nearMeanOfTanh) and the second stage's Taylor step (nestedTaylorStep), within 1e-12 of
        it at the output. A null `referenceOut`
        skips the linear reference (its state waits for restartReference). */
    static void processStereo (TubeModel& left, TubeModel& right, const float* in, float* wetOut,
                               float* referenceOut, ModelScratch& scratch, int count) noexcept;

    /** processStereo while drive and character ramp: every sample takes the settings of `ramp`
        (as update would give them) before it is processed, as the per-sample path does. Leaves
        both models updated to the last sample's settings. */
    static void processStereoRamped (TubeModel& left, TubeModel& right, ModelRamp& ramp, const float* in,
                                     float* wetOut, float* referenceOut, ModelScratch& scratch,
                                     int count) noexcept;

    /** Sets the rate and coefficients (48000 when below 32 kHz or not finite), forgets the
        settings and clears the history. */
    void prepare (double oversampledRate) noexcept;

    /** Clears envelope, caches, histories and states; settings and coefficients stay. */
    void reset() noexcept;

    /** Starts the linear reference again from rest on the input history the wet path keeps
        (after a stretch of processStereo without it). */
    void restartReference() noexcept;

    double drive = -2.0;
    double character = -2.0;
    double gain = 1.0;
    double bias1 = 0.1;
    double tanhBias1 = 0.0;
    double slope1 = 1.0;
    double bias2 = -0.1;
    double sampleRate = 48000.0;
    double couplingCoeff = 0.001;
    double outputCoeff = 0.001;
    double envelopeCoeff = 0.001;
    double envelope = 0.0;
    double preCoeff = 1.0;
    double hotBlend = 0.0;
    double envelopeScale = 1.0;
    double sagDepth = 0.18;
    double lastStage1Input = 0.0;
    double lastStage2Input = 0.0;
    double lastRef1 = 0.0;
    double lastRef2 = 0.0;
    double cachedF1 = 0.0;
    double cachedF2 = 0.0;
    double cachedTanh2 = 0.0;
    double cachedBias2 = 0.0;
    bool haveF1 = false;
    bool haveF2 = false;
    double preState = 0.0;
    double refPreState = 0.0;
    double couplingState = 0.0;
    double outputState = 0.0;
    double refCouplingState = 0.0;
    double refOutputState = 0.0;

private:
    float reference (float x) noexcept;
    void referenceBlock (const float* in, float* out, int count) noexcept;
    void processChunk (const float* in, float* wetOut, float* referenceOut, double* scratch,
                       int count) noexcept;
};

} // namespace qb::color
