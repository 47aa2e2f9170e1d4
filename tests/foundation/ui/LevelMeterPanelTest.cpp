// The meter panel shared by the Comp, De-Ess and Gate editors: its layout (worked sizes of all
// three kinds), the gain-reduction marks, holds and silence on the refresh clock, and that a tick
// which changes nothing visible requests no repaint. A test panel reads its levels from a field.

#include "foundation/ui/LevelMeterPanel.h"
#include "foundation/ui/InterfaceIds.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/foundation/ui/RepaintProbe.h"

#include <gtest/gtest.h>

using namespace qb::ui;
using juce::Rectangle;

namespace
{
struct TestPanel : LevelMeterPanel
{
    TestPanel (const Theme& t, RefreshClock& c, Style s)
        : LevelMeterPanel (t, c, std::move (s))
    {
    }

    void readLevels (Levels& next, double) override
    {
        next.bars = bars;
        next.inDb = {in, in2};
        next.outDb = {out, out};
        next.reductionDb = gr;
    }

    int bars = 1;
    float in = -60.0f, in2 = -60.0f, out = -60.0f, gr = 0.0f;
};

LevelMeterPanel::Style deEssLike()
{
    LevelMeterPanel::Style s;
    s.grNarrowBar = true;
    return s;
}

struct PanelFixture : ::testing::Test
{
    Theme theme = Theme::forId (ThemeId::aqua);
    RefreshClock clock;
    double now = 10000.0;
    juce::Component editor; // the ancestor that may switch the processing display off
    TestPanel panel{theme, clock, deEssLike()};

    PanelFixture()
    {
        clock.setTimeSource ([this] { return now; });
        editor.setSize (200, 400);
        editor.addAndMakeVisible (panel);
        panel.setBounds (0, 0, 104, 246);
        panel.setActive (true);
    }

    /** `n` ticks of the panel's 30 Hz clock. */
    void tick (int n = 1)
    {
        for (int i = 0; i < n; ++i)
        {
            clock.tick();
            now += 1000.0 / 30.0;
        }
    }
};
} // namespace

TEST (MeterPanelLayout, PlacesHeaderScaleAndGroupsAtTheKindsWorkedSizes)
{
    struct Case
    {
        const char* label;
        int w, h;
        Rectangle<int> scale, in, gr, out;
    } cases[] = {
        {"Comp 104 x 302",
         104,
         302,
         {0, 14, 22, 288},
         {22, 14, 25, 288},
         {50, 14, 25, 288},
         {78, 14, 26, 288}},
        {"De-Ess 104 x 246",
         104,
         246,
         {0, 14, 22, 232},
         {22, 14, 25, 232},
         {50, 14, 25, 232},
         {78, 14, 26, 232}},
        {"Gate 104 x 220",
         104,
         220,
         {0, 14, 22, 206},
         {22, 14, 25, 206},
         {50, 14, 25, 206},
         {78, 14, 26, 206}},
        {"width 100: scale 22, not 25",
         100,
         100,
         {0, 14, 22, 86},
         {22, 14, 24, 86},
         {49, 14, 24, 86},
         {76, 14, 24, 86}},
        {"width 50: scale 14",
         50,
         100,
         {0, 14, 14, 86},
         {14, 14, 10, 86},
         {27, 14, 10, 86},
         {40, 14, 10, 86}},
        {"width 40: groups of 6, Out 8",
         40,
         100,
         {0, 14, 14, 86},
         {14, 14, 6, 86},
         {23, 14, 6, 86},
         {32, 14, 8, 86}},
        {"smaller than the header", 5, 10, {0, 10, 5, 0}, {5, 10, 0, 0}, {5, 10, 0, 0}, {5, 10, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto l = meter::layoutPanel (c.w, c.h);
        EXPECT_EQ (l.header, Rectangle<int> (0, 0, c.w, std::min (c.h, 14)));
        EXPECT_EQ (l.scale, c.scale);
        EXPECT_EQ (l.in, c.in);
        EXPECT_EQ (l.gr, c.gr);
        EXPECT_EQ (l.out, c.out);
    }

    const auto l = meter::layoutPanel (104, 302);
    EXPECT_EQ (meter::headerCell (l.in, l, 104), Rectangle<int> (18, 0, 33, 14));
    EXPECT_EQ (meter::headerCell (l.gr, l, 104), Rectangle<int> (46, 0, 33, 14));
    EXPECT_EQ (meter::headerCell (l.out, l, 104), Rectangle<int> (74, 0, 30, 14));
}

TEST (MeterPanelLayout, ScaleMarksBarsAndGainReductionMarksFallWhereTheKindsSayTheyDo)
{
    const auto comp = meter::layoutPanel (104, 302);
    const float compMarks[] = {14.0f, 42.8f, 71.6f, 129.2f, 244.4f};
    const auto deEss = meter::layoutPanel (104, 246);
    const float deEssMarks[] = {14.0f, 37.2f, 60.4f, 106.8f, 199.6f};
    for (size_t i = 0; i < meter::kScaleMarksDb.size(); ++i)
    {
        EXPECT_NEAR (meter::scaleY (comp, meter::kScaleMarksDb[i]), compMarks[i], 1e-3f);
        EXPECT_NEAR (meter::scaleY (deEss, meter::kScaleMarksDb[i]), deEssMarks[i], 1e-3f);
    }

    // One bar per group for a mono signal, two for stereo; very narrow pitches keep a 1 px bar.
    EXPECT_EQ (meter::levelBar ({22, 14, 25, 100}, 1, 0), Rectangle<int> (22, 14, 24, 100));
    EXPECT_EQ (meter::levelBar ({22, 14, 25, 100}, 2, 0), Rectangle<int> (22, 14, 11, 100));
    EXPECT_EQ (meter::levelBar ({22, 14, 25, 100}, 2, 1), Rectangle<int> (34, 14, 11, 100));
    EXPECT_EQ (meter::levelBar ({0, 0, 4, 10}, 2, 1), Rectangle<int> (2, 0, 1, 10));

    // The Comp's 24 dB bar at 5 dB: the fill ends at 74, so the 3 dB mark (50) lies on the lit
    // part and the 6 dB mark (86, 80 > 74) below it; 30 dB lights every mark.
    const Rectangle<int> gr (50, 14, 25, 288);
    EXPECT_EQ (meter::grFillEnd (gr, 5.0f, 24.0f), 74);
    struct Mark
    {
        float db;
        int lineY;
        bool onFillAt5, onFillAt30;
    } marks[] = {{3.0f, 50, true, true},
                 {6.0f, 86, false, true},
                 {12.0f, 158, false, true},
                 {24.0f, 302, false, true}};
    for (const auto& m : marks)
    {
        SCOPED_TRACE (m.db);
        EXPECT_EQ (meter::grMark (gr, 5.0f, 24.0f, m.db).lineY, m.lineY);
        EXPECT_EQ (meter::grMark (gr, 5.0f, 24.0f, m.db).onFill, m.onFillAt5);
        EXPECT_EQ (meter::grMark (gr, 30.0f, 24.0f, m.db).onFill, m.onFillAt30);
    }
}

TEST_F (PanelFixture, HoldsAPeakForOneAndAHalfSecondsThenLetsItFallAtTwentyDbPerSecond)
{
    EXPECT_EQ (panel.levels().inHold[0].shown,
               meter::PeakHold::kRestDb); // nothing held before the first tick

    panel.in = -10.0f;
    tick();
    panel.in = -60.0f;
    tick (44); // 1.47 s after the peak
    EXPECT_FLOAT_EQ (panel.levels().inHold[0].shown, -10.0f);
    EXPECT_FLOAT_EQ (panel.levels().inDb[0], -60.0f);
    tick (30); // 2.47 s: one second of falling
    EXPECT_NEAR (panel.levels().inHold[0].shown, -10.0f - 20.0f * (74.0f / 30.0f - 1.5f), 0.01f);
}

TEST_F (PanelFixture, ShowsSilenceAndDropsEveryHoldWhileAnAncestorSwitchesTheDisplayOff)
{
    panel.bars = 2;
    panel.in = panel.in2 = -6.0f;
    panel.out = -8.0f;
    panel.gr = 12.0f;
    tick();
    EXPECT_FLOAT_EQ (panel.levels().reductionHold.shown, 12.0f);

    editor.getProperties().set (processingDisplayProperty, false);
    tick();
    const auto& l = panel.levels();
    EXPECT_EQ (l.inDb, (std::array<float, 2>{-60.0f, -60.0f}));
    EXPECT_EQ (l.outDb, (std::array<float, 2>{-60.0f, -60.0f}));
    EXPECT_EQ (l.reductionDb, 0.0f);
    for (const auto* h : {&l.inHold[0], &l.inHold[1], &l.outHold[0], &l.outHold[1], &l.reductionHold})
        EXPECT_EQ (h->shown, meter::PeakHold::kRestDb);

    editor.getProperties().set (processingDisplayProperty, true); // reading resumes, holds start afresh
    tick();
    EXPECT_FLOAT_EQ (panel.levels().inDb[1], -6.0f);
    EXPECT_FLOAT_EQ (panel.levels().reductionHold.shown, 12.0f);
}

TEST_F (PanelFixture, RequestsARepaintOnlyWhenWhatItDrawsChanges)
{
    editor.setVisible (true);
    auto& repaints = qb::test::recordRepaints (editor);
    repaints.clear(); // installing the recorder repaints once
    tick (3);         // silence from the start: nothing to draw differently
    EXPECT_EQ (repaints.count(), 0);

    panel.in = -20.0f;
    tick();
    EXPECT_EQ (repaints.count(), 1);
    EXPECT_EQ (repaints.area(), panel.panelLayout().meters); // the bars only: header and scale stay
    tick (10);                                               // a steady level with its hold in place
    EXPECT_EQ (repaints.count(), 1);

    // A hold falling below the floor, and reductions past full scale, draw the same.
    panel.in = -60.0f;
    tick (200);
    repaints.clear();
    tick (30);
    EXPECT_EQ (repaints.count(), 0);
    panel.gr = 70.0f;
    tick();
    panel.gr = 80.0f;
    repaints.clear();
    tick (5);
    EXPECT_EQ (repaints.count(), 0);
}

TEST_F (PanelFixture, TicksOnlyWhileActiveAndVisible)
{
    EXPECT_TRUE (panel.isRefreshRunning());
    panel.setVisible (false);
    EXPECT_FALSE (panel.isRefreshRunning());
    panel.setVisible (true);
    EXPECT_TRUE (panel.isRefreshRunning());
    panel.setActive (false);
    EXPECT_FALSE (panel.isRefreshRunning());
    panel.setVisible (false);
    panel.setVisible (true); // showing does not restart an inactive panel
    EXPECT_FALSE (panel.isRefreshRunning());
    panel.setActive (true);
    EXPECT_TRUE (panel.isRefreshRunning());
}

TEST_F (PanelFixture, PaintsItsGroupsInsideItsBoundsInEveryStyle)
{
    LevelMeterPanel::Style comp;
    comp.oneFullWidthBar = true;
    comp.grFullScaleDb = 24.0f;
    comp.grMarksDb = {3.0f, 6.0f, 12.0f, 24.0f};
    LevelMeterPanel::Style gate;
    gate.grHoldsPeak = false;

    for (auto* style : {&comp, &gate})
    {
        TestPanel p (theme, clock, *style);
        editor.addAndMakeVisible (p);
        p.setBounds (0, 0, 104, 302);
        p.setActive (true);
        p.bars = 2;
        p.in = p.in2 = -12.0f;
        p.out = -3.0f;
        p.gr = 6.0f;
        p.refreshTick (now);

        juce::Image image (juce::Image::ARGB, 120, 320, true);
        {
            juce::Graphics g (image);
            p.paintEntireComponent (g, false);
        }
        EXPECT_EQ (qb::test::countInked (image, {104, 0, 16, 320}), 0); // nothing outside
        EXPECT_EQ (qb::test::countInked (image, {0, 302, 120, 18}), 0);
        const auto& l = p.panelLayout();
        // The input bar is lit in its lower fifth, the output bar near its top.
        const auto lit = [&] (juce::Point<int> at)
        { return qb::test::colourDistance (image.getPixelAt (at.x, at.y), theme.surface) > 40; };
        EXPECT_TRUE (lit ({l.in.getX() + 5, l.in.getBottom() - 10}));
        EXPECT_FALSE (lit ({l.in.getX() + 5, l.in.getY() + 30}));
        EXPECT_TRUE (lit ({l.out.getX() + 5, l.out.getY() + 30}));
        // The reduction hangs from the top of its bar.
        EXPECT_TRUE (lit ({l.gr.getCentreX(), l.gr.getY() + 4}));
        EXPECT_FALSE (lit ({l.gr.getCentreX(), l.gr.getBottom() - 20}));
        editor.removeChildComponent (&p);
    }
}
