// Where the EQ's curve view puts what floats over its plot (the band panel beside the node in
// focus, the delete pill of a multi-selection, the chip beside a dragged node while band
// controls are docked): inside the plot and clear of what is fixed there, the level-range box,
// the analyzer's settings button and the listening badge, and never over the node it belongs
// to. A table over the rack window's size presets, node positions at the plot's corners and
// edges (above all the top right) and what the panel shows. The EQ's editor is shown in a real
// rack window on the desktop (a virtual display), nodes are put in place through the rack's own
// host parameters and everything is opened with real clicks (PeerMouse); the curve view's clock
// is the fixture's and its tick is called directly, 33 ms apart.

#include "foundation/ui/SizePresets.h"
#include "modules/eq/ui/QuillbrookEqEditor.h"
#include "rack/editor/RackLayout.h"
#include "tests/foundation/ui/PeerMouse.h"
#include "tests/modules/eq/ui/EqInRackFixture.h"
#include "tests/support/TestSettings.h"

#include <functional>

namespace
{
using qb::test::kLeft;
using qb::ui::QuillbrookEqEditor;

class EqFloatingPartsPlacementInRack : public qb::test::EqInRackTest
{
protected:
    /** The rack window at size preset `sizeIndex`, the EQ focused, no band but band 1 left. */
    void openAtSize (int sizeIndex)
    {
        open (qb::rack::ui::layout::presetWindowSize (sizeIndex));
        focus (id);
        editor->addToDesktop (0);
        moduleEditor = dynamic_cast<QuillbrookEqEditor*> (body().editorFor (id));
        ASSERT_NE (moduleEditor, nullptr);
        ASSERT_TRUE (moduleEditor->isShowing());
        curve().clockMs = [this] { return nowMs; };
        for (int b = 0; b < qb::plugin::kNumBands; ++b)
            setBand (b, qb::plugin::kBandActivePart, 0.0f);
        advance (100.0);
    }

    QuillbrookEqEditor& eq() { return *moduleEditor; }
    qb::ui::CurveView& curve() { return eq().getCurveView(); }
    qb::ui::PennantHud& hud() { return curve().getHud(); }

    void advance (double ms)
    {
        for (double done = 0.0; done < ms; done += 33.0)
        {
            tick();
            curve().tick();
        }
    }

    /** A bell whose node lies at `at` (curve-view pixels) on the display range shown now. */
    void bellAt (int band, juce::Point<float> at)
    {
        const auto& coords = curve().getCoords();
        makeBell (band, (float) coords.frequencyAtX (at.x), coords.dbAtY (at.y));
    }

    /** Where the fixed parts of the plot lie (curve-view pixels), each with its name. */
    std::vector<std::pair<const char*, juce::Rectangle<float>>> fixedParts()
    {
        auto& analyzer = eq().getAnalyzerView();
        std::vector<std::pair<const char*, juce::Rectangle<float>>> parts{
            {"the level-range box", curve().getLevelRangeBox().getBounds().toFloat()},
            {"the analyzer's settings button",
             curve().getLocalArea (&analyzer, analyzer.getGearButton().getBounds()).toFloat()},
        };
        for (const auto& label : curve().drawnLabelAreas())
            parts.push_back ({"the listening badge", label});
        return parts;
    }

    /** `area` lies inside the plot and clear of every fixed part. */
    void expectInsideAndClear (const char* what, juce::Rectangle<float> area)
    {
        EXPECT_TRUE (curve().getLocalBounds().toFloat().contains (area))
            << what << " at " << area.toString() << " leaves the plot "
            << curve().getLocalBounds().toString();
        for (const auto& [name, part] : fixedParts())
            EXPECT_FALSE (area.intersects (part))
                << what << " at " << area.toString() << " covers " << name << " at " << part.toString();
    }
};

/** A node position in a curve view of `size`. */
struct NodePlace
{
    const char* name;
    std::function<juce::Point<float> (juce::Point<float> size)> at;
};

const NodePlace kPlaces[] = {
    {"top left corner", [] (juce::Point<float>) { return juce::Point<float> (0.0f, 0.0f); }},
    {"top, in the middle", [] (juce::Point<float> s) { return juce::Point<float> (s.x * 0.5f, 0.0f); }},
    {"top right, the panel to its right reaching the range box",
     [] (juce::Point<float> s) { return juce::Point<float> (s.x - 250.0f, 0.0f); }},
    {"top right, the panel to its left over the range box",
     [] (juce::Point<float> s) { return juce::Point<float> (s.x - 60.0f, 0.0f); }},
    {"top right corner, below the settings button",
     [] (juce::Point<float> s) { return juce::Point<float> (s.x - 18.0f, 0.0f); }},
    {"top right, 40 px down", [] (juce::Point<float> s) { return juce::Point<float> (s.x - 40.0f, 40.0f); }},
    {"top right, 120 px down",
     [] (juce::Point<float> s) { return juce::Point<float> (s.x - 240.0f, 120.0f); }},
    {"right edge, in the middle",
     [] (juce::Point<float> s) { return juce::Point<float> (s.x - 3.0f, s.y * 0.5f); }},
    {"bottom right corner", [] (juce::Point<float> s) { return juce::Point<float> (s.x - 3.0f, s.y); }},
    {"bottom, in the middle", [] (juce::Point<float> s) { return juce::Point<float> (s.x * 0.5f, s.y); }},
    {"bottom left corner", [] (juce::Point<float> s) { return juce::Point<float> (3.0f, s.y); }},
    {"left edge, in the middle", [] (juce::Point<float> s) { return juce::Point<float> (3.0f, s.y * 0.5f); }},
};
} // namespace

TEST_F (EqFloatingPartsPlacementInRack, TheBandPanelStaysInsideThePlotClearOfItsFixedPartsAndItsNode)
{
    enum class Shows
    {
        bell,
        dynamicsUnfolded,
        auditionLatched
    };
    for (int size = 0; size < (int) qb::ui::model::kSizePresets.size(); ++size)
    {
        SCOPED_TRACE (qb::ui::model::kSizePresets[(size_t) size].name);
        openAtSize (size);
        ASSERT_FALSE (HasFatalFailure());
        const juce::Point<float> viewSize ((float) curve().getWidth(), (float) curve().getHeight());
        qb::test::PeerMouse mouse (*editor);

        for (const auto& place : kPlaces)
            for (const auto shows : {Shows::bell, Shows::dynamicsUnfolded, Shows::auditionLatched})
            {
                SCOPED_TRACE (juce::String (place.name) + (shows == Shows::bell ? ", a bell"
                                                           : shows == Shows::dynamicsUnfolded
                                                               ? ", its dynamics unfolded"
                                                               : ", its delta audition latched"));
                bellAt (1, place.at (viewSize));
                advance (100.0);
                ASSERT_FLOAT_EQ (curve().getDisplayedRangeDb(), 12.0f);
                const auto node = curve().getNodePosition (1);

                // A click where the node is drawn shows its panel.
                mouse.pause();
                mouse.click (curve(), kLeft,
                             curve().getLocalBounds().toFloat().reduced (2.0f).getConstrainedPoint (node));
                advance (40.0);
                ASSERT_TRUE (curve().isHudShowing());
                ASSERT_EQ (hud().getShownBand(), 1);
                if (shows == Shows::dynamicsUnfolded)
                {
                    const auto strip = hud().getStripArea().toFloat();
                    mouse.click (hud(), kLeft,
                                 juce::Point<float> (strip.getRight() - 4.0f, strip.getCentreY()));
                    advance (40.0);
                    ASSERT_TRUE (hud().isDynamicsOpen());
                }
                if (shows == Shows::auditionLatched)
                {
                    mouse.click (hud().getButton (qb::ui::PennantHud::ButtonId::solo), kLeft);
                    advance (40.0);
                    ASSERT_EQ (curve().getAuditionedBand(), 1);
                    ASSERT_FALSE (curve().drawnLabelAreas().empty()) << "the listening badge is drawn";
                }

                const auto panel = hud().getBounds().toFloat();
                expectInsideAndClear ("the band panel", panel);
                EXPECT_FALSE (panel.expanded (6.2f).contains (node)) << "the panel covers its own node";

                // Back to a folded bell without audition and nothing selected.
                if (hud().isDynamicsOpen())
                {
                    const auto strip = hud().getStripArea().toFloat();
                    mouse.click (hud(), kLeft,
                                 juce::Point<float> (strip.getRight() - 4.0f, strip.getCentreY()));
                }
                curve().escapeLatch();
                advance (1200.0);
            }
    }
}

TEST_F (EqFloatingPartsPlacementInRack, TheDeletePillAndTheDragChipStayClearOfThePlotsFixedParts)
{
    for (int size = 0; size < (int) qb::ui::model::kSizePresets.size(); ++size)
    {
        SCOPED_TRACE (qb::ui::model::kSizePresets[(size_t) size].name);
        openAtSize (size);
        ASSERT_FALSE (HasFatalFailure());
        const auto w = (float) curve().getWidth();
        qb::test::PeerMouse mouse (*editor);

        // Two nodes near the top in a lasso, the right one near the top right: their pill goes
        // right of the rightmost and above the topmost. (Far apart, so their curves do not add
        // up past the display range.)
        for (const float right : {w - 110.0f, w - 60.0f, w - 20.0f})
        {
            SCOPED_TRACE ("the rightmost node " + juce::String (w - right) + " px from the right edge");
            bellAt (1, {w * 0.3f, 20.0f});
            bellAt (2, {right, 12.0f});
            advance (100.0);
            ASSERT_FLOAT_EQ (curve().getDisplayedRangeDb(), 12.0f);
            mouse.pause();
            mouse.press (curve(), kLeft, juce::Point<float> (w * 0.3f - 40.0f, 60.0f));
            mouse.dragTo (curve(), {w * 0.5f, 40.0f});
            mouse.dragTo (curve(), {std::min (right + 5.0f, w - 1.0f), 1.0f});
            mouse.release();
            advance (40.0);
            ASSERT_EQ (curve().getController().multiSelectionCount(), 2);
            ASSERT_TRUE (curve().getDeleteSelectedPill().isVisible());
            expectInsideAndClear ("the delete pill", curve().getDeleteSelectedPill().getBounds().toFloat());
            curve().escapeLatch();
            setBand (2, qb::plugin::kBandActivePart, 0.0f);
            advance (100.0);
        }

        // A node dragged to the top right while band controls are docked: its chip goes below
        // and right of it, else above or left.
        eq().setBandControlsDockMode (true);
        advance (40.0);
        bellAt (1, {w * 0.5f, 100.0f});
        advance (100.0);
        for (const float x : {w - 110.0f, w - 70.0f, w - 30.0f, w - 4.0f})
        {
            SCOPED_TRACE ("dragged " + juce::String (w - x) + " px from the right edge");
            mouse.pause();
            mouse.press (curve(), kLeft, curve().getNodePosition (1));
            mouse.dragTo (curve(), {x, 40.0f});
            mouse.dragTo (curve(), {x, 2.0f});
            advance (40.0);
            ASSERT_FALSE (curve().dragChipTextNow().isEmpty());
            expectInsideAndClear ("the drag chip", curve().dragChipArea());
            mouse.release();
            advance (40.0);
        }
        eq().setBandControlsDockMode (false);
    }
}
