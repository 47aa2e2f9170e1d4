// The band selected in the EQ editor, as the rack shows it, on a real rack window put on the
// desktop (a virtual display): when that band goes away from outside the editor (the rack's A/B,
// a chain preset, a session restore, the host switching the band off) the selection moves to
// none, and the floating band panel, the band dock and the EQ's card in the rack's strip follow,
// so no control is left editing a band that does not exist (the card also while the EQ's editor
// is hidden behind another module). Band values are written and read
// through the rack's own host parameters; the rack's and the editor's ticks are called directly.

#include "modules/eq/ParameterIds.h"
#include "modules/eq/ParameterLayout.h"
#include "modules/eq/Snapshot.h"
#include "modules/eq/ui/QuillbrookEqEditor.h"
#include "rack/engine/schema/SessionState.h"
#include "tests/modules/eq/ui/EqInRackFixture.h"

#include <algorithm>
#include <functional>

namespace
{
using qb::ui::QuillbrookEqEditor;

class EqSelectionInRack : public qb::test::EqInRackTest
{
protected:
    /** The EQ editor the rack shows now (a restored session may have made a new one). */
    QuillbrookEqEditor& eq()
    {
        auto* shown = dynamic_cast<QuillbrookEqEditor*> (body().editorFor (id));
        EXPECT_NE (shown, nullptr);
        return shown != nullptr ? *shown : *moduleEditor;
    }

    bool exists (int band)
    {
        return band >= 0 &&
               hostParameter (id, qb::plugin::bandParamId (band, qb::plugin::kBandActivePart)).getValue() >=
                   0.5f;
    }

    /** A rack tick, then the editor's views' tick, then a rack tick again: the card reads what
        the editor shows. */
    void settle()
    {
        tick();
        eq().getCurveView().tick();
        tick();
    }

    void clickNode (int band)
    {
        auto& curve = eq().getCurveView();
        const auto at = curve.getNodePosition (band);
        curve.mouseDown (
            qb::test::mouseEventOn (curve, juce::ModifierKeys::leftButtonModifier, 1, false, at));
        curve.mouseUp (qb::test::mouseEventOn (curve, juce::ModifierKeys::leftButtonModifier, 1, false, at));
    }
};
} // namespace

TEST_F (EqSelectionInRack, WhenTheSelectedBandGoesAwayFromOutsideTheSelectionTheDockAndTheCardFollow)
{
    struct Route
    {
        const char* label;
        /** Called with the EQ's two bands in place: keeps what the route later brings back. */
        std::function<void()> keep;
        /** Takes the rack back to the two bands, from outside the editor. */
        std::function<void()> bringBack;
    };
    qb::rack::schema::SessionState preset;
    juce::MemoryBlock session;
    const Route routes[] = {
        {"the rack's A/B", [&] { ASSERT_TRUE (processor->copyRackAbToOther()); },
         [&] { ASSERT_TRUE (processor->toggleRackAB()); }},
        {"a chain preset", [&] { ASSERT_TRUE (processor->captureChainPreset (preset)); },
         [&] { ASSERT_TRUE (processor->recallChainPreset (preset)); }},
        {"a session restore", [&] { processor->getStateInformation (session); },
         [&] { processor->setStateInformation (session.getData(), (int) session.getSize()); }},
        {"the host switching the band off", [] {}, [&] { setBand (3, qb::plugin::kBandActivePart, 0.0f); }},
    };

    enum class Shown
    {
        floating,
        docked,
        hidden // another module focused: the EQ's editor is hidden and its views do not tick
    };
    for (const auto shown : {Shown::floating, Shown::docked, Shown::hidden})
        for (const auto& route : routes)
        {
            SCOPED_TRACE (juce::String (route.label) + (shown == Shown::floating ? ", floating panel"
                                                        : shown == Shown::docked
                                                            ? ", band controls docked"
                                                            : ", the EQ's editor hidden"));
            open();
            focus (id);
            editor->addToDesktop (0);
            eq().setBandControlsDockMode (shown == Shown::docked);
            for (int b = 0; b < qb::plugin::kNumBands; ++b)
                setBand (b, qb::plugin::kBandActivePart, 0.0f);
            makeBell (0, 120.0f, 3.0f);
            makeBell (1, 400.0f, -2.0f);
            settle();
            route.keep();
            makeBell (2, 3000.0f, 4.0f);
            makeBell (3, 1000.0f, 6.0f);
            settle();

            clickNode (3);
            settle();
            ASSERT_EQ (eq().selectedBand(), 3);
            ASSERT_EQ (card (id).binding.knobId, qb::plugin::bandParamId (3, qb::plugin::kBandGainPart));

            if (shown == Shown::hidden)
            {
                const auto live = processor->liveOrder();
                const auto other =
                    std::find_if (live.begin(), live.end(), [this] (auto i) { return !(i == id); });
                ASSERT_NE (other, live.end());
                focus (*other);
                tick();
                ASSERT_FALSE (eq().isVisible());
                EXPECT_EQ (card (id).binding.knobId, qb::plugin::bandParamId (3, qb::plugin::kBandGainPart))
                    << "the band is still there: the card keeps it";
                route.bringBack();
                tick();
                tick();
                ASSERT_FALSE (exists (3)) << "band 3 is gone";
                EXPECT_EQ (card (id).binding.knobId, juce::String (qb::plugin::kOutGainId))
                    << "the card of a hidden editor's vanished band";
                focus (id);
            }
            else
            {
                route.bringBack();
            }
            settle();
            ASSERT_FALSE (exists (3)) << "band 3 is gone";
            ASSERT_TRUE (exists (0) && exists (1));

            auto& curve = eq().getCurveView();
            const auto selected = eq().selectedBand();
            EXPECT_TRUE (selected < 0 || exists (selected)) << "the selection is band " << selected;
            EXPECT_TRUE (curve.getController().selectedBand() < 0 ||
                         exists (curve.getController().selectedBand()));
            const auto& hud = curve.getHud();
            EXPECT_TRUE (!curve.isHudShowing() || exists (hud.getShownBand()))
                << "the floating panel shows band " << hud.getShownBand();
            const auto dockBand = eq().getBandDock().getShownBand();
            EXPECT_TRUE (!eq().isDockShown() || dockBand < 0 || exists (dockBand))
                << "the dock shows band " << dockBand;
            // The card's knob and chip edit the selected band, or the EQ's output without one.
            const auto& binding = card (id).binding;
            EXPECT_EQ (binding.knobId, selected < 0
                                           ? juce::String (qb::plugin::kOutGainId)
                                           : qb::plugin::bandParamId (selected, qb::plugin::kBandGainPart));
            EXPECT_NE (binding.knobId, qb::plugin::bandParamId (3, qb::plugin::kBandGainPart));
            EXPECT_NE (binding.chipId, qb::plugin::bandParamId (3, qb::plugin::kBandFreqPart));

            // The remaining bands are still selected by a click, and the card follows again.
            clickNode (1);
            settle();
            EXPECT_EQ (eq().selectedBand(), 1);
            EXPECT_EQ (card (id).binding.knobId, qb::plugin::bandParamId (1, qb::plugin::kBandGainPart));
        }
}
