/*
 * Turns the view's bounds and the Width and Mono Range settings into the coordinates the stereo
 * field is drawn at. FieldGeometry::of fixes the plot first, because the wall points and the label
 * position are derived from it. FieldWalls::build samples wallGain up the log axis through yOf,
 * and monoLabelPlacement then tests label positions against those walls with wallHits. Everything
 * is computed from the arguments, with no state kept between calls.
 */
#include "modules/image/ui/StereoFieldGeometry.h"

#include <cmath>

namespace qb::image::ui
{
namespace
{
constexpr float kLeftMargin = 34.0f;
constexpr float kTopMargin = 8.0f;
constexpr float kRightMargin = 10.0f;
constexpr float kBottomMargin = 18.0f;
constexpr float kLowestHz = 35.0f;
constexpr float kLabelHeight = 14.0f;
} // namespace

FieldGeometry FieldGeometry::of (juce::Rectangle<float> b) noexcept
{
    FieldGeometry g;
    g.bounds = b;
    // Clamping after each subtraction gives a view smaller than its margins a plot of zero size,
    // not a negative one.
    const auto pw = std::max (0.0f, std::max (0.0f, b.getWidth() - kLeftMargin) - kRightMargin);
    const auto ph = std::max (0.0f, std::max (0.0f, b.getHeight() - kTopMargin) - kBottomMargin);
    g.plot = {b.getX() + kLeftMargin, b.getY() + kTopMargin, pw, ph};
    g.centreX = g.plot.getX() + pw * 0.5f;
    g.halfWidth = pw * 0.5f;
    g.quarterLeftX = g.centreX - g.halfWidth * 0.5f;
    g.quarterRightX = g.centreX + g.halfWidth * 0.5f;
    return g;
}

float FieldGeometry::yOf (float hz, float topHz) const noexcept
{
    const auto span = std::log (topHz / kLowestHz);
    // With topHz 3500, 350 Hz gives ln 10 / ln 100 = 0.5, half way up. A NaN hz fails the
    // comparison and lands on the bottom edge.
    const auto l = hz >= kLowestHz ? std::log (std::min (topHz, hz) / kLowestHz) : 0.0f;
    return span > 0.0f ? bottom() - l / span * plot.getHeight() : bottom();
}

int monoRangeShownHz (float monoHz) noexcept
{
    // std::round comes first because roundToInt alone takes ties to even: 22.5 must show as 23,
    // not 22.
    return std::max (21, juce::roundToInt (std::round (monoHz)));
}

float wallGain (double hz, double width, double monoHz) noexcept
{
    auto h = 1.0;
    if (monoHz > kMonoRangeOffHz)
    {
        const auto x = hz / monoHz;
        const auto x4 = x * x * x * x;
        // At hz = monoHz this is 0.5; an octave above it is 16/17, about 0.94.
        h = x4 / (1.0 + x4);
    }
    const auto gain = width * h;
    // NaN is tested first because clamp would pass it through.
    return std::isnan (gain) ? 0.0f : (float) std::clamp (gain, 0.0, 2.0);
}

FieldWalls FieldWalls::build (const FieldGeometry& g, float topHz, float width, float monoHz)
{
    FieldWalls walls;
    for (int k = 0; k < kPoints; ++k)
    {
        // Equal steps in log frequency are equal steps in height. The last point takes topHz
        // itself, so rounding in pow cannot move it off the top edge.
        const auto hz =
            k == kPoints - 1 ? (double) topHz : kLowestHz * std::pow ((double) topHz / kLowestHz, k / 96.0);
        const auto gain = wallGain (hz, width, monoHz);
        const auto y = g.yOf ((float) hz, topHz);
        // Gain 1 puts the walls on the quarter lines, and the maximum of 2 puts them on the plot's
        // edges.
        walls.left[(size_t) k] = {g.centreX - 0.5f * gain * g.halfWidth, y};
        walls.right[(size_t) k] = {g.centreX + 0.5f * gain * g.halfWidth, y};
    }
    return walls;
}

int wallHits (const std::array<juce::Point<float>, FieldWalls::kPoints>& wall, juce::Rectangle<float> r)
{
    int hits = 0;
    for (size_t i = 0; i + 1 < wall.size(); ++i)
    {
        const auto p = wall[i], q = wall[i + 1];
        const auto dx = q.x - p.x, dy = q.y - p.y;
        auto t0 = 0.0f, t1 = 1.0f;
        auto inside = true;

        // Each edge: the part of the segment on the inner side of it (edges count as inside).
        const auto clip = [&] (float denominator, float numerator)
        {
            if (denominator == 0.0f)
            {
                inside = inside && numerator >= 0.0f; // parallel: inside only within the span
                return;
            }
            // A negative denominator means the segment is entering across this edge, so it raises
            // t0; a positive one means it is leaving and lowers t1. What remains between t0 and t1
            // is inside all the edges handled so far.
            const auto t = numerator / denominator;
            if (denominator < 0.0f)
                t0 = std::max (t0, t);
            else
                t1 = std::min (t1, t);
        };
        clip (-dx, p.x - r.getX());
        clip (dx, r.getRight() - p.x);
        clip (-dy, p.y - r.getY());
        clip (dy, r.getBottom() - p.y);
        // Equality counts a segment that only touches a corner.
        if (inside && t0 <= t1)
            ++hits;
    }
    return hits;
}

juce::Rectangle<float> monoLabelPlacement (const FieldGeometry& g, const FieldWalls& walls, float yMono,
                                           float labelW)
{
    const auto& plot = g.plot;
    const auto xR = plot.getRight() - 2.0f - labelW;
    const auto xL = plot.getX() + 2.0f;
    const auto xC = g.centreX - labelW * 0.5f;
    const auto yA = yMono - 16.0f;
    const auto yB = yMono + 3.0f;
    const juce::Point<float> candidates[] = {{xR, yA}, {xL, yA}, {xR, yB}, {xL, yB}, {xC, yA}, {xC, yB}};

    const juce::Point<float>* best = nullptr;
    int bestHits = 0;
    for (const auto& c : candidates)
    {
        const auto fits = c.x >= plot.getX() && c.x + labelW <= plot.getRight() && c.y >= plot.getY() &&
                          c.y + kLabelHeight <= plot.getBottom() + 1.0f;
        if (!fits)
            continue;
        // The label grown by 1.2 px on every side (14 + 2.4 = 16.4 high), so a wall passing just
        // beside the text counts as a hit too.
        const juce::Rectangle<float> probe (c.x - 1.2f, c.y - 1.2f, std::max (0.0f, labelW + 2.4f), 16.4f);
        const auto hits = wallHits (walls.left, probe) + wallHits (walls.right, probe);
        if (hits == 0)
            return {c.x, c.y, labelW, kLabelHeight};
        // The strict comparison keeps the earlier candidate on a tie.
        if (best == nullptr || hits < bestHits)
        {
            best = &c;
            bestHits = hits;
        }
    }
    const auto at = best != nullptr ? *best : juce::Point<float> (xR, yA);
    return {at.x, at.y, labelW, kLabelHeight};
}

} // namespace qb::image::ui
