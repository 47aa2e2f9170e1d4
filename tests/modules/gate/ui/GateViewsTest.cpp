// The Gate editor's live views: the heartbeat that tells them processing stopped (with the
// 32-bit clock wrapping), the curve view (its curve, drags and gestures, the live dot), the activity
// lane (columns, idle scrolling, the processing-display rule, idle repaints) and the meter panel
// (layout, stale fall, holds, the reduction bar).

#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/LevelMeterPanel.h"
#include "modules/gate/ui/ActivityLane.h"
#include "modules/gate/ui/BlockHeartbeat.h"
#include "modules/gate/ui/CurveView.h"
#include "modules/gate/ui/MeterPanel.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/modules/gate/ui/GateUiFixture.h"

#include <cmath>

using namespace gate::ui;
using juce::Rectangle;
using qb::test::mouseDragOn;
using qb::test::mouseEventOn;

namespace
{
struct ViewsFixture : qb::test::GateUiFixture
{
    qb::ui::RefreshClock clock;
    juce::Component editor;

    void SetUp() override
    {
        GateUiFixture::SetUp();
        editor.setSize (760, 480);
    }

    template<typename C>
    C& show (C& c, Rectangle<int> bounds)
    {
        editor.addAndMakeVisible (c);
        c.setBounds (bounds);
        return c;
    }

    /** One block through the processor: the block counter moves. */
    void block (float amplitude = 0.0f) { run (std::vector<float> (512, amplitude)); }
};

void press (CurveView& view, juce::Point<float> at)
{
    view.mouseDown (mouseEventOn (view, juce::ModifierKeys::leftButtonModifier, 1, false, at));
}

void drag (CurveView& view, juce::Point<float> from, juce::Point<float> to)
{
    view.mouseDrag (mouseDragOn (view, from, to, juce::ModifierKeys::leftButtonModifier));
}
} // namespace

//==============================================================================
TEST (GateBlockHeartbeat, IsFreshForOneSecondAfterTheCounterMovedAcrossTheClocksWrap)
{
    struct Case
    {
        std::uint32_t start;
    } cases[] = {{5000u}, {0xFFFFFF00u}}; // the second wraps 256 ms in
    for (const auto& c : cases)
    {
        BlockHeartbeat beat;
        EXPECT_TRUE (beat.beat (7, c.start)) << "the first look counts as a move";
        EXPECT_TRUE (beat.beat (7, c.start + 999u)) << c.start;
        EXPECT_FALSE (beat.beat (7, c.start + 1000u)) << c.start;
        EXPECT_TRUE (beat.beat (8, c.start + 1500u)) << c.start;
        EXPECT_FALSE (beat.beat (8, c.start + 2600u)) << c.start;
    }
    EXPECT_EQ (BlockHeartbeat::wrapMs (4294967296.0 + 12.0), 12u);
    EXPECT_EQ (BlockHeartbeat::wrapMs (-5.0), 0u);
}

//==============================================================================
TEST (GateCurve, FollowsUnityDownToTheKneeThenLiesTheRangeBelowAndIsUnityWithoutSlopeOrRange)
{
    const curve::Settings defaults; // −45, 100, 3, 40
    struct Case
    {
        curve::Settings s;
        float input, output;
    } cases[] = {
        {defaults, 0.0f, 0.0f},
        {defaults, -30.0f, -30.0f},
        {defaults, -43.5f, -43.5f},
        {defaults, -50.0f, -90.0f},
        {defaults, -60.0f, -100.0f},
        {{-45.0f, 1.0f, 3.0f, 40.0f}, -55.0f, -55.0f},
        {{-45.0f, 100.0f, 3.0f, 0.0f}, -55.0f, -55.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR (curve::outputDb (c.s, c.input), c.output, 1e-4f) << c.input;
    // Inside the knee the curve bends below unity.
    EXPECT_LT (curve::outputDb (defaults, -45.0f), -45.0f);
    EXPECT_GT (curve::outputDb (defaults, -45.0f), -85.0f);

    const auto plot = curve::plotArea (644, 220);
    EXPECT_EQ (plot, Rectangle<float> (6.0f, 8.0f, 604.0f, 192.0f));
    EXPECT_EQ (curve::plotArea (20, 10), Rectangle<float> (6.0f, 8.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ (curve::xFor (plot, -30.0f), 6.0f + 302.0f);
    EXPECT_FLOAT_EQ (curve::yFor (plot, -120.0f), 200.0f);
    EXPECT_FLOAT_EQ (curve::levelAtX (plot, -100.0f), -60.0f);
    EXPECT_FLOAT_EQ (curve::levelAtX (plot, 2000.0f), 0.0f);
    EXPECT_FLOAT_EQ (curve::levelAtX (curve::plotArea (20, 220), 10.0f), -60.0f);
}

TEST_F (ViewsFixture, CurveDragsSetThresholdAndRangeWithinTheirLimitsInOneGestureEach)
{
    CurveView view (*proc, theme, clock);
    show (view, {4, 28, 644, 220});
    const auto plot = view.plot();
    const auto s = view.settings();
    const juce::Point<float> handle (curve::xFor (plot, -45.0f),
                                     curve::yFor (plot, curve::outputDb (s, -45.0f)));
    qb::test::GestureCounter threshold (&parameter ("threshold_db")), range (&parameter ("range_db"));

    // The handle, dragged beyond both edges.
    press (view, handle.translated (10.0f, 0.0f));
    EXPECT_EQ (view.dragMode(), curve::Drag::threshold);
    drag (view, handle, {-50.0f, handle.y});
    EXPECT_EQ (value ("threshold_db"), -60.0f);
    drag (view, handle, {900.0f, handle.y});
    EXPECT_EQ (value ("threshold_db"), 0.0f);
    drag (view, handle, {curve::xFor (plot, -30.0f), handle.y});
    EXPECT_NEAR (value ("threshold_db"), -30.0f, 0.1f);
    view.mouseUp (mouseEventOn (view));
    EXPECT_EQ (threshold.begins, 1);
    EXPECT_EQ (threshold.ends, 1);

    // The lower shelf left of the handle: down deepens, stopping at 100 dB.
    const auto shelf = juce::Point<float> (curve::xFor (plot, -55.0f),
                                           curve::yFor (plot, curve::outputDb (view.settings(), -55.0f)));
    press (view, shelf.translated (0.0f, 8.0f));
    EXPECT_EQ (view.dragMode(), curve::Drag::range);
    drag (view, shelf, shelf.translated (0.0f, 8.0f + plot.getHeight() * 0.25f)); // 15 dB deeper
    EXPECT_NEAR (value ("range_db"), 55.0f, 0.2f);
    drag (view, shelf, shelf.translated (0.0f, 2000.0f));
    EXPECT_EQ (value ("range_db"), 100.0f);
    drag (view, shelf, shelf.translated (0.0f, -2000.0f));
    EXPECT_EQ (value ("range_db"), 0.0f);
    view.mouseUp (mouseEventOn (view));
    EXPECT_EQ (range.begins, 1);
    EXPECT_EQ (range.ends, 1);

    // Far right of the handle: nothing.
    press (view, {plot.getRight() - 2.0f, plot.getBottom() - 2.0f});
    EXPECT_EQ (view.dragMode(), curve::Drag::none);
    view.mouseUp (mouseEventOn (view));
    EXPECT_EQ (threshold.begins + range.begins, 2);
}

TEST_F (ViewsFixture, ACurveDragEndsOnceOnCancelOrDestruction)
{
    auto view = std::make_unique<CurveView> (*proc, theme, clock);
    show (*view, {4, 28, 644, 220});
    qb::test::GestureCounter threshold (&parameter ("threshold_db"));
    const auto plot = view->plot();
    const juce::Point<float> handle (curve::xFor (plot, -45.0f),
                                     curve::yFor (plot, curve::outputDb (view->settings(), -45.0f)));

    press (*view, handle);
    view->cancelDrag();
    view->cancelDrag();
    EXPECT_EQ (threshold.ends, 1);
    EXPECT_EQ (view->dragMode(), curve::Drag::none);
    view->mouseUp (mouseEventOn (*view));
    EXPECT_EQ (threshold.ends, 1);

    press (*view, handle);
    view.reset();
    EXPECT_EQ (threshold.begins, 2);
    EXPECT_EQ (threshold.ends, 2);
}

TEST_F (ViewsFixture, TheDotFallsAwayASecondAfterProcessingStopsAndVanishesWithTheDisplay)
{
    CurveView view (*proc, theme, clock);
    show (view, {4, 28, 644, 220});
    run (qb::test::sine (1000.0, rate, (int) (0.5 * rate), 0.1f)); // about −20 dB
    tick (clock, 15);
    EXPECT_TRUE (view.showsDot());
    const auto live = view.displayedLevelDb();
    EXPECT_GT (live, -40.0f);

    // Stalled: held at the last detector level for a second, then falling with 0.25 s.
    const auto last = std::clamp (proc->detectorDb.load(), -60.0f, 0.0f);
    tick (clock, 12);                                  // 27 ticks after the one that saw the last block
    EXPECT_NEAR (view.displayedLevelDb(), last, 1.0f); // still settling from 0 dB
    tick (clock, 5);
    const auto before = view.displayedLevelDb();
    EXPECT_LT (before, last - 3.0f);
    tick (clock, 1);
    const auto expected = -60.0f + (before + 60.0f) * std::exp (-(1.0f / 30.0f) / 0.25f);
    EXPECT_NEAR (view.displayedLevelDb(), expected, 1e-3f);
    tick (clock, 60);
    EXPECT_FALSE (view.showsDot());

    // Display off: gone at once.
    run (qb::test::sine (1000.0, rate, (int) (0.2 * rate), 0.1f));
    tick (clock, 10);
    EXPECT_TRUE (view.showsDot());
    editor.getProperties().set (qb::ui::processingDisplayProperty, false);
    tick (clock, 1);
    EXPECT_FALSE (view.showsDot());
    EXPECT_EQ (view.displayedLevelDb(), -60.0f);
}

//==============================================================================
TEST_F (ViewsFixture, LaneColumnsFollowTheWidthAndAlwaysSpanFourSeconds)
{
    ActivityLane lane (*proc, theme, clock);
    struct Case
    {
        int width, columns;
        double samples;
    } cases[] = {{400, 400, 480.0}, {50, 100, 1920.0}, {752, 752, 4.0 * 48000.0 / 752.0}, {3000, 2000, 96.0}};
    for (const auto& c : cases)
    {
        show (lane, {0, 0, c.width, 60});
        EXPECT_EQ (lane.columns().size(), c.columns) << c.width;
        EXPECT_NEAR (lane.samplesPerColumn(), c.samples, 1e-6) << c.width;
    }
}

TEST_F (ViewsFixture, AStoppedHostScrollsFloorColumnsAndShowsNoSignalAnOffDisplayHoldsItFlat)
{
    ActivityLane lane (*proc, theme, clock);
    show (lane, {4, 254, 400, 60});
    EXPECT_TRUE (lane.showsNoSignal());
    feed (0.3f, 0.5);
    tick (clock, 1);
    EXPECT_FALSE (lane.columns().isBlank());
    const auto scrolled = lane.columns().completedColumns();
    EXPECT_GE (scrolled, 49u); // 0.5 s at 100 columns a second

    // For one second nothing scrolls; then floor columns at the same speed (100 a second).
    tick (clock, 29);
    EXPECT_EQ (lane.columns().completedColumns(), scrolled);
    tick (clock, 30);
    EXPECT_NEAR ((double) (lane.columns().completedColumns() - scrolled), 100.0, 4.0);
    EXPECT_FALSE (lane.showsNoSignal());
    tick (clock, 120);
    EXPECT_TRUE (lane.showsNoSignal());

    // An off display: flat, no text, and the FIFO still drained.
    feed (0.3f, 0.3);
    editor.getProperties().set (qb::ui::processingDisplayProperty, false);
    tick (clock, 1);
    EXPECT_TRUE (lane.columns().isBlank());
    EXPECT_FALSE (lane.showsNoSignal());
    EXPECT_EQ (proc->levelFifo.numReady(), 0);
}

TEST_F (ViewsFixture, AFlatIdleLaneRepaintsNothingAndPaintsItsTextOnlyWhenWide)
{
    ActivityLane lane (*proc, theme, clock);
    show (lane, {4, 254, 752, 60});
    editor.setVisible (true);
    auto& repaints = qb::test::recordRepaints (editor);
    tick (clock, 90); // stalled: floor columns scroll past floor columns
    repaints.clear();
    tick (clock, 30);
    EXPECT_EQ (repaints.count(), 0);
    set ("threshold_db", -30.0f);
    tick (clock, 1);
    EXPECT_EQ (repaints.count(), 1);

    // The threshold text (above its line at the right) and the dB labels show only from 130 px.
    const auto wide = qb::test::paintComponent (lane);
    EXPECT_GT (qb::test::countMarked (wide, {620, 0, 120, 30}, theme.backgroundRaised, 60), 10);
    // At −18 dB the value fits above its line, clear of "No signal"; the −36 label shows (the
    // labels next to the band give way).
    set ("threshold_db", -18.0f);
    lane.setBounds (4, 254, 129, 60);
    const auto narrow = qb::test::paintComponent (lane);
    EXPECT_EQ (qb::test::countMarked (narrow, {3, 30, 26, 12}, theme.backgroundRaised, 60), 0);
    EXPECT_EQ (qb::test::countMarked (narrow, {70, 1, 55, 12}, theme.backgroundRaised, 60), 0);
    lane.setBounds (4, 254, 130, 60);
    const auto labelled = qb::test::paintComponent (lane);
    EXPECT_GT (qb::test::countMarked (labelled, {3, 30, 26, 12}, theme.backgroundRaised, 60), 5);
    EXPECT_GT (qb::test::countMarked (labelled, {70, 1, 55, 12}, theme.backgroundRaised, 60), 10);
}

//==============================================================================
TEST_F (ViewsFixture, MeterPanelLayoutAndTheReductionBarWithoutHold)
{
    MeterPanel meters (*proc, theme, clock);
    show (meters, {654, 28, 104, 220});
    const auto& l = meters.panelLayout();
    EXPECT_EQ (l.header, Rectangle<int> (0, 0, 104, 14));
    EXPECT_EQ (l.in, Rectangle<int> (22, 14, 25, 206));
    EXPECT_EQ (l.gr, Rectangle<int> (50, 14, 25, 206));
    EXPECT_EQ (l.out, Rectangle<int> (78, 14, 26, 206));
    EXPECT_FALSE (meters.style().grHoldsPeak);
    EXPECT_EQ (qb::ui::meter::grFillEnd (l.gr, 30.0f, meters.style().grFullScaleDb), 14 + 103);
}

TEST_F (ViewsFixture, MetersFallThreeDbPerTickFromASecondAfterTheLastBlockWhileHoldsKeepTheirOwnTime)
{
    MeterPanel meters (*proc, theme, clock);
    show (meters, {654, 28, 104, 220});
    meters.setActive (true);
    feed (1.0f, 0.1);
    proc->grDb = 12.0f;
    tick (clock, 1); // the first tick on a now stopped processor counts as fresh
    const auto peak = meters.levels().inDb[0];
    EXPECT_NEAR (peak, 0.0f, 0.5f);
    EXPECT_EQ (meters.levels().bars, 2);

    tick (clock, 29); // 1 s in total: still fresh up to here
    EXPECT_EQ (meters.levels().inDb[0], peak);
    EXPECT_EQ (meters.levels().reductionDb, 12.0f);
    tick (clock, 1);
    EXPECT_NEAR (meters.levels().inDb[0], peak - 3.0f, 1e-4f);
    EXPECT_EQ (meters.levels().reductionDb, 9.0f);
    EXPECT_NEAR (meters.levels().inHold[0].shown, peak, 1e-4f) << "the hold keeps 1.5 s";
    tick (clock, 25);
    EXPECT_EQ (meters.levels().inDb[0], -60.0f);
    EXPECT_EQ (meters.levels().reductionDb, 0.0f);
    EXPECT_NEAR (meters.levels().inHold[0].shown, peak, 1e-4f);
    tick (clock, 30); // 56 ticks after the hold was last taken: 1.5 s held, then 20 dB/s
    EXPECT_NEAR (meters.levels().inHold[0].shown, peak - 20.0f * (56.0f / 30.0f - 1.5f), 0.01f);

    // Processing again: fresh at once (the processor's own held peak, fallen for 50 ms of audio).
    feed (0.5f, 0.05);
    tick (clock, 1);
    EXPECT_NEAR (meters.levels().inDb[0], -1.0f, 0.5f);
}
