// The curve view on a real EQ processor, driven by synthesised mouse events, key presses and its
// own tick with an injected clock: the display range and its glide, the repaint economy of a still
// EQ, selection, creation, lasso, keys, deletion, listening (and how it ends when the view hides
// or dies), the floating panel's placement and fade, and what painting shows.

#include "modules/eq/ui/CurveView.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/WheelGesture.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/modules/eq/ui/EqUiFixture.h"
#include "tests/support/TestSettings.h"

#include <cmath>

using qb::test::mouseDragOn;
using qb::test::mouseEventOn;
using qb::ui::CurveView;
namespace model = qb::ui::model;

namespace
{
using qb::test::kLeft;
using qb::test::kRight;
const juce::ModifierKeys kShiftRight (juce::ModifierKeys::rightButtonModifier |
                                      juce::ModifierKeys::shiftModifier);
/** Ctrl is Command off macOS (MacModifiers). */
const juce::ModifierKeys kCommandLeft (juce::ModifierKeys::leftButtonModifier |
                                       juce::ModifierKeys::ctrlModifier);

class CurveViewTest : public qb::eqtest::EqUiTest
{
protected:
    void SetUp() override
    {
        EqUiTest::SetUp();
        makeView();
    }

    void makeView()
    {
        view = std::make_unique<CurveView> (*processor, theme, clock);
        view->clockMs = [this] { return nowMs; };
        view->setBounds (0, 0, 744, 416);
    }

    /** Advances the clock and runs one tick. */
    void tick (double ms = 34.0)
    {
        nowMs += ms;
        view->tick();
    }

    juce::Point<float> node (int band) const { return view->getNodePosition (band); }

    void press (juce::Point<float> p, juce::ModifierKeys mods = kLeft)
    {
        view->mouseDown (mouseEventOn (*view, mods, 1, false, p));
    }

    void release (juce::Point<float> p, juce::ModifierKeys mods = kLeft)
    {
        view->mouseUp (mouseEventOn (*view, mods, 1, false, p));
    }

    void click (juce::Point<float> p, juce::ModifierKeys mods = kLeft)
    {
        press (p, mods);
        release (p, mods);
    }

    void drag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = kLeft)
    {
        view->mouseDrag (mouseDragOn (*view, from, to, mods));
    }

    bool key (int code, juce::ModifierKeys mods = {}, juce::juce_wchar c = 0)
    {
        return view->keyPressed (juce::KeyPress (code, mods, c));
    }

    bool typed (char c) { return key (c, {}, (juce::juce_wchar) c); }

    /** Lassoes everything between two corners. */
    void lasso (juce::Point<float> a, juce::Point<float> b)
    {
        press (a);
        drag (a, b);
        release (b);
    }

    double nowMs = 1000.0;
    std::unique_ptr<CurveView> view;
};

//==============================================================================
TEST_F (CurveViewTest, ABellPastTheUsersRangeWidensTheDisplayWhichGlidesAndReturnsOnlyWhenItFits)
{
    view->applyLevelRange (6.0f);
    EXPECT_EQ (view->getSmoothedRangeDb(), 6.0f);

    makeBand (0, qb::Bell, 1000.0f, 9.0f);
    tick (160.0);
    EXPECT_EQ (view->getDisplayedRangeDb(), 12.0f);
    EXPECT_EQ (view->getLevelRangeLabel().getText(),
               juce::String (juce::CharPointer_UTF8 ("\xc2\xb1")) + "12 dB");
    EXPECT_NEAR (view->getSmoothedRangeDb(), 6.0f + 6.0f * (1.0f - std::exp (-1.0f)),
                 0.01f); // one time constant
    for (int i = 0; i < 40; ++i)
        tick();
    EXPECT_NEAR (view->getCoords().topDb, 12.0f, 0.01f);
    EXPECT_NEAR (view->getCoords().bottomDb, -12.0f, 0.01f);

    setBand (0, "gain", 5.5f);
    tick();
    EXPECT_EQ (view->getDisplayedRangeDb(), 12.0f);
    setBand (0, "gain", 5.4f);
    tick();
    EXPECT_EQ (view->getDisplayedRangeDb(), 6.0f);
}

TEST_F (CurveViewTest, HighPassAndBypassedBandsNeverWidenTheDisplay)
{
    makeBand (0, qb::HighPass, 2000.0f);
    makeBand (1, qb::Bell, 1000.0f, 24.0f);
    setBand (1, "bypass", 1.0f);
    makeBand (2, qb::Notch, 500.0f);
    tick();
    EXPECT_EQ (view->getDisplayedRangeDb(), 12.0f);

    setBand (1, "bypass", 0.0f);
    tick();
    EXPECT_EQ (view->getDisplayedRangeDb(), 30.0f);
}

TEST_F (CurveViewTest, PickingThreeDecibelsWhileTheCurveNeedsEightShowsTwelveAndStoresThree)
{
    makeBand (0, qb::Bell, 1000.0f, 8.0f);
    tick();
    view->getLevelRangeBox().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (view->getLevelRangeDb(), 3.0f);
    EXPECT_EQ (view->getLevelRangeLabel().getText(),
               juce::String (juce::CharPointer_UTF8 ("\xc2\xb1")) + "12 dB");
    EXPECT_EQ (view->getSmoothedRangeDb(), 12.0f); // applied at once, no glide
    EXPECT_EQ (processor->uiState().levelRangeDb, 3.0f);
    EXPECT_EQ ((float) source.copyUiState().getProperty ("levelRangeDb"), 3.0f);

    // A new view starts from the stored range.
    makeView();
    EXPECT_EQ (view->getLevelRangeDb(), 3.0f);
}

TEST_F (CurveViewTest, AStillEqNeitherRepaintsNorRedrawsItsCurveLayer)
{
    makeBand (0, qb::Bell, 1000.0f, 6.0f);
    makeBand (1, qb::LowShelf, 100.0f, -3.0f);
    setBand (1, "dyn_active", 1.0f);
    setBand (1, "dyn_range", -4.0f);
    view->setVisible (true);
    tick();
    tick();
    (void) qb::test::paintComponent (*view);
    const int builds = view->curveLayerBuilds();

    auto& recorder = qb::test::recordRepaints (*view);
    recorder.clear();
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ (recorder.count(), 0);

    // The analyzer underneath repaints at 60 Hz and takes this view along: the cached layer serves.
    (void) qb::test::paintComponent (*view);
    EXPECT_EQ (view->curveLayerBuilds(), builds);

    setBand (0, "gain", 7.0f);
    tick();
    EXPECT_GT (recorder.count(), 0);
    (void) qb::test::paintComponent (*view);
    EXPECT_EQ (view->curveLayerBuilds(), builds + 1);
}

//==============================================================================
TEST_F (CurveViewTest, AClickOnEmptySpaceCreatesABandWhileFourPixelsOfMovementDrawALasso)
{
    gestures.clear();
    click ({300.0f, 200.0f});
    EXPECT_EQ (band (0, "active"), 1.0f); // the host sees b00_active = 1
    EXPECT_EQ (view->getSelectedBand(), 0);
    EXPECT_TRUE (gestures.allClosed());
    EXPECT_GT (gestures.of ("b00_active").first, 0);

    press ({500.0f, 100.0f});
    EXPECT_EQ (view->getSelectedBand(), -1); // a press on empty space deselects
    drag ({500.0f, 100.0f}, {503.0f, 100.0f});
    EXPECT_FALSE (view->isLassoActive());
    drag ({500.0f, 100.0f}, {504.0f, 100.0f});
    EXPECT_TRUE (view->isLassoActive());
    release ({504.0f, 100.0f});
    EXPECT_EQ (band (1, "active"), 0.0f);
}

TEST_F (CurveViewTest, ALassoAroundTwoNodesMakesAMultiSelectionWithItsDeletePill)
{
    makeBand (0, qb::Bell, 200.0f, 3.0f);
    makeBand (1, qb::Bell, 400.0f, -3.0f);
    makeBand (2, qb::Bell, 8000.0f, 0.0f);
    tick();
    lasso (node (0) - juce::Point<float> (20.0f, 40.0f), node (1) + juce::Point<float> (20.0f, 40.0f));

    auto& controller = view->getController();
    EXPECT_EQ (controller.multiSelectionCount(), 2);
    EXPECT_EQ (controller.selectedBand(), -1);
    auto& pill = view->getDeleteSelectedPill();
    EXPECT_TRUE (pill.isVisible());
    EXPECT_EQ (pill.getButtonText(), juce::String (juce::CharPointer_UTF8 ("2 bands \xe2\x9c\x95")));
    EXPECT_FALSE (view->getHud().isVisible()); // no floating panel for a multi-selection

    // Around exactly one node a lasso simply selects it.
    lasso (node (2) - juce::Point<float> (20.0f, 20.0f), node (2) + juce::Point<float> (20.0f, 20.0f));
    EXPECT_EQ (controller.multiSelectionCount(), 0);
    EXPECT_EQ (view->getSelectedBand(), 2);
    EXPECT_FALSE (pill.isVisible());
}

TEST_F (CurveViewTest, KeysSelectCycleAndNudgeByTheirRules)
{
    makeBand (3, qb::Bell, 500.0f);
    makeBand (7, qb::HighPass, 80.0f);
    tick();

    EXPECT_TRUE (typed (']'));
    EXPECT_EQ (view->getSelectedBand(), 3); // nothing selected: the lowest active band
    view->escapeLatch();
    EXPECT_TRUE (typed ('['));
    EXPECT_EQ (view->getSelectedBand(), 7); // the highest
    EXPECT_FALSE (typed ('0'));
    EXPECT_FALSE (typed ('1')); // band 0 is not active
    EXPECT_TRUE (typed ('4'));
    EXPECT_EQ (view->getSelectedBand(), 3);

    gestures.clear();
    EXPECT_TRUE (key (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier));
    EXPECT_NEAR (band (3, "freq"), 500.0f * std::pow (2.0f, 1.0f / 120.0f), 0.01f); // the fine step
    EXPECT_TRUE (view->isNudgeGestureOpen());
    EXPECT_FALSE (key (juce::KeyPress::rightKey, juce::ModifierKeys::ctrlModifier)); // Cmd+Right
    EXPECT_TRUE (key (juce::KeyPress::upKey));
    EXPECT_NEAR (band (3, "gain"), 0.5f, 1.0e-4f);

    const int copies = source.copies;
    tick (299.0);
    EXPECT_TRUE (view->isNudgeGestureOpen());
    tick (2.0);
    EXPECT_FALSE (view->isNudgeGestureOpen()); // closed 0.3 s after the last nudge
    EXPECT_GT (source.copies, copies);
    EXPECT_TRUE (gestures.allClosed());

    EXPECT_TRUE (typed ('8'));
    EXPECT_FALSE (key (juce::KeyPress::upKey)); // a high-pass has no gain
    view->escapeLatch();
    EXPECT_FALSE (key (juce::KeyPress::leftKey));
    EXPECT_FALSE (typed ('i'));
}

TEST_F (CurveViewTest, DeletingAMultiSelectionOfThreeEndsASoloAndAnAuditionOnThem)
{
    makeBand (0, qb::Bell, 200.0f, 3.0f);
    makeBand (1, qb::Bell, 400.0f, 3.0f);
    makeBand (2, qb::Bell, 800.0f, 3.0f);
    makeBand (5, qb::Bell, 8000.0f, 3.0f);
    tick();
    lasso (node (0) - juce::Point<float> (20.0f, 40.0f), node (2) + juce::Point<float> (20.0f, 40.0f));
    ASSERT_EQ (view->getController().multiSelectionCount(), 3);
    view->toggleLatchedAudition (1);
    processor->setBandSoloSlot (2);
    tick();
    ASSERT_EQ (view->getSoloedBand(), 2);
    ASSERT_EQ (processor->auditionBand(), 1);
    EXPECT_TRUE (key (juce::KeyPress::deleteKey));

    for (int b : {0, 1, 2})
        EXPECT_EQ (band (b, "active"), 0.0f) << b;
    EXPECT_EQ (band (5, "active"), 1.0f);
    EXPECT_EQ (processor->auditionBand(), -1);
    EXPECT_EQ (processor->bandSoloSlot(), -1);
    EXPECT_FALSE (view->getDeleteSelectedPill().isVisible());
}

//==============================================================================
TEST_F (CurveViewTest, TheRightButtonAuditionsAndShiftRightSolosOnlyWhileHeld)
{
    makeBand (4, qb::Bell, 1000.0f, 6.0f);
    tick();

    press (node (4) + juce::Point<float> (15.0f, 0.0f), kRight); // within 20 px
    EXPECT_EQ (processor->auditionBand(), 4);
    EXPECT_EQ (view->getSelectedBand(), 4);
    release (node (4), kRight);
    EXPECT_EQ (processor->auditionBand(), -1);

    press (node (4), kShiftRight);
    EXPECT_EQ (processor->bandSoloSlot(), 4);
    release (node (4), kShiftRight);
    EXPECT_EQ (processor->bandSoloSlot(), -1);

    // A right press beside every node does nothing, but its release ends a latched audition.
    view->escapeLatch();
    view->toggleLatchedAudition (4);
    EXPECT_EQ (processor->auditionBand(), 4);
    press ({50.0f, 50.0f}, kRight);
    EXPECT_EQ (view->getSelectedBand(), -1);
    EXPECT_EQ (processor->auditionBand(), 4);
    release ({50.0f, 50.0f}, kRight);
    EXPECT_EQ (processor->auditionBand(), -1);
    EXPECT_EQ (view->getAuditionMode(), CurveView::auditionNone);
}

TEST_F (CurveViewTest, HidingEndsHeldListeningAndDestroyingEndsTheLatch)
{
    makeBand (4, qb::Bell, 1000.0f, 6.0f);
    makeBand (6, qb::Bell, 5000.0f, 6.0f);
    tick();

    press (node (4), kRight);
    ASSERT_EQ (processor->auditionBand(), 4);
    view->setViewsActive (false); // the rack focused another module: no mouse-up will come
    EXPECT_EQ (processor->auditionBand(), -1);
    EXPECT_TRUE (gestures.allClosed());

    view->setViewsActive (true);
    press (node (6), kShiftRight);
    ASSERT_EQ (processor->bandSoloSlot(), 6);
    view->setViewsActive (false);
    EXPECT_EQ (processor->bandSoloSlot(), -1);

    view->setViewsActive (true);
    view->toggleLatchedAudition (6);
    view->setViewsActive (false);
    EXPECT_EQ (processor->auditionBand(), 6); // a latch the user chose stays while hidden
    view.reset();
    EXPECT_EQ (processor->auditionBand(), -1);

    // What an earlier view left behind, a new view's Escape ends.
    processor->setAuditionBand (3);
    processor->setBandSoloSlot (2);
    makeView();
    EXPECT_TRUE (key (juce::KeyPress::escapeKey));
    EXPECT_EQ (processor->auditionBand(), -1);
    EXPECT_EQ (processor->bandSoloSlot(), -1);
    EXPECT_FALSE (key (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier));
}

TEST_F (CurveViewTest, CommandClickResetsAGainAndDragsWriteCompleteGestures)
{
    makeBand (2, qb::Bell, 1000.0f, 6.0f);
    tick();
    gestures.clear();
    click (node (2), kCommandLeft);
    EXPECT_EQ (band (2, "gain"), 0.0f);

    tick();
    const auto from = node (2);
    press (from);
    drag (from, from + juce::Point<float> (60.0f, -40.0f));
    EXPECT_GT (band (2, "freq"), 1000.0f);
    EXPECT_GT (band (2, "gain"), 0.0f);
    EXPECT_EQ (view->getDragBand(), 2);
    release (from + juce::Point<float> (60.0f, -40.0f));
    EXPECT_EQ (view->getDragBand(), -1);
    EXPECT_TRUE (gestures.allClosed());
    EXPECT_EQ (gestures.writesOutside, 0);
}

//==============================================================================
TEST_F (CurveViewTest, ThePanelFlipsNearTheRightEdgeFadesAndLetsNodesUnderItBeClicked)
{
    makeBand (0, qb::Bell, 16000.0f, 0.0f);
    makeBand (1, qb::Bell, 300.0f, 0.0f);
    makeBand (2, qb::Bell, 450.0f, 0.0f);
    tick();

    click (node (0));
    auto& hud = view->getHud();
    EXPECT_EQ (view->getHudBand(), 0);
    EXPECT_TRUE (hud.isVisible());
    EXPECT_TRUE (hud.isOnLeft()); // too little room right of the node
    EXPECT_NEAR (hud.getRight(), node (0).x - 32.0f, 1.0f);

    tick (700.0);
    EXPECT_TRUE (hud.isVisible());
    EXPECT_EQ (hud.getAlpha(), 1.0f);
    tick (75.0);
    EXPECT_NEAR (hud.getAlpha(), 0.5f, 0.02f);
    tick (75.0);
    EXPECT_FALSE (hud.isVisible()); // faded out 0.85 s after the last activity

    // Band 2's node lies under band 1's panel: it is the node that takes the click there.
    click (node (1));
    EXPECT_TRUE (hud.isVisible());
    EXPECT_FALSE (hud.isOnLeft());
    const auto underPanel = hud.getLocalPoint (view.get(), node (2)).toInt();
    ASSERT_TRUE (hud.getLocalBounds().contains (underPanel));
    EXPECT_FALSE (hud.hitTest (underPanel.x, underPanel.y));
    EXPECT_TRUE (hud.hitTest (hud.getWidth() - 10, 10));
}

TEST_F (CurveViewTest, TheDragChipShowsOnlyWhileBandControlsAreDocked)
{
    makeBand (0, qb::Bell, 1200.0f, 3.5f);
    setBand (0, "dyn_active", 1.0f);
    setBand (0, "dyn_range", -6.0f);
    tick();

    press (node (0));
    EXPECT_TRUE (view->dragChipTextNow().isEmpty()); // the floating panel shows the values
    release (node (0));

    view->setHudEnabled (false);
    press (node (0));
    EXPECT_EQ (view->dragChipTextNow(), "1.20 kHz  +3.5 dB");
    release (node (0));

    // The selected dynamic band shows its range handle; dragging it reads "Range …".
    tick();
    const auto handle = view->getRangeHandlePosition (0);
    press (handle);
    EXPECT_EQ (view->getRangeDragBand(), 0);
    EXPECT_EQ (view->dragChipTextNow(), "Range -6.0 dB");
    release (handle);
    EXPECT_TRUE (gestures.allClosed());
}

TEST_F (CurveViewTest, TheSelectedBandIsAnnouncedByName)
{
    EXPECT_EQ (view->getTitle(), "EQ curve");
    makeBand (2, qb::HighShelf, 1250.0f, 2.0f);
    tick();
    click (node (2));
    EXPECT_EQ (view->getTitle(), "Band 3 - High Shelf, 1.25 kHz");
    EXPECT_TRUE (view->getDescription().startsWith ("Band 3 - High Shelf, 1.25 kHz. Arrow keys nudge"));
}

//==============================================================================
TEST_F (CurveViewTest, ABypassedBandKeepsAGreyNodeAndTheBypassedEqIsCovered)
{
    makeBand (0, qb::Bell, 1000.0f, 4.5f); // between two grid lines
    setBand (0, "bypass", 1.0f);
    tick();
    EXPECT_TRUE (view->isNodeActive (0));
    EXPECT_EQ (view->getStaticModel().bandDb[0], (std::array<float, 1024>{})); // no curve

    // Grey at alpha 0.6, with its shadow and highlight over a transparent image.
    auto image = qb::test::paintComponent (*view);
    const auto p = node (0).toInt();
    const auto pixel = image.getPixelAt (p.x, p.y);
    EXPECT_LT (pixel.getSaturation(), 0.1f);
    EXPECT_GT (pixel.getAlpha(), 140);
    EXPECT_LT (pixel.getAlpha(), 215);

    setParam ("global_bypass", 1.0f);
    tick();
    image = qb::test::paintComponent (*view);
    const auto corner = image.getPixelAt (5, image.getHeight() - 5);
    EXPECT_NEAR (corner.getAlpha(), 0.65f * 255.0f, 3.0f);
    EXPECT_LT (qb::test::colourDistance (corner.withAlpha (1.0f), theme.background), 12);
    // The pill's danger-coloured outline crosses the middle row left of the text.
    const int y = image.getHeight() / 2;
    bool outline = false;
    for (int x = 300; x < 372 && !outline; ++x)
        outline = image.getPixelAt (x, y).getRed() > 150 && image.getPixelAt (x, y).getGreen() < 140;
    EXPECT_TRUE (outline);
}

TEST_F (CurveViewTest, WithTheProcessingDisplaysOffTheLiveSumIsTheStaticSum)
{
    // A dynamic bell that a loud tone pushes down: its live curve leaves the static one.
    makeBand (0, qb::Bell, 1000.0f, 6.0f);
    setBand (0, "dyn_active", 1.0f);
    setBand (0, "dyn_auto", 0.0f);
    setBand (0, "dyn_range", -6.0f);
    setBand (0, "dyn_threshold", -40.0f);
    run (60, [] (int, int i)
         { return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 48000.0); });
    tick();
    const auto gap = [this]
    {
        float most = 0.0f;
        for (size_t i = 0; i < view->getLiveModel().totalDb.size(); ++i)
            most = std::max (most,
                             std::abs (view->getLiveModel().totalDb[i] - view->getStaticModel().totalDb[i]));
        return most;
    };
    ASSERT_GT (gap(), 0.5f);

    juce::Component host;
    host.addAndMakeVisible (*view);
    host.getProperties().set (qb::ui::processingDisplayProperty, false);
    tick();
    EXPECT_EQ (gap(), 0.0f);
    host.getProperties().set (qb::ui::processingDisplayProperty, true);
    tick();
    EXPECT_GT (gap(), 0.5f);
    host.removeChildComponent (view.get());
}

TEST_F (CurveViewTest, TheCachedLayerReachesEveryEdgeAtSizesThatAreNoMultipleOfItsTiles)
{
    for (auto size : {juce::Point<int> (744, 416), juce::Point<int> (1023, 537)})
    {
        SCOPED_TRACE (size.x);
        view->setSize (size.x, size.y);
        tick();
        const auto image = qb::test::paintComponent (*view);
        const int y0 = juce::roundToInt (view->getCoords().yForDb (0.0f));
        for (int x : {2, size.x / 2, size.x - 2})
            EXPECT_GT (qb::test::countInked (image, {x, y0 - 2, 1, 5}, 200), 0) << x; // the summed curve
        EXPECT_GT (qb::test::countInked (image, {size.x - 30, 0, 30, size.y}), 10);   // grid labels
    }
}

TEST_F (CurveViewTest, AtThirtyDecibelsTheTopLabelBesideTheRangeBoxIsNeverDrawn)
{
    makeBand (0, qb::Bell, 1000.0f, 20.0f);
    for (int i = 0; i < 40; ++i) // the axes glide to ±30
        tick();
    ASSERT_EQ (view->getDisplayedRangeDb(), 30.0f);
    ASSERT_NEAR (view->getCoords().topDb, 30.0f, 0.01f);
    const auto image = qb::test::paintComponent (*view);
    const int w = view->getWidth();
    EXPECT_EQ (qb::test::countInked (image, {w - 30, 1, 26, 5}), 0) << "+30";
    const int ty = juce::roundToInt (view->getCoords().yForDb (20.0f)) - 7;
    EXPECT_GT (qb::test::countInked (image, {w - 30, ty + 2, 26, 10}), 0) << "+20";
}

TEST_F (CurveViewTest, PaintingStaysInsideTheViewAtEverySize)
{
    makeBand (0, qb::Bell, 1000.0f, 6.0f);
    makeBand (1, qb::HighPass, 40.0f);
    setBand (1, "placement", 4.0f);
    tick();
    click (node (0));
    for (auto size :
         {juce::Point<int> (744, 416), juce::Point<int> (1023, 536), juce::Point<int> (1216, 656)})
    {
        view->setSize (size.x, size.y);
        tick();
        const auto image = qb::test::paintComponent (*view);
        EXPECT_GT (qb::test::countInked (image, image.getBounds()), 1000);
    }
}

} // namespace

TEST_F (CurveViewTest, OnlyAWheelTurnOrSwipeThatStartsOnANodeTurnsItsQAndEveryOtherGoesOnToThePage)
{
    // The plot inside a scrolling page (the rack's editor view): a page scroll passing over a
    // node changes nothing, and the wheel away from every node scrolls the page.
    struct Page : juce::Component
    {
        int wheels = 0;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
    } page;
    juce::Component elsewhere;
    page.setBounds (0, 0, 800, 600);
    page.addAndMakeVisible (*view);
    page.addAndMakeVisible (elsewhere);
    elsewhere.setBounds (0, 500, 800, 100);
    makeBand (0, qb::Bell, 1000.0f, 9.0f);
    tick();

    const auto wheelAt = [] (juce::Component& c, juce::Point<float> at, juce::Time time)
    {
        return juce::MouseEvent (
            juce::Desktop::getInstance().getMainMouseSource(), at, {},
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY, &c, &c, time, at, time, 1, false);
    };
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = 0.5f;
    // Gestures far apart in time, each its own (the latch's quiet time is 0.6 s).
    const auto start = juce::Time::getCurrentTime() + juce::RelativeTime::seconds (60.0);
    const auto q = band (0, "q");

    // A scroll that started on the page passes over the node.
    ASSERT_TRUE (qb::ui::WheelGesture::takes (elsewhere, wheelAt (elsewhere, {400.0f, 50.0f}, start)));
    view->mouseWheelMove (wheelAt (*view, node (0), start + juce::RelativeTime::milliseconds (40)), wheel);
    EXPECT_EQ (band (0, "q"), q) << "the node's Q stays";
    EXPECT_EQ (page.wheels, 1) << "the page scrolls on";

    // Away from every node the wheel scrolls the page.
    const juce::Point<float> empty (20.0f, 20.0f);
    ASSERT_GT (node (0).getDistanceFrom (empty), 50.0f);
    view->mouseWheelMove (wheelAt (*view, empty, start + juce::RelativeTime::seconds (5.0)), wheel);
    EXPECT_EQ (page.wheels, 2);

    // A turn that starts on the node turns its Q.
    view->mouseWheelMove (wheelAt (*view, node (0), start + juce::RelativeTime::seconds (10.0)), wheel);
    EXPECT_NE (band (0, "q"), q);
    EXPECT_EQ (page.wheels, 2);

    // A sideways swipe that starts on the node turns it as far as a turn does, a leftward one as
    // a turn away from the user (the larger axis, as on JUCE's sliders).
    const auto turned = band (0, "q");
    juce::MouseWheelDetails swipe{};
    swipe.deltaX = -0.5f;
    view->mouseWheelMove (wheelAt (*view, node (0), start + juce::RelativeTime::seconds (15.0)), swipe);
    EXPECT_NEAR (band (0, "q") / turned, turned / q, 1.0e-3);
    EXPECT_EQ (page.wheels, 2);
    page.removeChildComponent (view.get());
}
