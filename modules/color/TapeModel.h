#pragma once

#include <array>

namespace qb::color
{
struct ModelScratch;
struct ModelRamp;

/** The "Tape" saturation model for one channel: pre-emphasis and drive make a field; the
    magnetisation follows tanh of the field with a lag measured in field distance; the output
    mixes the anti-aliased anhysteretic curve with the lagging magnetisation, then passes the exact
    inverse de-emphasis, a 14 kHz low-pass and a 7 Hz high-pass. Between samples the field is a
    parabola through the last three fields, so a turning point splits the interval in two.
    Runs at the oversampled rate on the audio thread; every operation is real-time safe. */
struct TapeModel
{
    /** Applies drive (0..1) and character (-1..1); does nothing when neither changed. */
    void update (float newDrive, float newCharacter) noexcept;

    /** One wet output sample. */
    float processPrepared (float x) noexcept;

    /** One reference sample for an already emphasised input x (the caller runs the emphasis on
        `refEmphasisState`). */
    float linearFromField (double x) noexcept;

    /** `count` samples of wet output and linear reference; the scratch pointers are unused (the
        segment tables live in the model). `vectorised` selects the batched path. */
    void processBlockPrepared (const float* in, float* wetOut, float* referenceOut, double*, double*,
                               int count, bool vectorised) noexcept;

    /** The batched path for a left and a right model at once over interleaved frames (left at
        [2k], right at [2k + 1]), at most ModelScratch::kFrames: the same arithmetic per sample
        as each model's own batched path, with both channels as the two lanes of one vector. Each
        sample's first segment is kept in the scratch, interleaved like the frames; the rare
        second segments (after a turning point) of both in the left model's tables. A null
        `referenceOut` skips the linear reference (its state waits for restartReference). */
    static void processStereo (TapeModel& left, TapeModel& right, const float* in, float* wetOut,
                               float* referenceOut, ModelScratch& scratch, int count) noexcept;

    /** processStereo while drive and character ramp: every sample takes the settings of `ramp`
        (as update would give them) before it is processed, as the per-sample path does. Leaves
        both models updated to the last sample's settings. */
    static void processStereoRamped (TapeModel& left, TapeModel& right, ModelRamp& ramp, const float* in,
                                     float* wetOut, float* referenceOut, ModelScratch& scratch,
                                     int count) noexcept;

    /** Sets the rate and fixed coefficients (48000 when below 32 kHz or not finite), forgets the
        settings and clears the history. */
    void prepare (double oversampledRate) noexcept;

    /** Clears magnetisation, histories and states; settings and coefficients stay. */
    void reset() noexcept;

    /** Starts the linear reference again from rest on the input history the wet path keeps
        (after a stretch of processStereo without it). */
    void restartReference() noexcept;

    double drive = -2.0;
    double character = -2.0;
    double gain = 1.0;
    double width = 0.2;
    double anhystereticWeight = 0.77;
    double emphasis = 0.35;
    double sampleRate = 48000.0;
    double emphasisCoeff = 0.2;
    double deemphasisCoeff = 0.8;
    double lowpassCoeff = 0.8;
    double dcCoeff = 0.001;
    double magnetisation = 0.0;
    double lastField = 0.0;
    double lastField2 = 0.0;
    double lastRefField = 0.0;
    double lastRefField2 = 0.0;
    double emphasisState = 0.0;
    double deemphasisState = 0.0;
    double refEmphasisState = 0.0;
    double refDeemphasisState = 0.0;
    double lowpassState = 0.0;
    double refLowpassState = 0.0;
    double dcState = 0.0;
    double refDcState = 0.0;

private:
    static constexpr int kChunk = 256;
    static constexpr int kMaxSegments = 2 * kChunk;

    // Segment tables of one batched chunk (up to two segments per sample).
    struct Segments
    {
        std::array<double, kMaxSegments> start, end, weight, u, v, w, point, tanhPoint, tanhEnd,
            antiderivativeEnd;
        std::array<int, kChunk> perSample;
        std::array<double, kChunk> referenceSum;
        std::array<double, kMaxSegments> invWidthOf; // 1 / width per segment, while it ramps
    };

    void segmentStep (double a0, double b0, double tb, double f, double& meanE, double& meanM) noexcept;
    float finishWet (double meanE, double meanM) noexcept;
    float finishReference (double y) noexcept;
    void processChunk (const float* in, float* wetOut, float* referenceOut, int count) noexcept;
    // The first two steps of a batched chunk over every `stride`-th input: the fields and their
    // turning-point splits, then the batched transcendentals. Returns the number of segments.
    int buildSegments (const float* in, int stride, int count) noexcept;
    void segmentTables (int numSegments, bool widthPerSegment = false) noexcept;
    template<typename Settings>
    static void processStereoWith (TapeModel& left, TapeModel& right, const Settings& settings,
                                   const float* in, float* wetOut, float* referenceOut, ModelScratch& scratch,
                                   int count) noexcept;
    struct StereoTables;
    template<typename Settings>
    static void buildStereoSegments (TapeModel& left, TapeModel& right, const Settings& settings,
                                     StereoTables& tables, int count, int& numSecond) noexcept;
    bool referenceSharesFields() const noexcept
    {
        return refEmphasisState == emphasisState && lastRefField == lastField && lastRefField2 == lastField2;
    }

    Segments segments{};
};

} // namespace qb::color
