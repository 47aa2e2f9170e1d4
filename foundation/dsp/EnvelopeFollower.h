#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace qb::dsp
{
/** One-pole attack/release follower shared by the dynamics engines (compressor, gate, limiter).

    A rising input is followed with the attack time; a falling input with the release time and one
    of three release shapes. A fall never undershoots its input. The follower works on whatever
    unit its owner feeds it (linear amplitude, squared amplitude or dB of gain reduction); the
    linear shapes fall 60 units per release time, which makes sense for dB.

    Plain value class: `setTimes`/`setSampleRate` recompute the coefficients (one or two exp calls)
    and may run on the audio thread; `process` is allocation-free and lock-free. */
class EnvelopeFollower
{
public:
    enum ReleaseShape
    {
        exponential = 0,
        half = 1,  ///< mean of the exponential and the linear step
        linear = 2 ///< falls 60 units per release time
    };

    /** Sets rate, times (ms) and release shape, recomputes the coefficients and clears the value. */
    void prepare (double newSampleRate, float newAttackMs, float newReleaseMs,
                  int shape = exponential) noexcept
    {
        sampleRate = newSampleRate;
        setTimes (newAttackMs, newReleaseMs, shape);
        reset();
    }

    /** Changes the rate the coefficients are computed for; keeps the value. */
    void setSampleRate (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        updateCoefficients();
    }

    /** Changes times (ms) and release shape; keeps the value. Skips the exp calls when nothing moved. */
    void setTimes (float newAttackMs, float newReleaseMs, int shape = exponential) noexcept
    {
        releaseShape = shape;
        if (newAttackMs == attackMs && newReleaseMs == releaseMs && coefficientsValid)
            return;
        attackMs = newAttackMs;
        releaseMs = newReleaseMs;
        updateCoefficients();
    }

    /** Changes only the release time (ms), recomputing only the release coefficients. */
    void setReleaseMs (float newReleaseMs) noexcept
    {
        if (newReleaseMs == releaseMs && coefficientsValid)
            return;
        releaseMs = newReleaseMs;
        releaseCoeff = coefficientFor (releaseMs, sampleRate);
        releaseStep = stepFor (releaseMs, sampleRate);
    }

    /** Sets the release coefficient and step directly, for owners that share one per-sample
        computation between several followers (times in `releaseMs` are then only informative). */
    void setReleaseCoefficients (double coeff, double step) noexcept
    {
        releaseCoeff = coeff;
        releaseStep = step;
        coefficientsValid = false; // the next setTimes recomputes from the stored times
    }

    /** Feeds one input and returns the new value. A non-finite input leaves the follower unchanged. */
    double process (double x) noexcept
    {
        if (!std::isfinite (x))
            return value;

        if (x >= value)
        {
            value = x + (value - x) * attackCoeff;
            return value;
        }

        const double exponentialStep = (value - x) * releaseCoeff + x;
        switch (releaseShape)
        {
            case exponential:
                value = exponentialStep;
                break;
            case linear:
                value = std::max (value - releaseStep, x);
                break;
            case half:
                value = 0.5 * (exponentialStep + std::max (value - releaseStep, x));
                break;
            default:
                break;
        }
        // A fall never undershoots its input.
        if (x > value)
            value = x;
        return value;
    }

    /** process() for the exponential shape only, whatever `releaseShape` says: the per-sample
        form for owners that always release exponentially (compressor, limiter). */
    double processExponential (double x) noexcept
    {
        if (!std::isfinite (x))
            return value;
        const double coeff = x >= value ? attackCoeff : releaseCoeff;
        value = x + (value - x) * coeff; // a fall stays above x since 0 <= coeff < 1
        return value;
    }

    void reset() noexcept { value = 0.0; }
    void setValue (double v) noexcept { value = v; }
    double getValue() const noexcept { return value; }

    double getSampleRate() const noexcept { return sampleRate; }
    float getAttackMs() const noexcept { return attackMs; }
    float getReleaseMs() const noexcept { return releaseMs; }
    int getReleaseShape() const noexcept { return releaseShape; }
    double getAttackCoeff() const noexcept { return attackCoeff; }
    double getReleaseCoeff() const noexcept { return releaseCoeff; }
    double getReleaseStep() const noexcept { return releaseStep; }

    /** exp(-1 / (ms * 0.001 * rate)); 0 (instant) when the time or the rate is not positive. */
    static double coefficientFor (double ms, double rate) noexcept
    {
        if (!(ms > 0.0) || !(rate > 0.0) || !std::isfinite (ms) || !std::isfinite (rate))
            return 0.0;
        return std::exp (-1.0 / (ms * 0.001 * rate));
    }

    /** 60 / (ms * 0.001 * rate): the linear fall per sample; the largest double when not positive. */
    static double stepFor (double ms, double rate) noexcept
    {
        const double samples = ms * 0.001 * rate;
        if (!(samples > 0.0) || !std::isfinite (samples))
            return std::numeric_limits<double>::max();
        return 60.0 / samples;
    }

private:
    void updateCoefficients() noexcept
    {
        attackCoeff = coefficientFor (attackMs, sampleRate);
        releaseCoeff = coefficientFor (releaseMs, sampleRate);
        releaseStep = stepFor (releaseMs, sampleRate);
        coefficientsValid = true;
    }

    double sampleRate = 48000.0;
    float attackMs = 0.0f;
    float releaseMs = 0.0f;
    int releaseShape = exponential;
    double attackCoeff = 0.0;
    double releaseCoeff = 0.0;
    double releaseStep = 1.0;
    double value = 0.0;
    bool coefficientsValid = false;
};

} // namespace qb::dsp
