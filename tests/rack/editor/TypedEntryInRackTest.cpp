// Typing into every value box of every kind's editor as the rack shows it, and into the module
// card's chip, on a real rack window put on the desktop (a virtual display): a mouse whose events
// JUCE dispatches itself (PeerMouse) opens each box, keys are pressed in it and Return commits.
// Text without a number leaves every value of the module as it was and the box shows the same
// text again; units, exponents and limits read as they say.

#include "modules/attack/ui/AttackEditor.h"
#include "modules/color/ui/ColorEditor.h"
#include "modules/delay/ui/ValueEntry.h"
#include "modules/eq/ParameterIds.h"
#include "modules/eq/ParameterLayout.h"
#include "modules/eq/Snapshot.h"
#include "modules/eq/ui/DraggableValueRow.h"
#include "modules/eq/ui/QuillbrookEqEditor.h"
#include "modules/gate/ui/GateEditor.h"
#include "modules/image/ui/ImageEditor.h"
#include "tests/foundation/ui/PeerMouse.h"
#include "tests/rack/editor/RackWindowFixture.h"
#include "tests/support/TestSettings.h"

#include <functional>

namespace
{
using qb::rack::schema::ModuleType;
using qb::test::kLeft;

const char* nameOf (ModuleType type)
{
    static const char* const names[] = {"EQ",    "Comp",  "De-Ess", "Gate", "Limit",
                                        "Color", "Image", "Attack", "Delay"};
    return names[(int) type];
}

/** The fewest places to type into that each kind shows (the card chip among them): the Limit's
    faders have no value boxes; the EQ's band rows show once a band is picked. */
std::size_t leastEntries (ModuleType type)
{
    static const std::size_t least[] = {4, 10, 5, 9, 1, 9, 4, 17, 7};
    return least[(int) type];
}

/** One place a user types a value: how to open it, what it shows, and its text field once open. */
struct Entry
{
    juce::String name;
    std::function<void (qb::test::PeerMouse&)> open;
    std::function<juce::String()> shown;
    std::function<juce::TextEditor*()> field;
};

/** Presses the keys of `text` in the open `field` (its whole text selected, deleted first for an
    empty text), then Return; true once the field has closed. */
bool typeAndReturn (const std::function<juce::TextEditor*()>& field, const juce::String& text)
{
    auto* editor = field();
    if (editor == nullptr)
        return false;
    editor->selectAll();
    if (text.isEmpty())
        editor->keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
    for (auto character : text)
        editor->keyPressed (juce::KeyPress (static_cast<int> (character), {}, character));
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    return qb::test::pumpUntil ([&field] { return field() == nullptr || !field()->isShowing(); }, 5000);
}

class TypedEntryInRack : public qb::test::RackWindowTest, public ::testing::WithParamInterface<ModuleType>
{
protected:
    void SetUp() override
    {
        RackWindowTest::SetUp();
        if (!qb::test::hasDisplay())
            GTEST_SKIP() << "needs a display";
    }

    /** Shows the editor of a module of `type` (the factory chain's own, else one added). */
    void show (ModuleType type)
    {
        open ({820, 900});
        const auto live = processor->liveOrder();
        const auto found =
            std::find_if (live.begin(), live.end(), [type] (const Identity& i) { return i.type == type; });
        id = found != live.end() ? *found : add (type);
        focus (id);
        editor->addToDesktop (0);
        moduleEditor = body().editorFor (id);
        ASSERT_NE (moduleEditor, nullptr);
        ASSERT_TRUE (moduleEditor->isShowing());
    }

    /** Every value of the rack, as its host parameters hold them. */
    std::vector<float> values()
    {
        std::vector<float> result;
        for (auto* p : processor->getParameters())
            result.push_back (p->getValue());
        return result;
    }

    float plain (const char* parameterId)
    {
        auto& p = hostParameter (id, parameterId);
        return p.convertFrom0to1 (p.getValue());
    }

    /** Every place in `root` where a value is typed and shown, that a user can reach now. */
    static void collect (juce::Component& root, std::vector<Entry>& entries)
    {
        for (auto* child : root.getChildren())
        {
            if (!child->isShowing() || !child->isEnabled())
                continue;
            if (auto* slider = dynamic_cast<juce::Slider*> (child))
            {
                if (auto* box = qb::test::valueBoxOf (*slider);
                    box != nullptr && box->isEditable() && box->isShowing())
                    entries.push_back (
                        {"value box " + slider->getName() + " " + slider->getTooltip().substring (0, 24),
                         [slider] (qb::test::PeerMouse& mouse)
                         {
                             auto* b = qb::test::valueBoxOf (*slider);
                             mouse.pause();
                             mouse.click (*b, kLeft);
                             mouse.click (*b, kLeft);
                         },
                         [box] { return box->getText(); }, [box] { return box->getCurrentTextEditor(); }});
                continue;
            }
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->isEditable())
            {
                entries.push_back ({"label " + label->getText(),
                                    [label] (qb::test::PeerMouse& mouse)
                                    {
                                        mouse.pause();
                                        mouse.click (*label, kLeft);
                                        mouse.click (*label, kLeft);
                                    },
                                    [label] { return label->getText(); },
                                    [label] { return label->getCurrentTextEditor(); }});
                continue;
            }
            if (auto* row = dynamic_cast<qb::ui::DraggableValueRow*> (child))
            {
                if (row->isBound() && row->getKind() != qb::ui::DraggableValueRow::Slope)
                    entries.push_back ({juce::String ("band row ") + row->getParameterSuffix(),
                                        [row] (qb::test::PeerMouse& mouse)
                                        {
                                            mouse.pause();
                                            mouse.click (*row, kLeft);
                                            mouse.click (*row, kLeft);
                                        },
                                        [row] { return row->displayText(); },
                                        [row] { return row->getTextEntry(); }});
                continue;
            }
            if (auto* entry = dynamic_cast<qbdelay_m3::ui::ValueEntry*> (child))
            {
                if (auto* parameter = entry->boundParameter())
                    entries.push_back ({"value entry " + parameter->getName (64),
                                        [entry] (qb::test::PeerMouse& mouse)
                                        {
                                            mouse.pause();
                                            mouse.click (*entry, kLeft);
                                            mouse.click (*entry, kLeft);
                                        },
                                        [parameter] { return parameter->getCurrentValueAsText(); },
                                        [entry] { return entry->isOpen() ? entry->getEditor() : nullptr; }});
                continue;
            }
            collect (*child, entries);
        }
    }

    /** Makes band 0 of the EQ a bell and picks it on the curve, so its band rows show. */
    void pickABand()
    {
        const auto set = [this] (const char* part, float plain)
        {
            auto& p = hostParameter (id, qb::plugin::bandParamId (0, part));
            p.setValueNotifyingHost (p.convertTo0to1 (plain));
        };
        set (qb::plugin::kBandTypePart, (float) qb::FilterType::Bell);
        set (qb::plugin::kBandFreqPart, 1000.0f);
        set (qb::plugin::kBandGainPart, -6.0f);
        set (qb::plugin::kBandActivePart, 1.0f);

        auto* eq = dynamic_cast<qb::ui::QuillbrookEqEditor*> (moduleEditor);
        ASSERT_NE (eq, nullptr);
        // The node is where the curve drew it once it has left the place of the unused bands'
        // nodes and stays put (the view catches up on its refresh, and its level scale glides);
        // a click beside it would make a band there.
        auto& curve = eq->getCurveView();
        juce::Point<float> last;
        int still = 0;
        ASSERT_TRUE (qb::test::pumpUntil (
            [&]
            {
                tick();
                const auto now = curve.getNodePosition (0);
                still = now == last && now != curve.getNodePosition (1) ? still + 1 : 0;
                last = now;
                return still >= 5;
            },
            5000));
        qb::test::PeerMouse mouse (*editor);
        mouse.pause();
        mouse.click (curve, kLeft, curve.getNodePosition (0));

        ASSERT_TRUE (qb::test::pumpUntil (
            [&]
            {
                tick();
                return showsRowOfBand (*moduleEditor, 0);
            },
            5000));
    }

    /** Whether a row of band `slot` shows in `root` (in the floating panel or the dock). */
    static bool showsRowOfBand (juce::Component& root, int slot)
    {
        for (auto* child : root.getChildren())
        {
            if (auto* row = dynamic_cast<qb::ui::DraggableValueRow*> (child);
                row != nullptr && row->isBound() && row->getSlot() == slot && row->isShowing())
                return true;
            if (showsRowOfBand (*child, slot))
                return true;
        }
        return false;
    }

    Identity id;
    juce::Component* moduleEditor = nullptr;
};
} // namespace

TEST_P (TypedEntryInRack, TextWithoutANumberLeavesEveryValueAndShowsItAgain)
{
    show (GetParam());
    if (GetParam() == ModuleType::Eq)
        pickABand();
    if (GetParam() == ModuleType::Attack)
    {
        // Linked bands: a typed value on one band moves all four, so nonsense must move none.
        auto* attack = dynamic_cast<qb::attack::ui::AttackEditor*> (moduleEditor);
        ASSERT_NE (attack, nullptr);
        qb::test::PeerMouse mouse (*editor);
        if (!attack->linkButton().getToggleState())
            mouse.click (attack->linkButton(), kLeft);
        ASSERT_TRUE (attack->linkButton().getToggleState());
    }

    std::vector<Entry> entries;
    collect (*moduleEditor, entries);
    auto& chip = card (id).chip;
    if (chip.isShowing())
        collect (*chip.getParentComponent(), entries);
    EXPECT_GE (entries.size(), leastEntries (GetParam()));
    RecordProperty ("entries", (int) entries.size());

    qb::test::PeerMouse mouse (*editor);
    for (const auto& entry : entries)
    {
        for (const auto* typed : {"abc", "-", ""})
        {
            SCOPED_TRACE (juce::String (nameOf (GetParam())) + ", " + entry.name + ", typed '" + typed + "'");
            const auto before = values();
            const auto shownBefore = entry.shown();
            entry.open (mouse);
            ASSERT_NE (entry.field(), nullptr) << "no text field opened";
            ASSERT_TRUE (typeAndReturn (entry.field, typed));
            tick();
            EXPECT_EQ (values(), before);
            EXPECT_EQ (entry.shown(), shownBefore);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EveryKind, TypedEntryInRack,
                          ::testing::Values (ModuleType::Eq, ModuleType::Comp, ModuleType::DeEss,
                                             ModuleType::Gate, ModuleType::Limit, ModuleType::Color,
                                             ModuleType::Image, ModuleType::Attack, ModuleType::Delay),
                          [] (const ::testing::TestParamInfo<ModuleType>& kind) {
                              return juce::String (nameOf (kind.param)).removeCharacters ("-").toStdString();
                          });

namespace
{
class TypedUnitsInRack : public TypedEntryInRack
{
protected:
    /** Opens `box`'s value box by mouse, types `text` and presses Return. */
    void typeInto (juce::Slider& slider, const juce::String& text)
    {
        qb::test::PeerMouse mouse (*editor);
        ASSERT_TRUE (qb::test::typeIntoValueBox (mouse, slider, text));
        tick();
    }
};
} // namespace

TEST_F (TypedUnitsInRack, GateReleaseReadsSeconds)
{
    show (ModuleType::Gate);
    auto& strip = dynamic_cast<gate::ui::GateEditor&> (*moduleEditor).controlStrip();
    auto& release = strip.knob (gate::ui::ControlStrip::release);
    typeInto (release, "2s");
    EXPECT_NEAR (plain ("release_ms"), 2000.0f, 1e-3f);
    EXPECT_EQ (qb::test::valueBoxOf (release)->getText(), "2000 ms");
    typeInto (release, "1e9");
    EXPECT_EQ (plain ("release_ms"), 5000.0f) << "limited to the range";
}

TEST_F (TypedUnitsInRack, ColorLowCutReadsKilohertzWithinItsRange)
{
    show (ModuleType::Color);
    auto& lowCut =
        dynamic_cast<qb::color::ColorEditor&> (*moduleEditor).slider (qb::color::ColorEditor::lowCut);
    typeInto (lowCut, "0.1k");
    EXPECT_NEAR (plain ("lowCutHz"), 100.0f, 1e-3f);
    typeInto (lowCut, "1.5k");
    EXPECT_EQ (plain ("lowCutHz"), 350.0f) << "1500 Hz, limited to the range";
    EXPECT_EQ (qb::test::valueBoxOf (lowCut)->getText(), "350 Hz");
}

TEST_F (TypedUnitsInRack, ImageWidthReadsAnExponentAsANumber)
{
    show (ModuleType::Image);
    auto& width = dynamic_cast<qb::image::ui::ImageEditor&> (*moduleEditor).widthBlock().knob;
    typeInto (width, "50 %");
    EXPECT_NEAR (plain ("width"), 0.5f, 1e-6f);
    typeInto (width, "1e9");
    EXPECT_EQ (plain ("width"), 2.0f) << "not 19 %";
}
