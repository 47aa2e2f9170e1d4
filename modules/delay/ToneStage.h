#pragma once

#include "foundation/dsp/LaneMath.h"

#include <cstdint>

namespace qbdelay_m2
{
/** Second-order Butterworth low-pass or high-pass (Q = 1/sqrt 2) with a cutoff that glides in
    log frequency and an on/off amount that crossfades filtered and unfiltered signal.

    Realised in an orthogonal state-space form whose state stays well-behaved while the
    coefficients change every sample. Up to four signals through the same filter (the Delay
    runs its feedback and its wet pair through one stage), double precision, audio thread;
    nothing allocates. */
class ToneStage
{
public:
    explicit ToneStage (bool isHighPass = false) noexcept
        : highPass (isHighPass)
    {
    }

    /** A new cutoff request in Hz; 0 or below switches the stage off (the cutoff parks at
        20 Hz for a high-pass, min(0.4 sr, 20 kHz) for a low-pass while the amount fades). */
    void set (double hz, double sampleRate, std::uint64_t rampSamples, bool immediate) noexcept;

    /** One sample of both ramps; recomputes the coefficients while the cutoff moves. Inline
        while nothing ramps (the usual case). */
    void advance (double sampleRate) noexcept
    {
        if (logRemaining > 0 || amountRemaining > 0)
            step (sampleRate);
    }

    void updateCoefficients (double sampleRate) noexcept;

    /** One sample of signal `channel` (0..3). */
    double process (double x, int channel) noexcept;

    /** Signals 0 and 1 at once; inline. */
    using Lane = qb::dsp::lanemath::Lane;
    Lane processPair (Lane x) noexcept
    {
        if (amount != lastAmount)
            takeAmount (amount);
        return runLanes (x, 0);
    }

    /** One sample of all four signals, in place, through stages[0] and stages[1], then the
        tilt (unless null), then stages[2] and stages[3]: the same arithmetic per signal as
        process, in 256-bit vectors where the processor has them. */
    static void processFourChain (ToneStage* const (&stages)[4], class TiltStage* tilt,
                                  double* values) noexcept;

    /** Zeroes the state of every signal. */
    void reset() noexcept;

    bool isHighPass() const noexcept { return highPass; }
    double cutoffHz() const noexcept;
    double currentAmount() const noexcept { return amount; }

private:
    /** Four doubles, one per signal: a coefficient (the same in every lane, so that no form
        needs a broadcast) or a state. */
    struct alignas (32) Four
    {
        double v[4];
    };

    /** advance() while a ramp runs. */
    void step (double sampleRate) noexcept;
    /** A new amount: its square root and the dry share 1 - amount, once. */
    void takeAmount (double a) noexcept;

    /** The filter on the signals from `first` on, as many as V holds (V is Lane or Wide). */
    template<typename V>
    [[gnu::always_inline]] static V at (const Four& f, int first) noexcept
    {
        V v;
        __builtin_memcpy (&v, f.v + first, sizeof (v));
        return v;
    }

    template<typename V>
    [[gnu::always_inline]] V runLanes (V x, int first) noexcept
    {
        const auto t = at<V> (sqrtAmount, first) * x;
        const auto old1 = at<V> (s1, first);
        const auto old2 = at<V> (s2, first);
        const V n1 = at<V> (b1, first) * t + at<V> (a11, first) * old1 + at<V> (a12, first) * old2;
        const V n2 = at<V> (b2, first) * t + at<V> (a21, first) * old1 + at<V> (a22, first) * old2;
        __builtin_memcpy (s1.v + first, &n1, sizeof (n1));
        __builtin_memcpy (s2.v + first, &n2, sizeof (n2));
        return at<V> (dryShare, first) * x +
               at<V> (sqrtAmount, first) *
                   (at<V> (d, first) * t + at<V> (c1, first) * old1 + at<V> (c2, first) * old2);
    }

    friend struct ToneKernel;

    bool highPass = false;
    Four a11{{1.0, 1.0, 1.0, 1.0}}, a12{}, a21{}, a22{{1.0, 1.0, 1.0, 1.0}};
    Four b1{}, b2{}, c1{}, c2{}, d{{1.0, 1.0, 1.0, 1.0}};
    Four s1{}, s2{};
    double logCutoff = 0.0, logTarget = 0.0, logStep = 0.0;
    double lastHz = -1.0, lastLogHz = -1.0;
    std::uint64_t logRemaining = 0;
    double amount = 0.0, amountTarget = 0.0, amountStep = 0.0;
    std::uint64_t amountRemaining = 0;
    double lastAmount = 0.0;
    Four sqrtAmount{}, dryShare{{1.0, 1.0, 1.0, 1.0}};
};

/** First-order shelf pivoting on 1 kHz (or 0.45 sr below 2.2 kHz): a positive tilt lowers the
    lows by |tiltDb|, a negative one lowers the highs. Up to four signals, audio thread. */
class TiltStage
{
public:
    void setCoefficients (double tiltDb, double sampleRate) noexcept;
    double process (double x, int channel) noexcept;
    void reset() noexcept;

private:
    friend struct ToneKernel;

    double b0 = 1.0, b1 = 0.0, a1 = 0.0;
    alignas (32) double x1[4]{};
    alignas (32) double y1[4]{};
};

} // namespace qbdelay_m2
