#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace qb::image::ui
{
/** Where the stereo-field view draws: the plot inside its bounds (34 px at the left for the
    frequency labels, 8 at the top, 10 at the right, 18 at the bottom for L, C and R), its centre
    line and the quarter lines where fully panned in-phase content sits. Component coordinates. */
struct FieldGeometry
{
    juce::Rectangle<float> bounds;
    juce::Rectangle<float> plot;
    float centreX = 0.0f;
    float halfWidth = 0.0f;
    float quarterLeftX = 0.0f;
    float quarterRightX = 0.0f;

    float bottom() const noexcept { return plot.getBottom(); }

    /** The geometry of a view with local `bounds`. */
    static FieldGeometry of (juce::Rectangle<float> bounds) noexcept;

    /** Height of frequency `hz` on the log axis from 35 Hz (bottom edge) to `topHz` (top edge);
        below 35 Hz on the bottom edge, above topHz on the top edge. */
    float yOf (float hz, float topHz) const noexcept;
};

/** The frequency at which the Mono Range counts as off (nothing filtered). */
inline constexpr float kMonoRangeOffHz = 20.05f;

/** The shown Mono Range: `monoHz` rounded half away from zero, at least 21 (20 is "off"). */
int monoRangeShownHz (float monoHz) noexcept;

/** The side gain Width and Mono Range allow at `hz`: width × x⁴/(1 + x⁴), x = hz/monoHz, when the
    Mono Range is on, else width; clamped to 0..2 (not a number gives 0). Double precision. */
float wallGain (double hz, double width, double monoHz) noexcept;

/** The 97 points of each wall, bottom (35 Hz) to top (topHz). */
struct FieldWalls
{
    static constexpr int kPoints = 97;
    std::array<juce::Point<float>, kPoints> left, right;

    static FieldWalls build (const FieldGeometry& geometry, float topHz, float width, float monoHz);
};

/** How many of the 96 segments of `wall` touch `area` (Liang–Barsky clipping, edges included). */
int wallHits (const std::array<juce::Point<float>, FieldWalls::kPoints>& wall, juce::Rectangle<float> area);

/** Where the Mono Range label of `labelWidth` × 14 goes: the first of (right, above), (left,
    above), (right, below), (left, below), (centre, above), (centre, below) of the mono line that
    fits in the plot and crosses no wall; otherwise the admissible one crossing the fewest (the
    earliest on a tie); (right, above) when none fits. */
juce::Rectangle<float> monoLabelPlacement (const FieldGeometry& geometry, const FieldWalls& walls,
                                           float monoLineY, float labelWidth);

} // namespace qb::image::ui
