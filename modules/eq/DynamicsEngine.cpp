/*
 * Turns the input level around each active band into a gain offset that the band graphs read from
 * offsetDb. A sample passes the band's two detector sections, is rectified and smoothed by the
 * envelope, converted to dB and compared with the threshold. Coefficients are renewed only at the
 * start of a 32-sample block, whose position carries over between calls. Parameters are written to
 * params from outside before process; reset clears them, so they must be handed over again
 * afterwards.
 */
#include "modules/eq/DynamicsEngine.h"

#include "modules/eq/FilterDesign.h"

#include <algorithm>
#include <cmath>

namespace qb
{
namespace
{
// dynActive is left out, so the caller checks it separately. Range and threshold do count,
// although they do not enter the coefficients.
bool sameDetector (const BandDynamics& a, const BandDynamics& b) noexcept
{
    return a.dynRange == b.dynRange && a.dynAuto == b.dynAuto && a.dynThreshold == b.dynThreshold &&
           a.dynAttack == b.dynAttack && a.dynRelease == b.dynRelease && a.freq == b.freq && a.q == b.q;
}

inline double runSection (DynamicsEngine::DetectorSection& s, double x) noexcept
{
    const double y = s.b0 * x + s.s1;
    s.s1 = s.b1 * x - s.a1 * y + s.s2;
    s.s2 = s.b2 * x - s.a2 * y;
    return y;
}
} // namespace

void DynamicsEngine::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // At 48000 Hz the coefficient is 1/72000, about 0.0000139, and the warm-up below lasts 14400
    // samples.
    autoThresholdCoeff = 1.0 - std::exp (-1.0 / (1.5 * sampleRate));
    warmupSamples = (int) std::lround (0.3 * sampleRate);
    reset();
}

void DynamicsEngine::reset() noexcept
{
    for (auto& band : detector)
        for (auto& s : band)
            s.s1 = s.s2 = 0.0;
    envelope.fill (0.0);
    autoThresholdDb.fill (-120.0);
    detectorDb.fill (-120.0);
    autoReady.fill (false);
    warmupLeft.fill (0);
    attackCoeff.fill (0.0);
    releaseCoeff.fill (0.0);
    offsetDb.fill (0.0);
    params.fill (BandDynamics{});
    designed.fill (BandDynamics{});
    blockPos = 0;
}

void DynamicsEngine::redesignActiveBands() noexcept
{
    for (int b = 0; b < kNumBands; ++b)
    {
        const auto& p = params[(size_t) b];
        if (!p.dynActive)
            continue;
        // An entry without dynActive counts as not designed, which is how reset forces a new
        // design.
        if (designed[(size_t) b].dynActive && sameDetector (designed[(size_t) b], p))
            continue;
        designed[(size_t) b] = p;

        BandCoeffs bp;
        designBandPassComposed (p.freq, p.q, 12.0, sampleRate, bp);
        for (int k = 0; k < 2; ++k)
        {
            const SectionCoeffs c = k < bp.count ? bp.sections[(size_t) k] : SectionCoeffs{};
            // Only the coefficients are replaced; s1 and s2 run on, so the detector does not
            // restart when a setting moves.
            auto& s = detector[(size_t) b][(size_t) k];
            s.b0 = c.b0;
            s.b1 = c.b1;
            s.b2 = c.b2;
            s.a1 = c.a1;
            s.a2 = c.a2;
        }

        double attackMs = p.dynAttack, releaseMs = p.dynRelease;
        if (p.dynAuto)
        {
            // The automatic times shorten as the frequency rises: 100 Hz gives 80 and 800 ms,
            // limited to 50 and 400; 10 kHz gives 8 and 80 ms.
            const double r = std::sqrt (std::max (1.0, p.freq));
            attackMs = std::clamp (800.0 / r, 5.0, 50.0);
            releaseMs = std::clamp (8000.0 / r, 60.0, 400.0);
        }
        attackCoeff[(size_t) b] = 1.0 - std::exp (-1.0 / (attackMs / 1000.0 * sampleRate));
        releaseCoeff[(size_t) b] = 1.0 - std::exp (-1.0 / (releaseMs / 1000.0 * sampleRate));
    }
}

void DynamicsEngine::process (const float* const* channels, int numChannels, int numSamples) noexcept
{
    // A band whose dynamics are off must not keep pushing its last offset into the band gain.
    for (int b = 0; b < kNumBands; ++b)
        if (!params[(size_t) b].dynActive)
            offsetDb[(size_t) b] = 0.0;

    // The offsets of inactive bands are already cleared at this point, even when there is no audio
    // to read.
    if (numSamples < 1 || numChannels < 1 || channels == nullptr)
        return;

    const float* left = channels[0];
    const float* right = numChannels >= 2 ? channels[1] : nullptr;
    constexpr double kDbPerLn = 8.685889638065035; // 20 / ln 10

    // A compact list of band numbers keeps inactive bands out of the sample loop; level uses the
    // same positions as this list, not band numbers.
    int active[kNumBands];
    int numActive = 0;
    for (int b = 0; b < kNumBands; ++b)
        if (params[(size_t) b].dynActive)
            active[numActive++] = b;
    if (numActive == 0)
        return;

    int done = 0;
    while (done < numSamples)
    {
        const int chunk = std::min (32 - blockPos, numSamples - done);
        if (blockPos == 0)
            redesignActiveBands();

        // Sample by sample across the bands, in three passes so that the logarithm calls do not
        // force the filter and envelope state of every band out of registers.
        double level[kNumBands];
        for (int i = done; i < done + chunk; ++i)
        {
            const double x =
                right != nullptr ? ((double) left[i] + (double) right[i]) / 2.0 : (double) left[i];
            // Samples at or below -60 dB full scale do not move the automatic threshold, so it
            // does not sink during pauses.
            const bool audible = std::abs (x) > 0.001;

            for (int a = 0; a < numActive; ++a)
            {
                const auto b = (size_t) active[a];
                const double y = std::abs (runSection (detector[b][1], runSection (detector[b][0], x)));
                double env = envelope[b];
                // The attack coefficient applies while the rectified signal is above the envelope,
                // the release coefficient otherwise.
                env += (y - env) * (y > env ? attackCoeff[b] : releaseCoeff[b]);
                envelope[b] = env;
                // The small constant keeps the logarithm finite in silence, where the level
                // becomes -240 dB.
                level[a] = env + 1.0e-12;
            }

            for (int a = 0; a < numActive; ++a)
                level[a] = kDbPerLn * std::log (level[a]);

            for (int a = 0; a < numActive; ++a)
            {
                const auto b = (size_t) active[a];
                const auto& p = params[b];
                const double d = level[a];
                detectorDb[b] = d;

                if (audible)
                {
                    if (autoReady[b])
                    {
                        autoThresholdDb[b] += (d - autoThresholdDb[b]) * autoThresholdCoeff;
                    }
                    else
                    {
                        // A count of 0 means the warm-up has not begun. During the warm-up the
                        // automatic threshold follows the level itself, so in automatic mode the
                        // excess and the offset are 0; afterwards it moves by slow smoothing. Only
                        // audible samples are counted, and this also runs while the band uses its
                        // fixed threshold.
                        const int n = warmupLeft[b] != 0 ? warmupLeft[b] : warmupSamples;
                        autoThresholdDb[b] = d;
                        warmupLeft[b] = n - 1;
                        if (n <= 1)
                            autoReady[b] = true;
                    }
                }

                const double threshold = p.dynAuto ? autoThresholdDb[b] : p.dynThreshold;
                // A level 6 dB above the threshold gives half the range: with dynRange -8 the
                // offset is -4 dB. From 12 dB upwards it stays at the full range.
                offsetDb[b] = std::min (1.0, std::max (0.0, d - threshold) / 12.0) * p.dynRange;
            }
        }

        blockPos = blockPos + chunk < 32 ? blockPos + chunk : 0;
        done += chunk;
    }
}

} // namespace qb
