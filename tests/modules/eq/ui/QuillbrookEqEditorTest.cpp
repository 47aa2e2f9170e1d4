// The EQ editor as the rack embeds it, on a real processor with a temporary home: its layout
// table (meters, plot, dock and the dock's scaling), the shared band-control and background
// values, keys, the one refresh clock (idle ticks repaint nothing), theme pushes, and what hiding
// ends. The rack adapter's editor operations are tested in EqModuleTest.

#include "modules/eq/ui/QuillbrookEqEditor.h"
#include "foundation/ui/BrandFolder.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/modules/eq/ui/EqUiFixture.h"
#include "tests/support/TemporaryHome.h"

using qb::ui::DockPlacement;
using qb::ui::EqEditorLayout;
using qb::ui::QuillbrookEqEditor;

namespace
{
// The context's background and dock values refer to the fixture's own juce::Value members, so a
// test plays the rack by assigning rackBackground or rackDocked, and editors made from the same
// context share both. An editor reads the values while it is constructed, but later changes reach
// it as messages, so a test must pump messages between a write and its check.
class EqEditorTest : public qb::eqtest::EqUiTest
{
protected:
    void SetUp() override
    {
        EqUiTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test reads or writes
        // settings unless the temporary home was set up.
        ASSERT_TRUE (home.ok());
        context.embedded = true;
        context.analyzerBackground.referTo (rackBackground);
        context.eqBandControlsDocked.referTo (rackDocked);
    }

    // The editor is returned sized but not visible, and its refresh clock does not tick until a
    // test calls setVisible (true). Tests that leave it hidden have to call tick() on a view
    // themselves.
    std::unique_ptr<QuillbrookEqEditor> makeEditor (int width = 800, int height = 480)
    {
        auto e = std::make_unique<QuillbrookEqEditor> (*processor, context);
        e->setSize (width, height);
        return e;
    }

    qb::test::TemporaryHome home;
    juce::Value rackBackground{juce::var ("dark")};
    juce::Value rackDocked{juce::var (false)};
    qb::ui::EmbedContext context;
};

// The meters column takes 7 % of the width, so 800 gives 56 and 1100 gives 77. The plot gets the
// remaining width under the 64-pixel bar, and a dock takes its 64 pixels from the bottom of the
// plot: 480 - 64 = 416 undocked, 416 - 64 = 352 docked.
TEST (EqEditorLayoutTest, TheRacksSizesGiveTheWorkedRectangles)
{
    struct Case
    {
        int width, height;
        bool docked, meters;
        int metersWidth;
        juce::Rectangle<int> plot, dock;
    };
    // The last case is too short for both parts: 100 - 64 leaves 36 pixels, the dock gets all of
    // them and the plot keeps its width with a height of 0, not a negative one.
    const Case cases[] = {
        {800, 480, false, true, 56, {0, 64, 744, 416}, {}},
        {1100, 600, false, true, 77, {0, 64, 1023, 536}, {}},
        {1300, 720, false, true, 84, {0, 64, 1216, 656}, {}}, // lround (91) capped at 84
        {800, 480, true, true, 56, {0, 64, 744, 352}, {0, 416, 744, 64}},
        {800, 480, false, false, 0, {0, 64, 800, 416}, {}},
        {800, 100, true, true, 56, {0, 64, 744, 0}, {0, 64, 744, 36}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        const auto l = EqEditorLayout::compute (c.width, c.height, c.docked, c.meters);
        EXPECT_EQ (l.bar, juce::Rectangle<int> (0, 0, c.width, 64));
        EXPECT_EQ (l.meters.getWidth(), c.metersWidth);
        // The meters run to the bottom edge beside the dock, which is why a docked strip is 744
        // wide and not 800.
        EXPECT_EQ (l.meters,
                   juce::Rectangle<int> (c.width - c.metersWidth, 64, c.metersWidth, c.height - 64));
        EXPECT_EQ (l.plot, c.plot);
        EXPECT_EQ (l.dock, c.dock);
    }

    // The dock at its natural 932 × 64, scaled into narrower strips and centred in their height.
    const auto scaled = DockPlacement::forStrip ({0, 416, 744, 64});
    EXPECT_TRUE (scaled.visible);
    // The bounds are those before the transform, which scales about the parent's origin. At 744 /
    // 932, about 0.798, the dock is 51.1 high, so its centred top is 416 + (64 - 51.1) / 2, about
    // 422.5. Dividing that by 0.798 gives the 529 set here.
    EXPECT_EQ (scaled.bounds, juce::Rectangle<int> (0, 529, 932, 64));
    EXPECT_EQ (scaled.transform, juce::AffineTransform::scale (744.0f / 932.0f));
    const auto wide = DockPlacement::forStrip ({0, 592, 1216, 64});
    // A strip wider than 932 does not enlarge the dock. It is given the whole 1216 at scale 1, so
    // its position needs no correction.
    EXPECT_EQ (wide.bounds, juce::Rectangle<int> (0, 592, 1216, 64));
    EXPECT_TRUE (wide.transform.isIdentity());
    EXPECT_FALSE (DockPlacement::forStrip ({0, 416, 0, 64}).visible); // would scale by 0
}

// The first half checks the editor straight after construction without pumping, so the shared
// value must already have been applied by then. The second half changes the value on a living
// editor and expects every dependent part to switch together: dock, floating panel, button text
// and plot height.
TEST_F (EqEditorTest, ASharedDockValueDecidesDockOrFloatingPanelAtConstruction)
{
    rackDocked = true;
    auto docked = makeEditor();
    EXPECT_TRUE (docked->isDocked());
    EXPECT_TRUE (docked->getBandDock().isVisible());
    EXPECT_FALSE (docked->getCurveView().isHudEnabled());
    EXPECT_EQ (docked->getAnalyzerView().getPopover().bandControlsButton.getButtonText(),
               "Band controls: Dock");
    EXPECT_EQ (docked->getCurveView().getBounds(), juce::Rectangle<int> (0, 64, 744, 352));
    EXPECT_EQ (docked->getBandDock().getBounds(), juce::Rectangle<int> (0, 529, 932, 64));

    rackDocked = false;
    qb::test::pumpMessages (30);
    EXPECT_FALSE (docked->isDocked());
    EXPECT_FALSE (docked->getBandDock().isVisible());
    EXPECT_TRUE (docked->getCurveView().isHudEnabled());
    EXPECT_EQ (docked->getAnalyzerView().getPopover().bandControlsButton.getButtonText(),
               "Band controls: Floating");
    EXPECT_EQ (docked->getCurveView().getBounds(), juce::Rectangle<int> (0, 64, 744, 416));
    EXPECT_EQ (docked->getHeight(), 480); // the dock's height comes out of the plot
}

TEST_F (EqEditorTest, TheBandControlsButtonWritesTheSharedValueAndASecondEditorFollows)
{
    auto first = makeEditor();
    auto second = makeEditor();
    first->getAnalyzerView().getPopover().bandControlsButton.triggerClick();
    // Both triggerClick and the change notice of a juce::Value are delivered through the message
    // queue, so this one wait covers the click, the write to the shared value and the second
    // editor's reaction.
    qb::test::pumpMessages (30);
    EXPECT_TRUE ((bool) rackDocked.getValue());
    EXPECT_TRUE (first->isDocked());
    EXPECT_TRUE (second->isDocked());
    EXPECT_EQ (second->getAnalyzerView().getPopover().bandControlsButton.getButtonText(),
               "Band controls: Dock");

    // A strip with no width hides the dock instead of scaling it by 0; the mode stays docked.
    second->setSize (56, 480);
    // isDocked reports the chosen mode and isDockShown whether there was room to show the dock, so
    // the two may differ. Layout must not write the mode back, or a narrow window would change it
    // for every editor on the shared value.
    EXPECT_TRUE (second->isDocked());
    EXPECT_FALSE (second->isDockShown());
}

// The comparison is case-sensitive, and a word that does not match falls back to Dark. The
// capitalised word is tested at construction and the exact one as a later change, so both ways of
// reading the value are covered.
TEST_F (EqEditorTest, OnlyTheExactWordLighterGivesTheLighterBackground)
{
    rackBackground = juce::String ("Lighter");
    auto editor = makeEditor();
    EXPECT_EQ (editor->getAnalyzerView().getGround(), qb::ui::model::Dark);
    rackBackground = juce::String ("lighter");
    qb::test::pumpMessages (30);
    EXPECT_EQ (editor->getAnalyzerView().getGround(), qb::ui::model::Lighter);

    editor->getAnalyzerView().getPopover().darkButton.triggerClick();
    qb::test::pumpMessages (30);
    // The choice goes back into the rack's value and not just into this editor's view.
    EXPECT_EQ (rackBackground.toString(), "dark");
}

// Visibility is read from eq.xml when an editor is built, with the meters shown if the file does
// not exist. The button then changes that one editor only.
TEST_F (EqEditorTest, MetersComeFromEqXmlAndTurningThemOffWidensThePlotWithoutWritingTheFile)
{
    auto editor = makeEditor();
    EXPECT_TRUE (editor->getMeterPanel().isVisible());
    EXPECT_EQ (editor->getMeterPanel().getBounds(), juce::Rectangle<int> (744, 64, 56, 416));

    editor->getGlobalBar().getMetersButton().triggerClick();
    qb::test::pumpMessages (30);
    EXPECT_FALSE (editor->getMeterPanel().isVisible());
    // The 56 pixels of the meters column go to the plot, 744 + 56 = 800, while its height stays
    // the same.
    EXPECT_EQ (editor->getCurveView().getBounds(), juce::Rectangle<int> (0, 64, 800, 416));
    EXPECT_FALSE (qb::ui::brandFolder().getChildFile ("eq.xml").exists());

    // A stored choice is read (and still never written back).
    qb::ui::brandFolder().createDirectory();
    const auto file = qb::ui::brandFolder().getChildFile ("eq.xml");
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"metersVisible\" "
                                       "val=\"0\"/></PROPERTIES>\n"));
    // The time is taken before the second editor exists, so a write at construction, on the click
    // or on destruction would count. That is why the editor is destroyed before the times are
    // compared.
    const auto written = file.getLastModificationTime();
    auto second = makeEditor();
    EXPECT_FALSE (second->getMeterPanel().isVisible());
    second->getGlobalBar().getMetersButton().triggerClick();
    second.reset();
    EXPECT_EQ (file.getLastModificationTime(), written);
}

TEST_F (EqEditorTest, EscapeEndsListeningAndClearsTheSelectionButNotWithShift)
{
    auto editor = makeEditor();
    makeBand (2, qb::Bell, 1000.0f, 4.0f);
    auto& curve = editor->getCurveView();
    // The editor is hidden and its clock stands still, so the curve view is ticked by hand after
    // the band is made and before it is used.
    curve.tick();
    curve.toggleLatchedAudition (2);
    curve.cycleSelectedBand (1);
    ASSERT_EQ (curve.getSelectedBand(), 2);
    ASSERT_EQ (editor->selectedBand(), 2);

    // Returning false lets JUCE offer the key to the parent components. The audition on band 2
    // must survive this press, as the next line checks.
    EXPECT_FALSE (editor->keyPressed (
        juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (processor->auditionBand(), 2);
    // A single Escape does both jobs, ending the audition and clearing the selection.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (processor->auditionBand(), -1);
    EXPECT_EQ (editor->selectedBand(), -1);
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('a', {}, 'a')));
}

TEST_F (EqEditorTest, TheDockFollowsTheCurveViewsFocusAndSendsItsRequestsBack)
{
    rackDocked = true;
    auto editor = makeEditor();
    makeBand (1, qb::Bell, 300.0f, 2.0f);
    makeBand (5, qb::Bell, 3000.0f, -2.0f);
    auto& curve = editor->getCurveView();
    auto& dock = editor->getBandDock();
    curve.tick();
    // With nothing selected, one step forward lands on band 1. Band 5 comes next whether bands are
    // ordered by number or by frequency, so the test does not depend on which is used.
    EXPECT_TRUE (curve.cycleSelectedBand (1));
    EXPECT_EQ (dock.getShownBand(), 1);

    dock.getButton (qb::ui::BandDock::ButtonId::next).triggerClick();
    qb::test::pumpMessages (20);
    EXPECT_EQ (curve.getSelectedBand(), 5);
    EXPECT_EQ (dock.getShownBand(), 5);

    dock.getButton (qb::ui::BandDock::ButtonId::solo).triggerClick();
    qb::test::pumpMessages (20);
    EXPECT_EQ (processor->auditionBand(), 5);
    // The click has already set the processor's audition, but the dock's latched state is checked
    // only after the curve view has ticked.
    curve.tick();
    EXPECT_TRUE (dock.isLatched());

    dock.getButton (qb::ui::BandDock::ButtonId::remove).triggerClick();
    qb::test::pumpMessages (20);
    EXPECT_EQ (band (5, "active"), 0.0f);
    EXPECT_EQ (processor->auditionBand(), -1); // removing the band ends its audition
    EXPECT_EQ (dock.getShownBand(), -1);
}

// The test runs in phases: hidden, shown, signal followed by silence, an idle stretch that must
// repaint nothing, signal again, and hidden again. The second signal matters, because an editor
// that had simply stopped repainting would pass the idle check.
TEST_F (EqEditorTest, OneClockDrivesEveryViewOnlyWhileShownAndAnIdleTickRepaintsNothing)
{
    auto editor = makeEditor (1300, 720);
    auto& editorClock = editor->getRefreshClock();
    EXPECT_FALSE (editor->areViewsActive()); // not yet visible: every view stopped
    EXPECT_FALSE (editorClock.isTicking());
    EXPECT_FALSE (editor->getAnalyzerView().holdsCapture());

    editor->setVisible (true);
    EXPECT_TRUE (editor->areViewsActive());
    EXPECT_TRUE (editor->getAnalyzerView().holdsCapture());
    // Every live view is a client of the editor's one clock, at its own rate.
    const std::pair<const qb::ui::RefreshClock::Client*, int> views[] = {{&editor->getAnalyzerView(), 60},
                                                                         {&editor->getCurveView(), 30},
                                                                         {&editor->getMeterPanel(), 30},
                                                                         {&editor->getGlobalBar(), 15}};
    for (const auto& [view, hz] : views)
    {
        EXPECT_EQ (&view->refreshClock(), &editorClock);
        EXPECT_EQ (view->refreshRateHz(), hz);
    }
    EXPECT_EQ (editorClock.runningClients(), 4);
    // The clock runs at the rate of its fastest client, the analyzer's 60 Hz.
    EXPECT_EQ (editorClock.baseRateHz(), 60);

    // A bell and a dynamic bell, the floating panel on the selected one, meters on, and signal
    // that played and stopped: once traces, holds, the range glide and the panel's fade have
    // settled, a tick finds nothing to repaint.
    makeBand (0, qb::Bell, 300.0f, 5.0f);
    makeBand (1, qb::Bell, 3000.0f, -4.0f);
    setBand (1, "dyn_active", 1.0f);
    double now = 10000.0;
    // Time now comes from a variable that the test moves on by 1000 / 60 ms before each tick, so
    // ten seconds of settling pass without waiting and do not depend on the machine's speed.
    editorClock.setTimeSource ([&now] { return now; });
    auto& curve = editor->getCurveView();
    curve.tick();
    const auto node = curve.getNodePosition (0);
    // A press and release on the node without movement selects band 0, which brings up the
    // floating panel whose fade must also settle.
    curve.mouseDown (qb::test::mouseEventOn (curve, juce::ModifierKeys::leftButtonModifier, 1, false, node));
    curve.mouseUp (qb::test::mouseEventOn (curve, juce::ModifierKeys::leftButtonModifier, 1, false, node));
    ASSERT_EQ (curve.getSelectedBand(), 0);
    // The fixed seed makes the noise, which stays within ±0.1, the same on every run.
    juce::Random random (5);
    for (int i = 0; i < 30; ++i)
    {
        run (2, [&] (int, int) { return 0.2f * (random.nextFloat() - 0.5f); });
        now += 1000.0 / 60.0;
        editorClock.tick();
    }
    for (int i = 0; i < 600; ++i) // ten seconds without audio
    {
        now += 1000.0 / 60.0;
        editorClock.tick();
    }
    auto& recorder = qb::test::recordRepaints (*editor);
    recorder.clear();
    // Taking the area empties it. Without this, and without clearing the recorder, repaints from
    // the settling ticks would be counted against the idle ones.
    editorClock.takeRequestedArea();
    // Twelve ticks are 0.2 seconds, long enough for three turns of the slowest view at 15 Hz.
    for (int i = 0; i < 12; ++i)
    {
        now += 1000.0 / 60.0;
        editorClock.tick();
    }
    EXPECT_EQ (recorder.count(), 0);
    EXPECT_TRUE (editorClock.takeRequestedArea().isEmpty());

    // A tick with audio again asks for its repaints through the clock.
    run (2, [&] (int, int) { return 0.2f * (random.nextFloat() - 0.5f); });
    // Four ticks cover one full period of the 15 Hz view.
    for (int i = 0; i < 4; ++i)
    {
        now += 1000.0 / 60.0;
        editorClock.tick();
    }
    EXPECT_GT (recorder.count(), 0);
    EXPECT_FALSE (editorClock.takeRequestedArea().isEmpty());

    editor->setVisible (false);
    EXPECT_FALSE (editorClock.isTicking()); // a hidden editor ticks nothing
    EXPECT_EQ (editorClock.runningClients(), 0);
    EXPECT_FALSE (editor->getAnalyzerView().holdsCapture());
}

// No mouseUp is sent, so hiding alone has to close the host gesture. The editor is shown first
// because setVisible does nothing when the state is unchanged.
TEST_F (EqEditorTest, HidingTheEditorMidDragOnOutGainEndsTheGesture)
{
    auto editor = makeEditor();
    editor->setVisible (true);
    auto& knob = editor->getGlobalBar().getOutGainKnob();
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    knob.mouseDown (qb::test::mouseEventOn (knob, juce::ModifierKeys::leftButtonModifier));
    knob.mouseDrag (qb::test::mouseDragOn (knob, centre, centre + juce::Point<float> (0.0f, -30.0f),
                                           juce::ModifierKeys::leftButtonModifier));
    // The pair holds begins and ends: one gesture is open here and must be closed once after
    // hiding.
    ASSERT_EQ (gestures.of ("out_gain"), (std::pair<int, int> (1, 0)));
    editor->setVisible (false);
    EXPECT_EQ (gestures.of ("out_gain"), (std::pair<int, int> (1, 1)));
    EXPECT_TRUE (gestures.allClosed());
}

// Nothing is pumped between the push and the checks, so the theme has to reach the child controls
// before applyEmbeddedTheme returns.
TEST_F (EqEditorTest, AThemePushRetintsEverythingAtOnce)
{
    auto editor = makeEditor();
    const auto before = qb::test::paintComponent (*editor);
    editor->applyEmbeddedTheme ({qb::ui::ThemeId::amber, true});
    const auto amber = qb::ui::Theme::forId (qb::ui::ThemeId::amber, true);
    EXPECT_EQ (editor->getTheme(), amber);
    EXPECT_EQ (editor->getGlobalBar().getOutGainKnob().findColour (juce::Slider::rotarySliderFillColourId),
               amber.accent);
    const auto after = qb::test::paintComponent (*editor);
    EXPECT_TRUE (qb::test::differ (before, after));
    EXPECT_EQ (after.getPixelAt (364, 5), amber.background); // the bar shows the editor's background

    editor->setEmbeddedTooltipsEnabled (false);
    // This is the largest 32-bit int, about 24.8 days in milliseconds, so in practice no tooltip
    // appears.
    EXPECT_EQ (editor->getTooltipDelayMs(), 2147483647);
    editor->setEmbeddedTooltipsEnabled (true);
    EXPECT_EQ (editor->getTooltipDelayMs(), 700);
}

} // namespace
