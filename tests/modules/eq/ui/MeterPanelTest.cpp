// The EQ meter panel on a real processor: levels and holds are driven by processed audio and a
// clock the test sets (no waiting), layout is checked as rectangles.

#include "modules/eq/ui/MeterPanel.h"
#include "foundation/ui/InterfaceIds.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/modules/eq/ui/EqUiFixture.h"

using qb::ui::MeterPanel;

namespace
{
class MeterPanelTest : public qb::eqtest::EqUiTest
{
protected:
    void runLevel (float amplitude, int blocks)
    {
        run (blocks, [amplitude] (int, int) { return amplitude; });
    }

    MeterPanel panel{*processor, theme, clock};
};

TEST_F (MeterPanelTest, LayoutFollowsThePanelSize)
{
    struct Case
    {
        int width, height;
        int scaleWidth;
        juce::Rectangle<int> in, out;
    };
    const Case cases[] = {
        {40, 300, 14, {14, 14, 11, 286}, {29, 14, 11, 286}},
        {100, 300, 22, {22, 14, 37, 286}, {63, 14, 37, 286}},
        {80, 300, 20, {20, 14, 28, 286}, {52, 14, 28, 286}},
        {56, 10, 14, {14, 10, 19, 0}, {37, 10, 19, 0}}, // header only: no body
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        panel.setSize (c.width, c.height);
        EXPECT_EQ (panel.getScaleArea().getWidth(), c.scaleWidth);
        EXPECT_EQ (panel.getHeaderArea(), juce::Rectangle<int> (0, 0, c.width, std::min (14, c.height)));
        EXPECT_EQ (panel.getInArea(), c.in);
        EXPECT_EQ (panel.getOutArea(), c.out);
    }
}

TEST_F (MeterPanelTest, FullScaleHoldsForOneAndAHalfSecondsThenFallsTwentyDecibelsPerSecond)
{
    panel.setSize (60, 300);
    runLevel (1.0f, 2);
    EXPECT_TRUE (panel.tick (1000.0));
    EXPECT_FLOAT_EQ (panel.inputLevelDb (0), 0.0f);
    EXPECT_FLOAT_EQ (panel.outputLevelDb (1), 0.0f);
    EXPECT_FLOAT_EQ (panel.inputHold (0).shown, 0.0f);

    runLevel (0.0f, 300); // the processor's own hold has fallen below the floor by now
    panel.tick (2400.0);
    EXPECT_FLOAT_EQ (panel.inputLevelDb (0), -60.0f);
    EXPECT_FLOAT_EQ (panel.inputHold (0).shown, 0.0f);
    panel.tick (3500.0);
    EXPECT_NEAR (panel.inputHold (0).shown, -20.0f, 1.0e-4f);
    EXPECT_NEAR (panel.outputHold (1).shown, -20.0f, 1.0e-4f);

    // The bar reaches the top, with the clip cap in the danger colour.
    runLevel (1.0f, 1);
    panel.tick (1001.0);
    const auto image = qb::test::paintComponent (panel);
    const auto in = panel.getInArea();
    EXPECT_EQ (image.getPixelAt (in.getX() + 3, in.getY() + 2), theme.danger);
}

TEST_F (MeterPanelTest, AnIdleTickRepaintsNothing)
{
    panel.setSize (60, 300);
    panel.setVisible (true);
    auto& repaints = qb::test::recordRepaints (panel);
    runLevel (0.5f, 2);
    EXPECT_TRUE (panel.tick (0.0));
    repaints.clear();
    EXPECT_FALSE (panel.tick (30.0)); // same level, hold still held
    EXPECT_EQ (repaints.count(), 0);
    runLevel (0.0f, 400);
    EXPECT_TRUE (panel.tick (60.0));
    panel.tick (10000.0); // the hold has fallen through the floor
    repaints.clear();
    EXPECT_FALSE (panel.tick (10033.0));
    EXPECT_EQ (repaints.count(), 0);
}

TEST_F (MeterPanelTest, MonoProcessorDrawsOneBarPerGroup)
{
    prepare (48000.0, 1);
    panel.setSize (80, 300);
    runLevel (0.5f, 2);
    panel.tick (0.0);
    EXPECT_FLOAT_EQ (panel.inputLevelDb (1), -60.0f);
    EXPECT_FLOAT_EQ (panel.outputLevelDb (1), -60.0f);

    // In stereo a one-pixel gap separates the two bars of a group; in mono one bar fills it.
    const auto in = panel.getInArea();
    const int gapX = in.getX() + in.getWidth() / 2 - 1;
    const auto mono = qb::test::paintComponent (panel).getPixelAt (gapX, in.getCentreY() - 40);
    prepare (48000.0, 2);
    panel.tick (1.0);
    const auto stereo = qb::test::paintComponent (panel).getPixelAt (gapX, in.getCentreY() - 40);
    EXPECT_EQ (stereo, theme.backgroundRaised);
    EXPECT_NE (mono, theme.backgroundRaised);
}

TEST_F (MeterPanelTest, ProcessingDisplayOffDropsBarsAndHolds)
{
    juce::Component host;
    host.addAndMakeVisible (panel);
    panel.setSize (60, 300);
    runLevel (1.0f, 2);
    panel.tick (0.0);

    host.getProperties().set (qb::ui::processingDisplayProperty, false);
    EXPECT_TRUE (panel.tick (30.0));
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_FLOAT_EQ (panel.inputLevelDb (ch), -60.0f);
        EXPECT_FLOAT_EQ (panel.outputLevelDb (ch), -60.0f);
        EXPECT_FLOAT_EQ (panel.inputHold (ch).shown, -100.0f);
        EXPECT_FLOAT_EQ (panel.outputHold (ch).held, -100.0f);
    }
    host.removeChildComponent (&panel);
}

TEST_F (MeterPanelTest, TicksOnTheClockOnlyWhileVisibleAndActive)
{
    EXPECT_FALSE (panel.isRefreshRunning()); // not started by construction
    panel.setVisible (true);
    EXPECT_TRUE (panel.isRefreshRunning());
    EXPECT_EQ (clock.baseRateHz(), MeterPanel::kRefreshHz); // on the clock, no timer of its own
    panel.setActive (false);
    EXPECT_FALSE (panel.isRefreshRunning());
    panel.setActive (true);
    EXPECT_TRUE (panel.isRefreshRunning());
    panel.setVisible (false);
    EXPECT_FALSE (panel.isRefreshRunning());
    EXPECT_FALSE (clock.isTicking());
}

TEST_F (MeterPanelTest, EveryScaleMarkKeepsItsLineOnAShortPanel)
{
    panel.setSize (60, 60); // body 46 px: 0, -6 and -12 dB lie within 11 px of each other
    runLevel (0.0f, 1);
    panel.tick (0.0);
    const auto image = qb::test::paintComponent (panel);
    EXPECT_FALSE (qb::test::isBlank (image));
    // Every mark keeps its line across the meters, labelled or not.
    for (const float mark : MeterPanel::kScaleMarks)
    {
        const auto y = (int) std::round ((float) panel.getMeterArea().getBottom() -
                                         (mark + 60.0f) / 60.0f * (float) panel.getMeterArea().getHeight());
        EXPECT_NE (image.getPixelAt (panel.getScaleArea().getRight() - 2, std::min (y, 59)),
                   theme.backgroundRaised)
            << mark;
    }
}

} // namespace
