// The level history view: its plot geometry and columns at worked sizes, the ring drain (spill,
// catch-up, dropped records), the transfer curve, the threshold drag and its gesture, the
// processing-display switch, and that ticks repaint only what moved.

#include "modules/comp/ui/LevelHistoryView.h"
#include "foundation/ui/InterfaceIds.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/modules/comp/ui/CompUiFixture.h"
#include "tests/support/Signals.h"

using namespace qb::comp::ui;
using qb::test::mouseEventOn;

namespace
{
struct HistoryFixture : qb::test::CompUiFixture
{
    qb::ui::RefreshClock clock;
    juce::Component editor;
    std::unique_ptr<LevelHistoryView> view;

    void SetUp() override
    {
        CompUiFixture::SetUp();
        view = std::make_unique<LevelHistoryView> (*proc, theme, clock);
        editor.setSize (800, 480);
        editor.addAndMakeVisible (*view);
        view->setBounds (4, 28, 684, 302); // the editor's default layout
    }

    void press (float y, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, float x = 100.0f)
    {
        view->mouseDown (mouseEventOn (*view, mods, 1, false, juce::Point<float> (x, y)));
    }
    void drag (float y)
    {
        view->mouseDrag (mouseEventOn (*view, juce::ModifierKeys::leftButtonModifier, 1, true,
                                       juce::Point<float> (100.0f, y)));
    }
    void release() { view->mouseUp (mouseEventOn (*view)); }
};
} // namespace

TEST (LevelHistoryModel, PlotAndColumnsFollowTheViewsSize)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<float> plot;
        int columns;
        double columnMs;
    } cases[] = {
        {200, 150, {6, 6, 160, 138}, 160, 25.0},  {40, 100, {6, 6, 0, 88}, 60, 66.667},
        {684, 302, {6, 6, 644, 290}, 644, 6.211}, {4000, 300, {6, 6, 3960, 288}, 2000, 2.0},
        {3, 3, {6, 6, 0, 0}, 60, 66.667},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        const auto plot = model::plotAreaFor ({0, 0, c.w, c.h});
        EXPECT_EQ (plot, c.plot);
        const auto n = model::columnCountFor (plot.getWidth());
        EXPECT_EQ (n, c.columns);
        EXPECT_NEAR (model::kHistorySeconds / n * 1000.0, c.columnMs, 1e-3);
    }
}

TEST (LevelHistoryModel, TheCurveBendsThroughTheKneeAndStopsAtTheRange)
{
    struct Case
    {
        const char* label;
        float x, threshold, ratio, knee, range, gain;
    } cases[] = {
        {"below the knee", -30.0f, -20.0f, 3.0f, 6.0f, 60.0f, 0.0f},
        {"at the threshold, inside a 12 dB knee", -20.0f, -20.0f, 3.0f, 12.0f, 60.0f,
         -(2.0f / 3.0f) * 36.0f / 24.0f},
        {"above the knee", 0.0f, -20.0f, 3.0f, 6.0f, 60.0f, -(2.0f / 3.0f) * 20.0f},
        {"knee 0: a sharp corner", -19.0f, -20.0f, 3.0f, 0.0f, 60.0f, -(2.0f / 3.0f)},
        {"ratio 1: unity", 0.0f, -40.0f, 1.0f, 6.0f, 60.0f, 0.0f},
        {"ratio below 1: unity", 0.0f, -40.0f, 0.5f, 6.0f, 60.0f, 0.0f},
        {"range 6 dB", 0.0f, -60.0f, 21.0f, 0.0f, 6.0f, -6.0f},
        {"range 0 allows nothing", 0.0f, -60.0f, 21.0f, 0.0f, 0.0f, 0.0f},
        {"non-finite input is silence", std::numeric_limits<float>::quiet_NaN(), -20.0f, 3.0f, 6.0f, 60.0f,
         0.0f},
        {"infinite ratio has no slope", 0.0f, -20.0f, std::numeric_limits<float>::infinity(), 6.0f, 60.0f,
         0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR (model::curveGainDb (c.x, c.threshold, c.ratio, c.knee, c.range), c.gain, 1e-4f)
            << c.label;

    // Threshold −20, knee 6: the band spans −23 … −17 dB.
    const model::PlotMapping m{{6, 6, 644, 290}};
    EXPECT_NEAR (m.yOf (-17.0), 296.0f - 43.0f / 60.0f * 290.0f, 1e-3f);
    EXPECT_NEAR (m.yOf (-23.0), 296.0f - 37.0f / 60.0f * 290.0f, 1e-3f);
    EXPECT_EQ (m.yOf (10.0), 6.0f);
    EXPECT_EQ (m.yOf (-100.0), 296.0f);
    EXPECT_EQ (m.grY (30.0f), 296.0f);
    EXPECT_FLOAT_EQ (m.curveX (0.0f), 6.0f + 0.45f * 644.0f);
}

TEST_F (HistoryFixture, ABlockSpillingPastAColumnCountsInBothColumns)
{
    set ("threshold_db", -40.0f);
    run (std::vector<float> (512, 0.5f)); // one block of 10.67 ms into columns of 6.21 ms
    tick (clock);

    const auto& columns = view->columns();
    ASSERT_EQ (columns.size(), 644);
    EXPECT_NEAR (columns.filled() * 1000.0, 512.0 / 48.0 - 4000.0 / 644.0, 1e-6); // 4.46 ms
    const auto& full = columns[642];
    const auto& spilled = columns[643];
    EXPECT_EQ (full, spilled);
    EXPECT_NEAR (full.inputDb, juce::Decibels::gainToDecibels (0.5f), 0.01f);
    EXPECT_GT (full.grDb, 0.0f);
    EXPECT_EQ (columns[641], model::HistorySnapshot{});
    EXPECT_EQ (proc->historyReadCount, 1u);
}

TEST_F (HistoryFixture, AReaderAWholeRingBehindRestartsAtTheOldestRecordAndDropsTheOneBeingRefilled)
{
    run (std::vector<float> (10000 * 16, 0.25f), nullptr, 16); // 10,000 blocks, no tick
    ASSERT_EQ (proc->historyWriteCount.load(), 10000u);

    model::HistoryColumns columns ({}, 644, model::kHistorySeconds);
    const auto pulled = model::pullHistory (*proc, columns);
    EXPECT_EQ (pulled.batches, 128); // 8192 records in batches of 64
    EXPECT_EQ (pulled.merged, 8191); // record 10000 − 8192 shares its slot with the next one written
    EXPECT_EQ (proc->historyReadCount, 10000u);
    EXPECT_EQ (model::pullHistory (*proc, columns).batches, 0);

    // A processor never prepared has nothing to read.
    Processor fresh (false, &source);
    EXPECT_EQ (model::pullHistory (fresh, columns).batches, 0);
    EXPECT_EQ (fresh.historyReadCount, 0u);
}

TEST_F (HistoryFixture, APressOnTheThresholdLineDragsItWithOneGesture)
{
    qb::test::GestureCounter gestures (&parameter ("threshold_db"));
    const auto lineY = 296.0f - 40.0f / 60.0f * 290.0f; // −20 dB

    press (lineY + 5.0f); // too far
    release();
    press (lineY - 4.0f, juce::ModifierKeys::leftButtonModifier, 700.0f); // right of the plot
    release();
    EXPECT_EQ (gestures.begins, 0);
    EXPECT_FALSE (view->isDragging());

    // The right button changes no value: it drags nothing (and does not audition here).
    press (lineY + 4.0f, juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (view->isDragging());
    release();
    EXPECT_EQ (gestures.begins, 0);

    press (lineY + 4.0f);
    ASSERT_TRUE (view->isDragging());
    drag (6.0f);
    EXPECT_FLOAT_EQ (source.plainValue ("threshold_db"), 0.0f);
    drag (400.0f);
    EXPECT_FLOAT_EQ (source.plainValue ("threshold_db"), -60.0f);
    drag (296.0f - 30.0f / 60.0f * 290.0f);
    EXPECT_NEAR (source.plainValue ("threshold_db"), -30.0f, 1e-3f);
    release();
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_FALSE (proc->auditioning.load());
}

TEST_F (HistoryFixture, AnInterruptedOrDestroyedDragEndsItsGestureExactlyOnce)
{
    qb::test::GestureCounter gestures (&parameter ("threshold_db"));
    const auto lineY = 296.0f - 40.0f / 60.0f * 290.0f;

    press (lineY);
    view->interruptGesture();
    view->interruptGesture();
    release();
    EXPECT_EQ (gestures.ends, 1);

    press (lineY);
    press (lineY); // a second press while dragging closes the first gesture
    EXPECT_EQ (gestures.begins, 3);
    EXPECT_EQ (gestures.ends, 2);
    view.reset();
    EXPECT_EQ (gestures.ends, 3);
}

TEST_F (HistoryFixture, WithTheDisplayOffTheTracesIdleAndThePointRestsWhileTheRingIsStillDrained)
{
    feed (0.5f, 0.5);
    tick (clock, 10);
    EXPECT_FALSE (view->columns().isBlank());
    EXPECT_GT (view->operatingPointDb(), -60.0f);

    editor.getProperties().set (qb::ui::processingDisplayProperty, false);
    feed (0.5f, 0.5);
    tick (clock);
    EXPECT_TRUE (view->columns().isBlank());
    EXPECT_EQ (view->columns().filled(), 0.0);
    EXPECT_EQ (view->operatingPointDb(), -60.0f);
    EXPECT_EQ (proc->historyReadCount, proc->historyWriteCount.load());
}

TEST_F (HistoryFixture, TicksRepaintOnlyWhenTracesPointOrDrawnValuesMove)
{
    tick (clock, 200); // the operating point settles at −60 dB on silence
    editor.setVisible (true);
    auto& repaints = qb::test::recordRepaints (editor);
    repaints.clear(); // installing the recorder repaints once
    feed (0.0f, 0.5); // silence flowing through: blank columns scroll blank columns
    tick (clock, 30);
    EXPECT_EQ (repaints.count(), 0);

    feed (0.5f, 0.05); // signal: the traces move
    tick (clock);
    EXPECT_EQ (repaints.count(), 1);

    // Back to silence: repaints continue until the last loud column and the releasing gain
    // reduction have scrolled out, then stop.
    for (int i = 0; i < 300; ++i)
    {
        feed (0.0f, 1.0 / 30.0);
        tick (clock);
    }
    repaints.clear();
    for (int i = 0; i < 10; ++i)
    {
        feed (0.0f, 1.0 / 30.0);
        tick (clock);
    }
    EXPECT_EQ (repaints.count(), 0);

    set ("ratio", 8.0f); // a value the curve is drawn from: the curve's part of the plot only
    tick (clock);
    EXPECT_EQ (repaints.count(), 1);
    EXPECT_LT (repaints.area().getWidth(), view->getWidth() / 2);
}

TEST_F (HistoryFixture, AScrolledPlotLooksLikeOneDrawnAfresh)
{
    set ("threshold_db", -40.0f);
    const auto signal = qb::test::kickBursts (3.0, rate);
    const auto slice = (size_t) (rate / 30.0);
    for (size_t start = 0; start + slice <= signal.size(); start += slice)
    {
        run (std::vector<float> (signal.begin() + (long) start, signal.begin() + (long) (start + slice)));
        tick (clock);
        qb::test::paintComponent (*view); // each paint scrolls the plot and draws the newest columns
    }
    const auto scrolled = qb::test::paintComponent (*view);
    view->sendLookAndFeelChange(); // draws everything again
    const auto fresh = qb::test::paintComponent (*view);

    int different = 0;
    for (int y = 0; y < fresh.getHeight(); ++y)
        for (int x = 0; x < fresh.getWidth(); ++x)
            different +=
                qb::test::colourDistance (scrolled.getPixelAt (x, y), fresh.getPixelAt (x, y)) > 12 ? 1 : 0;
    EXPECT_EQ (different, 0);
}

TEST_F (HistoryFixture, PaintsTheBackgroundOnlyWithoutAPlotAndTheTracesWithOne)
{
    view->setBounds (0, 0, 40, 100); // plot width 0
    const auto empty = qb::test::paintComponent (*view);
    for (auto p : {juce::Point<int> (0, 0), juce::Point<int> (20, 50), juce::Point<int> (39, 99)})
        EXPECT_EQ (empty.getPixelAt (p.x, p.y), theme.backgroundRaised);

    view->setBounds (4, 28, 684, 302);
    set ("threshold_db", -40.0f);
    feed (0.5f, 2.0);
    tick (clock, 5);
    const auto image = qb::test::paintComponent (*view);
    // The output area fills the plot below the output level; above it the plot stays dark.
    const auto x = 600;
    const auto outputY = (int) model::PlotMapping{view->plotArea()}.yOf (view->columns()[600].outputDb);
    EXPECT_GT (qb::test::colourDistance (image.getPixelAt (x, outputY + 20), theme.backgroundRaised), 20);
    EXPECT_LT (qb::test::colourDistance (image.getPixelAt (x, 10), theme.backgroundRaised), 80);
}
