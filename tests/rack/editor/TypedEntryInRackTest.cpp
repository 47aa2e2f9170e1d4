// Typing into every value box of every kind's editor as the rack shows it, and into the module
// card's chip, on a real rack window put on the desktop (a virtual display): a mouse whose events
// JUCE dispatches itself (PeerMouse) opens each box, keys are pressed in it and Return commits.
// Every drawer and panel of the editor is opened first (any button whose click shows more of the
// editor and changes no value), so every box a user can reach is typed into. Text without a
// number leaves every value of the module as it was and the box shows the same text again; units,
// exponents and limits read as they say; a box reads what is typed as the host reads the same
// text; a number typed alone into a box that shows kHz counts in kHz when that lies in the range,
// else in Hz when that does, and one typed into a box that shows ms in ms, else in seconds where
// the range reaches half a second; outside both, the end of the range nearest, as a ratio, to
// either reading (a box that shows Hz reads Hz alone).

#include "foundation/parameters/TypedValue.h"
#include "foundation/ui/RefusedTextNote.h"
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

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <set>
#include <vector>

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

/** The fewest places to type into that each kind shows with every drawer and panel open (the
    card chip among them): the Limit's faders have no value boxes; the EQ's band rows show once a
    band is picked. */
std::size_t leastEntries (ModuleType type)
{
    static const std::size_t least[] = {9, 15, 8, 9, 1, 10, 4, 17, 7};
    return least[(int) type];
}

/** The fewest of those that show kHz: the EQ's band frequency, Color's High Cut, Attack's
    crossover. */
int leastKilohertzBoxes (ModuleType type)
{
    static const int least[] = {1, 0, 0, 0, 0, 1, 0, 1, 0};
    return least[(int) type];
}

/** One place a user types a value: how to open it, what it shows, and its text field once open. */
struct Entry
{
    juce::String name;
    std::function<void (qb::test::PeerMouse&)> open;
    std::function<juce::String()> shown;
    std::function<juce::TextEditor*()> field;
    /** The control the entry belongs to: typing reaches it only while it shows. */
    juce::Component::SafePointer<juce::Component> control;
    /** What a click opens it on (a value box, a row, a label, the area over a readout). */
    juce::Component::SafePointer<juce::Component> box;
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

class TypedEntryInRack : public qb::test::DisplayedRackWindowTest,
                         public ::testing::WithParamInterface<ModuleType>
{
protected:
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
                         [box] { return box->getText(); }, [box] { return box->getCurrentTextEditor(); },
                         slider, box});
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
                                    [label] { return label->getCurrentTextEditor(); }, label, label});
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
                                        [row] { return row->getTextEntry(); }, row, row});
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
                                        [entry] { return entry->isOpen() ? entry->getEditor() : nullptr; },
                                        entry, entry});
                continue;
            }
            collect (*child, entries);
        }
    }

    /** Every showing component under `root`. */
    static void showingIn (juce::Component& root, std::set<juce::Component*>& found)
    {
        for (auto* child : root.getChildren())
            if (child->isShowing())
            {
                found.insert (child);
                showingIn (*child, found);
            }
    }

    static bool interceptsClicks (juce::Component& c)
    {
        bool self = false, children = false;
        c.getInterceptsMouseClicks (self, children);
        return self;
    }

    /** Every showing, enabled component under `root` that acts as a button: a juce::Button, or a
        control of its own (no children) that takes clicks and says what a click does in its
        tooltip (the Delay's pills). */
    static void buttonsIn (juce::Component& root, std::vector<juce::Component*>& found)
    {
        for (auto* child : root.getChildren())
        {
            if (!child->isShowing() || !child->isEnabled())
                continue;
            auto* tip = dynamic_cast<juce::TooltipClient*> (child);
            if (dynamic_cast<juce::Button*> (child) != nullptr ||
                (child->getNumChildComponents() == 0 && interceptsClicks (*child) && tip != nullptr &&
                 tip->getTooltip().isNotEmpty() && dynamic_cast<juce::TextEditor*> (child) == nullptr))
                found.push_back (child);
            buttonsIn (*child, found);
        }
    }

    /** Sets every host value back to `saved`. */
    void restore (const std::vector<float>& saved)
    {
        const auto& parameters = processor->getParameters();
        for (size_t i = 0; i < saved.size(); ++i)
            if (parameters[(int) i]->getValue() != saved[i])
                parameters[(int) i]->setValueNotifyingHost (saved[i]);
        drain();
    }

    /** Delivers what the message queue holds (the controls' own updates), then ticks. */
    void drain()
    {
        for (auto i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
        tick();
    }

    /** Opens every drawer and panel of the module's editor: clicks each button once; one that
        changes a value is undone (values restored), one that shows nothing new is clicked again
        (a toggle goes back), one that shows more of the editor stays, and the buttons it shows are
        tried in turn. Returns how many stayed open. (A button that closes something, as the EQ's
        band panel's, leaves it closed: the EQ's band is picked afterwards.) */
    int openEveryPanel()
    {
        qb::test::PeerMouse mouse (*editor);
        std::set<juce::Component*> tried;
        int opened = 0;
        // A click closes any menu it opened, also one a menu box opens a moment later (the first
        // press of a later double click would close it, and would then be no first half of it),
        // and the editor refreshes.
        const auto press = [&] (juce::Component& button)
        {
            mouse.pause();
            mouse.click (button, kLeft);
            drain();
            juce::PopupMenu::dismissAllActiveMenus();
            qb::test::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; },
                                 2000);
            tick();
        };
        for (auto round = 0; round < 8; ++round)
        {
            std::vector<juce::Component*> buttons;
            buttonsIn (*moduleEditor, buttons);
            auto progressed = false;
            for (auto* button : buttons)
            {
                if (tried.count (button) > 0 || !button->isShowing() || !button->isEnabled())
                    continue;
                tried.insert (button);
                const auto before = values();
                std::set<juce::Component*> shownBefore;
                showingIn (*moduleEditor, shownBefore);
                press (*button);
                if (values() != before)
                {
                    restore (before);
                    continue;
                }
                std::set<juce::Component*> shownAfter;
                showingIn (*moduleEditor, shownAfter);
                // A text entry that a click opened is no panel.
                const auto more = std::any_of (
                    shownAfter.begin(), shownAfter.end(),
                    [&] (auto* c)
                    {
                        return shownBefore.count (c) == 0 && dynamic_cast<juce::TextEditor*> (c) == nullptr &&
                               c->template findParentComponentOfClass<juce::TextEditor>() == nullptr;
                    });
                if (more)
                {
                    ++opened;
                    progressed = true;
                    break; // the buttons shown now are gathered again
                }
                if (button->isShowing())
                {
                    press (*button);
                    if (values() != before)
                        restore (before);
                }
            }
            if (!progressed)
                break;
        }
        return opened;
    }

    /** Whether the entry's control is still there and shows: a panel that a click elsewhere
        closed (or a card the strip made anew) takes its boxes out of reach, and a click on a
        hidden box would land on what lies under it. */
    static bool inReach (const Entry& entry)
    {
        return entry.control != nullptr && entry.control->isShowing();
    }

    /** Every typed entry of the shown module's editor and of its card's chip, where it shows. */
    std::vector<Entry> entriesOfTheEditorAndItsChip()
    {
        std::vector<Entry> entries;
        collect (*moduleEditor, entries);
        auto& chip = card (id).chip;
        if (chip.isShowing())
            collect (*chip.getParentComponent(), entries);
        return entries;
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
        // A click on the plot while the analyzer's settings are open only closes them: they are
        // closed by their button for the click on the node and opened again after it.
        auto& analyzer = eq->getAnalyzerView();
        const bool settingsOpen = analyzer.isSettingsPopoverVisible();
        qb::test::PeerMouse mouse (*editor);
        if (settingsOpen)
            mouse.click (analyzer.getGearButton(), kLeft);
        mouse.pause();
        mouse.click (curve, kLeft, curve.getNodePosition (0));
        if (settingsOpen)
        {
            mouse.pause();
            mouse.click (analyzer.getGearButton(), kLeft);
        }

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

    /** Opens `entry` by mouse, types `text` and presses Return. */
    void typeInto (const Entry& entry, qb::test::PeerMouse& mouse, const juce::String& text)
    {
        ASSERT_TRUE (inReach (entry)) << "the box went out of reach";
        entry.open (mouse);
        ASSERT_NE (entry.field(), nullptr) << "no text field opened";
        ASSERT_TRUE (typeAndReturn (entry.field, text));
        tick();
    }

    /** Sets every host value back to `saved` and waits (a while) until `entry` shows `shown`
        again: the box follows the host's value on its own refresh. */
    void settle (const Entry& entry, const std::vector<float>& saved, const juce::String& shown)
    {
        restore (saved);
        qb::test::pumpUntil (
            [&]
            {
                tick();
                return entry.shown() == shown;
            },
            1000);
    }

    /** The index among the rack's parameters of the continuous parameter behind `entry`: the one
        that typing the range's ends moves (a switch or choice is never what a box types into; a
        click beside a box may make an EQ band). -1 for a box whose parameter is at a range of one
        value, or a box of no parameter. Every value is as it was afterwards. */
    int parameterBehind (const Entry& entry, qb::test::PeerMouse& mouse)
    {
        const auto start = values();
        const auto shownAtStart = entry.shown();
        typeInto (entry, mouse, "-1e9");
        auto moved = values();
        if (moved == start)
        {
            typeInto (entry, mouse, "1e9");
            moved = values();
        }
        const auto& parameters = processor->getParameters();
        int index = -1;
        for (size_t i = 0; i < moved.size() && index < 0; ++i)
            if (moved[i] != start[i] && !parameters[(int) i]->isDiscrete())
                index = (int) i;
        settle (entry, start, shownAtStart);
        return index;
    }

    Identity id;
    juce::Component* moduleEditor = nullptr;
};
} // namespace

TEST_P (TypedEntryInRack, TextWithoutANumberLeavesEveryValueAndShowsItAgain)
{
    show (GetParam());
    RecordProperty ("panels_opened", openEveryPanel());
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

    auto entries = entriesOfTheEditorAndItsChip();
    EXPECT_GE (entries.size(), leastEntries (GetParam()));
    RecordProperty ("entries", (int) entries.size());

    qb::test::PeerMouse mouse (*editor);
    for (const auto& entry : entries)
    {
        for (const auto* typed : {"abc", "-", ""})
        {
            SCOPED_TRACE (juce::String (nameOf (GetParam())) + ", " + entry.name + ", typed '" + typed + "'");
            if (!inReach (entry))
                break;
            const auto before = values();
            const auto shownBefore = entry.shown();
            entry.open (mouse);
            ASSERT_NE (entry.field(), nullptr) << "no text field opened";
            ASSERT_TRUE (typeAndReturn (entry.field, typed));
            tick();
            EXPECT_EQ (values(), before);
            EXPECT_EQ (entry.shown(), shownBefore);
            // Not dropped silently: the box says so, beside itself and inside the window (and, where
            // its value is no number, what it takes).
            EXPECT_TRUE (qb::ui::refusedTextNoteIn (*editor).startsWith (qb::ui::refusedTextMessage (typed)))
                << qb::ui::refusedTextNoteIn (*editor);
            if (entry.box != nullptr)
            {
                const auto note = qb::ui::refusedTextNoteBounds (*editor);
                const auto box = editor->getLocalArea (entry.box, entry.box->getLocalBounds());
                EXPECT_TRUE (editor->getLocalBounds().contains (note));
                EXPECT_TRUE (note.getX() < box.getRight() && note.getRight() > box.getX() &&
                             (std::abs (note.getY() - box.getBottom()) <= 4 ||
                              std::abs (note.getBottom() - box.getY()) <= 4))
                    << "the note at " << note.toString() << " is not beside the box at " << box.toString();
            }
        }
    }
}

TEST_P (TypedEntryInRack, ABoxThatTakesNoNumberSaysWhatItTakesWhenItRefusesText)
{
    // A box whose unit is no number (a note value) refuses a number alone; its refusal names
    // what it takes, and what it names is taken. Every box, with the kind's switches at their
    // defaults and all on (the Delay's time and recovery on notes, both times shown).
    show (GetParam());
    const auto key = qb::rack::schema::hostNativeId (id, "");
    std::vector<juce::RangedAudioParameter*> switches;
    for (auto* p : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            ranged != nullptr && ranged->isBoolean() && ranged->getParameterID().startsWith (key))
            switches.push_back (ranged);
    qb::test::PeerMouse mouse (*editor);
    int refusing = 0;
    for (const bool switchesOn : {false, true})
    {
        for (auto* s : switches)
            s->setValueNotifyingHost (switchesOn ? 1.0f : s->getDefaultValue());
        drain();
        openEveryPanel();
        if (GetParam() == ModuleType::Eq)
            pickABand();
        for (const auto& entry : entriesOfTheEditorAndItsChip())
        {
            SCOPED_TRACE (juce::String (nameOf (GetParam())) + ", " + entry.name +
                          (switchesOn ? ", switches on" : ", switches at their defaults"));
            if (!inReach (entry))
                continue;
            const auto before = values();
            const auto shownBefore = entry.shown();
            // A box some switch left out of use (a control disabled by another's setting) opens
            // no field.
            entry.open (mouse);
            if (entry.field() == nullptr)
                continue;
            ASSERT_TRUE (typeAndReturn (entry.field, "7"));
            tick();
            const auto said = qb::ui::refusedTextNoteIn (*editor);
            if (said.isEmpty())
                continue; // a number box: 7 is a value there, limited to its range
            ++refusing;
            EXPECT_EQ (values(), before);
            for (const auto* typed : {"7", "abc", ""})
            {
                if (juce::String (typed) != "7")
                    typeInto (entry, mouse, typed);
                const auto note = qb::ui::refusedTextNoteIn (*editor);
                const auto plain = qb::ui::refusedTextMessage (typed);
                EXPECT_TRUE (note.startsWith (plain) && note.length() > plain.length() + 8)
                    << "'" << typed << "' refused with \"" << note
                    << "\", which does not say what the box takes";
                const auto example = note.fromLastOccurrenceOf ("such as ", false, false)
                                         .upToFirstOccurrenceOf (".", false, false);
                ASSERT_TRUE (example.isNotEmpty()) << "\"" << note << "\" names no example";
                typeInto (entry, mouse, example);
                EXPECT_EQ (qb::ui::refusedTextNoteIn (*editor), "")
                    << "the example \"" << example << "\" is refused";
            }
            settle (entry, before, shownBefore);
        }
    }
    RecordProperty ("boxes_that_take_no_number", refusing);
    if (GetParam() == ModuleType::Delay)
    {
        EXPECT_GE (refusing, 3) << "the time boxes and the recovery on notes";
    }
}

TEST_P (TypedEntryInRack, EveryBoxOpensWithItsWholeTextSelectedHoweverItIsClickedOpen)
{
    show (GetParam());
    openEveryPanel();
    if (GetParam() == ModuleType::Eq)
        pickABand();
    const auto entries = entriesOfTheEditorAndItsChip();
    EXPECT_GE (entries.size(), leastEntries (GetParam()));

    // A double click as users make it, quick or slow (within the double-click time), on the
    // number or on the unit, and a triple click: a box that opens on one click opens on the
    // first, and the presses after land on its open field.
    struct Way
    {
        const char* label;
        float across; // where on the box, as a share of its width
        int clicks;
        int msBetween;
    };
    const Way ways[] = {
        {"a quick double click on the number", 0.3f, 2, 0},
        {"a quick double click on the unit", 0.75f, 2, 0},
        {"a slow double click on the unit", 0.75f, 2, juce::MouseEvent::getDoubleClickTimeout() * 3 / 4},
        {"a triple click on the number", 0.3f, 3, 0},
    };
    qb::test::PeerMouse mouse (*editor);
    for (const auto& entry : entries)
        for (const auto& way : ways)
        {
            SCOPED_TRACE (juce::String (nameOf (GetParam())) + ", " + entry.name + ", " + way.label);
            if (!inReach (entry) || entry.box == nullptr)
                break;
            const auto before = values();
            auto& box = *entry.box;
            const juce::Point<float> at ((float) box.getWidth() * way.across, (float) box.getHeight() * 0.5f);
            mouse.pause();
            for (int i = 0; i < way.clicks; ++i)
            {
                if (i > 0 && way.msBetween > 0)
                    mouse.wait (way.msBetween);
                mouse.click (box, kLeft, at);
            }
            auto* field = entry.field();
            ASSERT_NE (field, nullptr) << "no text field opened";
            EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, field->getTotalNumChars()))
                << "'" << field->getHighlightedText() << "' of '" << field->getText() << "' selected";
            // What is typed replaces the whole text.
            field->keyPressed (juce::KeyPress ('7', {}, '7'));
            EXPECT_EQ (field->getText(), "7");
            field->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
            ASSERT_TRUE (qb::test::pumpUntil (
                [&entry] { return entry.field() == nullptr || !entry.field()->isShowing(); }, 5000));
            tick();
            EXPECT_EQ (values(), before);
        }
}

namespace
{
/** The unit a shown text names after its number, lower case and without spaces ("khz" of
    "12.5 kHz"); empty for none. */
juce::String unitOf (const juce::String& shown)
{
    const auto start = shown.indexOfAnyOf ("0123456789");
    if (start < 0)
        return {};
    const auto digits = shown.substring (start).initialSectionContainingOnly ("0123456789.");
    return shown.substring (start + digits.length()).removeCharacters (" \t").toLowerCase();
}

/** The number a shown text starts with (its sign and digits), as typed back alone. */
juce::String numberOf (const juce::String& shown)
{
    const auto start = shown.indexOfAnyOf ("0123456789");
    if (start < 0)
        return {};
    const auto digits = shown.substring (start).initialSectionContainingOnly ("0123456789.");
    const auto before = shown.substring (0, start).trim();
    const auto negative = before.endsWith ("-") || before.endsWith (juce::String::charToString (0x2212));
    return (negative ? "-" : "") + digits;
}
} // namespace

namespace
{
/** A number typed into the kHz box of `parameterId` as the editor first shows it (the EQ's band 0
    at 1 kHz, Color's High Cut at 20 kHz, Attack's upper split at 5 kHz), and the hertz it gives. */
struct KilohertzCase
{
    ModuleType type;
    const char* parameterId;
    juce::String text;
    double hz;
};

const KilohertzCase kKilohertzCases[] = {
    // 10 Hz … 30 kHz, skewed: kHz, else Hz.
    {ModuleType::Eq, "b00_freq", "15", 15000.0},
    {ModuleType::Eq, "b00_freq", "50", 50.0},
    {ModuleType::Eq, "b00_freq", "80", 80.0},
    {ModuleType::Eq, "b00_freq", "99", 99.0},
    {ModuleType::Eq, "b00_freq", "0.005", 10.0},
    // 3 … 20 kHz, linear: outside both readings, the end nearest, as a ratio, to either (25 kHz is
    // 1.25 times the top; 2500 kHz 125 times the top, 2500 Hz 1.2 times below the bottom).
    {ModuleType::Color, "highCutHz", "5", 5000.0},
    {ModuleType::Color, "highCutHz", "8000", 8000.0},
    {ModuleType::Color, "highCutHz", "21", 20000.0},
    {ModuleType::Color, "highCutHz", "25", 20000.0},
    {ModuleType::Color, "highCutHz", "1000", 3000.0},
    {ModuleType::Color, "highCutHz", "2500", 3000.0},
    // 1.2 … 14 kHz, skewed: the same (500 kHz is 35 times the top, 500 Hz 2.4 times below the
    // bottom).
    {ModuleType::Attack, "split3", "10", 10000.0},
    {ModuleType::Attack, "split3", "2000", 2000.0},
    {ModuleType::Attack, "split3", "15", 14000.0},
    {ModuleType::Attack, "split3", "500", 1200.0},
};
} // namespace

TEST_P (TypedEntryInRack, EveryBoxReadsTextAsTheHostReadsItAndABareNumberInTheUnitItShows)
{
    show (GetParam());
    openEveryPanel();
    if (GetParam() == ModuleType::Eq)
        pickABand();

    auto entries = entriesOfTheEditorAndItsChip();

    const auto& parameters = processor->getParameters();
    qb::test::PeerMouse mouse (*editor);
    const auto type = [&] (const Entry& entry, const juce::String& text) { typeInto (entry, mouse, text); };
    int kiloBoxes = 0;
    std::set<const KilohertzCase*> writtenCasesTyped;
    for (const auto& entry : entries)
    {
        SCOPED_TRACE (juce::String (nameOf (GetParam())) + ", " + entry.name);
        if (!inReach (entry))
            continue;
        const auto start = values();
        const auto shownAtStart = entry.shown();
        const auto index = parameterBehind (entry, mouse);
        const auto settle = [&] { this->settle (entry, start, shownAtStart); };
        if (index < 0)
            continue;
        auto* host = parameters[index];
        SCOPED_TRACE ("parameter " + host->getName (64));

        const auto shown = entry.shown();
        const auto hostShown = host->getCurrentValueAsText();
        // A number alone reads in the multiple of the unit each shows (kHz, s): compared where
        // both show the same multiple.
        const auto multiple = [] (const juce::String& unit)
        { return unit == "khz" || unit == "s" ? 1000 : 1; };
        const auto sameUnit = multiple (unitOf (shown)) == multiple (unitOf (hostShown));
        juce::StringArray texts{shown, "1e9", "-1e9", "abc"};
        if (sameUnit)
            texts.addArray (juce::StringArray{numberOf (shown), "50", "0.5", "8000", "21", "-3"});
        for (const auto& text : texts)
        {
            SCOPED_TRACE ("typed '" + text + "' where the box shows '" + shown + "' and the host '" +
                          hostShown + "'");
            settle();
            const auto expected = host->getValueForText (text);
            type (entry, text);
            EXPECT_NEAR (host->getValue(), expected, 1e-6f);
        }

        // A number alone in a box that shows kHz: in kHz when that lies in the range, else in Hz
        // when that does, else the end nearest, as a ratio, to either reading.
        if (unitOf (shown) == "khz")
        {
            ++kiloBoxes;
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (host);
            ASSERT_NE (ranged, nullptr);
            const auto& range = ranged->getNormalisableRange();
            const auto plainNow = [ranged] { return ranged->convertFrom0to1 (ranged->getValue()); };
            const auto middle = 0.5 * (range.start + range.end);
            // The middle of the range in kHz and in Hz (far past the top in kHz), then the box's
            // written-out cases.
            std::vector<KilohertzCase> cases{{GetParam(), "", juce::String (middle / 1000.0, 3), middle},
                                             {GetParam(), "", juce::String (middle, 1), middle}};
            for (const auto& c : kKilohertzCases)
                if (c.type == GetParam() && &hostParameter (id, c.parameterId) == ranged)
                {
                    cases.push_back (c);
                    writtenCasesTyped.insert (&c);
                }
            for (const auto& c : cases)
            {
                SCOPED_TRACE ("typed '" + c.text + "' into a kHz box");
                settle();
                type (entry, c.text);
                EXPECT_NEAR (plainNow(), c.hz, 0.01 * c.hz);
            }
        }
        settle();
    }
    RecordProperty ("kilohertz_boxes", kiloBoxes);
    EXPECT_GE (kiloBoxes, leastKilohertzBoxes (GetParam()));
    EXPECT_EQ ((long) writtenCasesTyped.size(),
               std::count_if (std::begin (kKilohertzCases), std::end (kKilohertzCases),
                              [] (const KilohertzCase& c) { return c.type == GetParam(); }))
        << "a box of the written-out cases was not reached";
}

namespace
{
/** A number typed alone into the box of `parameterId` while the host holds `before` there (so the
    box shows `shows`), and the value it gives: in the unit the box shows when that lies in the
    range, else in the partner unit beside it (Hz beside kHz, ms beside s, s beside ms where the
    range reaches half a second; none beside Hz) when that does, else the end of the range
    nearest, as a ratio, to either reading. */
struct BareNumberCase
{
    ModuleType type;
    const char* parameterId;
    float before;
    const char* shows;
    const char* text;
    double plain;
};

const BareNumberCase kBareNumberCases[] = {
    // Delay time, 10 … 2000 ms on a log travel.
    {ModuleType::Delay, "time_ms", 250.0f, "ms", "2", 2000.0},
    {ModuleType::Delay, "time_ms", 250.0f, "ms", "0.5", 500.0},
    {ModuleType::Delay, "time_ms", 250.0f, "ms", "1.5", 1500.0},
    {ModuleType::Delay, "time_ms", 500.0f, "ms", "250", 250.0},
    {ModuleType::Delay, "time_ms", 500.0f, "ms", "10", 10.0},
    {ModuleType::Delay, "time_ms", 500.0f, "ms", "2000", 2000.0},
    // Below the bottom in ms, above the top in seconds: the end nearer, as a ratio (2.1 s is 1.05
    // times the top; 5 ms is half the bottom, 5 s 2.5 times the top).
    {ModuleType::Delay, "time_ms", 500.0f, "ms", "2.1", 2000.0},
    {ModuleType::Delay, "time_ms", 500.0f, "ms", "2.5", 2000.0},
    {ModuleType::Delay, "time_ms", 500.0f, "ms", "3", 2000.0},
    {ModuleType::Delay, "time_ms", 500.0f, "ms", "5", 10.0},
    {ModuleType::Delay, "time_ms", 500.0f, "ms", "1e4", 2000.0},
    // Comp release, 25 … 2500 ms, and attack, 0.05 … 250 ms (which never reads seconds).
    {ModuleType::Comp, "release_ms", 150.0f, "ms", "1.5", 1500.0},
    {ModuleType::Comp, "release_ms", 150.0f, "ms", "2", 2000.0},
    {ModuleType::Comp, "release_ms", 150.0f, "ms", "2.5", 2500.0},
    {ModuleType::Comp, "release_ms", 150.0f, "ms", "300", 300.0},
    {ModuleType::Comp, "release_ms", 150.0f, "ms", "2.6", 2500.0},
    {ModuleType::Comp, "release_ms", 150.0f, "ms", "3", 2500.0},
    {ModuleType::Comp, "release_ms", 150.0f, "ms", "5", 2500.0},
    {ModuleType::Comp, "release_ms", 150.0f, "ms", "10", 25.0},
    {ModuleType::Comp, "attack_ms", 10.0f, "ms", "0.5", 0.5},
    {ModuleType::Comp, "attack_ms", 10.0f, "ms", "0.05", 0.05},
    {ModuleType::Comp, "attack_ms", 10.0f, "ms", "0.01", 0.05},
    {ModuleType::Comp, "attack_ms", 10.0f, "ms", "0.03", 0.05},
    {ModuleType::Comp, "attack_ms", 10.0f, "ms", "30", 30.0},
    // Comp side-chain low-pass, 1 … 20 kHz: 200 Hz is 5 times below the bottom, 200 kHz 10 times
    // the top.
    {ModuleType::Comp, "sc_lp_hz", 5000.0f, "khz", "200", 1000.0},
    // Gate release, 1 … 5000 ms: 0.5 ms lies below the bottom, 500 ms inside.
    {ModuleType::Gate, "release_ms", 150.0f, "ms", "0.5", 500.0},
    {ModuleType::Gate, "release_ms", 150.0f, "ms", "2", 2.0},
    {ModuleType::Gate, "release_ms", 150.0f, "ms", "2000", 2000.0},
    {ModuleType::Gate, "hold_ms", 25.0f, "ms", "0.5", 0.5},
    // De-Ess release, 20 … 500 ms, and attack, 0.1 … 20 ms (which never reads seconds).
    {ModuleType::DeEss, "release_ms", 100.0f, "ms", "0.25", 250.0},
    {ModuleType::DeEss, "release_ms", 100.0f, "ms", "50", 50.0},
    {ModuleType::DeEss, "release_ms", 100.0f, "ms", "0.5", 500.0},
    {ModuleType::DeEss, "release_ms", 100.0f, "ms", "2", 500.0},
    {ModuleType::DeEss, "release_ms", 100.0f, "ms", "3", 500.0},
    {ModuleType::DeEss, "attack_ms", 5.0f, "ms", "0.02", 0.1},
    // EQ band dynamics release, 10 … 1000 ms, and attack, 1 … 200 ms (which never reads seconds).
    {ModuleType::Eq, "b00_dyn_release", 150.0f, "ms", "1.5", 1000.0},
    {ModuleType::Eq, "b00_dyn_release", 150.0f, "ms", "2", 1000.0},
    {ModuleType::Eq, "b00_dyn_release", 150.0f, "ms", "3", 1000.0},
    {ModuleType::Eq, "b00_dyn_release", 150.0f, "ms", "0.5", 500.0},
    {ModuleType::Eq, "b00_dyn_attack", 10.0f, "ms", "0.1", 1.0},
    {ModuleType::Eq, "b00_dyn_attack", 10.0f, "ms", "0.3", 1.0},
    // Frequencies: kHz then Hz where kHz shows; Hz alone where Hz shows.
    {ModuleType::Eq, "b00_freq", 1000.0f, "khz", "50", 50.0},
    {ModuleType::Eq, "b00_freq", 1000.0f, "khz", "2", 2000.0},
    {ModuleType::Eq, "b00_freq", 100.0f, "hz", "250", 250.0},
    {ModuleType::Eq, "b00_freq", 100.0f, "hz", "5", 10.0},
    {ModuleType::Color, "highCutHz", 20000.0f, "khz", "2500", 3000.0},
    {ModuleType::Color, "highCutHz", 20000.0f, "khz", "8", 8000.0},
    {ModuleType::Color, "lowCutHz", 100.0f, "hz", "150", 150.0},
    {ModuleType::Attack, "split2", 800.0f, "hz", "500", 500.0},
};
} // namespace

TEST_P (TypedEntryInRack,
        ABareNumberReadsInTheUnitTheBoxShowsElseInThePartnerUnitElseGivesTheEndNearestEitherReading)
{
    show (GetParam());
    // The time boxes a switch hides show: the Comp's release without Auto, the Delay's time
    // without sync.
    const auto switchOff = [this] (const char* parameterId)
    { hostParameter (id, parameterId).setValueNotifyingHost (0.0f); };
    if (GetParam() == ModuleType::Comp)
        switchOff ("release_auto");
    if (GetParam() == ModuleType::Delay)
        switchOff ("sync");
    drain();
    openEveryPanel();
    if (GetParam() == ModuleType::Eq)
    {
        pickABand();
        // The band's dynamics rows take typing with dynamics on and Auto off, unfolded by the
        // chevron at the right end of the floating panel's strip.
        for (const auto& [part, plain] :
             {std::pair{qb::plugin::kBandDynActivePart, 1.0f}, std::pair{qb::plugin::kBandDynAutoPart, 0.0f}})
            hostParameter (id, qb::plugin::bandParamId (0, part)).setValueNotifyingHost (plain);
        drain();
        auto& hud = dynamic_cast<qb::ui::QuillbrookEqEditor&> (*moduleEditor).getCurveView().getHud();
        if (hud.isShowing() && !hud.isDynamicsOpen())
        {
            const auto strip = hud.getStripArea().toFloat();
            qb::test::PeerMouse chevron (*editor);
            chevron.pause();
            chevron.click (hud, kLeft, juce::Point<float> (strip.getRight() - 4.0f, strip.getCentreY()));
        }
        const auto releaseRowTakesTyping = [this]
        {
            std::vector<Entry> now;
            collect (*moduleEditor, now);
            return std::any_of (now.begin(), now.end(),
                                [] (const Entry& e) { return e.name == "band row dyn_release"; });
        };
        ASSERT_TRUE (qb::test::pumpUntil (
            [&]
            {
                tick();
                return releaseRowTakesTyping();
            },
            3000));
    }

    auto entries = entriesOfTheEditorAndItsChip();

    const auto& parameters = processor->getParameters();
    qb::test::PeerMouse mouse (*editor);
    std::set<const BareNumberCase*> typed;
    for (const auto& entry : entries)
    {
        SCOPED_TRACE (juce::String (nameOf (GetParam())) + ", " + entry.name);
        if (!inReach (entry))
            continue;
        const auto start = values();
        const auto shownAtStart = entry.shown();
        const auto index = parameterBehind (entry, mouse);
        if (index < 0)
            continue;
        for (const auto& c : kBareNumberCases)
        {
            if (c.type != GetParam())
                continue;
            auto& target = hostParameter (id, c.parameterId);
            if (&target != parameters[index])
                continue;
            SCOPED_TRACE (juce::String ("typed '") + c.text + "' where " + juce::String (c.before) +
                          " shows");
            typed.insert (&c);
            settle (entry, start, shownAtStart);
            // The box shows the value the host holds, in its own text.
            target.setValueNotifyingHost (target.convertTo0to1 (c.before));
            drain();
            const auto& reading = juce::String (c.shows).contains ("hz")
                                      ? qb::parameters::readings::hertz
                                      : qb::parameters::readings::milliseconds;
            qb::test::pumpUntil (
                [&]
                {
                    tick();
                    const auto shown = qb::parameters::readTypedValue (entry.shown(), reading);
                    return shown.has_value() && std::abs (*shown - c.before) <= 0.01 * c.before;
                },
                1000);
            ASSERT_EQ (unitOf (entry.shown()), c.shows) << entry.shown();
            typeInto (entry, mouse, c.text);
            EXPECT_NEAR (target.convertFrom0to1 (target.getValue()), c.plain, 1e-3 * c.plain);
        }
        settle (entry, start, shownAtStart);
    }
    EXPECT_EQ ((long) typed.size(),
               std::count_if (std::begin (kBareNumberCases), std::end (kBareNumberCases),
                              [] (const BareNumberCase& c) { return c.type == GetParam(); }))
        << "a box of the written-out cases was not reached";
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

TEST_F (TypedUnitsInRack, TabFromTheEqHeadersScaleBoxGoesOnToTheOutGainKnob)
{
    show (ModuleType::Eq);
    auto& bar = dynamic_cast<qb::ui::QuillbrookEqEditor&> (*moduleEditor).getGlobalBar();
    auto* scale = qb::test::valueBoxOf (bar.getGainScaleKnob());
    ASSERT_NE (scale, nullptr);
    qb::test::PeerMouse mouse (*editor);
    mouse.doubleClick (*scale);
    ASSERT_NE (scale->getCurrentTextEditor(), nullptr);
    ASSERT_TRUE (qb::test::pumpUntil (
        [scale] { return scale->getCurrentTextEditor()->hasKeyboardFocus (false); }, 2000));
    qb::test::typeIntoWindow (*editor, {}, {juce::KeyPress::tabKey});
    ASSERT_TRUE (qb::test::pumpUntil ([scale] { return scale->getCurrentTextEditor() == nullptr; }, 2000));
    tick();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    EXPECT_EQ (focused, &bar.getOutGainKnob())
        << "the focus went on to " << (focused != nullptr ? typeid (*focused).name() : "nothing");
}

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
