// Clicks on the EQ's plot that were meant for something else make no band: a label drawn over the
// plot that looks like a control (the listening badge, which ends what it names, and the
// "BYPASSED" pill), the band panel while it fades or just after it faded under the pointer, a
// spot where a node lay just before the display range moved it away, and a click that closes a
// popover or a menu open over the plot (which does only that; a click right after the one that
// closed a menu is a click of its own). A click where a node is drawn,
// also clipped at the plot's edge, selects it; near the left or right edge, where the pass band
// a click makes would sit under a node already there, it selects that node. The EQ's editor is shown
// in a real rack window on the desktop (a virtual display) and driven by a mouse whose events
// JUCE dispatches itself (PeerMouse); bands are read through the rack's own host parameters. The
// curve view's clock is the fixture's, and its tick is called directly, 33 ms apart.

#include "modules/eq/ParameterIds.h"
#include "modules/eq/ParameterLayout.h"
#include "modules/eq/Snapshot.h"
#include "modules/eq/ui/QuillbrookEqEditor.h"
#include "tests/foundation/ui/PeerMouse.h"
#include "tests/modules/eq/ui/EqInRackFixture.h"
#include "tests/rack/editor/WindowManagerAtoms.h"
#include "tests/support/TestSettings.h"

#include <functional>

namespace
{
using qb::test::kLeft;
using qb::ui::QuillbrookEqEditor;

class EqPlotClicksInRack : public qb::test::EqInRackTest
{
protected:
    void SetUp() override
    {
        EqInRackTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        curve().clockMs = [this] { return nowMs; };
        for (int b = 0; b < qb::plugin::kNumBands; ++b)
            setBand (b, qb::plugin::kBandActivePart, 0.0f);
        makeBell (0, 1000.0f, 6.0f);
        advance (100.0);
    }

    QuillbrookEqEditor& eq() { return *moduleEditor; }
    qb::ui::CurveView& curve() { return eq().getCurveView(); }
    qb::ui::PennantHud& hud() { return curve().getHud(); }

    int activeBands()
    {
        int n = 0;
        for (int b = 0; b < qb::plugin::kNumBands; ++b)
            n += hostParameter (id, qb::plugin::bandParamId (b, qb::plugin::kBandActivePart)).getValue() >=
                         0.5f
                     ? 1
                     : 0;
        return n;
    }

    /** `ms` of time: the rack's tick (33 ms a step), then the EQ editor's views' (the global
        bar's among them). */
    void advance (double ms)
    {
        for (double done = 0.0; done < ms; done += 33.0)
        {
            tick();
            curve().tick();
            eq().getGlobalBar().refresh();
        }
    }

    /** A point of the plot far from band 0's node and from the panel: empty space. */
    juce::Point<float> emptySpot()
    {
        const auto b = curve().getLocalBounds().toFloat();
        return {b.getX() + b.getWidth() * 0.12f, b.getBottom() - b.getHeight() * 0.2f};
    }
};
} // namespace

TEST_F (EqPlotClicksInRack, AClickOnALabelDrawnOverThePlotMakesNoBandAndTheBadgeEndsWhatItNames)
{
    struct Label
    {
        const char* name;
        /** Puts the label on the plot, as a user does. */
        std::function<void (qb::test::PeerMouse&)> show;
        const char* tooltip;
        /** What holds after a click on it. */
        std::function<void()> checkAfterClick;
    };
    const Label labels[] = {
        {"the badge of a band's latched delta audition",
         [this] (qb::test::PeerMouse& mouse)
         {
             mouse.click (curve(), kLeft, curve().getNodePosition (0));
             advance (40.0);
             ASSERT_EQ (hud().getShownBand(), 0);
             mouse.click (hud().getButton (qb::ui::PennantHud::ButtonId::solo), kLeft);
             advance (40.0);
             ASSERT_EQ (curve().getAuditionedBand(), 0);
         },
         "Click to end the delta audition of band 1",
         [this]
         {
             EXPECT_EQ (curve().getAuditionedBand(), -1) << "the audition ended";
             EXPECT_FALSE (hud().isLatched());
         }},
        {"the badge of the all-band delta",
         [this] (qb::test::PeerMouse& mouse)
         {
             mouse.click (eq().getGlobalBar().getDeltaButton(), kLeft);
             advance (40.0);
         },
         "Click to switch the all-band delta off",
         [this]
         { EXPECT_FALSE (eq().getGlobalBar().getDeltaButton().getToggleState()) << "the delta is off"; }},
        {"the BYPASSED pill",
         [this] (qb::test::PeerMouse& mouse)
         {
             mouse.click (eq().getGlobalBar().getBypassButton(), kLeft);
             advance (40.0);
         },
         "", [this] { EXPECT_GE (hostParameter (id, qb::plugin::kGlobalBypassId).getValue(), 0.5f); }},
    };

    for (const auto& label : labels)
        for (const int clicks : {1, 2})
        {
            SCOPED_TRACE (juce::String (label.name) + (clicks == 1 ? ", one click" : ", a double click"));
            qb::test::PeerMouse mouse (*editor);
            label.show (mouse);
            ASSERT_FALSE (HasFatalFailure());
            const auto areas = curve().drawnLabelAreas();
            ASSERT_EQ (areas.size(), 1u) << "one label is drawn";
            const auto at = areas.front().getCentre();
            const int before = activeBands();

            mouse.pause();
            mouse.moveTo (curve(), at);
            EXPECT_EQ (curve().getTooltip(), juce::String (label.tooltip));
            mouse.click (curve(), kLeft, at);
            advance (40.0);
            if (clicks == 2)
            {
                mouse.click (curve(), kLeft, at);
                advance (40.0);
            }

            EXPECT_EQ (activeBands(), before) << "no band was made";
            label.checkAfterClick();

            // Leave the rack as it was for the next label: bypass and delta off, no audition.
            if (hostParameter (id, qb::plugin::kGlobalBypassId).getValue() >= 0.5f)
                mouse.click (eq().getGlobalBar().getBypassButton(), kLeft);
            if (eq().getGlobalBar().getDeltaButton().getToggleState())
                mouse.click (eq().getGlobalBar().getDeltaButton(), kLeft);
            curve().escapeLatch();
            advance (1000.0);
        }

    // Elsewhere the same click still makes a band.
    qb::test::PeerMouse mouse (*editor);
    const int before = activeBands();
    mouse.pause();
    mouse.click (curve(), kLeft, emptySpot());
    advance (40.0);
    EXPECT_EQ (activeBands(), before + 1) << "a click on empty space makes a band";
}

TEST_F (EqPlotClicksInRack, ThePanelStaysWhileThePointerHeadsBackToItAndAClickWhereItJustFadedMakesNoBand)
{
    qb::test::PeerMouse mouse (*editor);
    const auto node = curve().getNodePosition (0);
    mouse.moveTo (curve(), node);
    advance (40.0);
    ASSERT_TRUE (curve().isHudShowing());
    const auto panel = hud().getBounds().toFloat();
    const auto typeField = hud().getTypeField().getBounds().toFloat() + panel.getPosition();

    // Off the node, away from the panel, a pause, then slowly back to its type field: the panel
    // is there, fully opaque, when the pointer arrives.
    const float away = hud().isOnLeft() ? 60.0f : -60.0f;
    mouse.moveTo (curve(), node + juce::Point<float> (away, 0.0f));
    advance (600.0);
    const auto from = node + juce::Point<float> (away, 0.0f);
    const auto to = typeField.getCentre();
    for (int step = 1; step <= 10; ++step)
    {
        mouse.moveTo (curve(), from + (to - from) * ((float) step / 11.0f));
        advance (100.0);
        ASSERT_TRUE (hud().isVisible()) << "step " << step;
    }
    mouse.moveTo (hud().getTypeField());
    advance (2000.0);
    EXPECT_TRUE (hud().isVisible()) << "the pointer rests on the panel";
    EXPECT_EQ (hud().getAlpha(), 1.0f);

    // The pointer leaves and stays away until the panel has faded out; the click it then makes
    // where the type field was brings the panel back instead of making a band there.
    const int before = activeBands();
    mouse.moveTo (curve(), node + juce::Point<float> (away, 0.0f));
    advance (1000.0);
    ASSERT_FALSE (hud().isVisible()) << "the panel faded out";
    mouse.pause();
    mouse.click (curve(), kLeft, to);
    advance (40.0);
    EXPECT_EQ (activeBands(), before) << "no band where the panel's type field was";
    EXPECT_TRUE (hud().isVisible()) << "the panel is back";

    // Long after it faded, the same spot is plot space again.
    mouse.moveTo (curve(), node + juce::Point<float> (away, 0.0f));
    advance (3000.0);
    ASSERT_FALSE (hud().isVisible());
    mouse.pause();
    mouse.click (curve(), kLeft, to);
    advance (40.0);
    EXPECT_EQ (activeBands(), before + 1);
}

TEST_F (EqPlotClicksInRack, AClickWhereANodeLayJustBeforeTheDisplayRangeGrewMakesNoBand)
{
    qb::test::PeerMouse mouse (*editor);
    ASSERT_FLOAT_EQ (curve().getDisplayedRangeDb(), 12.0f);
    const auto where = curve().getNodePosition (0);
    mouse.moveTo (curve(), where);
    advance (40.0);

    // The host switches on a band that needs ±30 dB: band 0's node moves away from the pointer.
    makeBell (1, 100.0f, 20.0f);
    advance (100.0);
    ASSERT_FLOAT_EQ (curve().getDisplayedRangeDb(), 30.0f);
    ASSERT_GT (curve().getNodePosition (0).getDistanceFrom (where), 20.0f) << "the node moved";
    const int before = activeBands();
    mouse.pause();
    mouse.click (curve(), kLeft, where);
    advance (40.0);
    EXPECT_EQ (activeBands(), before) << "the click was meant for the node that lay there";

    // Once the display has settled, a click there makes a band.
    advance (1500.0);
    mouse.pause();
    mouse.click (curve(), kLeft, where);
    advance (40.0);
    EXPECT_EQ (activeBands(), before + 1);
}

namespace
{
/** A popover or a menu open over the plot, opened as a user does. */
struct OpenOverPlot
{
    const char* name;
    std::function<void (qb::test::PeerMouse&)> open;
    std::function<bool()> isOpen;
    /** A menu the window closes (its shield takes the click) over nothing else the plot
        closes: a click right after the one that closed it is a click of its own and makes a
        band. */
    bool secondClickMakesABand = false;
};

bool aMenuIsOpen()
{
    return juce::Component::getCurrentlyModalComponent() != nullptr;
}

/** A press and its release with the message loop running in between, as it does under a real
    mouse: a menu that closes itself later than the press is closed when the release comes. */
void clickWithLoop (qb::test::PeerMouse& mouse, juce::Component& c, juce::ModifierKeys::Flags button,
                    juce::Point<float> at)
{
    mouse.press (c, button, at);
    qb::test::pumpMessages (30);
    mouse.release();
    qb::test::pumpMessages (30);
}
} // namespace

TEST_F (EqPlotClicksInRack, AClickOnThePlotThatClosesAPopoverOrAMenuDoesNothingElse)
{
    auto& analyzer = eq().getAnalyzerView();
    const auto openMenuOf = [this] (qb::test::PeerMouse& mouse, juce::Component& box)
    {
        bringToFront();
        mouse.click (box, kLeft);
        ASSERT_TRUE (qb::test::pumpUntil (aMenuIsOpen, 2000)) << "the menu opened";
    };
    const OpenOverPlot opened[] = {
        {"the analyzer settings, opened by the gear",
         [&] (qb::test::PeerMouse& mouse) { mouse.click (analyzer.getGearButton(), kLeft); },
         [&] { return analyzer.isSettingsPopoverVisible(); }},
        {"the analyzer settings, opened from the global bar",
         [&] (qb::test::PeerMouse& mouse) { mouse.click (eq().getGlobalBar().getSettingsButton(), kLeft); },
         [&] { return analyzer.isSettingsPopoverVisible(); }},
        {"a menu of the analyzer settings",
         [&] (qb::test::PeerMouse& mouse)
         {
             mouse.click (analyzer.getGearButton(), kLeft);
             openMenuOf (mouse, analyzer.getPopover().profileBox);
         },
         // A click after the one that closed the menu closes the settings, still open below it.
         aMenuIsOpen},
        {"the level range menu",
         [&] (qb::test::PeerMouse& mouse) { openMenuOf (mouse, curve().getLevelRangeBox()); }, aMenuIsOpen,
         true},
        {"the band panel's type menu",
         [&] (qb::test::PeerMouse& mouse) { openMenuOf (mouse, hud().getTypeField()); }, aMenuIsOpen, true},
    };
    enum class Click
    {
        left,
        right,
        doubleLeft
    };

    // One mouse throughout: its clock only moves on, so JUCE counts clicks into double clicks
    // as it would for a user.
    qb::test::PeerMouse mouse (*editor);
    for (const auto& what : opened)
        for (const auto click : {Click::left, Click::right, Click::doubleLeft})
        {
            SCOPED_TRACE (juce::String (what.name) + (click == Click::left    ? ", a left click"
                                                      : click == Click::right ? ", a right click"
                                                                              : ", a double click"));
            // Band 0 selected, its delta audition latched from its panel: neither may change.
            mouse.pause();
            mouse.click (curve(), kLeft, curve().getNodePosition (0));
            advance (40.0);
            ASSERT_EQ (hud().getShownBand(), 0);
            mouse.click (hud().getButton (qb::ui::PennantHud::ButtonId::solo), kLeft);
            advance (40.0);
            ASSERT_EQ (curve().getAuditionedBand(), 0);

            what.open (mouse);
            ASSERT_FALSE (HasFatalFailure());
            ASSERT_TRUE (what.isOpen());
            const int before = activeBands();

            mouse.pause();
            clickWithLoop (mouse, curve(), click == Click::right ? qb::test::kRight : kLeft, emptySpot());
            if (click == Click::doubleLeft)
                clickWithLoop (mouse, curve(), kLeft, emptySpot());
            advance (40.0);

            EXPECT_FALSE (what.isOpen()) << "the click closed it";
            if (click == Click::doubleLeft && what.secondClickMakesABand)
            {
                // The click that closed a menu is no first half of a double click: the second
                // is a click of its own, and makes one band, as it would with nothing open.
                EXPECT_EQ (activeBands(), before + 1) << "the second click made one band";
                for (int b = 1; b < qb::plugin::kNumBands; ++b)
                    setBand (b, qb::plugin::kBandActivePart, 0.0f);
            }
            else
            {
                // A popover the plot closed takes the double click whose first press closed it.
                EXPECT_EQ (activeBands(), before) << "no band was made";
                EXPECT_EQ (curve().getSelectedBand(), 0) << "the selection stays";
                EXPECT_EQ (curve().getAuditionedBand(), 0) << "the audition stays latched";
            }

            // Whatever the click left open closes; the next row starts afresh.
            juce::PopupMenu::dismissAllActiveMenus();
            qb::test::pumpUntil ([] { return !aMenuIsOpen(); }, 2000);
            analyzer.setSettingsPopoverVisible (false);
            curve().escapeLatch();
            advance (1000.0);
        }

    // With nothing open, the same click makes a band.
    const int before = activeBands();
    mouse.pause();
    clickWithLoop (mouse, curve(), kLeft, emptySpot());
    advance (40.0);
    EXPECT_EQ (activeBands(), before + 1);
}

TEST_F (EqPlotClicksInRack, ClicksWhereANodeIsDrawnAtThePlotsEdgeSelectItAndNeverMakeABand)
{
    struct EdgeNode
    {
        const char* name;
        int type;
        float freq, gain;
    };
    // Band 1 at each edge and corner: pass bands sit on the 0 dB line, bells beyond the display
    // range at its top or bottom, frequencies beyond the plot at its right edge.
    const EdgeNode nodes[] = {
        {"a 10 Hz high-pass at the left edge", qb::HighPass, 10.0f, 0.0f},
        {"a 30 kHz low-pass at the right edge", qb::LowPass, 30000.0f, 0.0f},
        {"a bell above the display range at the top", qb::Bell, 1000.0f, 30.0f},
        {"a bell below the display range at the bottom", qb::Bell, 300.0f, -30.0f},
        {"a 10 Hz bell at the top left corner", qb::Bell, 10.0f, 30.0f},
        {"a 30 kHz bell at the bottom right corner", qb::Bell, 30000.0f, -30.0f},
    };

    qb::test::PeerMouse mouse (*editor);
    for (const auto& node : nodes)
    {
        SCOPED_TRACE (node.name);
        setBand (1, qb::plugin::kBandTypePart, (float) node.type);
        setBand (1, qb::plugin::kBandFreqPart, node.freq);
        setBand (1, qb::plugin::kBandGainPart, node.gain);
        setBand (1, qb::plugin::kBandActivePart, 1.0f);
        advance (1500.0); // the display range settles
        const auto bounds = curve().getLocalBounds().toFloat();
        const auto centre = curve().getNodePosition (1);
        EXPECT_TRUE (bounds.contains (centre) || centre.x == bounds.getRight() ||
                     centre.y == bounds.getBottom())
            << "the node is drawn on the plot, at " << centre.x << ", " << centre.y;

        // Its centre and points around it, on the part of it that lies inside the plot.
        const auto inside = bounds.reduced (1.0f);
        const int before = activeBands();
        for (const auto offset : {juce::Point<float> (0.0f, 0.0f), juce::Point<float> (4.0f, 3.0f),
                                  juce::Point<float> (-4.0f, -3.0f), juce::Point<float> (3.0f, -4.0f),
                                  juce::Point<float> (-3.0f, 4.0f)})
        {
            const auto at = inside.getConstrainedPoint (centre + offset);
            curve().escapeLatch();
            mouse.pause();
            mouse.click (curve(), kLeft, at);
            advance (40.0);
            EXPECT_EQ (activeBands(), before) << "a click at " << at.x << ", " << at.y;
            EXPECT_EQ (curve().getSelectedBand(), 1) << "a click at " << at.x << ", " << at.y;
        }
        setBand (1, qb::plugin::kBandActivePart, 0.0f);
        advance (1500.0);
    }
}

TEST_F (EqPlotClicksInRack, RepeatedClicksNearThePlotsLeftOrRightEdgeMakeOnePassBandThenSelectIt)
{
    qb::test::PeerMouse mouse (*editor);
    for (const bool left : {true, false})
    {
        SCOPED_TRACE (left ? "the left edge" : "the right edge");
        const auto bounds = curve().getLocalBounds().toFloat();
        const float x = left ? 2.0f : bounds.getRight() - 2.0f;
        const float zeroDb = curve().getCoords().yForDb (0.0f);
        const int before = activeBands();

        // The first click makes a pass band, whose node lies on the 0 dB line below the pointer.
        mouse.pause();
        mouse.click (curve(), kLeft, juce::Point<float> (x, zeroDb - 40.0f));
        advance (40.0);
        ASSERT_EQ (activeBands(), before + 1);
        const int made = curve().getSelectedBand();
        ASSERT_GE (made, 0);

        // Clicks near the same edge, on and off the line, select it and make no band under it.
        for (const float dy : {-40.0f, -24.0f, 30.0f, 0.0f, -40.0f})
        {
            curve().escapeLatch();
            mouse.pause();
            mouse.click (curve(), kLeft, juce::Point<float> (x + (dy > 0.0f ? 1.0f : 0.0f), zeroDb + dy));
            advance (40.0);
            EXPECT_EQ (activeBands(), before + 1) << dy << " px from the line";
            EXPECT_EQ (curve().getSelectedBand(), made) << dy << " px from the line";
        }

        // No node lies under another.
        for (int a = 0; a < qb::plugin::kNumBands; ++a)
            for (int b = a + 1; b < qb::plugin::kNumBands; ++b)
            {
                if (curve().isNodeActive (a) && curve().isNodeActive (b))
                {
                    EXPECT_GT (curve().getNodePosition (a).getDistanceFrom (curve().getNodePosition (b)),
                               12.4f)
                        << "bands " << a << " and " << b;
                }
            }
    }
}
