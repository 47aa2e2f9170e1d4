// Where the keyboard focus goes after a click, as a user meets it: a real rack window on the
// desktop (a virtual display) at each window size, a mouse whose events JUCE dispatches itself
// (PeerMouse) and keys through the window's peer. The walk visits every component of the window
// and of each module kind's editor (its drawers and panels open, the EQ's band controls docked
// and floating) that takes the mouse, found in the component tree by what it does, never by a
// list of types: a control added later is walked without being named. Each one is clicked once in
// its centre without moving; then Up, Down, Left, Right, Page Up, Page Down, Home, End, Return,
// Space, Backspace, Delete, "+" and "-" are pressed.
//
// Then Tab, and Return, Space and the arrows again. After the keys the window loses the system's
// keyboard focus and gets it back (JUCE hands the focus back to what held it, or to the window),
// and the keys follow again; so they do after a dialog of the window's closes with Return and a
// menu of its closes with Escape (the window getting the system's focus back from each), and
// after the grip drags the window larger and back.
//
// What must hold after the click: the keyboard focus is on nothing in the window, on the window
// or a module editor itself (which answer Escape only), in a text field being edited, or on a
// control that draws its own focus (kShowsKeyboardFocus) itself, not merely inside one, or where
// JUCE hands it back as the click brings the window the system's focus again, drawn. After every
// key and every move of the system's focus, the same, or on a control whose panel draws the ring
// around it (kDrawsFocusRing) when that ring was repainted as the focus came (FocusSight): where
// Tab brings the focus. No key changes a host parameter (a module's preset is its
// parameters) or the chain, unless such a visibly focused control or text field took it. A click
// that opens a menu or dialog is followed by a pick from it with the keyboard (the focus is judged
// once it has closed), and then the same keys.
//
// The same editors, walked for their disabled controls (the Image's on a mono track too): each
// one's tooltip says why it is disabled and names no gesture, since none acts.
//
// And each editor hidden by the rack and shown again, after every component in it was set up
// anew while hidden to take the focus from a click (one added then too): once shown, none takes a
// focus it does not show, whatever the kind's own visibilityChanged does.

#include "foundation/ui/AlertDialogs.h"
#include "foundation/ui/EmbeddedEditor.h"
#include "foundation/ui/SizePresets.h"
#include "modules/color/ui/ColorEditor.h"
#include "modules/comp/ui/CompEditor.h"
#include "modules/deess/ui/DeEssEditor.h"
#include "modules/delay/ui/DelayEditor.h"
#include "modules/delay/ui/DelayPanel.h"
#include "modules/eq/ui/QuillbrookEqEditor.h"
#include "rack/editor/RackLayout.h"
#include "tests/foundation/ui/PeerMouse.h"
#include "tests/rack/editor/ComponentWalk.h"
#include "tests/rack/editor/EditorReveals.h"
#include "tests/rack/editor/ExposeEvents.h"
#include "tests/rack/editor/FocusChecks.h"
#include "tests/rack/editor/RackWindowFixture.h"
#include "tests/rack/editor/WindowManagerAtoms.h"
#include "tests/support/TestSettings.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <utility>

namespace
{
using qb::test::kLeft;
using ModuleType = qb::rack::schema::ModuleType;
using Identity = qb::rack::schema::Identity;
using qb::test::describeComponent;
using qb::test::showsItsFocus;

struct Kind
{
    const char* name;
    ModuleType type;
    /** Opens what the editor hides at first (drawers, panels, a band's controls) as a user does.
        Called again after every click, so it must leave what is already open as it is. */
    std::function<void (juce::Component& editor, qb::test::PeerMouse&)> reveal;
};

void PrintTo (const Kind& kind, std::ostream* os)
{
    *os << kind.name;
}

void nothingHidden (juce::Component&, qb::test::PeerMouse&) {}

/** Every kind of module, each with what its editor hides at first; the EQ twice, its band
    controls docked and floating. */
const Kind kKinds[] = {
    {"Eq", ModuleType::Eq,
     [] (juce::Component& e, qb::test::PeerMouse& mouse) { qb::test::revealEq (e, mouse, true); }},
    {"EqFloating", ModuleType::Eq,
     [] (juce::Component& e, qb::test::PeerMouse& mouse) { qb::test::revealEq (e, mouse, false); }},
    {"Comp", ModuleType::Comp,
     [] (juce::Component& e, auto&) { dynamic_cast<qb::comp::ui::CompEditor&> (e).setDrawerOpen (true); }},
    {"DeEss", ModuleType::DeEss,
     [] (juce::Component& e, auto&) { dynamic_cast<deess::ui::DeEssEditor&> (e).setDrawerOpen (true); }},
    {"Gate", ModuleType::Gate, nothingHidden},
    {"Limit", ModuleType::Limit, nothingHidden},
    {"Image", ModuleType::Image, nothingHidden},
    {"Attack", ModuleType::Attack, nothingHidden},
    {"Delay", ModuleType::Delay, qb::test::revealDelay},
    {"Color", ModuleType::Color,
     [] (juce::Component& e, auto&) { dynamic_cast<qb::color::ColorEditor&> (e).setUtilitiesOpen (true); }},
};

/** The rack window walked: the rack, the chain it holds and the module editor shown. */
class FocusWalkTest : public qb::test::DisplayedRackWindowTest
{
protected:
    /** A window of size preset `sizeIndex` on the desktop, holding the factory chain and then
        `kinds` (the last one focused, when any). */
    void openWith (int sizeIndex, std::initializer_list<ModuleType> kinds, std::optional<ModuleType> focused)
    {
        closeEveryMenu();
        open (qb::rack::ui::layout::presetWindowSize (sizeIndex));
        for (auto kind : kinds)
            if (!holds (kind))
                add (kind);
        if (focused.has_value())
            focus (idOf (*focused));
        editor->addToDesktop (0);
        editor->toFront (true);
        qb::test::pumpMessages (40);
        tick();
    }

    /** What the keys may not change: every host parameter (a preset loaded is its values) and the
        chain. */
    struct State
    {
        std::vector<float> values;
        std::vector<Identity> order;

        bool operator== (const State& o) const { return values == o.values && order == o.order; }
    };

    State state()
    {
        State s;
        for (auto* p : processor->getParameters())
            s.values.push_back (p->getValue());
        s.order = processor->liveOrder();
        return s;
    }

    /** The first host parameter whose value differs, for the failure's text. */
    juce::String firstDifference (const State& before, const State& after)
    {
        if (before.order != after.order)
            return "the chain";
        for (size_t i = 0; i < before.values.size() && i < after.values.size(); ++i)
            if (before.values[i] != after.values[i])
                return "host parameter " + processor->getParameters()[(int) i]->getName (64);
        return "nothing";
    }

    /** Clicks each component found below `root()` (none below `skip()`) and presses the keys;
        every fault found is added to `faults`. `reveal` runs before the walk and after every
        click. When a click rebuilds part of the window (a module added, a preset's chain), the
        tree is walked again and what was clicked already is left out. */
    void walk (const std::function<juce::Component*()>& root, const std::function<juce::Component*()>& skip,
               const std::function<void()>& reveal, std::vector<juce::String>& faults)
    {
        qb::test::PeerMouse mouse (*editor);
        sight.emplace (*editor);
        closingsWalked = 0;
        reveal();
        tick();
        std::set<juce::String> clicked;
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        // A click may change the chain as it says (a card's ×, a module added from a menu, a
        // chain preset): the rack goes back to where the walk began, so every card is walked.
        const auto order = processor->liveOrder();
        juce::MemoryBlock saved;
        processor->getStateInformation (saved);

        for (bool walkAgain = true; walkAgain && clicked.size() < kMostClicks;)
        {
            walkAgain = false;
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
                if (hit == nullptr || !clicked.insert (qb::test::pathOf (*hit, *editor)).second)
                    continue;
                clickAndPressKeys (*target, mouse, *peer, reveal, faults);
                if (processor->liveOrder() != order)
                {
                    processor->setStateInformation (saved.getData(), (int) saved.getSize());
                    settle();
                    reveal();
                    walkAgain = true;
                    break;
                }
            }
        }
        EXPECT_GT (clicked.size(), 3u) << "the walk found the controls";
        EXPECT_GT (closingsWalked, (int) clicked.size()) << "the dialogs and menus opened";
    }

    static constexpr size_t kMostClicks = 600;

    /** One click in the centre of `target`, then the keys; a menu the click opened is first
        picked from with the keyboard. Then the window loses the system's keyboard focus and gets
        it back, then its grip drags it larger and back, each followed by the keys again: the
        focus JUCE hands on after each (to the window or what held the focus before) acts on no
        key unseen. */
    void clickAndPressKeys (juce::Component& target, qb::test::PeerMouse& mouse, juce::ComponentPeer& peer,
                            const std::function<void()>& reveal, std::vector<juce::String>& faults)
    {
        const auto what = describeComponent (&target);
        sight->before();
        mouse.pause();
        mouse.click (target, kLeft);
        mouse.pause();
        settle();
        if (aModalIsOpen())
        {
            // A menu or dialog holds the keys while it shows: pick its next item as a user does,
            // then see where the focus is left as it closes.
            peer.handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));
            peer.handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
            qb::test::pumpUntil ([] { return !aModalIsOpen(); }, 500);
            closeEveryMenu();
            settle();
        }
        sight->after();
        if (!sight->seenAfterAClickOn (target))
            faults.push_back ("a click on " + what + unseenFocus());
        const auto afterClick = "after a click on " + what;
        pressKeys (afterClick, peer, faults);

        // Another window takes the system's keyboard focus (a click on it, a dialog or menu of
        // the host's), then gives it back.
        closeEveryMenu();
        for (const bool gained : {false, true})
        {
            sight->before();
            if (gained)
                peer.handleFocusGain();
            else
                peer.handleFocusLoss();
            settle();
            sight->after();
            if (!sight->seen())
                faults.push_back (afterClick + ", the window " + (gained ? "regaining" : "losing") +
                                  " the system focus" + unseenFocus());
        }
        pressKeys (afterClick + " and the window's focus lost and regained", peer, faults);

        // A dialog of the window's closes with Return, and a menu of its closes with Escape; the
        // window gets the system's focus back from each, as a window manager gives it.
        const std::pair<const char*, std::function<void()>> closings[]{
            {" and a dialog closed with Return",
             [this]
             {
                 qb::ui::AlertDialogs::showMessage (juce::MessageBoxIconType::InfoIcon, "Walk", "A dialog.",
                                                    "OK", editor.get());
             }},
            {" and a menu closed with Escape",
             [this]
             {
                 juce::PopupMenu menu;
                 menu.addItem (1, "Item");
                 menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (editor.get()));
             }},
        };
        for (const auto& [closed, open] : closings)
        {
            closeEveryMenu();
            sight->before();
            open();
            settle();
            // A menu may already have closed by itself: JUCE dismisses one when it finds no
            // window of the program's holding the system's focus, which this walk's moves of the
            // focus can leave it believing.
            if (aModalIsOpen())
            {
                ++closingsWalked;
                peer.handleKeyPress (juce::KeyPress (juce::String (closed).contains ("Return")
                                                         ? juce::KeyPress::returnKey
                                                         : juce::KeyPress::escapeKey));
                qb::test::pumpUntil ([] { return !aModalIsOpen(); }, 500);
            }
            peer.handleFocusGain();
            settle();
            sight->after();
            if (!sight->seen())
                faults.push_back (afterClick + closed + unseenFocus());
            pressKeys (afterClick + closed, peer, faults);
        }

        // The grip drags the window larger and back to where it was, in one press.
        closeEveryMenu();
        sight->before();
        auto& grip = editor->resizeGrip();
        if (grip.isShowing())
        {
            const auto corner = grip.getLocalBounds().toFloat().getCentre();
            const auto start = editor->getLocalPoint (&grip, corner);
            mouse.pause();
            mouse.press (grip, kLeft, corner);
            mouse.dragTo (*editor, start + juce::Point<float> (kGripDragPx, kGripDragPx));
            settle();
            mouse.dragTo (*editor, start);
            mouse.release();
            mouse.pause();
            settle();
        }
        sight->after();
        if (!sight->seen())
            faults.push_back (afterClick + " and a drag of the grip" + unseenFocus());
        pressKeys (afterClick + " and a drag of the grip", peer, faults);

        closeEveryMenu();
        // Whatever the click or a key closed opens again.
        reveal();
        tick();
    }

    /** The dialogs and menus the walk closed with a key. */
    int closingsWalked = 0;

    /** How far the grip drag goes before it comes back, in pixels down and right. */
    static constexpr float kGripDragPx = 40.0f;

    static juce::String unseenFocus()
    {
        return " leaves an unseen keyboard focus on " +
               describeComponent (juce::Component::getCurrentlyFocusedComponent());
    }

    /** The keys, each judged: it changes no host parameter or the chain unless the focused
        control shows its focus, and leaves the focus where it is seen. */
    void pressKeys (const juce::String& when, juce::ComponentPeer& peer, std::vector<juce::String>& faults)
    {
        for (const auto& key : qb::test::keysWithTab())
        {
            if (aModalIsOpen())
                break;
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            const bool mayAct = sight->focusedShowsIt();
            const auto before = state();
            sight->before();
            peer.handleKeyPress (key);
            dispatchPending();
            tick();
            sight->after();
            const auto after = state();
            const auto afterKey = when + ", " + key.getTextDescription();
            if (!mayAct && !(after == before))
                faults.push_back (afterKey + " changes " + firstDifference (before, after) + " (focus on " +
                                  describeComponent (focused) + ")");
            if (!sight->seen())
                faults.push_back (afterKey + unseenFocus());
        }
    }

    /** Follows the focus in the window walked, and what it repaints. */
    std::optional<qb::test::FocusSight> sight;

    /** Lets what the click changed reach every view (a preset box shows its name a few ticks
        later), so the keys are judged alone. And what the display says of the steps so far
        reaches JUCE first: a dialog or menu that came and went, or JUCE's own grab as the window
        got the system's focus back, moves the window's focus on the display, and JUCE hands its
        focus back as it hears of that. A loaded machine tells it late, under the next step (a
        click then seemed to leave the focus on the control JUCE handed it back to), so each
        step waits until JUCE has heard all the display had to say. */
    void settle()
    {
        qb::test::hearJuceDisplay();
        for (int i = 0; i < 8; ++i)
        {
            dispatchPending();
            tick();
        }
    }

    static void expectNoFaults (const std::vector<juce::String>& faults)
    {
        juce::String text;
        for (size_t i = 0; i < faults.size() && i < 25; ++i)
            text << "\n  " << faults[i];
        EXPECT_TRUE (faults.empty()) << faults.size() << " faults, the first:" << text;
    }
};

//==============================================================================
class FocusWalkInEditorTest : public FocusWalkTest, public ::testing::WithParamInterface<Kind>
{
protected:
    /** Opens the rack at size preset `sizeIndex` (Small) with the kind alone, in focus, and
        reveals what its row names (drawers, panels, a band); the kind's editor, or null. */
    juce::AudioProcessorEditor* openRevealed (const Kind& kind, int sizeIndex = 0)
    {
        openWith (sizeIndex, {kind.type}, kind.type);
        auto* moduleEditor = body().editorFor (idOf (kind.type));
        if (moduleEditor != nullptr)
        {
            qb::test::PeerMouse mouse (*editor);
            kind.reveal (*moduleEditor, mouse);
        }
        return moduleEditor;
    }
};

TEST_P (FocusWalkInEditorTest, NoClickInTheEditorLeavesAnUnseenFocusThatKeysActOn)
{
    const auto& kind = GetParam();
    for (int size = 0; size < (int) qb::ui::model::kSizePresets.size(); ++size)
    {
        SCOPED_TRACE (qb::ui::model::kSizePresets[(size_t) size].name);
        openWith (size, {kind.type}, kind.type);
        auto* moduleEditor = body().editorFor (idOf (kind.type));
        ASSERT_NE (moduleEditor, nullptr);
        ASSERT_TRUE (moduleEditor->isShowing());
        qb::test::PeerMouse mouse (*editor);
        std::vector<juce::String> faults;
        // Found afresh each time: the rack may have rebuilt it after a click that changed the chain.
        const auto moduleEditorNow = [&]() -> juce::Component*
        {
            for (const auto& id : processor->liveOrder())
                if (id.type == kind.type)
                    return body().editorFor (id);
            return nullptr;
        };
        walk (
            moduleEditorNow, [] { return (juce::Component*) nullptr; },
            [&]
            {
                if (auto* e = moduleEditorNow(); e != nullptr && e->isShowing())
                    kind.reveal (*e, mouse);
            },
            faults);
        expectNoFaults (faults);
    }
}

TEST_P (FocusWalkInEditorTest, ADisabledControlsTooltipSaysWhyAndNamesNoGesture)
{
    const auto& kind = GetParam();
    auto* moduleEditor = openRevealed (kind);
    ASSERT_NE (moduleEditor, nullptr);
    if (kind.type == ModuleType::Image)
    {
        // A mono track: the stereo controls are disabled.
        moduleEditor->getAudioProcessor()->setPlayConfigDetails (1, 1, 48000.0, 512);
        // The editor's own clock notices the layout.
        qb::test::pumpMessages (300);
        tick();
    }
    tick();

    int disabledSliders = 0;
    std::function<void (juce::Component&)> check = [&] (juce::Component& c)
    {
        if (!c.isShowing())
            return;
        if (!c.isEnabled())
        {
            const auto tip = qb::test::tooltipOf (c);
            EXPECT_FALSE (qb::test::namesAGesture (tip)) << describeComponent (&c) << ": " << tip;
            if (dynamic_cast<juce::Slider*> (&c) != nullptr)
            {
                ++disabledSliders;
                EXPECT_TRUE (tip.isNotEmpty())
                    << describeComponent (&c) << " does not say why it is disabled";
            }
        }
        for (auto* child : c.getChildren())
            check (*child);
    };
    check (*moduleEditor);
    if (kind.type == ModuleType::Image || kind.type == ModuleType::DeEss)
    {
        EXPECT_GT (disabledSliders, 0) << "the disabled controls were found";
    }
}

/** True when a click could leave the keyboard focus on `c` unseen: it takes the focus, is no text
    field and draws no focus of its own, and either a click on it takes the focus or no panel
    around it draws the ring (then a click on a child hands the focus up to it). */
bool takesAnUnseenFocus (const juce::Component& c)
{
    if (!c.getWantsKeyboardFocus() || dynamic_cast<const juce::TextEditor*> (&c) != nullptr ||
        c.getProperties().contains (qb::ui::kShowsKeyboardFocus))
        return false;
    if (c.getMouseClickGrabsKeyboardFocus() || dynamic_cast<const juce::Label*> (&c) != nullptr)
        return true;
    for (auto* p = c.getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (p->getProperties().contains (qb::ui::kDrawsFocusRing))
            return false;
    return true;
}

TEST_P (FocusWalkInEditorTest, TheClickRuleHoldsOnEveryComponentOnceTheRackShowsTheEditorAgain)
{
    const auto& kind = GetParam();
    auto* moduleEditor = openRevealed (kind);
    ASSERT_NE (moduleEditor, nullptr);

    // Another module in focus: the rack hides this editor.
    focus (idOf (kind.type == ModuleType::Color ? ModuleType::Eq : ModuleType::Color));
    ASSERT_FALSE (moduleEditor->isVisible());

    // Meanwhile a control is added, and every component is set to take the focus from a click,
    // as a kind's own set-up (a value box made again, a setter of JUCE's) may do after the rule
    // saw it.
    juce::TextButton added ("added while hidden");
    moduleEditor->addAndMakeVisible (added);
    std::function<void (juce::Component&)> takeClickFocus = [&] (juce::Component& c)
    {
        c.setWantsKeyboardFocus (true);
        c.setMouseClickGrabsKeyboardFocus (true);
        for (auto* child : c.getChildren())
            takeClickFocus (*child);
    };
    for (auto* child : moduleEditor->getChildren())
        takeClickFocus (*child);

    focus (idOf (kind.type));
    ASSERT_TRUE (moduleEditor->isShowing());
    std::vector<juce::String> faults;
    std::function<void (juce::Component&)> check = [&] (juce::Component& c)
    {
        if (takesAnUnseenFocus (c))
            faults.push_back (describeComponent (&c) + " takes an unseen focus from a click");
        for (auto* child : c.getChildren())
            check (*child);
    };
    for (auto* child : moduleEditor->getChildren())
        check (*child);
    moduleEditor->removeChildComponent (&added);
    expectNoFaults (faults);
}

/** Every showing panel below `root` that draws the focus ring around the control Tab brings
    the focus to. */
void ringPanelsIn (juce::Component& root, std::vector<juce::Component*>& found)
{
    for (auto* child : root.getChildren())
    {
        if (!child->isShowing())
            continue;
        if (child->getProperties().contains (qb::ui::kDrawsFocusRing))
            found.push_back (child);
        ringPanelsIn (*child, found);
    }
}

/** Whether `a` and `b` (bounds in one component's coordinates) lie in one row as drawn: the
    middle of each within the other's height. */
bool inOneRow (juce::Rectangle<int> a, juce::Rectangle<int> b)
{
    const auto within = [] (int y, juce::Rectangle<int> r) { return y >= r.getY() && y < r.getBottom(); };
    return within (a.getCentreY(), b) && within (b.getCentreY(), a);
}

/** The faults of a Tab order (`cycle`, one round of it) within every ring panel of `editor`:
    each panel's controls are taken in the order Tab reaches them from outside the panel (or from
    its top-left control when nothing else takes the focus), and each one must come after every
    control drawn before it: one in the same row further left, or one in a row above. */
std::vector<juce::String> tabOrderFaults (juce::Component& editor, const std::vector<juce::Component*>& cycle)
{
    std::vector<juce::String> faults;
    std::vector<juce::Component*> panels;
    ringPanelsIn (editor, panels);
    const auto boundsOf = [&editor] (juce::Component* c)
    { return editor.getLocalArea (c, c->getLocalBounds()); };
    for (auto* panel : panels)
    {
        const auto inPanel = [panel] (juce::Component* c) { return panel->isParentOf (c); };
        // Where Tab enters the panel: after a control outside it.
        size_t start = 0;
        for (size_t i = 0; i < cycle.size(); ++i)
            if (!inPanel (cycle[i]) && inPanel (cycle[(i + 1) % cycle.size()]))
                start = (i + 1) % cycle.size();
        std::vector<juce::Component*> order;
        for (size_t i = 0; i < cycle.size(); ++i)
            if (auto* c = cycle[(start + i) % cycle.size()]; inPanel (c))
                order.push_back (c);
        if (start == 0 && std::all_of (cycle.begin(), cycle.end(), inPanel))
        {
            // The panel holds every control: the round begins at its top-left one.
            const auto first = std::min_element (order.begin(), order.end(),
                                                 [&] (auto* a, auto* b)
                                                 {
                                                     const auto ra = boundsOf (a), rb = boundsOf (b);
                                                     return std::make_pair (ra.getY(), ra.getX()) <
                                                            std::make_pair (rb.getY(), rb.getX());
                                                 });
            std::rotate (order.begin(), first, order.end());
        }
        for (size_t i = 0; i < order.size(); ++i)
            for (size_t j = i + 1; j < order.size(); ++j)
            {
                const auto a = boundsOf (order[i]), b = boundsOf (order[j]);
                const bool drawnBefore = inOneRow (a, b) ? b.getX() < a.getX() : b.getBottom() <= a.getY();
                if (drawnBefore)
                    faults.push_back ("Tab in " + describeComponent (panel) + " goes from " +
                                      describeComponent (order[i]) + " at " + a.toString() + " on to " +
                                      describeComponent (order[j]) + " at " + b.toString() +
                                      ", which is drawn before it");
            }
    }
    return faults;
}

TEST_P (FocusWalkInEditorTest, TabGoesThroughEachPanelInTheOrderItIsDrawn)
{
    const auto& kind = GetParam();
    for (int size = 0; size < (int) qb::ui::model::kSizePresets.size(); ++size)
    {
        SCOPED_TRACE (qb::ui::model::kSizePresets[(size_t) size].name);
        auto* moduleEditor = openRevealed (kind, size);
        ASSERT_NE (moduleEditor, nullptr);
        settle();
        std::vector<juce::Component*> panels;
        ringPanelsIn (*moduleEditor, panels);
        // The first control of a ring panel that takes the focus, as Tab gives it; then Tab
        // through the window's peer, once round.
        juce::Component* first = nullptr;
        std::function<void (juce::Component&)> findFirst = [&] (juce::Component& c)
        {
            for (auto* child : c.getChildren())
                if (first == nullptr && child->isShowing() && child->isEnabled())
                {
                    if (child->getWantsKeyboardFocus())
                        first = child;
                    else
                        findFirst (*child);
                }
        };
        for (auto* panel : panels)
            if (first == nullptr)
                findFirst (*panel);
        if (first == nullptr)
            continue;
        first->grabKeyboardFocus();
        ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), first) << describeComponent (first);
        std::vector<juce::Component*> cycle{first};
        for (int i = 0; i < 200; ++i)
        {
            editor->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));
            dispatchPending();
            auto* now = juce::Component::getCurrentlyFocusedComponent();
            if (now == nullptr || now == first || std::find (cycle.begin(), cycle.end(), now) != cycle.end())
                break;
            cycle.push_back (now);
        }
        RecordProperty ("tab_stops_" + std::to_string (size), (int) cycle.size());
        expectNoFaults (tabOrderFaults (*moduleEditor, cycle));
    }
}

TEST (FocusWalkKinds, TheWalkNamesEveryKindOfModuleAndTheEqWithItsBandControlsDockedAndFloating)
{
    std::set<int> kinds;
    std::set<std::string> names;
    for (const auto& kind : kKinds)
    {
        kinds.insert ((int) kind.type);
        EXPECT_TRUE (names.insert (kind.name).second) << kind.name;
    }
    for (int type = 0; type < qb::rack::schema::kTypeCount; ++type)
        EXPECT_EQ (kinds.count (type), 1u) << "kind " << type;
    EXPECT_EQ (std::size (kKinds), (size_t) qb::rack::schema::kTypeCount + 1)
        << "the EQ twice, no other kind";
}

INSTANTIATE_TEST_SUITE_P (EveryKind, FocusWalkInEditorTest, ::testing::ValuesIn (kKinds),
                          [] (const auto& kindInfo) { return std::string (kindInfo.param.name); });

//==============================================================================
/** The racks whose cards the window walk clicks: together they hold every kind (a rack holds
    at most eight modules). */
struct Chain
{
    const char* name;
    std::vector<ModuleType> added;
};

void PrintTo (const Chain& chain, std::ostream* os)
{
    *os << chain.name;
}

const Chain kChains[] = {
    {"FactoryDeEssGateImageAttack",
     {ModuleType::DeEss, ModuleType::Gate, ModuleType::Image, ModuleType::Attack}},
    {"FactoryDelay", {ModuleType::Delay}},
};

class FocusWalkInWindowTest : public FocusWalkTest, public ::testing::WithParamInterface<Chain>
{
};

TEST_P (FocusWalkInWindowTest, NoClickOnTheWindowOrACardLeavesAnUnseenFocusThatKeysActOn)
{
    const auto& chain = GetParam();
    for (int size = 0; size < (int) qb::ui::model::kSizePresets.size(); ++size)
    {
        SCOPED_TRACE (qb::ui::model::kSizePresets[(size_t) size].name);
        open (qb::rack::ui::layout::presetWindowSize (size));
        for (auto kind : chain.added)
            add (kind);
        editor->addToDesktop (0);
        editor->toFront (true);
        qb::test::pumpMessages (40);
        tick();
        std::vector<juce::String> faults;
        // The module editors are walked above: here the window, its header, strip, cards and
        // footer.
        const auto shownEditor = [this]() -> juce::Component*
        {
            for (const auto& id : processor->liveOrder())
                if (auto* e = body().editorFor (id); e != nullptr && e->isShowing())
                    return e;
            return nullptr;
        };
        walk ([this] { return editor.get(); }, shownEditor, [] {}, faults);
        expectNoFaults (faults);
    }
}

TEST (FocusWalkChains, TheChainsWalkedHoldEveryKind)
{
    std::set<int> kinds{(int) ModuleType::Color, (int) ModuleType::Eq, (int) ModuleType::Comp,
                        (int) ModuleType::Limit};
    for (const auto& chain : kChains)
        for (auto kind : chain.added)
            kinds.insert ((int) kind);
    EXPECT_EQ ((int) kinds.size(), qb::rack::schema::kTypeCount);
}

INSTANTIATE_TEST_SUITE_P (EveryCard, FocusWalkInWindowTest, ::testing::ValuesIn (kChains),
                          [] (const auto& chainInfo) { return std::string (chainInfo.param.name); });

} // namespace
