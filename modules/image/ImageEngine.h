#pragma once

#include "foundation/dsp/Ramps.h"

#include <atomic>

namespace qb::image
{
/** The Image module's per-sample stereo path: width as a gain on the side signal (0..2), a mono
    range that removes the side below a frequency with a 24 dB/octave high-pass on the side only,
    a balance control, and a running left/right correlation of the output.

    Threads: everything but correlation() runs on the audio thread (prepare and snapTo also from
    the thread that prepares, never while processing); correlation() may be read on any thread.
    No call allocates, locks or throws. */
class ImageEngine
{
public:
    /** Holds the state of an engine prepared at 48 kHz with width 1, mono range 120 Hz and
        balance 0. */
    ImageEngine() noexcept;

    /** Sets the rate-dependent constants (floor 8 kHz) and clears the filter and correlation
        state; the smoothers keep their values. */
    void prepare (double sampleRate) noexcept;

    /** Jumps every smoother to the given values and re-designs the side high-pass at once.
        Width is clamped to 0..2, the mono range to 20..500 Hz, the balance from below to -1;
        a non-finite value is ignored. */
    void snapTo (float width, float monoHz, float balance) noexcept;

    /** Sets the values the smoothers glide to (20 ms one-pole), with the same clamping as snapTo.
        A mono range at or below 20.05 Hz switches the mono range off (a 10 ms crossfade). */
    void setTargets (float width, float monoHz, float balance) noexcept;

    /** Processes n samples in place on two buffers of at least n samples. The true variant also
        follows the output correlation; the false one leaves it to measure(). */
    template<bool followCorrelation>
    void run (float* left, float* right, int n) noexcept;

    /** Follows the correlation over n finished output samples without processing them; nothing
        happens for a null pointer or n < 1. */
    void measure (const float* left, const float* right, int n) noexcept;

    /** The output's left/right correlation over about 300 ms, -1..1 (0 right after prepare). */
    float correlation() const noexcept { return correlationValue.load (std::memory_order_relaxed); }

    //==============================================================================
    /** Inspection for tests and views on the audio thread's side. */
    float designedMonoHz() const noexcept { return designedHz; }
    bool monoRangeOff() const noexcept { return monoOff; }
    float monoOffRampPosition() const noexcept { return monoOffRamp; }

private:
    void design (float frequencyHz) noexcept;
    void accumulate (float l, float r) noexcept;
    void updateCorrelation() noexcept;
    bool acceptWidth (float value, double& out) const noexcept;
    bool acceptMono (float value, double& out) const noexcept;
    bool acceptBalance (float value, double& out) const noexcept;

    float sampleRate = 48000.0f;
    double a1 = 0.0, a2 = 0.0, a3 = 0.0;
    // The same section as a state update: ic1' = u11 ic1 + u12 ic2 + v1 x,
    // ic2' = u21 ic1 + u22 ic2 + v2 x, hp = a1 (x - ic2) - h1 ic1 (shorter dependency chains).
    double u11 = 0.0, u12 = 0.0, u21 = 0.0, u22 = 0.0, v1 = 0.0, v2 = 0.0, h1 = 0.0;
    double stage1Ic1 = 0.0, stage1Ic2 = 0.0;
    double stage2Ic1 = 0.0, stage2Ic2 = 0.0;
    qb::dsp::OnePoleGlide<double> width, mono, balance;
    float designedHz = 120.0f;
    bool monoOff = false;
    float monoOffRamp = 0.0f;
    float rampStep = 1.0f / 480.0f;
    float correlationCoefficient = 0.0f;
    float sumLL = 1.0e-20f, sumRR = 1.0e-20f, sumLR = 0.0f;
    std::atomic<float> correlationValue{0.0f};
};

} // namespace qb::image
