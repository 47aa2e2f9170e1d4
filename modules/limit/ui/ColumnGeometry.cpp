/*
 * Converts between decibels and pixels for the columns, and works out linked fader steps and meter
 * smoothing. yForDb and dbForY are inverses within the scale apart from pixel rounding, and both
 * clamp at its ends.
 */
#include "modules/limit/ui/ColumnGeometry.h"

#include <algorithm>
#include <cmath>

namespace qb::limit::ui::column
{
juce::Rectangle<int> track() noexcept
{
    return {25, 84, 22, 280};
}

juce::Rectangle<int> caption() noexcept
{
    return {0, kHitTopY, kWidth, 16};
}

juce::Rectangle<int> value() noexcept
{
    return {0, 372, kWidth, 20};
}

Marks marksOf (Scale scale) noexcept
{
    Marks marks;
    const auto top = static_cast<int> (std::lround (scale.topDb));
    const auto bottom = static_cast<int> (std::lround (scale.topDb - scale.spanDb));
    // The level scale gives 0 down to -30, six marks that fill the array exactly; the count test
    // stops a longer scale from writing past it.
    for (auto db = top; db >= bottom && marks.count < kMaxMarks; db -= kMarkStepDb)
        marks.db[static_cast<size_t> (marks.count++)] = db;
    return marks;
}

juce::String markText (int db)
{
    return db > 0 ? "+" + juce::String (db) : juce::String (db);
}

int yForDb (float db, Scale scale) noexcept
{
    // On the trim scale 0 dB gives 12 / 24 = 0.5, so y = 88 + 136 = 224.
    auto fraction = std::isfinite (db) && scale.spanDb > 0.0f ? (scale.topDb - db) / scale.spanDb : 0.0f;
    fraction = fraction < 0.0f ? 0.0f : std::min (fraction, 1.0f);
    return kScaleTopY + static_cast<int> (std::lround (static_cast<float> (kScaleHeight) * fraction));
}

float dbForY (float y, Scale scale) noexcept
{
    // Negated so that a NaN also lands here.
    if (!(y >= static_cast<float> (kScaleTopY)))
        return scale.topDb;
    const auto below = std::min (y, static_cast<float> (kScaleBottomY)) - static_cast<float> (kScaleTopY);
    return scale.topDb - scale.spanDb * below / static_cast<float> (kScaleHeight);
}

float linkedStep (float wantedDb, float startDb, float partnerStartDb, float rangeStart,
                  float rangeEnd) noexcept
{
    // From -6 with the partner at -2 in -30 to 0, a wanted 0 is cut to a step of 2, keeping the 4
    // dB offset.
    const auto lowest = std::max (rangeStart - startDb, rangeStart - partnerStartDb);
    const auto highest = std::min (rangeEnd - startDb, rangeEnd - partnerStartDb);
    return std::max (std::min (wantedDb - startDb, highest), lowest);
}

float follow (float shown, float target, double dtSeconds) noexcept
{
    if (!(dtSeconds > 0.0))
        return target;
    const auto tau = target > shown ? kAttackSeconds : kReleaseSeconds;
    // The exponential makes the movement depend on elapsed time, not on the number of updates.
    return target + (shown - target) * static_cast<float> (std::exp (-dtSeconds / tau));
}

} // namespace qb::limit::ui::column
