// The right button on every button of the rack window and of each kind's editor, as a user meets
// it: a real rack window on the desktop (a virtual display), the module focused with what its
// editor hides at first open (drawers, panels, the EQ's band controls docked and floating and a
// multi-selection of its bands, the Delay's Dual mode), a mouse whose events JUCE dispatches
// itself (PeerMouse) and values read from the rack's host parameters. The walk presses every
// component a press reaches in its middle (the Delay's pills, which are no juce::Button, among
// them), found in the component tree and never by a list, and it must reach every juce::Button
// shown (each kind's row says how many at least), so a button added later is walked without being
// named: a right press held a while, a right click and a right double click. After each, no host
// parameter, not the chain, the focused module, the session's revision (a module's saved view
// settings, a chain preset) nor the toggle state of any button in the window has changed. A menu
// the right button opened closes unused; what a held right button does (the EQ node's audition,
// the De-Ess band's, the Comp's, the Limit's delta solo) ends with its release. What a left click
// does: each editor's own tests, and FocusWalkTest for the focus.
// Also, for every dialog the window and the Delay open and for the chain menu's submenu: in a
// window that hears of no uncovered area (no Expose), what each covered is on the screen as a
// fresh paint of the window within a frame of its closing.

#include "modules/color/ui/ColorEditor.h"
#include "modules/comp/ui/CompEditor.h"
#include "modules/deess/ui/DeEssEditor.h"
#include "modules/delay/DelayPresets.h"
#include "modules/delay/ParameterIds.h"
#include "modules/eq/ParameterIds.h"
#include "modules/eq/ParameterLayout.h"
#include "modules/eq/Snapshot.h"
#include "modules/eq/ui/QuillbrookEqEditor.h"
#include "rack/presets/ui/ChainPresetController.h"
#include "tests/foundation/ui/PeerMouse.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/host/RealPointer.h"
#include "tests/rack/editor/ComponentWalk.h"
#include "tests/rack/editor/EditorReveals.h"
#include "tests/rack/editor/ExposeEvents.h"
#include "tests/rack/editor/FocusChecks.h"
#include "tests/rack/editor/RackWindowFixture.h"
#include "tests/rack/editor/WindowManagerAtoms.h"
#include "tests/support/TestSettings.h"

#include <array>
#include <functional>
#include <map>
#include <ostream>
#include <set>

// Its own namespace: the program's other files share one translation unit (and their Kind).
namespace right_button_walk
{
namespace
{
using qb::test::describeComponent;
using qb::test::kRight;
using ModuleType = qb::rack::schema::ModuleType;
using Identity = qb::rack::schema::Identity;

struct Kind
{
    const char* name;
    ModuleType type;
    /** Opens what the editor hides at first, as a user does; again after every press. */
    std::function<void (juce::Component& editor, qb::test::PeerMouse&)> reveal;
    /** The mode the editor is walked in: the module's host parameters set first (plain units). */
    std::vector<std::pair<juce::String, float>> values;
    /** The buttons the revealed editor shows at least: none drops out of the walk unseen. */
    int buttons = 0;
};

void PrintTo (const Kind& kind, std::ostream* os)
{
    *os << kind.name;
}

void nothingHidden (juce::Component&, qb::test::PeerMouse&) {}

using Gesture = std::pair<const char*, std::function<void()>>;

/** A right press held a while, a right click and a right double click in the middle of what
    `alive` points at, each stopping where the component went away. */
template<typename ComponentType>
std::array<Gesture, 3> rightButtonGestures (qb::test::PeerMouse& mouse,
                                            const juce::Component::SafePointer<ComponentType>& alive)
{
    return {{
        {"a right press held a while",
         [&mouse, &alive]
         {
             mouse.press (*alive, kRight);
             qb::test::pumpMessages (20);
             mouse.release();
         }},
        {"a right click", [&mouse, &alive] { mouse.click (*alive, kRight); }},
        {"a right double click",
         [&mouse, &alive]
         {
             mouse.click (*alive, kRight);
             if (alive != nullptr)
                 mouse.click (*alive, kRight);
         }},
    }};
}

juce::String eqBand (int band, const char* part)
{
    return qb::plugin::bandParamId (band, part);
}

/** Bands 0 and 1 (the row's values make them) marked together with Shift-clicks on their nodes:
    the curve then offers to delete both. The band controls docked and the analyzer's settings
    open, after the clicks on the plot (which close them). */
void revealTwoMarkedEqBands (juce::Component& e, qb::test::PeerMouse& mouse)
{
    auto& eq = dynamic_cast<qb::ui::QuillbrookEqEditor&> (e);
    auto& curve = eq.getCurveView();
    if (curve.getController().multiSelectionCount() < 2)
    {
        for (int i = 0; i < 4; ++i) // the nodes stand where the bands' values put them
            eq.getRefreshClock().tick();
        for (const int band : {0, 1})
        {
            mouse.pause();
            mouse.clickHolding (curve, juce::ModifierKeys::shiftModifier, curve.getNodePosition (band));
        }
        mouse.pause();
    }
    eq.setBandControlsDockMode (true);
    if (!eq.getAnalyzerView().isSettingsPopoverVisible())
        eq.getAnalyzerView().setSettingsPopoverVisible (true);
}

const std::vector<std::pair<juce::String, float>> kTwoEqBands{
    {eqBand (0, qb::plugin::kBandActivePart), 1.0f},
    {eqBand (0, qb::plugin::kBandTypePart), (float) qb::Bell},
    {eqBand (0, qb::plugin::kBandFreqPart), 60.0f},
    {eqBand (0, qb::plugin::kBandGainPart), 6.0f},
    {eqBand (1, qb::plugin::kBandActivePart), 1.0f},
    {eqBand (1, qb::plugin::kBandTypePart), (float) qb::Bell},
    {eqBand (1, qb::plugin::kBandFreqPart), 250.0f},
    {eqBand (1, qb::plugin::kBandGainPart), -6.0f},
};

/** Every kind of module with what its editor hides at first; the EQ with its band controls
    docked, floating and with two bands marked, the Delay in Stereo and in Dual (its swap). */
const Kind kKinds[] = {
    {"Eq",
     ModuleType::Eq,
     [] (juce::Component& e, qb::test::PeerMouse& m) { qb::test::revealEq (e, m, true); },
     {},
     27},
    {"EqFloating",
     ModuleType::Eq,
     [] (juce::Component& e, qb::test::PeerMouse& m) { qb::test::revealEq (e, m, false); },
     {},
     24},
    {"EqTwoBandsMarked", ModuleType::Eq, revealTwoMarkedEqBands, kTwoEqBands, 21},
    {"Comp",
     ModuleType::Comp,
     [] (juce::Component& e, auto&) { dynamic_cast<qb::comp::ui::CompEditor&> (e).setDrawerOpen (true); },
     {},
     7},
    {"DeEss",
     ModuleType::DeEss,
     [] (juce::Component& e, auto&) { dynamic_cast<deess::ui::DeEssEditor&> (e).setDrawerOpen (true); },
     {},
     10},
    {"Gate", ModuleType::Gate, nothingHidden, {}, 4},
    {"Limit", ModuleType::Limit, nothingHidden, {}, 4},
    {"Image", ModuleType::Image, nothingHidden, {}, 2},
    {"Attack", ModuleType::Attack, nothingHidden, {}, 13},
    {"Delay", ModuleType::Delay, qb::test::revealDelay, {}, 2},
    {"DelayDual", ModuleType::Delay, qb::test::revealDelay, {{qbdelay_m3::kDualId, 1.0f}}, 2},
    {"Color",
     ModuleType::Color,
     [] (juce::Component& e, auto&) { dynamic_cast<qb::color::ColorEditor&> (e).setUtilitiesOpen (true); },
     {},
     15},
};

/** The racks whose window (header, strip, cards, footer) is walked: together they hold every
    kind (a rack holds at most eight modules). */
struct Chain
{
    const char* name;
    std::vector<ModuleType> added;
    /** The buttons the window shows at least: its own eleven (the header, the chain row, the
        A/B strip, the add slot) and each card's power pill and remove button. */
    int buttons = 0;
    /** The instance list open beside the rack, its own row's name open for typing. */
    bool instances = false;
};

void PrintTo (const Chain& chain, std::ostream* os)
{
    *os << chain.name;
}

const Chain kChains[] = {
    {"FactoryDeEssGateImageAttack",
     {ModuleType::DeEss, ModuleType::Gate, ModuleType::Image, ModuleType::Attack},
     11 + 8 * 2},
    {"FactoryDelay", {ModuleType::Delay}, 11 + 5 * 2},
    {"FactoryWithTheInstanceList", {}, 11 + 4 * 2, true},
};

class RightButtonWalkTest : public qb::test::DisplayedRackWindowTest
{
protected:
    /** A window on the desktop holding the factory chain and then `kinds` (`focused`, when
        given, in focus), large enough to show a whole module editor. */
    void openWith (std::initializer_list<ModuleType> kinds, std::optional<ModuleType> focused)
    {
        open ({1216, 980});
        for (auto kind : kinds)
            if (!holds (kind))
                add (kind);
        if (focused.has_value())
            focus (idOf (*focused));
        editor->addToDesktop (0);
        editor->toFront (true);
        settle();
    }

    /** What no right press may change: every host parameter, the chain, the focused module, the
        session's revision, and the toggle state of every button in the window (by its path). */
    struct State
    {
        std::vector<float> values;
        std::vector<Identity> order;
        Identity focused;
        std::uint64_t revision = 0;
        std::map<juce::String, bool> toggles;
        juce::StringArray instanceNames;
    };

    State state()
    {
        State s;
        for (auto* p : processor->getParameters())
            s.values.push_back (p->getValue());
        s.order = processor->liveOrder();
        s.focused = processor->focusedIdentity();
        s.revision = processor->revision();
        auto& panel = editor->instancePanel();
        for (int i = 0; i < panel.getNumRows(); ++i)
            s.instanceNames.add (panel.rowAt (i).name);
        std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
        {
            if (auto* button = dynamic_cast<juce::Button*> (&c))
                s.toggles[qb::test::pathOf (c, *editor)] = button->getToggleState();
            for (auto* child : c.getChildren())
                visit (*child);
        };
        visit (*editor);
        return s;
    }

    /** What differs between two states, for a failure's text; empty when nothing does. */
    juce::String difference (const State& before, const State& after)
    {
        if (before.order != after.order)
            return "the chain";
        if (!(before.focused == after.focused))
            return "the focused module";
        for (size_t i = 0; i < before.values.size() && i < after.values.size(); ++i)
            if (before.values[i] != after.values[i])
                return "host parameter " + processor->getParameters()[(int) i]->getName (64);
        for (const auto& [path, on] : before.toggles)
            if (const auto found = after.toggles.find (path);
                found != after.toggles.end() && found->second != on)
                return "the toggle state of " + path;
        if (before.revision != after.revision)
            return "the session (its revision)";
        if (before.instanceNames != after.instanceNames)
            return "an instance's name";
        return {};
    }

    /** Lets what a press changed reach every view: queued messages, the editors' clocks and the
        window's tick. */
    void settle()
    {
        for (int i = 0; i < 3; ++i)
        {
            qb::test::pumpMessages (5);
            tick();
        }
    }

    /** Presses each component found below `root()` (none below `skip()`) in its middle with
        the right button, held, clicked and double clicked; every change found is added to
        `faults`, and the rack goes back to where the walk began. `reveal` runs before the walk
        and after every press. Returns the paths of the buttons the presses reached. */
    std::set<juce::String> walk (const std::function<juce::Component*()>& root,
                                 const std::function<juce::Component*()>& skip,
                                 const std::function<void()>& reveal, std::vector<juce::String>& faults)
    {
        qb::test::PeerMouse mouse (*editor);
        reveal();
        settle();
        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        std::set<juce::String> pressed, buttonsReached;

        // Again after a pass that pressed anything: a press and the reveal after it may have shown
        // what the pass did not find (a panel, a band's controls).
        for (bool walkAgain = true; walkAgain && pressed.size() < kMostPresses;)
        {
            walkAgain = false;
            reveal();
            settle();
            std::vector<juce::Component::SafePointer<juce::Component>> targets;
            if (auto* r = root())
                qb::test::collectPressable (*r, skip(), targets);
            for (auto& target : targets)
            {
                if (target == nullptr)
                {
                    walkAgain = true;
                    break;
                }
                if (!target->isShowing() || target->getWidth() <= 0 || target->getHeight() <= 0)
                    continue;
                auto* hit = qb::test::bringUnderPointer (*target, *editor);
                if (hit == nullptr || !pressed.insert (qb::test::pathOf (*hit, *editor)).second)
                    continue;
                walkAgain = true;
                for (auto* c = hit; c != nullptr && c != editor.get(); c = c->getParentComponent())
                    if (dynamic_cast<juce::Button*> (c) != nullptr)
                        buttonsReached.insert (qb::test::pathOf (*c, *editor));
                if (!pressWithTheRightButton (*target, mouse, reveal, faults))
                {
                    // The rack goes back to where the walk began; what was pressed is left out.
                    closeEveryMenu();
                    processor->setStateInformation (saved.getData(), (int) saved.getSize());
                    settle();
                    reveal();
                    settle();
                    walkAgain = true;
                    break;
                }
            }
        }
        return buttonsReached;
    }

    /** A right press held a while, a right click and a right double click in the middle of
        `target`; false, with a fault, after the first that changed something. */
    bool pressWithTheRightButton (juce::Component& target, qb::test::PeerMouse& mouse,
                                  const std::function<void()>& reveal, std::vector<juce::String>& faults)
    {
        const juce::Component::SafePointer<juce::Component> alive (&target);
        const auto what = describeComponent (&target);
        const auto gestures = rightButtonGestures (mouse, alive);
        for (const auto& [name, gesture] : gestures)
        {
            if (alive == nullptr || !alive->isShowing())
                return true;
            mouse.pause();
            const auto before = state();
            gesture();
            closeEveryMenu();
            settle();
            if (const auto changed = difference (before, state()); changed.isNotEmpty())
            {
                faults.push_back (juce::String (name) + " on " + what + " changed " + changed);
                return false;
            }
            reveal();
        }
        return true;
    }

    /** The showing buttons below `root` (none below `skip`) that no press reached, and how many
        buttons it shows. */
    std::pair<juce::StringArray, int> buttonsMissed (juce::Component& root, juce::Component* skip,
                                                     const std::set<juce::String>& reached)
    {
        std::vector<juce::Component::SafePointer<juce::Component>> shown;
        qb::test::collectPressable (root, skip, shown);
        juce::StringArray missed;
        int buttons = 0;
        for (auto& c : shown)
            if (dynamic_cast<juce::Button*> (c.getComponent()) != nullptr)
            {
                ++buttons;
                if (reached.count (qb::test::pathOf (*c, *editor)) == 0)
                    missed.add (describeComponent (c));
            }
        return {missed, buttons};
    }

    static void expectNoFaults (const std::vector<juce::String>& faults)
    {
        juce::String text;
        for (const auto& fault : faults)
            text << "\n  " << fault;
        EXPECT_TRUE (faults.empty()) << faults.size() << " faults:" << text;
    }

    static constexpr size_t kMostPresses = 800;
};

//==============================================================================
class RightButtonWalkInEditorTest : public RightButtonWalkTest, public ::testing::WithParamInterface<Kind>
{
};

TEST_P (RightButtonWalkInEditorTest, NoRightPressOnAnyButtonChangesAValueTheChainOrAToggle)
{
    const auto& kind = GetParam();
    openWith ({kind.type}, kind.type);
    const auto id = idOf (kind.type);
    for (const auto& [parameterId, plain] : kind.values)
    {
        auto& p = hostParameter (id, parameterId);
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    }
    settle();
    qb::test::PeerMouse mouse (*editor);
    // Found afresh each time: the rack makes the editor anew after a press that changed the chain.
    const auto moduleEditor = [&]() -> juce::Component*
    {
        for (const auto& i : processor->liveOrder())
            if (i.type == kind.type)
                return body().editorFor (i);
        return nullptr;
    };
    const auto reveal = [&]
    {
        if (auto* e = moduleEditor(); e != nullptr && e->isShowing())
            kind.reveal (*e, mouse);
    };
    std::vector<juce::String> faults;
    const auto reached = walk (
        moduleEditor, [] { return (juce::Component*) nullptr; }, reveal, faults);
    expectNoFaults (faults);

    reveal();
    settle();
    ASSERT_NE (moduleEditor(), nullptr);
    const auto [missed, shown] = buttonsMissed (*moduleEditor(), nullptr, reached);
    EXPECT_TRUE (missed.isEmpty()) << "no press reached:\n  " << missed.joinIntoString ("\n  ");
    EXPECT_GE (shown, kind.buttons) << "buttons dropped out of the walk";
}

INSTANTIATE_TEST_SUITE_P (EveryKind, RightButtonWalkInEditorTest, ::testing::ValuesIn (kKinds),
                          [] (const auto& kindInfo) { return std::string (kindInfo.param.name); });

//==============================================================================
class RightButtonWalkInWindowTest : public RightButtonWalkTest, public ::testing::WithParamInterface<Chain>
{
};

TEST_P (RightButtonWalkInWindowTest, NoRightPressOnTheWindowOrACardChangesAValueTheChainOrAToggle)
{
    const auto& chain = GetParam();
    open ({1216, 980});
    for (auto kind : chain.added)
        add (kind);
    editor->addToDesktop (0);
    editor->toFront (true);
    settle();
    // The module editors are walked above: here the window, its header, strip, cards and footer.
    const auto shownEditor = [this]() -> juce::Component*
    {
        for (const auto& id : processor->liveOrder())
            if (auto* e = body().editorFor (id); e != nullptr && e->isShowing())
                return e;
        return nullptr;
    };
    // The instance list, its own row's name open for typing (again after a press that closed it).
    const auto reveal = [&]
    {
        if (!chain.instances)
            return;
        editor->setInstancesOpen (true);
        auto& panel = editor->instancePanel();
        if (auto* row = panel.rowComponent (0); row != nullptr && row->editor() == nullptr)
            row->beginEdit();
    };
    std::vector<juce::String> faults;
    const auto reached = walk ([this] { return editor.get(); }, shownEditor, reveal, faults);
    expectNoFaults (faults);

    const auto [missed, shown] = buttonsMissed (*editor, shownEditor(), reached);
    EXPECT_TRUE (missed.isEmpty()) << "no press reached:\n  " << missed.joinIntoString ("\n  ");
    EXPECT_GE (shown, chain.buttons) << "buttons dropped out of the walk";
}

TEST (RightButtonWalkChains, TheChainsWalkedHoldEveryKind)
{
    std::set<int> kinds{(int) ModuleType::Color, (int) ModuleType::Eq, (int) ModuleType::Comp,
                        (int) ModuleType::Limit};
    for (const auto& chain : kChains)
        for (auto kind : chain.added)
            kinds.insert ((int) kind);
    EXPECT_EQ ((int) kinds.size(), qb::rack::schema::kTypeCount);
}

INSTANTIATE_TEST_SUITE_P (EveryCard, RightButtonWalkInWindowTest, ::testing::ValuesIn (kChains),
                          [] (const auto& chainInfo) { return std::string (chainInfo.param.name); });

//==============================================================================
/** The dialogs the rack window and the editors open, each opened as a user opens it. */
enum class DialogKind
{
    chainSaveAs,
    chainReplace,
    chainDelete,
    chainNotification,
    delaySave,
    delayReplace,
    delayError,
};

struct Dialog
{
    const char* name;
    DialogKind kind;
    /** The button a left click then presses: it answers and closes the dialog. */
    const char* answer;
    /** Whether that answer writes or removes a preset file. */
    bool changesFiles;
};

void PrintTo (const Dialog& dialog, std::ostream* os)
{
    *os << dialog.name;
}

const Dialog kDialogs[] = {
    {"ChainSaveAs", DialogKind::chainSaveAs, "Save", true},
    {"ChainReplace", DialogKind::chainReplace, "Replace", true},
    {"ChainDelete", DialogKind::chainDelete, "Delete", true},
    {"ChainNotification", DialogKind::chainNotification, "OK", false},
    {"DelaySave", DialogKind::delaySave, "Save", true},
    {"DelayReplace", DialogKind::delayReplace, "Replace", true},
    {"DelayError", DialogKind::delayError, "OK", false},
};

class RightButtonWalkInDialogTest : public RightButtonWalkTest, public ::testing::WithParamInterface<Dialog>
{
protected:
    void TearDown() override
    {
        // Whatever dialog is still open goes unanswered.
        for (int i = 0; i < 8 && juce::Component::getCurrentlyModalComponent() != nullptr; ++i)
        {
            juce::PopupMenu::dismissAllActiveMenus();
            if (auto* modal = juce::Component::getCurrentlyModalComponent())
                modal->exitModalState (0);
            qb::test::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; },
                                 2000);
        }
        RightButtonWalkTest::TearDown();
    }

    static juce::AlertWindow* openDialog()
    {
        return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    }

    /** Waits for a dialog to open; the one open then. */
    static juce::AlertWindow* awaitDialog()
    {
        qb::test::pumpUntil ([] { return openDialog() != nullptr; }, 5000);
        qb::test::pumpMessages (40);
        return openDialog();
    }

    /** Every chain and Delay preset file below the temporary home with its content: what a save or
        a delete changes (the window's own preference files are left out: they follow
        the window, not the dialog). */
    juce::StringArray files() const
    {
        juce::StringArray found;
        const auto pattern = "*" + juce::String (qb::rack::presets::kChainPresetExtension.data()) + ";*" +
                             juce::String (qbdelay_m3::kUserPresetExtension.data());
        for (const auto& f : home.folder().findChildFiles (juce::File::findFiles, true, pattern))
            found.add (f.getFullPathName() + " " + juce::String (f.loadFileAsString().hashCode64()));
        found.sort (false);
        return found;
    }

    /** Left-clicks `target` (in the window on the desktop it lies in), as a user does. */
    void leftClick (juce::Component& target)
    {
        auto* window = target.getTopLevelComponent();
        qb::test::PeerMouse mouse (*window);
        mouse.pause();
        mouse.click (target, qb::test::kLeft);
    }

    /** The button of `dialog` labelled `text`. */
    static juce::Button* buttonOf (juce::AlertWindow& dialog, const juce::String& text)
    {
        for (auto* child : dialog.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child);
                button != nullptr && button->getButtonText() == text)
                return button;
        return nullptr;
    }

    /** Opens the chain preset menu from the name button, as a click on it does. */
    bool openChainMenu()
    {
        bringToFront();
        leftClick (body().chainName);
        return qb::test::pumpUntil ([] { return aModalIsOpen(); }, 5000);
    }

    /** Saves the chain as `name` through the chain preset menu and its name dialog. */
    void saveChainAs (const juce::String& name)
    {
        ASSERT_TRUE (openChainMenu());
        ASSERT_TRUE (chooseFromOpenMenu ("Save as..."));
        auto* dialog = awaitDialog();
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor ("name")->setText (name, true);
        leftClick (*buttonOf (*dialog, "Save"));
        qb::test::pumpUntil ([dialog = juce::Component::SafePointer<juce::AlertWindow> (dialog)]
                             { return dialog == nullptr || !dialog->isCurrentlyModal(); },
                             5000);
        settle();
    }

    qbdelay_m3::DelayPanel& delayPanel()
    {
        auto* e = body().editorFor (idOf (ModuleType::Delay));
        return dynamic_cast<qbdelay_m3::DelayEditor&> (*e).delayPanel();
    }

    /** Opens the Delay's preset menu from its name pill, as a click on it does. */
    bool openDelayMenu()
    {
        bringToFront();
        leftClick (delayPanel().presetName);
        return qb::test::pumpUntil ([] { return aModalIsOpen(); }, 5000);
    }

    /** Saves the Delay's settings as `name` through its preset menu and name dialog. */
    void saveDelayAs (const juce::String& name)
    {
        ASSERT_TRUE (openDelayMenu());
        ASSERT_TRUE (chooseFromOpenMenu ("Save as..."));
        auto* dialog = awaitDialog();
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor ("name")->setText (name, true);
        leftClick (*buttonOf (*dialog, "Save"));
        settle();
    }

    /** Moves a module's host parameter, so that a preset saved again differs. */
    void nudge (ModuleType kind, const juce::String& parameterId)
    {
        auto& p = hostParameter (idOf (kind), parameterId);
        p.setValueNotifyingHost (p.getValue() > 0.5f ? 0.2f : 0.8f);
        settle();
    }

    /** Opens `kind`'s dialog as a user does; the dialog open then. */
    juce::AlertWindow* openDialogOf (DialogKind kind)
    {
        switch (kind)
        {
            case DialogKind::chainSaveAs:
                if (!openChainMenu() || !chooseFromOpenMenu ("Save as..."))
                    return nullptr;
                if (auto* dialog = awaitDialog())
                    dialog->getTextEditor ("name")->setText ("Walked chain", true);
                return openDialog();
            case DialogKind::chainReplace:
                saveChainAs ("Walked chain");
                nudge (ModuleType::Comp, "threshold_db");
                if (!openChainMenu() || !chooseFromOpenMenu ("Save as..."))
                    return nullptr;
                if (auto* dialog = awaitDialog())
                {
                    dialog->getTextEditor ("name")->setText ("Walked chain", true);
                    leftClick (*buttonOf (*dialog, "Save"));
                }
                qb::test::pumpUntil (
                    [] { return openDialog() != nullptr && openDialog()->getName() != "Save chain"; }, 5000);
                return awaitDialog();
            case DialogKind::chainDelete:
                saveChainAs ("Walked chain");
                if (!openChainMenu() || !chooseFromOpenMenu ("Delete..."))
                    return nullptr;
                qb::test::pumpUntil ([] { return aModalIsOpen(); }, 5000);
                qb::test::pumpMessages (40);
                if (!chooseFromOpenMenu ("Walked chain"))
                    return nullptr;
                return awaitDialog();
            case DialogKind::chainNotification:
                qb::rack::ui::ChainPresetController::defaultPresenters (body().chainName)
                    .notification ("The preset folder could not be read.", false);
                return awaitDialog();
            case DialogKind::delaySave:
                if (!openDelayMenu() || !chooseFromOpenMenu ("Save as..."))
                    return nullptr;
                if (auto* dialog = awaitDialog())
                    dialog->getTextEditor ("name")->setText ("Walked delay", true);
                return openDialog();
            case DialogKind::delayReplace:
                saveDelayAs ("Walked delay");
                nudge (ModuleType::Delay, qbdelay_m3::kFeedbackPctId);
                if (!openDelayMenu() || !chooseFromOpenMenu ("Save as..."))
                    return nullptr;
                if (auto* dialog = awaitDialog())
                {
                    dialog->getTextEditor ("name")->setText ("Walked delay", true);
                    leftClick (*buttonOf (*dialog, "Save"));
                }
                qb::test::pumpUntil (
                    [] { return openDialog() != nullptr && openDialog()->getName() != "Save preset"; }, 5000);
                return awaitDialog();
            case DialogKind::delayError:
            {
                const auto folder = qbdelay_m3::userPresetDirectory();
                folder.createDirectory();
                folder.getChildFile ("Broken" + juce::String (qbdelay_m3::kUserPresetExtension.data()))
                    .replaceWithText ("not a preset");
                if (!openDelayMenu() || !chooseFromOpenMenu ("Broken"))
                    return nullptr;
                return awaitDialog();
            }
        }
        return nullptr;
    }
};

TEST_P (RightButtonWalkInDialogTest, NoRightPressOnAnyButtonAnswersOrClosesItAndALeftClickStillDoes)
{
    const auto& row = GetParam();
    openWith ({ModuleType::Delay}, std::nullopt);
    if (row.kind == DialogKind::delaySave || row.kind == DialogKind::delayReplace ||
        row.kind == DialogKind::delayError)
    {
        focus (idOf (ModuleType::Delay));
        settle();
    }
    const juce::Component::SafePointer<juce::AlertWindow> dialog (openDialogOf (row.kind));
    ASSERT_NE (dialog, nullptr) << "the dialog did not open";
    ASSERT_NE (dialog->getPeer(), nullptr);

    std::vector<juce::Button*> buttons;
    for (auto* child : dialog->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            buttons.push_back (button);
    ASSERT_FALSE (buttons.empty());

    qb::test::PeerMouse mouse (*dialog);
    std::vector<juce::String> faults;
    for (auto* button : buttons)
    {
        const juce::Component::SafePointer<juce::Button> alive (button);
        const auto what = button->getButtonText();
        ASSERT_EQ (qb::test::bringUnderPointer (*button, *dialog), button) << what << " is out of reach";
        const auto gestures = rightButtonGestures (mouse, alive);
        for (const auto& [name, gesture] : gestures)
        {
            if (alive == nullptr || dialog == nullptr || !dialog->isCurrentlyModal())
                break;
            mouse.pause();
            const auto before = state();
            const auto filesBefore = files();
            gesture();
            settle();
            const auto where = juce::String (name) + " on \"" + what + "\"";
            if (dialog == nullptr || !dialog->isCurrentlyModal())
                faults.push_back (where + " closed the dialog");
            else if (openDialog() != dialog.getComponent())
                faults.push_back (where + " opened another dialog");
            if (files() != filesBefore)
                faults.push_back (where + " saved or deleted a preset");
            if (const auto changed = difference (before, state()); changed.isNotEmpty())
                faults.push_back (where + " changed " + changed);
        }
        if (dialog == nullptr || !dialog->isCurrentlyModal())
            break;
    }
    expectNoFaults (faults);
    ASSERT_NE (dialog, nullptr);
    ASSERT_TRUE (dialog->isCurrentlyModal());

    // A left click answers as ever.
    auto* answer = buttonOf (*dialog, row.answer);
    ASSERT_NE (answer, nullptr);
    const auto filesBefore = files();
    mouse.pause();
    mouse.click (*answer, qb::test::kLeft);
    EXPECT_TRUE (qb::test::pumpUntil ([&] { return dialog == nullptr || !dialog->isCurrentlyModal(); }, 5000))
        << "a left click on \"" << row.answer << "\" closes it";
    settle();
    EXPECT_EQ (openDialog(), nullptr) << "nothing else opened";
    EXPECT_EQ (files() != filesBefore, row.changesFiles);
}

INSTANTIATE_TEST_SUITE_P (EveryDialog, RightButtonWalkInDialogTest, ::testing::ValuesIn (kDialogs),
                          [] (const auto& dialogInfo) { return std::string (dialogInfo.param.name); });

//==============================================================================
/** What a dialog or a menu covered on the rack window, on the display, in a window that hears
    of no uncovered area (no Expose), as a host's window may keep them from an embedded one. */
class CoveredByADialogTest : public RightButtonWalkInDialogTest
{
protected:
    /** A few pixels may differ from a fresh paint (text antialiasing at a window's edge);
        a dialog's picture left behind differs in tens of thousands. */
    static constexpr int kUnlikeAllowed = 3000;
    /** A frame of the rack's 30 Hz clock and the turns of the message loop after it, with room
        for a loaded machine. */
    static constexpr int kFrameMs = 100;

    /** The pixels of the rack window on the screen, outside every other window of the program
        that shows, that are not those of a fresh paint of the window. */
    int pixelsUnlikeAFreshPaint()
    {
        qb::test::syncJuceDisplay();
        const auto bounds = editor->getScreenBounds();
        const auto screen = qb::test::pointer::screenPixels (bounds.getX(), bounds.getY(), bounds.getWidth(),
                                                             bounds.getHeight());
        if (screen.size() != (size_t) bounds.getWidth() * (size_t) bounds.getHeight())
            return -1;
        const auto fresh = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        juce::RectangleList<int> covered;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != nullptr && c != editor.get() && c->isVisible())
                covered.add (c->getScreenBounds() - bounds.getPosition());
        const juce::Image::BitmapData data (fresh, juce::Image::BitmapData::readOnly);
        int unlike = 0;
        for (int y = 0; y < bounds.getHeight(); ++y)
            for (int x = 0; x < bounds.getWidth(); ++x)
                if (!covered.containsPoint (juce::Point<int> (x, y)) &&
                    (data.getPixelColour (x, y).getARGB() & 0xffffffu) !=
                        (screen[(size_t) (y * bounds.getWidth() + x)] & 0xffffffu))
                    ++unlike;
        return unlike;
    }

    /** Whether the window on the screen is its fresh paint outside the windows over it within
        `ms` of the message loop's own time; the count of pixels unlike it goes to `unlike`. A look
        (a fresh paint and a read of the screen) takes longer than a frame in a sanitizer build on
        a busy machine: it is not counted, so a slow look never leaves the loop no turn to paint
        in. The loop runs a few milliseconds between looks. */
    bool looksAsPaintedWithin (int ms, int& unlike)
    {
        constexpr int kBetweenLooksMs = 10;
        for (int loopMs = 0;; loopMs += kBetweenLooksMs)
        {
            if ((unlike = pixelsUnlikeAFreshPaint()) >= 0 && unlike <= kUnlikeAllowed)
                return true;
            if (loopMs >= ms)
                return false;
            qb::test::pumpMessages (kBetweenLooksMs);
        }
    }

    /** The window with the factory chain and a Delay, shown, then deaf to Expose: the Delay in
        focus for the Delay's dialogs, else the Color, whose editor repaints nothing on its own
        (the EQ's analyser repaints its plot on every tick, over whatever was left there). */
    void openDeafWindow (bool delayFocused)
    {
        openWith ({ModuleType::Delay}, std::nullopt);
        focus (idOf (delayFocused ? ModuleType::Delay : ModuleType::Color));
        settle();
        int unlike = -1;
        ASSERT_TRUE (looksAsPaintedWithin (5000, unlike))
            << unlike << " pixels unlike a fresh paint at first";
        qb::test::stopExposeEvents (*editor);
    }
};

TEST_P (CoveredByADialogTest, IsRepaintedWithinAFrameOfTheDialogsClosing)
{
    const auto& row = GetParam();
    openDeafWindow (row.kind == DialogKind::delaySave || row.kind == DialogKind::delayReplace ||
                    row.kind == DialogKind::delayError);
    ASSERT_FALSE (HasFatalFailure());
    const juce::Component::SafePointer<juce::AlertWindow> dialog (openDialogOf (row.kind));
    ASSERT_NE (dialog, nullptr) << "the dialog did not open";
    // The menus and dialogs on the way there left nothing behind.
    int unlike = -1;
    EXPECT_TRUE (looksAsPaintedWithin (5 * kFrameMs, unlike)) << unlike << " pixels unlike, the dialog open";

    auto* answer = buttonOf (*dialog, row.answer);
    ASSERT_NE (answer, nullptr);
    const auto covered = editor->getLocalArea (nullptr, dialog->getScreenBounds());
    qb::test::PeerMouse mouse (*dialog);
    mouse.pause();
    auto& repaints = qb::test::recordRepaints (*editor);
    repaints.clear(); // its own installation repaints the window
    mouse.click (*answer, qb::test::kLeft);
    ASSERT_TRUE (
        qb::test::pumpUntil ([&] { return dialog == nullptr || dialog->getPeer() == nullptr; }, 5000))
        << "the dialog closed";
    // The window repaints all the dialog covered, whatever the window system says.
    EXPECT_TRUE (
        qb::test::pumpUntil ([&] { return repaints.region().containsRectangle (covered); }, kFrameMs))
        << "repainted " << repaints.area().toString() << " of " << covered.toString();
    // The repaint is asked within a frame; the paint itself, and the screen read that checks it,
    // may take longer in a sanitizer build on a busy machine. Without the repaint the old picture
    // stayed for seconds.
    EXPECT_TRUE (looksAsPaintedWithin (5 * kFrameMs, unlike))
        << unlike << " pixels unlike, the dialog closed";
    editor->setCachedComponentImage (nullptr);
}

INSTANTIATE_TEST_SUITE_P (EveryDialog, CoveredByADialogTest, ::testing::ValuesIn (kDialogs),
                          [] (const auto& dialogInfo) { return std::string (dialogInfo.param.name); });

TEST_F (CoveredByADialogTest, ASubmenuLeavesNothingOfTheMenuBelowIt)
{
    // At a size of the user's own (1216 x 980), with a saved chain to delete: the chain menu,
    // then its "Delete..." submenu.
    openDeafWindow (false);
    ASSERT_FALSE (HasFatalFailure());
    saveChainAs ("Walked chain");
    int unlike = -1;
    ASSERT_TRUE (openChainMenu());
    EXPECT_TRUE (looksAsPaintedWithin (5 * kFrameMs, unlike)) << unlike << " pixels unlike, the menu open";
    ASSERT_TRUE (chooseFromOpenMenu ("Delete..."));
    qb::test::pumpMessages (40);
    EXPECT_TRUE (looksAsPaintedWithin (5 * kFrameMs, unlike)) << unlike << " pixels unlike, the submenu open";
    juce::RectangleList<int> menus;
    int menuWindows = 0;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i);
            c != nullptr && c != editor.get() && c->isVisible() && ++menuWindows > 0)
            menus.add (editor->getLocalArea (nullptr, c->getScreenBounds())
                           .getIntersection (editor->getLocalBounds()));
    ASSERT_GE (menuWindows, 1) << "the submenu";
    auto& repaints = qb::test::recordRepaints (*editor);
    repaints.clear(); // its own installation repaints the window
    juce::PopupMenu::dismissAllActiveMenus();
    qb::test::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 2000);
    EXPECT_TRUE (qb::test::pumpUntil ([&] { return repaints.region().containsRectangle (menus.getBounds()); },
                                      kFrameMs))
        << "repainted " << repaints.area().toString() << " of " << menus.getBounds().toString();
    EXPECT_TRUE (looksAsPaintedWithin (5 * kFrameMs, unlike)) << unlike << " pixels unlike, the menus closed";
    editor->setCachedComponentImage (nullptr);
}

} // namespace
} // namespace right_button_walk
