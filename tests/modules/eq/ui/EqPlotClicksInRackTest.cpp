// Clicks on the EQ's plot that were meant for something else make no band: a label drawn over the
// plot that looks like a control (the listening badge, which ends what it names, and the
// "BYPASSED" pill), the band panel while it fades or just after it faded under the pointer, a
// spot where a node lay just before the display range moved it away, and a click that closes a
// popover or a menu open over the plot (which does only that; a click right after the one that
// closed a menu is a click of its own). A click where a node is drawn,
// also clipped at the plot's edge, selects it; near the left or right edge, where the pass band
// a click makes would sit under a node already there, it selects that node. A press on a node or
// range handle whose pointer moves less than the drag distance before its release changes no
// value, whatever the button and keys; a drag moves a band from its own values by the pointer's
// movement, also where its node is drawn held at the plot's edge. The right button's drag moves
// only the band its press auditions, while the audition plays, and nothing anywhere else; the
// audition ends with the release, or when the editor is hidden or closed first. The EQ's editor
// is shown in a real rack window on the desktop (a virtual display) and driven by a mouse whose
// events JUCE dispatches itself (PeerMouse); bands are read through the rack's own host
// parameters. The curve view's clock is the fixture's, and its tick is called directly, 33 ms
// apart.

#include "modules/eq/ParameterIds.h"
#include "modules/eq/ParameterLayout.h"
#include "modules/eq/QuillbrookEqAudioProcessor.h"
#include "modules/eq/Snapshot.h"
#include "modules/eq/ui/QuillbrookEqEditor.h"
#include "tests/foundation/ui/PeerMouse.h"
#include "tests/modules/eq/ui/EqInRackFixture.h"
#include "tests/rack/editor/WindowManagerAtoms.h"
#include "tests/support/TestSettings.h"

#include "tests/support/GestureCounter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using qb::test::kLeft;
using qb::test::kRight;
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

namespace
{
/** Band 1 of a row: its node inside the plot, or drawn held at its right edge (a frequency above
    the plot's top), at its top or bottom (a level beyond the display range) or in a corner. A
    gain scale of 25 % keeps the display at ±12 dB while a ±20 dB band's node lies beyond it. */
struct PressedNode
{
    const char* name;
    int type;
    float freq, gain, gainScalePercent;
    bool heldInFrequency, heldInLevel;
};
const PressedNode kPressedNodes[] = {
    {"an inner bell", qb::Bell, 1000.0f, 6.0f, 100.0f, false, false},
    {"a bell beyond the right edge", qb::Bell, 30000.0f, 6.0f, 100.0f, true, false},
    {"a low-pass beyond the right edge", qb::LowPass, 30000.0f, 0.0f, 100.0f, true, false},
    {"a bell above the display range", qb::Bell, 1000.0f, 20.0f, 25.0f, false, true},
    {"a bell below the display range", qb::Bell, 300.0f, -20.0f, 25.0f, false, true},
    {"a bell beyond the right edge and below the display range", qb::Bell, 30000.0f, -20.0f, 25.0f, true,
     true},
};

/** Band 3, the other member of a multi-selection: a bell at 0 dB inside the plot. */
constexpr float kPartnerFreq = 3000.0f;

const juce::ModifierKeys kAlt (juce::ModifierKeys::altModifier);
const juce::ModifierKeys kShift (juce::ModifierKeys::shiftModifier);

/** Presses and drags on band nodes, also where they are drawn held at the plot's edge, with a
    log of the host gestures and writes on every band parameter of the EQ. */
class EqNodeDragsInRack : public EqPlotClicksInRack
{
protected:
    void SetUp() override
    {
        EqPlotClicksInRack::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (int b = 0; b < qb::plugin::kNumBands; ++b)
            for (const auto* part : qb::plugin::kBandParamNames)
                counters.push_back (std::make_unique<qb::test::GestureCounter> (&parameterOf (b, part)));
    }

    /** The counters listen to the rack's parameters: they go before the rack does. */
    void TearDown() override
    {
        counters.clear();
        EqPlotClicksInRack::TearDown();
    }

    juce::RangedAudioParameter& parameterOf (int band, const char* part)
    {
        return hostParameter (id, qb::plugin::bandParamId (band, part));
    }

    float bandValue (int band, const char* part)
    {
        auto& p = parameterOf (band, part);
        return p.convertFrom0to1 (p.getValue());
    }

    /** The EQ the rack plays: its audition band and band-solo slot are what its audio reads. */
    qb::plugin::QuillbrookEqAudioProcessor& eqProcessor()
    {
        auto* p = dynamic_cast<qb::plugin::QuillbrookEqAudioProcessor*> (eq().getAudioProcessor());
        jassert (p != nullptr);
        return *p;
    }

    /** Only band 1 as the row gives it (and band 3 for a multi-selection), nothing selected, the
        display settled. With dynamics, band 1's range is 0.3 dB: a range drag ending there
        switches them off. */
    void setUpRow (const PressedNode& node, bool withPartner, bool withDynamics)
    {
        curve().escapeLatch();
        for (int b = 0; b < qb::plugin::kNumBands; ++b)
            setBand (b, qb::plugin::kBandActivePart, 0.0f);
        auto& scale = hostParameter (id, qb::plugin::kGainScaleId);
        scale.setValueNotifyingHost (scale.convertTo0to1 (node.gainScalePercent));
        setBand (1, qb::plugin::kBandTypePart, (float) node.type);
        setBand (1, qb::plugin::kBandFreqPart, node.freq);
        setBand (1, qb::plugin::kBandGainPart, node.gain);
        setBand (1, qb::plugin::kBandDynActivePart, withDynamics ? 1.0f : 0.0f);
        setBand (1, qb::plugin::kBandDynRangePart, withDynamics ? 0.3f : 0.0f);
        setBand (1, qb::plugin::kBandActivePart, 1.0f);
        if (withPartner)
            makeBell (3, kPartnerFreq, 0.0f);
        advance (700.0);

        const auto plot = curve().getCoords().bounds;
        const auto drawn = curve().getNodePosition (1);
        ASSERT_EQ (drawn.x == plot.getRight(), node.heldInFrequency) << "x " << drawn.x;
        ASSERT_EQ (drawn.y == plot.getY() || drawn.y == plot.getBottom(), node.heldInLevel)
            << "y " << drawn.y;
    }

    /** Every band parameter of the EQ, normalised, in layout order. */
    std::vector<float> bandValues()
    {
        std::vector<float> values;
        for (int b = 0; b < qb::plugin::kNumBands; ++b)
            for (const auto* part : qb::plugin::kBandParamNames)
                values.push_back (parameterOf (b, part).getValue());
        return values;
    }

    /** The band parameters whose value differs from `before` (bit for bit), by identifier. */
    juce::String changedSince (const std::vector<float>& before)
    {
        juce::StringArray changed;
        const auto now = bandValues();
        for (size_t i = 0; i < now.size(); ++i)
            if (now[i] != before[i])
                changed.add (
                    qb::plugin::bandParamId ((int) i / qb::plugin::kParamsPerBand,
                                             qb::plugin::kBandParamNames[i % qb::plugin::kParamsPerBand]));
        return changed.joinIntoString (", ");
    }

    /** Host gestures begun and values written on the EQ's band parameters so far. */
    int bandEdits() const
    {
        int n = 0;
        for (const auto& c : counters)
            n += c->begins + c->changes;
        return n;
    }

    /** Where a user presses a node or handle drawn at `p`: on the plot. */
    juce::Point<float> onPlot (juce::Point<float> p)
    {
        return curve().getLocalBounds().toFloat().reduced (1.0f).getConstrainedPoint (p);
    }

    /** Shift-clicks bands 1 and 3: a multi-selection of the two. */
    void markBandsOneAndThree (qb::test::PeerMouse& mouse)
    {
        for (const int b : {1, 3})
        {
            mouse.pause();
            mouse.clickHolding (curve(), kShift, onPlot (curve().getNodePosition (b)));
        }
    }

    std::vector<std::unique_ptr<qb::test::GestureCounter>> counters;
};
} // namespace

TEST_F (EqNodeDragsInRack, APressThatWobblesLessThanTheDragDistanceChangesNoValue)
{
    struct Press
    {
        const char* name;
        juce::ModifierKeys keys;
        juce::ModifierKeys::Flags button;
        bool onMemberOfMultiSelection, onRangeHandle;
    };
    const Press presses[] = {
        {"a left press", {}, kLeft, false, false},
        {"a right press (a held audition, whose drag moves the band)", {}, kRight, false, false},
        {"an Alt press (where an Option-drag starts)", kAlt, kLeft, false, false},
        {"a press on a node of a multi-selection", {}, kLeft, true, false},
        {"a press on the range handle", {}, kLeft, false, true},
    };
    // Under 4 px, in frequency, in level and in both.
    const juce::Point<float> wobbles[] = {
        {1.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, -1.0f}, {3.0f, -2.0f}};

    qb::test::PeerMouse mouse (*editor);
    for (const auto& node : kPressedNodes)
        for (const auto& press : presses)
        {
            if (press.onRangeHandle && node.type == qb::LowPass)
                continue; // a band without gain has no range handle
            SCOPED_TRACE (juce::String (press.name) + " on " + node.name);
            setUpRow (node, press.onMemberOfMultiSelection, press.onRangeHandle);
            ASSERT_FALSE (HasFatalFailure());

            for (const auto wobble : wobbles)
            {
                SCOPED_TRACE ("moved by " + juce::String (wobble.x) + ", " + juce::String (wobble.y) + " px");
                curve().escapeLatch();
                if (press.onMemberOfMultiSelection)
                    markBandsOneAndThree (mouse);
                if (press.onRangeHandle)
                {
                    mouse.pause();
                    mouse.click (curve(), kLeft, onPlot (curve().getNodePosition (1)));
                }
                advance (40.0);
                ASSERT_EQ (curve().getController().multiSelectionCount(),
                           press.onMemberOfMultiSelection ? 2 : 0);

                const auto at = onPlot (press.onRangeHandle ? curve().getRangeHandlePosition (1)
                                                            : curve().getNodePosition (1));
                const auto before = bandValues();
                const int editsBefore = bandEdits();
                mouse.pause();
                mouse.holdKeys (press.keys);
                mouse.press (curve(), press.button, at);
                if (press.button == kLeft)
                {
                    EXPECT_TRUE (curve().getDragBand() == 1 || curve().getRangeDragBand() == 1)
                        << "the press took band 1";
                }
                mouse.dragTo (curve(), at + wobble);
                mouse.release();
                mouse.holdKeys ({});
                advance (40.0);

                EXPECT_EQ (changedSince (before), "") << "no value changed";
                EXPECT_EQ (bandEdits(), editsBefore) << "no host gesture, no value written";
            }
        }
}

TEST_F (EqNodeDragsInRack, ADragMovesABandHeldAtThePlotsEdgeByHowFarThePointerMoved)
{
    struct Drag
    {
        const char* name;
        juce::ModifierKeys pressKeys, dragKeys;
        juce::ModifierKeys::Flags button;
        bool multiSelection, movesACopy, fine, auditions = false;
    };
    const Drag drags[] = {
        {"a left drag", {}, {}, kLeft, false, false, false},
        {"a drag with Shift, a tenth as far", {}, kShift, kLeft, false, false, true},
        {"a right drag, which moves the band it auditions", {}, {}, kRight, false, false, false, true},
        {"an Alt drag, which moves a copy", kAlt, kAlt, kLeft, false, true, false},
        {"a drag of a multi-selection", {}, {}, kLeft, true, false, false},
    };

    qb::test::PeerMouse mouse (*editor);
    for (const auto& node : kPressedNodes)
        for (const auto& drag : drags)
        {
            SCOPED_TRACE (juce::String (drag.name) + " on " + node.name);
            setUpRow (node, drag.multiSelection, false);
            ASSERT_FALSE (HasFatalFailure());
            if (drag.multiSelection)
                markBandsOneAndThree (mouse);
            advance (40.0);
            const float freq0 = bandValue (1, qb::plugin::kBandFreqPart);
            const float gain0 = bandValue (1, qb::plugin::kBandGainPart);

            // Towards the middle of the plot, in frequency and in level.
            const auto coords = curve().getCoords();
            const auto at = onPlot (curve().getNodePosition (1));
            const auto middle = coords.bounds.getCentre();
            const juce::Point<float> moved (at.x > middle.x ? -24.0f : 24.0f,
                                            at.y < middle.y ? 18.0f : -18.0f);
            const auto before = bandValues();

            mouse.pause();
            mouse.holdKeys (drag.pressKeys);
            mouse.press (curve(), drag.button, at);
            mouse.holdKeys (drag.dragKeys);
            mouse.dragTo (curve(), at + moved * 0.1f);
            EXPECT_EQ (changedSince (before), "") << "nothing moves within the drag distance";
            mouse.dragTo (curve(), at + moved * 0.5f);
            mouse.dragTo (curve(), at + moved);
            const int dragged = curve().getDragBand();
            EXPECT_EQ (eqProcessor().auditionBand(), drag.auditions ? 1 : -1) << "heard while held";
            mouse.release();
            mouse.holdKeys ({});
            advance (40.0);
            ASSERT_EQ (curve().getCoords(), coords) << "the display range stayed";
            EXPECT_EQ (eqProcessor().auditionBand(), -1) << "the release ends the audition";

            // The band's own values moved by the pointer's movement, on the plot's scales.
            double freq = coords.frequencyAtX (coords.xForFrequency (freq0) + moved.x);
            double level = coords.dbAtY (coords.yForDb (gain0) + moved.y);
            if (drag.fine)
            {
                freq = freq0 * std::pow (freq / freq0, 0.1);
                level = gain0 + (level - gain0) / 10.0;
            }
            const double gain = node.type == qb::LowPass ? gain0 : level;
            ASSERT_GE (dragged, 0);
            EXPECT_EQ (dragged != 1, drag.movesACopy) << "band " << dragged << " was dragged";
            EXPECT_NEAR (bandValue (dragged, qb::plugin::kBandFreqPart), freq, freq * 1.0e-4);
            EXPECT_NEAR (bandValue (dragged, qb::plugin::kBandGainPart), gain, 2.0e-3);
            if (drag.movesACopy)
            {
                EXPECT_EQ (bandValue (dragged, qb::plugin::kBandTypePart), (float) node.type);
                EXPECT_EQ (bandValue (1, qb::plugin::kBandFreqPart), freq0) << "the band copied stays";
                EXPECT_EQ (bandValue (1, qb::plugin::kBandGainPart), gain0) << "the band copied stays";
            }
            if (drag.multiSelection)
            {
                // The other member keeps its frequency ratio and its level distance.
                EXPECT_NEAR (bandValue (3, qb::plugin::kBandFreqPart), kPartnerFreq * freq / freq0,
                             kPartnerFreq * 1.0e-3);
                EXPECT_NEAR (bandValue (3, qb::plugin::kBandGainPart), level - gain0, 2.0e-3);
            }
            for (const auto& c : counters)
                EXPECT_TRUE (c->balanced()) << "every gesture ended";
        }
}

TEST_F (EqNodeDragsInRack, ADragThatWidensTheDisplayMovesAHeldBandByThePointersMovementOnTheScaleShown)
{
    // A +20 dB bell at a 55 % gain scale draws an 11 dB curve: the display stays at ±12 dB and
    // the node is held at its top. Dragged up, the curve passes 12 dB and the display widens to
    // ±30 dB during the drag.
    const PressedNode node{"a bell above the display range", qb::Bell, 1000.0f, 20.0f, 55.0f, false, true};
    setUpRow (node, false, false);
    ASSERT_FALSE (HasFatalFailure());
    ASSERT_FLOAT_EQ (curve().getCoords().topDb, 12.0f);
    const float gain0 = bandValue (1, qb::plugin::kBandGainPart);
    const float height = curve().getCoords().bounds.getHeight();

    qb::test::PeerMouse mouse (*editor);
    const auto at = onPlot (curve().getNodePosition (1));
    mouse.pause();
    mouse.press (curve(), kLeft, at);
    for (const float share : {0.01f, 0.06f, 0.12f, 0.15f})
        mouse.dragTo (curve(), at - juce::Point<float> (0.0f, share * height));
    mouse.release();
    advance (40.0);

    const auto coords = curve().getCoords();
    ASSERT_FLOAT_EQ (coords.topDb, 30.0f) << "the display widened";
    const double gain = coords.dbAtY (coords.yForDb (gain0) - 0.15f * height);
    EXPECT_NEAR (bandValue (1, qb::plugin::kBandGainPart), gain, 2.0e-3);
    EXPECT_LT (gain, 29.5) << "within the gain's range";
}

TEST_F (EqNodeDragsInRack, TheRightButtonMovesOnlyTheBandItAuditionsAndOnlyWhileItIsHeld)
{
    // The band can be moved while it is heard: that is the one value the right button changes.
    // A right press elsewhere, a band solo or a right click that never moves changes none. Every
    // drag ends beyond the node, passing over it.
    enum class From
    {
        node,
        emptyPlot,
        analyzerSettings
    };
    struct Gesture
    {
        const char* name;
        From from;
        juce::ModifierKeys keys;
        bool drags;
        /** The band parameters it changes, by identifier. */
        const char* changes;
        /** The processor's audition band and band-solo slot while the button is held. */
        int heard, soloed;
    };
    const Gesture gestures[] = {
        {"a right drag on the node", From::node, {}, true, "b01_freq, b01_gain", 1, -1},
        {"a right click on the node", From::node, {}, false, "", 1, -1},
        {"a right drag with Shift on the node (a band solo)", From::node, kShift, true, "", -1, 1},
        {"a right drag from empty plot space", From::emptyPlot, {}, true, "", -1, -1},
        {"a right drag from the analyzer's settings button", From::analyzerSettings, {}, true, "", -1, -1},
    };

    qb::test::PeerMouse mouse (*editor);
    for (const auto& gesture : gestures)
    {
        SCOPED_TRACE (gesture.name);
        setUpRow (kPressedNodes[0], false, false);
        ASSERT_FALSE (HasFatalFailure());
        eq().getAnalyzerView().setSettingsPopoverVisible (false);
        advance (40.0);
        const auto node = onPlot (curve().getNodePosition (1));
        const auto middle = curve().getCoords().bounds.getCentre();
        const juce::Point<float> moved (node.x > middle.x ? -24.0f : 24.0f,
                                        node.y < middle.y ? 18.0f : -18.0f);
        const auto before = bandValues();
        const int editsBefore = bandEdits();

        mouse.pause();
        mouse.holdKeys (gesture.keys);
        if (gesture.from == From::node)
            mouse.press (curve(), kRight, node);
        else if (gesture.from == From::emptyPlot)
            mouse.press (curve(), kRight, emptySpot());
        else
            mouse.press (eq().getAnalyzerView().getGearButton(), kRight);
        if (gesture.drags)
            for (const float share : {0.0f, 0.5f, 1.0f})
                mouse.dragTo (curve(), node + moved * share);
        EXPECT_EQ (eqProcessor().auditionBand(), gesture.heard) << "while held";
        EXPECT_EQ (eqProcessor().bandSoloSlot(), gesture.soloed) << "while held";
        mouse.release();
        mouse.holdKeys ({});
        closeEveryMenu();
        advance (40.0);

        EXPECT_EQ (changedSince (before), juce::String (gesture.changes));
        if (juce::String (gesture.changes).isEmpty())
        {
            EXPECT_EQ (bandEdits(), editsBefore) << "no host gesture, no value written";
        }
        EXPECT_EQ (eqProcessor().auditionBand(), -1) << "the release ends the audition";
        EXPECT_EQ (eqProcessor().bandSoloSlot(), -1) << "and the band solo";
        EXPECT_EQ (curve().getDragBand(), -1);
        EXPECT_FALSE (curve().getController().isGestureOpen()) << "the drag's gesture ended";
        for (const auto& c : counters)
            EXPECT_TRUE (c->balanced()) << "every host gesture ended";
    }
}

TEST_F (EqNodeDragsInRack, ARightDragStopsWithItsAuditionWhenTheEditorIsHiddenOrClosedMidHold)
{
    // The rack hides the EQ's editor when another module takes the focus and destroys it with the
    // window: the release never reaches the plot, and the events still on their way move nothing.
    for (const bool closeWindow : {false, true})
    {
        SCOPED_TRACE (closeWindow ? "the rack window closes" : "the rack shows another module");
        setUpRow (kPressedNodes[0], false, false);
        ASSERT_FALSE (HasFatalFailure());
        auto& heard = eqProcessor();
        auto& view = curve();
        const auto node = onPlot (view.getNodePosition (1));
        const juce::Point<float> moved (24.0f, 18.0f);
        const auto before = bandValues();

        view.mouseDown (qb::test::mouseEventOn (view, kRight, 1, false, node));
        view.mouseDrag (qb::test::mouseDragOn (view, node, node + moved * 0.5f, kRight));
        view.mouseDrag (qb::test::mouseDragOn (view, node, node + moved, kRight));
        ASSERT_EQ (heard.auditionBand(), 1);
        ASSERT_EQ (changedSince (before), juce::String ("b01_freq, b01_gain"))
            << "the band moves while it is heard";
        const auto movedTo = bandValues();

        if (closeWindow)
        {
            editor.reset();
        }
        else
        {
            const auto live = processor->liveOrder();
            const auto other =
                std::find_if (live.begin(), live.end(), [this] (const auto& i) { return !(i == id); });
            ASSERT_NE (other, live.end());
            ASSERT_TRUE (processor->focusModule (*other));
            tick();
            ASSERT_FALSE (view.isShowing());
            view.mouseDrag (qb::test::mouseDragOn (view, node, node + moved * 2.0f, kRight));
            view.mouseUp (qb::test::mouseEventOn (view, kRight, 1, true, node + moved * 2.0f));
        }

        EXPECT_EQ (heard.auditionBand(), -1) << "the audition ended";
        EXPECT_EQ (changedSince (movedTo), "") << "nothing moved after";
        for (const auto& c : counters)
            EXPECT_TRUE (c->balanced()) << "every host gesture ended";
        if (closeWindow)
            break;
        EXPECT_FALSE (view.getController().isGestureOpen()) << "the drag's gesture ended";
        focus (id);
        advance (40.0);
    }
}
