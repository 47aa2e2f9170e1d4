#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The fixed geometry of the Limit editor's columns (the three fader columns and the gain-reduction
    meter share it), in a column's own pixels: a column is 72 px wide and at least 392 px tall,
    whatever size it is given, and the editor scales the whole design surface instead. Also the
    faders' dB scales and the one-pole ballistics of the Limit's meters. Pure functions. */
namespace qb::limit::ui::column
{
/** The scale runs from y 88 (its top value) to y 360 (its bottom value), 4 px inside the track. */
inline constexpr int kScaleTopY = 88;
inline constexpr int kScaleBottomY = 360;
inline constexpr int kScaleHeight = kScaleBottomY - kScaleTopY;

/** Clicks above this y (the caption's top) pass to whatever lies behind a fader column. */
inline constexpr int kHitTopY = 60;

/** The track (x 25, y 84, 22 × 280), the caption (0, 60, 72 × 16) and the value text (0, 372, 72 × 20). */
juce::Rectangle<int> track() noexcept;
juce::Rectangle<int> caption() noexcept;
juce::Rectangle<int> value() noexcept;

/** A fader scale: its top value and its span in dB, marked every kMarkStepDb from the top. */
struct Scale
{
    float topDb;
    float spanDb;
};

/** 0 dB at the top, −30 dB at the bottom: threshold and ceiling. */
inline constexpr Scale kLevelScale{0.0f, 30.0f};
/** +12 dB at the top, −12 dB at the bottom: the input trim. */
inline constexpr Scale kTrimScale{12.0f, 24.0f};
/** Every meter of a fader column reads dBFS on the level scale, whatever its thumb's scale. */
inline constexpr Scale kMeterScale = kLevelScale;

/** A column's width, which its marks' labels stay within. */
inline constexpr int kWidth = 72;

/** A column's tick marks left of the track label the scale its thumb moves on, so the thumb sits
    beside the mark its value text names: 0, −6 … −30 on the level scale, +12, +6, 0, −6, −12 on
    the trim scale. Where the meter's scale differs from the thumb's (the In column), the meter's
    own marks, 0 … −30, stand right of the track. */
inline constexpr int kMarkStepDb = 6;
inline constexpr int kMaxMarks = 6;

/** The marks of `scale`, top to bottom; the first `count` entries are used. */
struct Marks
{
    std::array<int, kMaxMarks> db{};
    int count = 0;
};
Marks marksOf (Scale scale) noexcept;

/** A mark's label: the whole number with a plus sign above 0 ("+6", "0", "-6"). */
juce::String markText (int db);

/** The y of `db`: 88 + 272 × min (1, (top − db) / span), 88 above the top, rounded half away from
    zero. A non-finite value sits at the top. */
int yForDb (float db, Scale scale) noexcept;

/** The value a pointer at `y` asks for: the top value above y 88, the bottom value below y 360,
    linear between. */
float dbForY (float y, Scale scale) noexcept;

/** The step of a linked drag: both faders move by the same d = wanted − start, limited so that
    start + d and partnerStart + d both stay within rangeStart … rangeEnd (the upper bound is applied
    first, so the lower one wins when they cross). */
float linkedStep (float wantedDb, float startDb, float partnerStartDb, float rangeStart,
                  float rangeEnd) noexcept;

/** The Limit meters' ballistics: 20 ms attack, 250 ms release. One update of `dtSeconds` moves
    `shown` towards `target` as a one-pole filter; with dt ≤ 0 the target is taken as it is. */
inline constexpr double kAttackSeconds = 0.02;
inline constexpr double kReleaseSeconds = 0.25;
float follow (float shown, float target, double dtSeconds) noexcept;

} // namespace qb::limit::ui::column
