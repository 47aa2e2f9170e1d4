// Clicks on the EQ's plot that were meant for something else make no band: a label drawn over the
// plot that looks like a control (the listening badge, which ends what it names, and the
// "BYPASSED" pill), the band panel while it fades or just after it faded under the pointer, and
// a spot where a node lay just before the display range moved it away. The EQ's editor is shown
// in a real rack window on the desktop (a virtual display) and driven by a mouse whose events
// JUCE dispatches itself (PeerMouse); bands are read through the rack's own host parameters. The
// curve view's clock is the fixture's, and its tick is called directly, 33 ms apart.

#include "modules/eq/ParameterIds.h"
#include "modules/eq/ParameterLayout.h"
#include "modules/eq/Snapshot.h"
#include "modules/eq/ui/QuillbrookEqEditor.h"
#include "tests/foundation/ui/PeerMouse.h"
#include "tests/modules/eq/ui/EqInRackFixture.h"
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
