#pragma once

namespace qb::color
{
/** The linear filters around one channel's saturation, at the oversampled rate: the low cut
    before the model (run by the engine through `lowCutStep`), and the tone tilt, blended high cut
    and 5 Hz DC blocker after it (`post`). Audio thread; coefficients are recomputed only when
    their frequency or tone changes. */
struct WetFilters
{
    /** Second-order section in transposed direct form II; `cutoff` is the frequency the
        coefficients were computed for (-1: none yet). */
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, z1 = 0.0, z2 = 0.0, cutoff = -1.0;

        double process (double v) noexcept
        {
            const double out = b0 * v + z1;
            z1 = b1 * v - a1 * out + z2;
            z2 = b2 * v - a2 * out;
            return out;
        }
    };

    struct Tilt
    {
        double x1 = 0.0, y1 = 0.0, k = 0.0, tone = 2.0, b0 = 1.0, b1 = 0.0, a1 = 0.0;
    };

    struct DcBlock
    {
        double x1 = 0.0, y1 = 0.0, coeff = 0.0;
    };

    /** Recomputes the high-pass for `hz` when it changed (corner limited to 0.45 fs, Q 1/sqrt 2). */
    void setLowCut (double hz) noexcept;

    /** Recomputes the low-pass for `hz` when it changed. */
    void setHighCut (double hz) noexcept;

    /** Recomputes the tilt for `tone` (-1..1, +-6 dB about 1 kHz) when it changed. */
    void setTone (double tone) noexcept;

    /** One sample of the low cut blended in by `lowCutOn` (0..1); the filter always runs. */
    float lowCutStep (float x, double lowCutOn) noexcept
    {
        return blend (lowCut.process ((double) x), x, lowCutOn);
    }

    /** A filtered value `h` blended over its input `x` by `amount` (0..1), in single precision
        as the engine hears it. */
    static float blend (double h, float x, double amount) noexcept
    {
        return (float) (((double) (float) h - (double) x) * amount + (double) x);
    }

    /** One sample of tilt, high cut blended in by `highCutOn`, and DC blocker. */
    float post (float x, double newTone, double highCutHz, double highCutOn) noexcept;

    /** `post` over `count` samples with fixed settings, the states kept in registers; the same
        arithmetic sample for sample. `in` may equal `out`. */
    void postBlock (const float* in, float* out, int count, double newTone, double highCutHz,
                    double highCutOn) noexcept;

    /** The low cut of a left and a right channel as two lanes, over interleaved frames
        (`lowCutStep` per sample; coefficients already set). `in` may equal `out`. */
    static void lowCutStereo (WetFilters& left, WetFilters& right, const float* in, float* out, int count,
                              double lowCutOn) noexcept;

    /** Whether lowCutStereo with this blend passes its input unchanged (a blend of 0; the
        sections' ends equal, as every design gives them), so that only its sections' states
        need to run: postStereo can run them (`lowCutIn`) instead. */
    static bool lowCutPasses (const WetFilters& left, const WetFilters& right, double lowCutOn) noexcept;

    /** `postBlock` of a left and a right channel as two lanes, over interleaved frames, each
        frame first multiplied by its `gain` (in single precision, as the engine does; null for a
        gain of exactly 1 throughout, which leaves the frames as they are). `in` may equal `out`. With
       `lowCutIn`, the low cut's sections also run over those frames (corner already set), as lowCutStereo
       would for a blend of 0 (see lowCutPasses), beside the post filters so that the two recursions overlap.
     */
    static void postStereo (WetFilters& left, WetFilters& right, const float* in, const float* gain,
                            float* out, int count, double newTone, double highCutHz, double highCutOn,
                            const float* lowCutIn = nullptr) noexcept;

    /** lowCutStereo while the corner and the blend ramp: `hz` and `on` per sample (the corner
        redesigned where it changes, as setLowCut per sample does). */
    static void lowCutStereoRamped (WetFilters& left, WetFilters& right, const float* in, float* out,
                                    const double* hz, const double* on, int count) noexcept;

    /** postStereo while tone, high cut and its blend ramp: their values per sample (each
        redesigned where it changes, as post per sample does). */
    static void postStereoRamped (WetFilters& left, WetFilters& right, const float* in, const float* gain,
                                  float* out, const double* tone, const double* highCutHz,
                                  const double* highCutOn, int count) noexcept;

    /** Sets the rate, the tilt's k and the DC coefficient, forgets the coefficients' frequencies
        and clears the states. */
    void prepare (double oversampledRate) noexcept;

    /** Zeroes every state; coefficients stay. */
    void clearStates() noexcept;

    Section lowCut;
    Section highCut;
    Tilt tilt;
    DcBlock dcBlock;
    double sampleRate = 192000.0;
};

} // namespace qb::color
