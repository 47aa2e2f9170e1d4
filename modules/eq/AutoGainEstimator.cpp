/*
 * Turns the analyzer's input spectrum and the band parameters into a gain that offsets the level
 * change the bands cause. tick() drains the capture, fetches a spectrum, smooths it across ticks
 * and passes it to correctionDb(), which weights it by frequency and compares its power before and
 * after the bands. Both share the scratch vectors and call allocate() before using them, so a
 * release() between calls costs only a new allocation.
 */
#include "modules/eq/AutoGainEstimator.h"

#include "modules/eq/AnalysisEngine.h"
#include "modules/eq/FilterDesign.h"
#include "modules/eq/KWeighting.h"

#include <algorithm>
#include <cmath>

namespace qb::plugin
{
void AutoGainEstimator::allocate()
{
    if (!freqs.empty())
        return;
    for (auto* v : {&freqs, &powers, &smoothed, &weights, &curveGain, &response})
        v->assign ((size_t) qb::analysis::AnalysisEngine::kMaxBins, 0.0);
}

void AutoGainEstimator::release()
{
    primed = false;
    // Swapping with an empty vector gives the memory back, which clear() would not, and leaves
    // `freqs` empty, the sign allocate() goes by.
    for (auto* v : {&freqs, &powers, &smoothed, &weights, &curveGain, &response})
        std::vector<double>().swap (*v);
}

std::optional<float> AutoGainEstimator::tick (qb::analysis::AnalysisEngine& analysis, const RawParams& params,
                                              double sampleRate)
{
    analysis.processPending (8);
    allocate();

    int count = 0;
    if (!analysis.computeAutoGainSpectrum (freqs.data(), powers.data(), count) || count <= 0)
        return std::nullopt;

    // The first spectrum is taken whole. Later ones move each bin about 4.3 % of the way: a bin at
    // 1.0 that now reads 2.0 becomes about 1.043.
    if (!primed)
    {
        std::copy (powers.begin(), powers.begin() + count, smoothed.begin());
        primed = true;
    }
    else
    {
        for (int k = 0; k < count; ++k)
            smoothed[(size_t) k] += (powers[(size_t) k] - smoothed[(size_t) k]) * kSmoothing;
    }

    const double correction = correctionDb (freqs.data(), smoothed.data(), count, params, sampleRate);
    return (float) std::pow (10.0, correction / 20.0);
}

double AutoGainEstimator::correctionDb (const double* f, const double* p, int count, const RawParams& params,
                                        double fs)
{
    if (count <= 0 || !(fs > 0.0))
        return 0.0;
    allocate();
    count = std::min (count, (int) weights.size());

    for (int k = 0; k < count; ++k)
        weights[(size_t) k] =
            qb::analysis::KWeighting::shelfMagSq (f[k], fs) * qb::analysis::KWeighting::hpMagSq (f[k], fs);

    const double scale = (double) params.gainScale() / 100.0;
    std::fill (response.begin(), response.begin() + count, 0.0);

    for (const auto& r : params.bands)
    {
        // The negated comparisons also skip a band whose value is NaN.
        if (!(r.active() >= 0.5f) || !(r.bypass() < 0.5f))
            continue;

        BandState band;
        band.active = true;
        band.bypass = false;
        band.type = (int) r.type();
        band.placement = (int) r.placement();
        band.freq = r.freq();
        band.gain = r.gain();
        band.q = effectiveQ (band.type, r.q(), r.propQ() >= 0.5f, band.gain, scale);
        band.shape = r.shape();
        band.slope = r.slope();

        BandCoeffs coeffs;
        designBand (band, fs, scale, coeffs);
        if (coeffs.count < 1)
            continue;
        // Adding dB multiplies the bands' magnitudes; the floor keeps a null at −240 dB instead of
        // minus infinity.
        for (int k = 0; k < count; ++k)
            response[(size_t) k] +=
                20.0 * std::log10 (std::max (1.0e-12, std::abs (bandResponse (coeffs, f[k], fs))));
    }

    double before = 0.0, after = 0.0;
    for (int k = 0; k < count; ++k)
    {
        curveGain[(size_t) k] = std::pow (10.0, response[(size_t) k] / 10.0);
        before += weights[(size_t) k] * p[k];
        after += weights[(size_t) k] * p[k] * curveGain[(size_t) k];
    }
    // Silence has no ratio, so the correction is 0 dB. For a flat +6 dB curve `after` is about
    // 3.98 times `before`, giving −6 dB.
    if (!(before > 0.0) || !(after > 0.0))
        return 0.0;
    return std::clamp (10.0 * std::log10 (before / after), -kLimitDb, kLimitDb);
}

} // namespace qb::plugin
