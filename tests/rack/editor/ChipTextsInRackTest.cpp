// The value chip on every kind's card, in a real rack window: at either end of its travel and
// between, the chip shows its parameter's own text, with the unit written the one way every kind
// writes it, and the focused module's editor shows that same text for the same value. On a real
// rack window put on the desktop (a virtual display).

#include "foundation/text/UnitTexts.h"
#include "modules/eq/ParameterLayout.h"
#include "modules/eq/Snapshot.h"
#include "modules/eq/ui/DraggableValueRow.h"
#include "modules/eq/ui/QuillbrookEqEditor.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/rack/editor/ComponentWalk.h"
#include "tests/rack/editor/RackWindowFixture.h"
#include "tests/support/TestSettings.h"
#include "tests/support/UnitTextForms.h"

#include <algorithm>
#include <vector>

namespace
{
using qb::parameters::TypedUnit;
using qb::rack::schema::ModuleType;

class ChipTextsInRack : public qb::test::RackWindowTest
{
protected:
    void SetUp() override
    {
        RackWindowTest::SetUp();
        if (!qb::test::hasDisplay())
            GTEST_SKIP() << "needs a display";
        open();
        editor->addToDesktop (0);
    }

    /** The module of `type` the rack holds: the factory chain's own, else one added. */
    Identity moduleOf (ModuleType type)
    {
        const auto live = processor->liveOrder();
        const auto found =
            std::find_if (live.begin(), live.end(), [type] (const Identity& i) { return i.type == type; });
        return found != live.end() ? *found : add (type);
    }

    /** Selects an active Bell on EQ band 2 in the focused EQ's editor, so its card binds that band. */
    void selectEqBand (Identity eq)
    {
        const auto setBand = [&] (const char* part, float plain)
        {
            auto& p = hostParameter (eq, qb::plugin::bandParamId (2, part));
            p.setValueNotifyingHost (p.convertTo0to1 (plain));
        };
        setBand (qb::plugin::kBandTypePart, (float) qb::Bell);
        setBand (qb::plugin::kBandActivePart, 1.0f);
        tick();
        auto* view = dynamic_cast<qb::ui::QuillbrookEqEditor*> (body().editorFor (eq));
        ASSERT_NE (view, nullptr);
        // The band's controls docked under the plot: floating beside the node they fade on the
        // real clock once nothing holds them, which a loaded machine lets run past.
        view->setBandControlsDockMode (true);
        auto& curve = view->getCurveView();
        curve.tick();
        const auto at = curve.getNodePosition (2);
        curve.mouseDown (
            qb::test::mouseEventOn (curve, juce::ModifierKeys::leftButtonModifier, 1, false, at));
        curve.mouseUp (qb::test::mouseEventOn (curve, juce::ModifierKeys::leftButtonModifier, 1, false, at));
        tick();
    }

    /** Every value text the editor of `identity` shows in a component: its sliders' and labels'
        texts and the EQ's value rows. */
    std::vector<juce::String> editorTexts (Identity identity)
    {
        std::vector<juce::String> texts;
        auto* view = body().editorFor (identity);
        if (view == nullptr)
            return texts;
        std::vector<juce::Component*> shown;
        qb::test::collectShowing (*view, shown, false);
        for (auto* c : shown)
        {
            if (auto* slider = dynamic_cast<juce::Slider*> (c))
                texts.push_back (slider->getTextFromValue (slider->getValue()));
            else if (auto* label = dynamic_cast<juce::Label*> (c))
                texts.push_back (label->getText());
            else if (auto* row = dynamic_cast<qb::ui::DraggableValueRow*> (c))
                texts.push_back (row->formatValue (row->getValue()));
        }
        return texts;
    }
};
} // namespace

TEST_F (ChipTextsInRack, EveryCardChipShowsItsUnitOnceAsItsModulesEditorShowsTheValue)
{
    struct Row
    {
        ModuleType type;
        TypedUnit unit;
        /** The editor paints its readout of the chip's parameter (no component holds it): the
            Limit's fader column paints the parameter's own text, the Delay's readout the shared
            percentage (checked here). */
        bool painted;
    };
    const Row rows[] = {
        {ModuleType::Eq, TypedUnit::hertz, false},       {ModuleType::Comp, TypedUnit::ratio, false},
        {ModuleType::DeEss, TypedUnit::decibels, false}, {ModuleType::Gate, TypedUnit::ratio, false},
        {ModuleType::Limit, TypedUnit::decibels, true},  {ModuleType::Color, TypedUnit::percent, false},
        {ModuleType::Image, TypedUnit::hertz, false},    {ModuleType::Attack, TypedUnit::percent, false},
        {ModuleType::Delay, TypedUnit::percent, true},
    };
    for (const auto& row : rows)
    {
        // A fresh rack for each kind: a rack holds eight modules, the factory chain four.
        open();
        editor->addToDesktop (0);
        const auto identity = moduleOf (row.type);
        focus (identity);
        if (row.type == ModuleType::Eq)
            selectEqBand (identity);
        auto& cell = card (identity);
        SCOPED_TRACE (cell.binding.chipCaption.toStdString());
        ASSERT_TRUE (cell.binding.chipId.isNotEmpty());
        // A chip over a group (the Attack's four bands) shows the first band's value.
        const auto ids = cell.binding.chipGroup.isEmpty() ? juce::StringArray (cell.binding.chipId)
                                                          : cell.binding.chipGroup;
        auto& shownParameter = hostParameter (identity, ids[0]);
        for (const float normalised : {0.0f, 0.37f, 0.81f, 1.0f})
        {
            SCOPED_TRACE (normalised);
            for (const auto& id : ids)
                hostParameter (identity, id).setValueNotifyingHost (normalised);
            qb::test::pumpMessages (30); // the chip and the editor follow through the message queue
            tick();
            tick();

            const auto shown = cell.chip.getTextFromValue (cell.chip.getValue());
            EXPECT_EQ (shown, shownParameter.getCurrentValueAsText());
            EXPECT_EQ (qb::test::formFaultOf (shown), "") << shown;
            // Its unit, or a word for an end of the travel ("Off", "∞ : 1").
            const auto word = shown == "Off" || shown.containsChar ((juce::juce_wchar) 0x221E);
            EXPECT_TRUE (word || qb::test::endsWithAny (shown, qb::test::unitEndings (row.unit))) << shown;

            if (row.type == ModuleType::Delay)
            {
                EXPECT_EQ (shown, qb::ui::units::percent (shownParameter.convertFrom0to1 (normalised)));
            }
            if (row.painted)
                continue;
            // The editor's views follow on their own refresh clock: wait for them (a loaded
            // machine may take a while), no longer than a user would.
            const auto editorShows = [&]
            {
                const auto texts = editorTexts (identity);
                return std::find (texts.begin(), texts.end(), shown) != texts.end();
            };
            EXPECT_TRUE (qb::test::pumpUntil (editorShows, 5000)) << "the editor shows no '" << shown << "'";
        }
    }
}
