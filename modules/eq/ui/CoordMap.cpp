/*
 * Converts frequency and level to pixels and back by their share of the plot's span, logarithmic
 * for frequency and linear for level, with guards against empty spans and sizes.
 */
#include "modules/eq/ui/CoordMap.h"

#include <algorithm>
#include <cmath>

namespace qb::ui::model
{
double CoordMap::topFrequencyFor (double rate) noexcept
{
    // 48 kHz gives 22800 Hz; the 30 kHz cap takes over above about 63.2 kHz.
    return std::min (0.475 * rate, 30000.0);
}

float CoordMap::xForFrequency (double hz) const noexcept
{
    const auto lo = std::log (kBottomFrequencyHz);
    const auto span = std::log (topFrequency()) - lo;
    // A frequency of zero or less has no usable logarithm and lands on the left edge.
    const auto t = span > 0.0 && hz > 0.0 ? (std::log (hz) - lo) / span : 0.0;
    return bounds.getX() + bounds.getWidth() * (float) t;
}

float CoordMap::yForDb (float db) const noexcept
{
    const auto span = topDb - bottomDb;
    const auto t = span != 0.0f ? (db - bottomDb) / span : 0.0f;
    return bounds.getBottom() - t * bounds.getHeight();
}

double CoordMap::frequencyAtX (float x) const noexcept
{
    if (!(bounds.getWidth() > 0.0f))
        return kBottomFrequencyHz;
    const auto lo = std::log (kBottomFrequencyHz);
    const auto t = (double) (x - bounds.getX()) / (double) bounds.getWidth();
    return std::exp ((std::log (topFrequency()) - lo) * t + lo);
}

float CoordMap::dbAtY (float y) const noexcept
{
    if (!(bounds.getHeight() > 0.0f))
        return bottomDb;
    return (topDb - bottomDb) * (bounds.getBottom() - y) / bounds.getHeight() + bottomDb;
}

} // namespace qb::ui::model
