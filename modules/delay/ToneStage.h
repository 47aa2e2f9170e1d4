#pragma once

#include "foundation/dsp/LaneMath.h"

#include <cstdint>

namespace qbdelay_m2
{
/** Second-order Butterworth low-pass or high-pass (Q = 1/sqrt 2) with a cutoff that glides in
    log frequency and an on/off amount that crossfades filtered and unfiltered signal.

    Realised in an orthogonal state-space form whose state stays well-behaved while the
    coefficients change every sample. Two channels, double precision, audio thread; nothing
    allocates. */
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
        while nothing ramps (the usual case, eight stages a sample). */
    void advance (double sampleRate) noexcept
    {
        if (logRemaining > 0 || amountRemaining > 0)
            step (sampleRate);
    }

    void updateCoefficients (double sampleRate) noexcept;

    double process (double x, int channel) noexcept;

    /** Left and right at once (channel 0 and 1); inline, as the Delay's frame runs eight of
        these per sample. */
    using Lane = qb::dsp::lanemath::Lane;
    Lane processPair (Lane x) noexcept
    {
        if (amount != lastAmount)
            takeAmount (amount);
        const auto t = sqrtAmount * x;
        const auto old1 = s1;
        const auto old2 = s2;
        s1 = b1 * t + a11 * old1 + a12 * old2;
        s2 = b2 * t + a21 * old1 + a22 * old2;
        return dryShare * x + sqrtAmount * (d * t + c1 * old1 + c2 * old2);
    }

    /** Zeroes the state of both channels. */
    void reset() noexcept;

    bool isHighPass() const noexcept { return highPass; }
    double cutoffHz() const noexcept;
    double currentAmount() const noexcept { return amount; }

private:
    /** advance() while a ramp runs. */
    void step (double sampleRate) noexcept;
    /** A new amount: its square root and the dry share 1 - amount, once. */
    void takeAmount (double a) noexcept;

    bool highPass = false;
    // The coefficients, the same in both lanes (so that the pair form needs no broadcast).
    Lane a11{1.0, 1.0}, a12{}, a21{}, a22{1.0, 1.0};
    Lane b1{}, b2{}, c1{}, c2{}, d{1.0, 1.0};
    Lane s1{}, s2{};
    double logCutoff = 0.0, logTarget = 0.0, logStep = 0.0;
    double lastHz = -1.0, lastLogHz = -1.0;
    std::uint64_t logRemaining = 0;
    double amount = 0.0, amountTarget = 0.0, amountStep = 0.0;
    std::uint64_t amountRemaining = 0;
    double lastAmount = 0.0;
    Lane sqrtAmount{}, dryShare{1.0, 1.0};
};

/** First-order shelf pivoting on 1 kHz (or 0.45 sr below 2.2 kHz): a positive tilt lowers the
    lows by |tiltDb|, a negative one lowers the highs. Two channels, audio thread. */
class TiltStage
{
public:
    void setCoefficients (double tiltDb, double sampleRate) noexcept;
    double process (double x, int channel) noexcept;
    void reset() noexcept;

private:
    double b0 = 1.0, b1 = 0.0, a1 = 0.0;
    double x1[2]{}, y1[2]{};
};

} // namespace qbdelay_m2
