#pragma once

#include "modules/eq/RawParams.h"

#include <optional>
#include <vector>

namespace qb::analysis
{
class AnalysisEngine;
}

namespace qb::plugin
{
/** The spectrum-weighted auto-gain estimate: the input spectrum of the last 4096 "Pre" samples,
    smoothed with a 1.5 s time constant, K-weighted, compared before and after the EQ's static
    curve; the correction is their power ratio, limited to ±24 dB. Message thread (the processor's
    66 ms timer). */
class AutoGainEstimator
{
public:
    static constexpr double kSmoothing = 0.04347126089697073; ///< 1 − e^(−(1/15) / 1.5) per tick
    static constexpr double kLimitDb = 24.0;

    AutoGainEstimator() = default;

    /** Forgets the smoothed spectrum. */
    void reset() noexcept { primed = false; }

    /** Forgets the smoothed spectrum and frees the spectrum scratch (about 0.8 MB), which the next
        tick or correction allocates again. Message thread, while auto gain is off. */
    void release();

    /** One tick: the new linear target, or nothing when no spectrum is available yet. */
    std::optional<float> tick (qb::analysis::AnalysisEngine& analysis, const RawParams& params,
                               double sampleRate);

    /** The correction in dB for a spectrum `powers` at `freqs` (count bins) through the EQ curve of
        the active, unbypassed bands read from `params` (placement, dynamics and output gain are
        not part of it). Uses and updates nothing but its own scratch. */
    double correctionDb (const double* freqs, const double* powers, int count, const RawParams& params,
                         double sampleRate);

private:
    void allocate();

    // Spectrum scratch: allocated on first use (message thread), freed by release.
    std::vector<double> freqs, powers, smoothed, weights, curveGain, response;
    bool primed = false;
};

} // namespace qb::plugin
