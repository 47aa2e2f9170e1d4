// The curve view's rules without a component: level range steps and glide, the level grid,
// node hits and band cycling, its texts, and where the floating panel, pill and chip go.

#include "modules/eq/ui/CurveViewRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace model = qb::ui::model;

namespace
{
// An index must lie in 0 to 23, since the cast to size_t hides a negative one and the array access
// checks no bounds. An empty list gives 24 false flags.
std::array<bool, 24> activeBands (std::initializer_list<int> bands)
{
    std::array<bool, 24> active{};
    for (const int b : bands)
        active[(size_t) b] = true;
    return active;
}

// Decodes the bytes as UTF-8. The symbols in the expected texts take several bytes each, which
// juce::String's plain char constructor would not read as one character.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}
} // namespace

TEST (CurveViewRulesTest, TheDisplayGrowsAtOnceAndShrinksOnlyWithinNinetyPercentOfASmallerStep)
{
    struct Case
    {
        const char* label;
        // need is the curve's extent, user the chosen range and displayed the range shown before
        // the call. The last one gives the rule its memory: the same need can hold a wide display
        // that it would not have opened.
        float need, user, displayed, expected;
    };
    // The expected values are the steps 3, 6, 12 and 30. Shrinking from 12 to 6 needs at most 0.9
    // * 6 = 5.4 dB, so 5.5 stays. From 30, a need of 2 is under 0.9 * 3 = 2.7 and goes straight to
    // 3.
    const Case cases[] = {
        {"a +9 dB bell leaves a 6 dB display for 12", 9.0f, 6.0f, 6.0f, 12.0f},
        {"+5.5 dB does not fit 90 % of 6: stays at 12", 5.5f, 6.0f, 12.0f, 12.0f},
        {"+5.4 dB fits 90 % of 6: back to 6", 5.4f, 6.0f, 12.0f, 6.0f},
        {"never below the user's range", 0.5f, 6.0f, 12.0f, 6.0f},
        {"within the 0.05 dB grow margin nothing grows", 6.04f, 6.0f, 6.0f, 6.0f},
        {"past 30 dB stays at 30", 45.0f, 3.0f, 12.0f, 30.0f},
        {"a 3 dB user range grows to the first step holding the curve", 8.0f, 3.0f, 3.0f, 12.0f},
        {"shrinking skips to the smallest step that fits", 2.0f, 3.0f, 30.0f, 3.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (model::nextDisplayedRange (c.need, c.user, c.displayed), c.expected);
    }

    // A fresh choice takes no previously shown range, so nothing holds the display wide. A need of
    // 8 passes 3 and 6 and lands on 12, and 31 gets the largest step although it does not fit.
    EXPECT_EQ (model::displayedRangeForChoice (8.0f, 3.0f), 12.0f);
    EXPECT_EQ (model::displayedRangeForChoice (2.0f, 3.0f), 3.0f);
    EXPECT_EQ (model::displayedRangeForChoice (31.0f, 12.0f), 30.0f);

    // 4.5 is 1.5 away from both 3 and 6. The 9 below is the same kind of tie, 3 away from both 6
    // and 12.
    EXPECT_EQ (model::snapLevelRange (4.5f), 3.0f); // a tie goes to the smaller step
    EXPECT_EQ (model::snapLevelRange (9.0f), 6.0f);
    EXPECT_EQ (model::snapLevelRange (13.0f), 12.0f);
    EXPECT_EQ (model::snapLevelRange (100.0f), 30.0f);
}

TEST (CurveViewRulesTest, OnlyGainTypesSetTheExtent)
{
    std::array<std::array<float, 1024>, 24> bands{};
    // Zero counts as a gain type here: band 0 keeps it and adds its 4 dB below. The untouched
    // bands have it too, but their flat 0 dB curves add nothing.
    std::array<int, 24> types{};
    bands[0].fill (4.0f);
    bands[1].fill (-40.0f);
    bands[2].fill (3.0f);
    types[1] = qb::HighPass;
    types[2] = qb::TiltShelf;
    // 4 + 3 = 7: the curves are summed before the extent is taken. With the high-pass counted, the
    // sum would be -33 dB.
    EXPECT_FLOAT_EQ (model::gainOnlyExtentDb (bands, types), 7.0f);
    types[0] = qb::Notch;
    EXPECT_FLOAT_EQ (model::gainOnlyExtentDb (bands, types), 3.0f);
}

TEST (CurveViewRulesTest, TheAxesGlideWithAPointSixteenSecondTimeConstant)
{
    model::RangeGlide glide;
    EXPECT_EQ (glide.step (6.0f, 10.0), 6.0f); // the first update jumps
    // 0.16 s after the first update is one time constant, so 1 - 1/e of the 6 dB step is done:
    // about 9.79.
    const float after = glide.step (12.0f, 10.16);
    EXPECT_NEAR (after, 6.0f + 6.0f * (1.0f - std::exp (-1.0f)), 1.0e-4f);
    EXPECT_EQ (glide.step (20.0f, 10.16), 20.0f); // an update without elapsed time jumps
    // Clearing the flag makes the next step count as a first one. Without it, the 0.04 s since the
    // last update would glide to about 22.2 instead of reaching 30.
    glide.primed = false;
    EXPECT_EQ (glide.step (30.0f, 10.2), 30.0f);
    glide.jumpTo (3.0f);
    EXPECT_EQ (glide.lastUpdateSeconds, 10.2); // a jump leaves the clock alone
    // The clock still reads 10.2, so this step sees 0.1 s of elapsed time and starts from the 3
    // set by the jump.
    EXPECT_GT (glide.step (30.0f, 10.3), 3.0f);
}

TEST (CurveViewRulesTest, GridTicksFollowTheDisplayedRange)
{
    // Joins the labels in the order they come back, so one string checks the step, the signs and
    // the bottom-to-top order together.
    const auto labels = [] (float top, float displayed)
    {
        juce::StringArray out;
        for (const auto& t : model::curveDbTicks (top, -top, displayed))
            out.add (t.label);
        return out.joinIntoString (" ");
    };
    EXPECT_EQ (labels (30.0f, 30.0f), "-30 -20 -10 0 +10 +20 +30");
    EXPECT_EQ (labels (12.0f, 12.0f), "-12 -9 -6 -3 0 +3 +6 +9 +12");
    EXPECT_EQ (labels (3.0f, 3.0f), "-3 -2 -1 0 +1 +2 +3");
    // The step of 3 comes from the 12 dB range, while the axis ends at 8.5 cut off the ticks at -9
    // and +9.
    EXPECT_EQ (labels (8.5f, 12.0f), "-6 -3 0 +3 +6"); // mid-glide: the displayed range's step

    struct Case
    {
        float range, step;
    };
    // Besides the display steps, the table holds zero, values between and beyond them, and a
    // negative range, which gets the step of its magnitude.
    const Case cases[] = {{0.0f, 1.0f}, {3.0f, 1.0f},  {6.0f, 1.0f},   {12.0f, 3.0f}, {30.0f, 10.0f},
                          {1.5f, 1.0f}, {24.0f, 6.0f}, {48.0f, 12.0f}, {7.0f, 1.0f},  {-30.0f, 10.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.range);
        EXPECT_EQ (model::curveDbLabelStep (c.range), c.step);
    }
}

TEST (CurveViewRulesTest, NodesAndBandsAreFoundByTheirRules)
{
    std::array<juce::Point<float>, 24> nodes{};
    nodes[2] = {100.0f, 100.0f};
    nodes[5] = {120.0f, 100.0f};
    nodes[7] = {300.0f, 300.0f};
    const auto active = activeBands ({2, 5, 7});

    // The last argument is a squared distance: 256 is 16 px. This point is 10 px from both node 2
    // and node 5.
    EXPECT_EQ (model::nearestNode (nodes, active, {110.0f, 100.0f}, 256.0f), 5); // a tie: the higher band
    EXPECT_EQ (model::nearestNode (nodes, active, {101.0f, 100.0f}, 256.0f), 2);
    EXPECT_EQ (model::nearestNode (nodes, active, {316.0f, 300.0f}, 256.0f), 7); // 16 px still hits
    // 17 px squared is 289, over the limit of 256.
    EXPECT_EQ (model::nearestNode (nodes, active, {317.0f, 300.0f}, 256.0f), -1);
    // The point lies exactly on node 2, but an inactive band cannot be hit.
    EXPECT_EQ (model::nearestNode (nodes, activeBands ({}), {100.0f, 100.0f}, 256.0f), -1);

    EXPECT_EQ (model::nextActiveBand (active, -1, 1), 2);  // "]" from nothing: the lowest
    EXPECT_EQ (model::nextActiveBand (active, -1, -1), 7); // "[" from nothing: the highest
    EXPECT_EQ (model::nextActiveBand (active, 7, 1), 2);   // wraps
    EXPECT_EQ (model::nextActiveBand (active, 2, -1), 7);
    // A lone active band is its own neighbour, so the search has to come all the way round to
    // where it began.
    EXPECT_EQ (model::nextActiveBand (activeBands ({9}), 9, 1), 9);
    EXPECT_EQ (model::nextActiveBand (activeBands ({}), -1, 1), -1);
}

TEST (CurveViewRulesTest, TextsReadAsTheUserSeesThem)
{
    // Band indices count from 0 and the texts from 1, so index 2 reads "Band 3".
    EXPECT_EQ (model::formatBandAccessibleName (2, qb::HighShelf, 1250.0), "Band 3 - High Shelf, 1.25 kHz");
    EXPECT_EQ (model::formatBandAccessibleName (0, qb::Bell, 440.4), "Band 1 - Bell, 440 Hz");
    // The type value 12 reads as Bell, so a cast number still gives a usable name.
    EXPECT_EQ (model::formatBandAccessibleName (23, (qb::FilterType) 12, 99.6), "Band 24 - Bell, 100 Hz");
    EXPECT_EQ (model::dragChipText (1200.0, 3.5), "1.20 kHz  +3.5 dB");
    EXPECT_EQ (model::dragChipText (80.0, -2.0), "80 Hz  -2.0 dB");
    // The unit is chosen by the rounded value: 999.7 would round to 1000 Hz and so moves to kHz. A
    // gain of zero carries no sign.
    EXPECT_EQ (model::dragChipText (999.7, 0.0), "1.00 kHz  0.0 dB"); // never "1000 Hz"
    // The first index is the soloed band and wins over the second, the auditioned one. In both, -1
    // means none, and with neither set the text says all bands.
    EXPECT_EQ (model::deltaBadgeText (2, 5, true), utf8 ("\xe2\x97\x89  BAND SOLO \xc2\xb7 BAND 3"));
    EXPECT_EQ (model::deltaBadgeText (-1, 5, true), utf8 ("\xe2\x97\x89  TRUE DELTA \xc2\xb7 BAND 6"));
    EXPECT_EQ (model::deltaBadgeText (-1, -1, true), utf8 ("\xe2\x97\x89  TRUE DELTA \xc2\xb7 ALL BANDS"));
    // With the last argument false there is no badge, whatever the indices.
    EXPECT_TRUE (model::deltaBadgeText (-1, -1, false).isEmpty());
    EXPECT_EQ (model::multiDeleteText (3), utf8 ("3 bands \xe2\x9c\x95"));
}

TEST (CurveViewRulesTest, ThePanelFlipsLeftNearTheRightEdgeAndBackOnlyWithRoomToSpare)
{
    const juce::Rectangle<float> plot (0.0f, 64.0f, 744.0f, 416.0f);
    const juce::Point<int> size (176, 167);

    auto p = model::placePennant ({400.0f, 200.0f}, size, 167.0f, plot, false);
    EXPECT_FALSE (p.onLeft);
    // The panel starts 32 px right of the node, 400 + 32 = 432, and is centred on it: 200 - 167 /
    // 2 = 116.5.
    EXPECT_EQ (p.bounds, juce::Rectangle<float> (432.0f, 116.5f, 176.0f, 167.0f));
    EXPECT_EQ (p.anchor, juce::Point<float> (432.0f, 200.0f));

    // Need 208 > room 204: left of the node, the tip on the panel's right edge.
    p = model::placePennant ({540.0f, 200.0f}, size, 167.0f, plot, false);
    EXPECT_TRUE (p.onLeft);
    EXPECT_EQ (p.bounds.getX(), 540.0f - 32.0f - 176.0f);
    EXPECT_EQ (p.anchor.x, p.bounds.getRight());

    // Back to the right only once the room exceeds the need by 24 px.
    EXPECT_TRUE (model::placePennant ({512.0f, 200.0f}, size, 167.0f, plot, true).onLeft);  // room 232
    // The last argument says that the panel was on the left before. Returning needs more than 208
    // + 24 = 232 px, so the 232 px at x = 512 are not enough and the 233 px here are. The margin
    // keeps the panel from flickering between sides during a small drag.
    EXPECT_FALSE (model::placePennant ({511.0f, 200.0f}, size, 167.0f, plot, true).onLeft); // room 233

    // Clamped into the plot; the tip follows the node within the panel's height.
    p = model::placePennant ({10.0f, 70.0f}, size, 167.0f, plot, false);
    // Centring would put the top at 70 - 83.5 = -13.5, above the plot's top edge at 64.
    EXPECT_EQ (p.bounds.getY(), 64.0f);
    EXPECT_EQ (p.anchor.y, 70.0f);
    p = model::placePennant ({10.0f, 479.0f}, size, 167.0f, plot, false);
    // The plot ends at 64 + 416 = 480, while a centred panel would reach down to 562.5.
    EXPECT_EQ (p.bounds.getBottom(), 480.0f);
    EXPECT_EQ (p.anchor.y, 479.0f);
    p = model::placePennant ({100.0f, 300.0f}, size, 167.0f, {0.0f, 0.0f, 120.0f, 100.0f}, false);
    EXPECT_EQ (p.bounds.getPosition(), juce::Point<float> (0.0f, 0.0f)); // too small: the top-left wins
}

TEST (CurveViewRulesTest, APanelThatGrewAfterItsBandWasShownGrowsDownwardsAndStaysInsideThePlot)
{
    const juce::Rectangle<float> plot (0.0f, 0.0f, 744.0f, 416.0f);
    const juce::Point<int> unfolded (176, 278); // a bell with its dynamics unfolded, shown folded (167)

    // Room below: the top stays where the folded panel had it.
    auto p = model::placePennant ({443.0f, 150.0f}, unfolded, 167.0f, plot, false);
    // The third argument, the height when first shown, sets the top: 150 - 167 / 2 = 66.5.
    // Centring by the present height of 278 would move the top to 11.
    EXPECT_EQ (p.bounds, juce::Rectangle<float> (475.0f, 66.5f, 176.0f, 278.0f));

    // The reported case (a bell at 1 kHz, -6 dB, in the 416-px plot): lifted to end at the bottom.
    p = model::placePennant ({443.0f, 311.5f}, unfolded, 167.0f, plot, false);
    // The top would be 311.5 - 83.5 = 228 and the bottom 506, past 416, so the panel rises to 416
    // - 278 = 138.
    EXPECT_EQ (p.bounds, juce::Rectangle<float> (475.0f, 138.0f, 176.0f, 278.0f));
    EXPECT_EQ (p.anchor.y, 311.5f);

    // A panel that shrank keeps its top too.
    p = model::placePennant ({443.0f, 300.0f}, {176, 128}, 278.0f, plot, false);
    // 300 - 278 / 2 = 161, from the earlier height. Its own 128 px would give 236.
    EXPECT_EQ (p.bounds.getY(), 161.0f);
}

TEST (CurveViewRulesTest, WhatFloatsOverThePlotMovesUpOrDownTheLeastToKeepClearOfItsFixedParts)
{
    using Rect = juce::Rectangle<float>;
    const Rect plot (0.0f, 0.0f, 744.0f, 416.0f);
    // The level-range box and the analyzer's settings button of a 744-px plot.
    const std::vector<Rect> topRight{{642.0f, 7.0f, 68.0f, 22.0f}, {714.0f, 6.0f, 24.0f, 24.0f}};
    struct Case
    {
        const char* label;
        Rect area, bounds;
        std::vector<Rect> fixed;
        std::optional<Rect> expected;
    };
    // The moves keep a 4 px gap. Below the range box that is 29 + 4 = 33, below the button 30 + 4
    // = 34. Near the bottom, going above costs 24 px (380 - 4 - 30 = 346), while going below would
    // leave the plot.
    const Case cases[] = {
        {"clear already: left as it is",
         {100.0f, 100.0f, 176.0f, 167.0f},
         plot,
         topRight,
         Rect (100.0f, 100.0f, 176.0f, 167.0f)},
        {"over the range box: 4 px below it",
         {600.0f, 0.0f, 80.0f, 22.0f},
         plot,
         topRight,
         Rect (600.0f, 33.0f, 80.0f, 22.0f)},
        {"over both: below the lower of the two",
         {650.0f, 0.0f, 80.0f, 22.0f},
         plot,
         topRight,
         Rect (650.0f, 34.0f, 80.0f, 22.0f)},
        {"a fixed part near the bottom: above it, the nearer way",
         {320.0f, 370.0f, 50.0f, 30.0f},
         plot,
         {{300.0f, 380.0f, 100.0f, 30.0f}},
         Rect (320.0f, 346.0f, 50.0f, 30.0f)},
        {"no room below or above: no place",
         {600.0f, 0.0f, 80.0f, 22.0f},
         {0.0f, 0.0f, 744.0f, 40.0f},
         topRight,
         std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (model::clearOfFixedAreas (c.area, c.fixed, c.bounds, model::kFixedAreaGap), c.expected);
    }

    // A panel whose side has no clear place up or down goes to the other side of its node.
    const auto p = model::placePennant ({500.0f, 10.0f}, {176, 110}, 110.0f, {0.0f, 0.0f, 744.0f, 120.0f},
                                        false, topRight);
    // The 244 px of room on the right would be wide enough, but there the panel spans x 532 to
    // 708, across the range box. Below the box it would need 33 + 110 = 143 px of a 120 px plot,
    // so it goes left, to 500 - 32 - 176 = 292.
    EXPECT_TRUE (p.onLeft);
    EXPECT_EQ (p.bounds, Rect (292.0f, 0.0f, 176.0f, 110.0f));
    EXPECT_EQ (p.anchor, juce::Point<float> (468.0f, 10.0f));
}

TEST (CurveViewRulesTest, ThePanelHoldsForPointSevenSecondsThenFadesOverPointOneFive)
{
    EXPECT_EQ (model::pennantAlpha (0.0), 1.0f);
    EXPECT_EQ (model::pennantAlpha (700.0), 1.0f);
    // The argument is in milliseconds: 75 of the 150 ms of fading have passed.
    EXPECT_NEAR (model::pennantAlpha (775.0), 0.5f, 1.0e-6f);
    EXPECT_EQ (model::pennantAlpha (850.0), 0.0f);
    // Long after the fade the value rests at 0 and does not turn negative.
    EXPECT_EQ (model::pennantAlpha (5000.0), 0.0f);
}

TEST (CurveViewRulesTest, PillAndChipStayInsideTheView)
{
    const juce::Point<int> view (744, 416);
    // The pill sits 8 px off the lasso's top-right corner: x = 150 + 8 and y = 200 - 8 - 22. The
    // cases below push it past an edge, where it stops 4 px inside the view.
    EXPECT_EQ (model::multiDeletePillBounds ({100.0f, 200.0f, 50.0f, 10.0f}, 80, view),
               juce::Rectangle<int> (158, 170, 80, 22));
    EXPECT_EQ (model::multiDeletePillBounds ({100.0f, 20.0f, 50.0f, 10.0f}, 80, view).getY(), 4);
    EXPECT_EQ (model::multiDeletePillBounds ({-60.0f, 200.0f, 50.0f, 10.0f}, 80, view).getX(), 4);
    EXPECT_EQ (model::multiDeletePillBounds ({700.0f, 200.0f, 40.0f, 10.0f}, 80, view).getX(), 744 - 80 - 4);

    const juce::Rectangle<float> plot (0.0f, 0.0f, 744.0f, 416.0f);
    EXPECT_EQ (model::dragChipBounds ({100.0f, 100.0f}, 90.0f, plot),
               juce::Rectangle<float> (110.0f, 110.0f, 90.0f, 22.0f));
    // Right and below, the chip would end at x = 800 and y = 432, outside the plot. It flips on
    // both axes to the pointer's other side, 700 - 10 - 90 = 600 and 400 - 10 - 22 = 368.
    EXPECT_EQ (model::dragChipBounds ({700.0f, 400.0f}, 90.0f, plot),
               juce::Rectangle<float> (600.0f, 368.0f, 90.0f, 22.0f));
    // Neither side can hold 800 px, so the left margin of 2 px wins and the chip runs over on the
    // right.
    EXPECT_EQ (model::dragChipBounds ({50.0f, 5.0f}, 800.0f, plot).getX(), 2.0f); // wider than the plot
}
