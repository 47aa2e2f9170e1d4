/*
 * Renders level bars, gain-reduction bars and headers into small images and checks sampled pixels,
 * and steps a PeakHold through a series of times. The fixture's helpers fix the box and the theme,
 * so a bar test passes just levels and scale, plus a height for the flat bar. Level bar tests find
 * gaps by alpha 0, the value of an unpainted pixel. The gain-reduction bar has a surface-coloured
 * ground, so its unlit part is compared with theme.surface instead.
 */
#include "foundation/ui/MeterPainters.h"
#include "foundation/ui/PeakHold.h"
#include "tests/foundation/ui/PaintProbe.h"

#include <gtest/gtest.h>

using namespace qb::ui;
using qb::test::colourDistance;

namespace
{
struct MeterFixture : ::testing::Test
{
    Theme theme = Theme::forId (ThemeId::aqua);

    // A 10 × 100 level bar on −60 … 0.
    juce::Image level (float lvl, float peak, float floor = -60.0f, float top = 0.0f)
    {
        return qb::test::paintInto (
            10, 100,
            [&] (juce::Graphics& g) {
                meter::paintLevelFill (g, {0.0f, 0.0f, 10.0f, 100.0f}, theme, lvl, peak, floor, top);
            });
    }

    juce::Image gr (float value, float hold, float range, float height = 100.0f)
    {
        // The image stays 100 rows high whatever the bar's height, so paint that lands below a
        // flat bar still shows up.
        return qb::test::paintInto (
            10, 100,
            [&] (juce::Graphics& g) {
                meter::paintGrBar (g, {0.0f, 0.0f, 10.0f, height}, theme, value, hold, range);
            });
    }

    /** Rows (at column 5) whose colour is near `c`. */
    static int rowsNear (const juce::Image& image, juce::Colour c, int tolerance = 40)
    {
        int n = 0;
        // Scans the whole column, so a stray cap or marker is found at any height, not just where
        // one is expected.
        for (int y = 0; y < image.getHeight(); ++y)
            n += colourDistance (image.getPixelAt (5, y), c) < tolerance ? 1 : 0;
        return n;
    }
};
} // namespace

TEST_F (MeterFixture, LevelBarFillsFromTheBottomAndCapsInDangerAtTheTop)
{
    // −30 is halfway up −60 … 0, so rows 50 to 99 are filled and row 40 stays clear. The peak of
    // −100 lies below the floor, which keeps the peak line out of the picture.
    const auto half = level (-30.0f, -100.0f);
    EXPECT_EQ (half.getPixelAt (5, 40).getAlpha(), 0);
    EXPECT_GT (half.getPixelAt (5, 60).getAlpha(), 200);
    EXPECT_EQ (rowsNear (half, theme.danger), 0);

    for (auto lvl : {0.0f, 10.0f})
    {
        SCOPED_TRACE (lvl);
        const auto full = level (lvl, -100.0f);
        EXPECT_GT (full.getPixelAt (5, 50).getAlpha(), 200);
        EXPECT_LT (colourDistance (full.getPixelAt (5, 1), theme.danger), 30); // the 3-pixel cap
        EXPECT_GT (colourDistance (full.getPixelAt (5, 5), theme.danger), 60);
        // A level of 10 must be clamped to the top and give the same picture as 0.
        EXPECT_FALSE (qb::test::differ (full, level (0.0f, -100.0f)));
    }

    EXPECT_TRUE (qb::test::isBlank (level (-70.0f, -100.0f)));
    // NaN has to draw nothing, just like a level below the floor.
    EXPECT_TRUE (qb::test::isBlank (level (std::numeric_limits<float>::quiet_NaN(), -100.0f)));
}

TEST_F (MeterFixture, PeakLineSitsAtThePeakAndTurnsDangerAtTheTop)
{
    EXPECT_TRUE (qb::test::isBlank (level (-70.0f, -60.0f))); // a peak at the floor draws nothing

    const auto mid = level (-70.0f, -30.0f);
    // y = 100 − 50 − 1 = 49, two pixels high.
    EXPECT_GT (mid.getPixelAt (5, 49).getAlpha(), 200);
    EXPECT_GT (mid.getPixelAt (5, 50).getAlpha(), 200);
    EXPECT_EQ (mid.getPixelAt (5, 48).getAlpha(), 0);
    EXPECT_EQ (mid.getPixelAt (5, 51).getAlpha(), 0);
    EXPECT_LT (colourDistance (mid.getPixelAt (5, 49), theme.accentSecondary.brighter (0.45f)), 8);

    // Here the formula gives 100 − 100 − 1 = −1, a row above the bar, yet the line must still show
    // at row 0.
    const auto atTop = level (-70.0f, 0.0f);
    EXPECT_LT (colourDistance (atTop.getPixelAt (5, 0), theme.danger), 8);
    EXPECT_EQ (atTop.getPixelAt (5, 3).getAlpha(), 0);
}

TEST_F (MeterFixture, AnInvertedScaleDrawsNoFillButKeepsTheCapAndPutsThePeakAtTheBottom)
{
    // floor −10 ≥ top −20: no fill; level −15 ≥ top: cap; peak −5 > floor: line at the bottom, danger.
    const auto image = level (-15.0f, -5.0f, -10.0f, -20.0f);
    EXPECT_LT (colourDistance (image.getPixelAt (5, 1), theme.danger), 30);
    EXPECT_EQ (image.getPixelAt (5, 50).getAlpha(), 0);
    // The peak's fraction is 0, so 100 − 0 − 1 = 99 would leave a single row inside the bar.
    // Finding danger at both 98 and 99 shows the line is moved up to keep its two rows.
    EXPECT_LT (colourDistance (image.getPixelAt (5, 98), theme.danger), 8);
    EXPECT_LT (colourDistance (image.getPixelAt (5, 99), theme.danger), 8);
}

TEST_F (MeterFixture, GainReductionBarHangsFromTheTopWithItsHoldMarker)
{
    const auto accent = theme.accent;
    // 6 of 24 dB fills 24.5 of the 98 inner rows, so the fill ends near row 25: row 10 is lit and
    // row 60 is not.
    const auto quarter = gr (6.0f, 0.04f, 24.0f);
    // Inner box 1 … 99; 25 % of 98 rows filled from y = 1.
    EXPECT_GT (colourDistance (quarter.getPixelAt (5, 10), theme.surface), 40);
    EXPECT_LT (colourDistance (quarter.getPixelAt (5, 60), theme.surface), 8);
    EXPECT_EQ (rowsNear (quarter, accent.brighter (0.4f), 10), 0); // hold 0.04: no marker

    const auto over = gr (30.0f, 0.0f, 24.0f);
    EXPECT_GT (colourDistance (over.getPixelAt (5, 95), theme.surface), 40); // the whole inner box

    // Range 0: frame only, and a hold marker at the top of the inner box.
    const auto noRange = gr (10.0f, 5.0f, 0.0f);
    EXPECT_LT (colourDistance (noRange.getPixelAt (5, 50), theme.surface), 8);
    EXPECT_LT (colourDistance (noRange.getPixelAt (5, 1), accent.brighter (0.4f)), 8);
    EXPECT_LT (colourDistance (noRange.getPixelAt (5, 2), accent.brighter (0.4f)), 8);

    // A hold of 12 on 24: marker at 1 + 49 − 1 = 49.
    const auto held = gr (0.0f, 12.0f, 24.0f);
    EXPECT_LT (colourDistance (held.getPixelAt (5, 49), accent.brighter (0.4f)), 8);
    EXPECT_LT (colourDistance (held.getPixelAt (5, 30), theme.surface), 8);
}

TEST_F (MeterFixture, AFlatGainReductionBarHasNoInnerHeightAndItsMarkerSitsBelowTheFrameTop)
{
    // Frame rows use up both pixels of the height, leaving none inside. Row 2 is already below the
    // bar's box, so the marker keeps its full thickness even there.
    const auto image = gr (12.0f, 6.0f, 24.0f, 2.0f);
    // ih = 0: no bar; the marker at y + 1 (the lower limit wins), 2 high.
    EXPECT_LT (colourDistance (image.getPixelAt (5, 1), theme.accent.brighter (0.4f)), 8);
    EXPECT_LT (colourDistance (image.getPixelAt (5, 2), theme.accent.brighter (0.4f)), 8);
    EXPECT_EQ (image.getPixelAt (5, 4).getAlpha(), 0);
}

TEST_F (MeterFixture, HeaderIsDrawnUpperCaseInTheDimTextColour)
{
    const auto image =
        qb::test::paintInto (80, 14,
                             [&] (juce::Graphics& g) {
                                 meter::paintHeader (g, "in", {0.4f, 0.3f, 80.0f, 14.0f}, theme);
                             });
    const auto lower =
        qb::test::paintInto (80, 14,
                             [&] (juce::Graphics& g) {
                                 meter::paintHeader (g, "IN", {0.0f, 0.0f, 80.0f, 14.0f}, theme);
                             });
    EXPECT_FALSE (qb::test::differ (image, lower)); // case and sub-pixel offsets make no difference
    // Two blank images would also pass the comparison above, so this makes sure text was really
    // drawn.
    EXPECT_GT (qb::test::countInked (image, image.getBounds(), 128), 5);
}

TEST (PeakHold, HoldsForOneAndAHalfSecondsThenFallsTwentyDbPerSecond)
{
    meter::PeakHold hold;
    EXPECT_EQ (hold.shown, -100.0f);
    EXPECT_EQ (hold.held, -100.0f);
    EXPECT_EQ (hold.heldAtMs, 0.0);

    hold.update (-6.0f, 1000.0);
    EXPECT_EQ (hold.shown, -6.0f);
    EXPECT_EQ (hold.held, -6.0f);
    EXPECT_EQ (hold.heldAtMs, 1000.0);

    struct Row
    {
        double at;
        float value, shown;
    };
    // The rows share one hold and must run in time order. The peak from 1000 is held until 2500,
    // so 3000 gives −6 − 20 × 0.5 = −16. By 3600 the line would be at −28; −20 is above it and
    // restarts the hold, which lasts up to and including 5100.
    const Row rows[] = {
        {1500.0, -40.0f, -6.0f},                            // holding
        {2500.0, -40.0f, -6.0f},                            // exactly 1.5 s: still held
        {3000.0, -40.0f, -16.0f},                           // 0.5 s of fall
        {3500.0, -40.0f, -26.0f}, {3600.0, -20.0f, -20.0f}, // the signal reaches the falling line: a new peak
        {5100.0, -40.0f, -20.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.at);
        hold.update (row.value, row.at);
        EXPECT_NEAR (hold.shown, row.shown, 1e-4f);
    }
    // The −40 at 5100 lay below the line, so it must not have moved the start of the hold.
    EXPECT_EQ (hold.heldAtMs, 3600.0);

    // A clock that steps back does not raise the line.
    hold.update (-90.0f, 100.0);
    EXPECT_NEAR (hold.shown, -20.0f, 1e-4f);

    hold.reset();
    EXPECT_EQ (hold.shown, -100.0f);
    EXPECT_EQ (hold.heldAtMs, 0.0);
}
