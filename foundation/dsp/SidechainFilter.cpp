#include "foundation/dsp/SidechainFilter.h"

#include "foundation/dsp/Finite.h"

#include <algorithm>
#include <cmath>

namespace qb::dsp
{
namespace
{
// The eight-decimal constant gives Q = 0.70710678 exactly as designed, not the exact √2.
constexpr double kSqrt2 = 1.41421356;
constexpr double kTwoPi = 6.283185307179586476925286766559;

enum class Shape
{
    highPass,
    lowPass
};

/** Audio EQ Cookbook second-order high- or low-pass at Q = 0.70710678; pass-through when the
    corner is not finite or the rate not above zero. The state is left alone. */
void design (SidechainFilter::Section& s, Shape shape, double cornerHz, double rate) noexcept
{
    if (!std::isfinite (cornerHz) || !(rate > 0.0))
    {
        s.b0 = 1.0;
        s.b1 = s.b2 = s.a1 = s.a2 = 0.0;
        return;
    }

    const double f = cornerHz < 1.0 ? 1.0 : std::min (cornerHz, 0.49 * rate);
    const double w = kTwoPi * f / rate;
    const double sn = std::sin (w), cs = std::cos (w);
    const double alpha = sn / kSqrt2;
    const double a0 = 1.0 + alpha;

    if (shape == Shape::highPass)
    {
        s.b0 = (1.0 + cs) / 2.0 / a0;
        s.b1 = -(1.0 + cs) / a0;
    }
    else
    {
        s.b0 = (1.0 - cs) / 2.0 / a0;
        s.b1 = (1.0 - cs) / a0;
    }
    s.b2 = s.b0;
    s.a1 = -2.0 * cs / a0;
    s.a2 = (1.0 - alpha) / a0;
}

void copyCoefficients (const SidechainFilter::Section& from, SidechainFilter::Section& to) noexcept
{
    to.b0 = from.b0;
    to.b1 = from.b1;
    to.b2 = from.b2;
    to.a1 = from.a1;
    to.a2 = from.a2;
}
} // namespace

void SidechainFilter::prepare (double rate) noexcept
{
    sampleRate = rate;
    designed = false;
    redesignIfNeeded();
    reset();
}

void SidechainFilter::setCorners (double cornerA, double cornerB) noexcept
{
    if (!std::isfinite (cornerA) || !std::isfinite (cornerB))
        return;

    highPassHz = std::min (cornerA, cornerB);
    lowPassHz = std::max (cornerA, cornerB);
    redesignIfNeeded();
}

void SidechainFilter::redesignIfNeeded() noexcept
{
    // Ordinary equality: a corner that is not a number never matches, so it is designed again.
    if (designed && highPassHz == designedHighPassHz && lowPassHz == designedLowPassHz)
        return;

    designedHighPassHz = highPassHz;
    designedLowPassHz = lowPassHz;
    designed = true;

    design (sections[0], Shape::highPass, highPassHz, sampleRate);
    design (sections[2], Shape::lowPass, lowPassHz, sampleRate);
    copyCoefficients (sections[0], sections[1]);
    copyCoefficients (sections[2], sections[3]);
}

double SidechainFilter::processSample (double x) noexcept
{
    double v = finiteOrZero (x);

    for (auto& s : sections)
    {
        if (!std::isfinite (s.z1) || !std::isfinite (s.z2))
            s.z1 = s.z2 = 0.0;

        const double y = s.b0 * v + s.z1;
        s.z1 = s.b1 * v - s.a1 * y + s.z2;
        s.z2 = s.b2 * v - s.a2 * y;
        v = y;
    }

    return v;
}

void SidechainFilter::reset() noexcept
{
    for (auto& s : sections)
        s.z1 = s.z2 = 0.0;
}

} // namespace qb::dsp
