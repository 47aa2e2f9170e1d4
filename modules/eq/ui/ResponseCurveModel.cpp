/*
 * Turns the EQ's parameters into curves in dB for drawing. The update() overloads meet in the one
 * that takes a snapshot: it readies the frequency grid, lets fillBand() design and evaluate each
 * sounding band, and adds the rows into the total. The numerator and denominator arrays are
 * working space reused by each band, so bands must be filled one after another.
 */
#include "modules/eq/ui/ResponseCurveModel.h"

#include "foundation/dsp/Decibels.h"
#include "modules/eq/FilterDesign.h"
#include "modules/eq/ui/CoordMap.h"

#include <algorithm>
#include <cmath>

namespace qb::ui::model
{
namespace
{
/** The response floor: 20 log10 (1e-12) = −240 dB, in squared magnitude. */
constexpr double kFloorMagnitudeSq = 1.0e-24;

/** |b0 + b1 z⁻¹ + b2 z⁻²|² on the unit circle as a polynomial in s = sin² (ω/2):
    c0 + s (c1 + s c2). */
struct SquaredTerm
{
    double c0, c1, c2;

    // Follows from cos ω = 1 - 2s and cos 2ω = 1 - 8s + 8s². For 1 + z⁻¹ it gives 4 - 4s: 4 at
    // zero frequency and 0 at half the sample rate.
    static SquaredTerm of (double b0, double b1, double b2) noexcept
    {
        const double sum = b0 + b1 + b2;
        return {sum * sum, -4.0 * (b0 * b1 + b1 * b2 + 4.0 * b0 * b2), 16.0 * b0 * b2};
    }

    double at (double s) const noexcept { return c0 + s * (c1 + s * c2); }
};
} // namespace

double ResponseCurveModel::gridFrequency (int index, double sampleRate) noexcept
{
    const double top = CoordMap::topFrequencyFor (sampleRate);
    return 10.0 * std::pow (top / 10.0, (double) index / (double) (kPoints - 1));
}

void ResponseCurveModel::prepareGrid (double sampleRate)
{
    if (sampleRate == gridSampleRate)
        return;
    gridSampleRate = sampleRate;
    for (int i = 0; i < kPoints; ++i)
    {
        const double s =
            std::sin (juce::MathConstants<double>::pi * gridFrequency (i, sampleRate) / sampleRate);
        gridSinSq[(size_t) i] = s * s;
    }
}

void ResponseCurveModel::update (const qb::plugin::RawParams& reads, double sampleRate,
                                 const float* offsetsDb)
{
    update (qb::plugin::buildSnapshot (reads), sampleRate, offsetsDb);
}

void ResponseCurveModel::update (const qb::Snapshot& parameters, double sampleRate, const float* offsetsDb)
{
    prepareGrid (sampleRate);
    totalDb.fill (0.0f);

    for (int b = 0; b < kBands; ++b)
    {
        // A copy, so that the offset added below does not alter the caller's snapshot.
        auto band = parameters.bands[(size_t) b];
        auto& row = bandDb[(size_t) b];
        bandActive[(size_t) b] = band.active;

        if (!band.active || band.bypass)
        {
            row.fill (0.0f);
            continue;
        }
        // The snapshot already holds the effective Q, so the offset moves the gain and leaves the
        // Q alone.
        if (offsetsDb != nullptr)
            band.gain += (double) offsetsDb[b];

        fillBand (band, sampleRate, parameters.gainScale, row.data());
        for (int i = 0; i < kPoints; ++i)
            totalDb[(size_t) i] += row[(size_t) i];
    }
}

void ResponseCurveModel::fillBand (const qb::BandState& band, double sampleRate, double gainScale, float* row)
{
    qb::BandCoeffs coeffs;
    qb::designBand (band, sampleRate, gainScale, coeffs);
    const int count = std::min (coeffs.count, qb::BandCoeffs::kMaxSections);
    if (count < 1)
    {
        std::fill (row, row + kPoints, 0.0f);
        return;
    }

    // Squared magnitudes: numerator and denominator products per point, one pass per section
    // (the inner loops vectorise), then one logarithm per point.
    numerator.fill (1.0);
    denominator.fill (1.0);
    for (int k = 0; k < count; ++k)
    {
        const auto& c = coeffs.sections[(size_t) k];
        const auto num = SquaredTerm::of (c.b0, c.b1, c.b2);
        // The leading denominator coefficient is taken as 1, so the sections must come normalised.
        const auto den = SquaredTerm::of (1.0, c.a1, c.a2);
        for (int i = 0; i < kPoints; ++i)
        {
            const double s = gridSinSq[(size_t) i];
            numerator[(size_t) i] *= num.at (s);
            denominator[(size_t) i] *= den.at (s);
        }
    }

    for (int i = 0; i < kPoints; ++i)
    {
        double magSq = numerator[(size_t) i] / denominator[(size_t) i];
        if (!std::isfinite (magSq))
        {
            // Products under- or overflowed (very long cascades far from their corners): take the
            // ratio section by section instead.
            magSq = 1.0;
            const double s = gridSinSq[(size_t) i];
            for (int k = 0; k < count; ++k)
            {
                const auto& c = coeffs.sections[(size_t) k];
                magSq *= SquaredTerm::of (c.b0, c.b1, c.b2).at (s) / SquaredTerm::of (1.0, c.a1, c.a2).at (s);
            }
        }
        // The floor has to be the first argument: std::max returns its first argument when the
        // second is NaN, so NaN, like zero, ends at the floor instead of reaching the curve.
        row[i] = (float) qb::dsp::ratioToPowerDb (std::max (kFloorMagnitudeSq, magSq));
    }
}

} // namespace qb::ui::model
