/*
 * Smooths a spectrum across frequency and over time. The first two functions turn an octave width
 * into a number of points for the triangular average; TraceBallistics keeps a row of its own that
 * follows its targets at separate rising and falling speeds.
 */
#include "modules/eq/ui/SpectrumSmoothing.h"

#include <algorithm>
#include <cmath>

namespace qb::ui::model
{
double pointsPerOctave (const qb::analysis::DisplayFrame& frame) noexcept
{
    const double lo = frame.freqHz.front();
    const double hi = frame.freqHz.back();
    // Written as a negation so that NaN limits also take this branch.
    if (!(lo > 0.0 && lo < hi))
        return 1.0;
    return (double) (qb::analysis::DisplayFrame::kPoints - 1) / std::log2 (hi / lo);
}

int smoothingHalfWidth (double octaves, double ppo) noexcept
{
    return std::max (1, (int) std::lround (octaves * ppo * 0.5));
}

void smoothTriangular (const SpectrumRow& in, SpectrumRow& out, int h) noexcept
{
    const int last = (int) in.size() - 1;
    for (int k = 0; k <= last; ++k)
    {
        double sum = 0.0, weights = 0.0;
        // The window is cut at the ends, and dividing by the weights used keeps a flat row flat.
        // With h = 1 the weights are 1, 2, 1. The two rows must be distinct, since later points
        // reread earlier input.
        for (int l = std::max (0, k - h); l <= std::min (last, k + h); ++l)
        {
            const double w = (double) (h + 1 - std::abs (l - k));
            sum += w * (double) in[(size_t) l];
            weights += w;
        }
        out[(size_t) k] = (float) (sum / weights);
    }
}

bool TraceBallistics::step (const SpectrumRow& target, double dt) noexcept
{
    if (!primed)
    {
        values = target;
        primed = true;
        return false;
    }

    // Measured before the move.
    float d = 0.0f;
    for (size_t i = 0; i < values.size(); ++i)
        d = std::max (d, std::abs (target[i] - values[i]));

    if (dt > 0.0)
    {
        const auto up = (float) (1.0 - std::exp (-dt / attackSeconds));
        const auto down = (float) (1.0 - std::exp (-dt / releaseSeconds));
        for (size_t i = 0; i < values.size(); ++i)
        {
            const float diff = target[i] - values[i];
            values[i] += diff * (diff > 0.0f ? up : down);
        }
    }
    return d < kSettledDb;
}

void TraceBallistics::clear() noexcept
{
    values.fill (0.0f);
    primed = false;
}

} // namespace qb::ui::model
