// Focus once showing: a request for a component that is not on screen waits (no grab, so no lost
// focus and no JUCE assertion) and runs once, whichever way the component comes to show; it is
// dropped with the component; a dialog field comes first in its window's focus order. Windows go on
// the (virtual) desktop; the tests that need one are skipped without a display.

#include "foundation/ui/FocusWhenShowing.h"

#include "foundation/ui/AlertDialogs.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/host/RealPointer.h"
#include "tests/rack/editor/WindowManagerAtoms.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace
{
using qb::ui::isWaitingToShow;
using qb::ui::whenShowing;

/** A hidden window (not on the desktop) holding a hidden panel holding a hidden field. */
struct Nest
{
    Nest()
    {
        window.setBounds (0, 0, 200, 100);
        panel.setBounds (0, 0, 200, 100);
        field.setBounds (10, 10, 100, 24);
        window.addChildComponent (panel);
        panel.addChildComponent (field);
    }
    ~Nest()
    {
        if (window.isOnDesktop())
            window.removeFromDesktop();
    }

    void showAll()
    {
        field.setVisible (true);
        panel.setVisible (true);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    juce::Component window, panel;
    juce::TextEditor field;
};
} // namespace

TEST (FocusWhenShowing, ARequestWaitsWhileHiddenAndRunsOnceWhicheverWayTheComponentComesToShow)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    struct Row
    {
        const char* what;
        std::function<void (Nest&)> hideAgain; // from every part shown
        std::function<void (Nest&)> reveal;    // the step that makes the field show
    };
    const Row rows[]{
        {"the field made visible", [] (Nest& n) { n.field.setVisible (false); },
         [] (Nest& n) { n.field.setVisible (true); }},
        {"a parent made visible", [] (Nest& n) { n.panel.setVisible (false); },
         [] (Nest& n) { n.panel.setVisible (true); }},
        {"the window made visible", [] (Nest& n) { n.window.setVisible (false); },
         [] (Nest& n) { n.window.setVisible (true); }},
        {"the window put on the desktop", [] (Nest& n) { n.window.removeFromDesktop(); },
         [] (Nest& n) { n.window.addToDesktop (0); }},
        {"the panel moved into a shown window", [] (Nest& n) { n.window.removeChildComponent (&n.panel); },
         [] (Nest& n) { n.window.addChildComponent (n.panel); }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Nest n;
        n.showAll();
        row.hideAgain (n);
        ASSERT_FALSE (n.field.isShowing());

        int runs = 0;
        whenShowing (n.field, [&] { ++runs; });
        EXPECT_EQ (runs, 0);
        EXPECT_TRUE (isWaitingToShow (n.field));
        n.window.setSize (300, 120); // unrelated changes do not run it
        n.field.setBounds (20, 10, 100, 24);
        EXPECT_EQ (runs, 0);

        row.reveal (n);
        ASSERT_TRUE (n.field.isShowing());
        EXPECT_EQ (runs, 1);
        EXPECT_FALSE (isWaitingToShow (n.field));
        n.window.setVisible (false);
        n.window.setVisible (true);
        EXPECT_EQ (runs, 1) << "once only";
    }
}

TEST (FocusWhenShowing, AShowingComponentRunsAtOnceALaterRequestReplacesAndDeletionDrops)
{
    Nest n;
    int first = 0, second = 0;

    n.field.setVisible (true);
    n.panel.setVisible (true);
    whenShowing (n.field, [&] { ++first; });
    whenShowing (n.field, [&] { ++second; });
    qb::ui::cancelWhenShowing (n.panel); // another component's: nothing to cancel
    EXPECT_TRUE (isWaitingToShow (n.field));
    qb::ui::cancelWhenShowing (n.field);
    EXPECT_FALSE (isWaitingToShow (n.field));

    whenShowing (n.field, [&] { ++first; });
    whenShowing (n.field, [&] { ++second; });
    auto doomed = std::make_unique<juce::Label>();
    whenShowing (*doomed, [&] { ++first; });
    n.panel.addAndMakeVisible (*doomed);
    doomed.reset(); // on the heap: a request that outlived it would be a use after free
    if (qb::test::hasDisplay())
    {
        n.window.addToDesktop (0);
        n.window.setVisible (true);
        EXPECT_EQ (first, 0);
        EXPECT_EQ (second, 1);

        int now = 0;
        whenShowing (n.field, [&] { ++now; });
        EXPECT_EQ (now, 1);
        EXPECT_FALSE (isWaitingToShow (n.field));
    }
}

TEST (FocusWhenShowing, TheFocusArrivesOnceTheWindowShowsAndADialogFieldComesFirst)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    Nest n;
    juce::TextButton button ("OK");
    button.setExplicitFocusOrder (1);
    button.setBounds (10, 10, 60, 24); // level with the field, left of it
    n.panel.addAndMakeVisible (button);
    n.field.setBounds (80, 10, 100, 24);
    n.field.setVisible (true);
    n.panel.setVisible (true);

    qb::ui::focusFirstWhenShowing (n.field);
    EXPECT_FALSE (n.field.hasKeyboardFocus (false));
    EXPECT_EQ (button.getExplicitFocusOrder(), 2);
    const auto traverser = n.panel.createKeyboardFocusTraverser();
    EXPECT_EQ (traverser->getDefaultComponent (&n.panel), &n.field)
        << "focus that comes to the window later lands in the field";

    n.window.addToDesktop (0);
    n.window.setVisible (true);
    EXPECT_TRUE (n.field.hasKeyboardFocus (false));
}

TEST (FocusWhenShowing, TheWatchForAFocusHandedBackEndsAtOnceWithItsComponentOrItsWindow)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    // A grab made while nothing holds the focus watches for JUCE's hand-back for up to 10 s. A
    // watch left behind a deleted field or window would reach the desktop after JUCE has shut
    // down (a host unloading the plug-in meanwhile, a test program ending).
    struct Row
    {
        const char* what;
        std::function<void (std::unique_ptr<Nest>&, std::unique_ptr<juce::TextEditor>&)> remove;
    };
    const Row rows[]{
        {"the field deleted", [] (auto&, auto& field) { field.reset(); }},
        {"its window deleted", [] (auto& nest, auto&) { nest.reset(); }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        ASSERT_EQ (qb::ui::focusWatchesUnderWay(), 0u);
        auto nest = std::make_unique<Nest>();
        auto field = std::make_unique<juce::TextEditor>();
        field->setBounds (10, 40, 100, 24);
        nest->panel.addAndMakeVisible (*field);
        nest->showAll();
        juce::Component::unfocusAllComponents(); // as after the window lost the system's focus

        qb::ui::grabFocusWhenShowing (*field);
        EXPECT_EQ (qb::ui::focusWatchesUnderWay(), 1u);
        row.remove (nest, field);
        EXPECT_EQ (qb::ui::focusWatchesUnderWay(), 0u) << "no watch outlives what it serves";
        field.reset();
        nest.reset();
        EXPECT_EQ (qb::ui::focusWatchesUnderWay(), 0u);
    }
}

namespace
{
/** A window on the desktop with the system's keyboard focus, a control in it that held the focus
    when the window last lost that focus (JUCE hands the focus back to it), an editable value box
    that registers its field, and another program's top-level window the system's focus can move
    to (a window of this program's own would have JUCE hand the focus back to the open box, which
    is modal). */
struct BoxWindow
{
    BoxWindow()
    {
        window.setWantsKeyboardFocus (true);
        window.setBounds (0, 0, 300, 120);
        held.setWantsKeyboardFocus (true);
        held.setBounds (10, 10, 60, 24);
        box.setEditable (false, true, false);
        box.setText ("3.0", juce::dontSendNotification);
        box.setBounds (100, 10, 80, 24);
        window.addAndMakeVisible (held);
        window.addAndMakeVisible (box);
        qb::ui::followValueBox (box);
        window.addToDesktop (0);
        window.setVisible (true);
    }
    ~BoxWindow()
    {
        box.hideEditor (true);
        window.removeFromDesktop();
    }

    juce::ComponentPeer& peer() const { return *window.getPeer(); }

    /** The display's keyboard focus goes to the other program's window, as a window manager
        moves it. */
    void focusElsewhere()
    {
        movedElsewhere = true;
        elsewhere.focus();
    }
    bool focusIsElsewhere() const { return qb::test::pointer::focusedWindow() == elsewhere.window(); }

    /** The window takes the system's focus, `held` the component focus, and the window is then
        told it lost the system's focus (JUCE drops the component focus, keeping `held` to hand
        it back to), while the display still gives the window the keys: as between the two presses
        of a double click that a window manager came between. Then the box opens. */
    bool openTheBoxAfterTheFocusWasDropped()
    {
        // Focused once the window is on screen (JUCE's connection, which maps it, and the test's
        // are apart), then waited for until JUCE has heard the focus come (the window takes the
        // component focus): JUCE hears a later loss of the system's focus only once it heard the
        // gain. The display is asked on the test's connection: a question on JUCE's reads the
        // focus events into its queue unseen, and JUCE takes them only with the next event, after
        // the focus has moved on.
        const auto handle = (unsigned long) (juce::pointer_sized_uint) peer().getNativeHandle();
        if (!qb::test::pumpUntil (
                [this, handle]
                { return qb::test::pointer::focusOnceViewable (handle) && window.hasKeyboardFocus (true); },
                5000))
            return false;
        qb::test::pumpMessages (50);
        held.grabKeyboardFocus();
        peer().handleFocusLoss();
        box.showEditor();
        return box.getCurrentTextEditor() != nullptr && box.getCurrentTextEditor()->hasKeyboardFocus (false);
    }

    juce::Component window, held;
    juce::Label box;
    qb::test::pointer::OtherProgramWindow elsewhere{400, 0, 200, 100};
    bool movedElsewhere = false;
};

/** Counts the focus changes heard. */
struct FocusChanges final : juce::FocusChangeListener
{
    FocusChanges() { juce::Desktop::getInstance().addFocusChangeListener (this); }
    ~FocusChanges() override { juce::Desktop::getInstance().removeFocusChangeListener (this); }
    void globalFocusChanged (juce::Component*) override { ++count; }
    int count = 0;
};

/** Counts the open fields closed, per window. */
struct Closes final : qb::ui::OpenFieldListener
{
    Closes() { qb::ui::addOpenFieldListener (*this); }
    ~Closes() override { qb::ui::removeOpenFieldListener (*this); }
    void openFieldOpened (juce::Component&) override {}
    bool takeKeysBackFromTheWindowHolding (juce::Component&) override { return false; }
    void openFieldClosed (juce::Component& w) override { windows.push_back (&w); }
    std::vector<juce::Component*> windows;
};
/** Says whether the host's window that holds a field's has the system's keyboard focus, as the
    rack's window-system side does (here as the test sets it). */
struct HostWindow final : qb::ui::OpenFieldListener
{
    HostWindow() { qb::ui::addOpenFieldListener (*this); }
    ~HostWindow() override { qb::ui::removeOpenFieldListener (*this); }
    void openFieldOpened (juce::Component&) override {}
    void openFieldClosed (juce::Component&) override {}
    bool takeKeysBackFromTheWindowHolding (juce::Component&) override { return hasTheKeys; }
    bool hasTheKeys = false;
};
} // namespace

TEST (OpenFields, AFocusJuceHandsBackInTheFieldsWindowIsTakenBackOnlySoonAndOnlyWhileTheWindowHasTheKeys)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    enum class Then
    {
        focusTakenBack,
        boxOpenWithoutTheFocus, // until a click closes it, as any open box
        boxClosed
    };
    struct Row
    {
        const char* what;
        /** After the box opened: what moves the focus. */
        std::function<void (BoxWindow&)> then;
        Then expected;
    };
    HostWindow host;
    const Row rows[]{
        {"JUCE hands the focus back as the window's system focus returns",
         [] (BoxWindow& w) { w.peer().handleFocusGain(); }, Then::focusTakenBack},
        {"the same, more than a second after the box opened",
         [] (BoxWindow& w)
         {
             qb::test::pumpMessages (1100);
             w.peer().handleFocusGain();
         },
         Then::boxOpenWithoutTheFocus},
        {"JUCE hands the focus back just as the system's focus goes to another window",
         [] (BoxWindow& w)
         {
             w.focusElsewhere();
             w.peer().handleFocusGain();
         },
         Then::boxClosed},
        {"the host's window that holds the field's takes the system's focus as the press ends",
         [&host] (BoxWindow& w)
         {
             host.hasTheKeys = true;
             w.peer().handleFocusLoss();
         },
         Then::focusTakenBack},
        {"the same, half a second after the box opened",
         [&host] (BoxWindow& w)
         {
             qb::test::pumpMessages (500);
             host.hasTheKeys = true;
             w.peer().handleFocusLoss();
         },
         Then::boxClosed},
        {"another window than the host's takes the system's focus as the press ends",
         [] (BoxWindow& w) { w.peer().handleFocusLoss(); }, Then::boxClosed},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        host.hasTheKeys = false;
        BoxWindow w;
        ASSERT_TRUE (w.openTheBoxAfterTheFocusWasDropped());
        juce::Component::SafePointer<juce::TextEditor> field (w.box.getCurrentTextEditor());
        EXPECT_EQ (qb::ui::openFieldCount(), 1u);
        EXPECT_TRUE (qb::ui::hasOpenField (w.window));

        row.then (w);
        ASSERT_FALSE (field->hasKeyboardFocus (false)) << "JUCE moved the focus";
        FocusChanges changes;
        qb::test::pumpMessages (300);
        const auto now = field == nullptr                  ? Then::boxClosed
                         : field->hasKeyboardFocus (false) ? Then::focusTakenBack
                                                           : Then::boxOpenWithoutTheFocus;
        EXPECT_EQ (now, row.expected);
        // JUCE's own changes (the window's focus lost, the box closing) and at most one taking
        // back: a few, where a taking back that led to another would make them go on.
        EXPECT_LE (changes.count, 4);
        if (w.movedElsewhere)
        {
            EXPECT_TRUE (w.focusIsElsewhere()) << "the system's focus stays where it went";
        }
        qb::test::pumpMessages (1000);
        EXPECT_EQ (qb::ui::focusWatchesUnderWay(), 0u) << "the watch ends soon after the field opened";
    }
    EXPECT_EQ (qb::ui::openFieldCount(), 0u);
}

TEST (OpenFields, AKeyTheWindowGetsBeforeTheHandBackIsHeardGoesToTheFieldAndABoxLeftForAnotherWindowCloses)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    {
        // Handed back, and a key arrives before the focus change is heard.
        BoxWindow w;
        ASSERT_TRUE (w.openTheBoxAfterTheFocusWasDropped());
        w.peer().handleFocusGain();
        qb::test::typeIntoWindow (w.window, "5", {juce::KeyPress::returnKey});
        qb::test::pumpMessages (100);
        EXPECT_EQ (w.box.getText(), "5");
        EXPECT_FALSE (w.box.isBeingEdited());
    }
    {
        // The system's focus goes to another window while the box is edited: the box commits
        // and closes as JUCE closes it, and is told as closed once, with its window.
        Closes closes;
        BoxWindow w;
        ASSERT_TRUE (w.openTheBoxAfterTheFocusWasDropped());
        w.box.getCurrentTextEditor()->setText ("7");
        w.focusElsewhere();
        EXPECT_TRUE (qb::test::pumpUntil ([&w] { return !w.box.isBeingEdited(); }, 2000));
        qb::test::pumpMessages (300);
        EXPECT_TRUE (w.focusIsElsewhere()) << "the focus stays where it went";
        EXPECT_EQ (w.box.getText(), "7");
        EXPECT_EQ (closes.windows, std::vector<juce::Component*>{&w.window});
        EXPECT_FALSE (qb::ui::hasOpenField (w.window));
    }
    {
        // A field that takes the focus through grabFocusWhenShowing is open until it hides.
        Closes closes;
        BoxWindow w;
        juce::TextEditor name;
        name.setBounds (10, 60, 100, 24);
        w.window.addAndMakeVisible (name);
        qb::ui::grabFocusWhenShowing (name);
        EXPECT_TRUE (qb::ui::hasOpenField (w.window));
        name.setVisible (false);
        EXPECT_FALSE (qb::ui::hasOpenField (w.window));
        EXPECT_EQ (closes.windows, std::vector<juce::Component*>{&w.window});
    }
}

TEST (OpenFields, AMoveOfTheFocusByTheUsersClickOrTabIsNeverTakenBack)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    // A field that took the focus right after its window got the system's focus back (the watch
    // runs), then the user moves the focus on to the control JUCE would hand it back to: by a
    // click on it, or by Tab from the field. JUCE's hand-back comes with neither a press nor a
    // key; this move is the user's and stays.
    struct Row
    {
        const char* what;
        std::function<void (BoxWindow&)> move;
    };
    const Row rows[]{
        {"a click on the control",
         [] (BoxWindow& w)
         {
             const auto at = w.held.getBounds().getCentre().toFloat();
             for (const auto buttons :
                  {juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys()})
                 w.peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation,
                                            juce::Time::currentTimeMillis());
         }},
        {"Tab from the field",
         [] (BoxWindow& w) { w.peer().handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey)); }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        BoxWindow w;
        juce::TextEditor name;
        name.setBounds (10, 60, 100, 24);
        w.window.addAndMakeVisible (name);
        const auto handle = (unsigned long) (juce::pointer_sized_uint) w.peer().getNativeHandle();
        ASSERT_TRUE (qb::test::pumpUntil (
            [&w, handle]
            { return qb::test::pointer::focusOnceViewable (handle) && w.window.hasKeyboardFocus (true); },
            5000));
        qb::test::pumpMessages (50);
        // JUCE keeps `held` to hand the focus back to, as after a loss of the system's focus.
        w.held.grabKeyboardFocus();
        w.peer().handleFocusLoss();
        qb::ui::grabFocusWhenShowing (name);
        ASSERT_TRUE (name.hasKeyboardFocus (false));
        ASSERT_EQ (qb::ui::focusWatchesUnderWay(), 1u);

        row.move (w);
        ASSERT_TRUE (w.held.hasKeyboardFocus (false)) << "JUCE moved the focus";
        qb::test::pumpMessages (300);
        EXPECT_TRUE (w.held.hasKeyboardFocus (false)) << "the focus was taken back to the field";
        EXPECT_FALSE (name.hasKeyboardFocus (false));
    }
}

TEST (OpenFields, ABoxWhoseWindowLostTheSystemsFocusUnheardByJuceClosesWithinAFrame)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    // The window gets the system's focus back and the box opens (its field grabs the focus, the
    // display says the window has it), then the focus goes to another program's window before
    // JUCE read the focus events: JUCE takes the return for nothing (the window has no focus by
    // the time it asks) and so the loss too, and would leave the field with the focus and the
    // box open, for keys that go elsewhere. It closes within a frame, its text kept.
    BoxWindow w;
    const auto handle = (unsigned long) (juce::pointer_sized_uint) w.peer().getNativeHandle();
    ASSERT_TRUE (qb::test::pumpUntil (
        [&w, handle]
        { return qb::test::pointer::focusOnceViewable (handle) && w.window.hasKeyboardFocus (true); },
        5000));
    w.focusElsewhere();
    ASSERT_TRUE (qb::test::pumpUntil ([&w] { return !w.window.hasKeyboardFocus (true); }, 5000));

    qb::test::pointer::focus (handle);
    w.box.showEditor();
    ASSERT_NE (w.box.getCurrentTextEditor(), nullptr);
    ASSERT_TRUE (w.box.getCurrentTextEditor()->hasKeyboardFocus (false));
    w.box.getCurrentTextEditor()->setText ("7");
    w.focusElsewhere();

    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (qb::test::pumpUntil ([&w] { return !w.box.isBeingEdited(); }, 1000));
    EXPECT_LE (juce::Time::getMillisecondCounter() - start, 200u) << "more than a frame and the events' way";
    EXPECT_EQ (w.box.getText(), "7");
    EXPECT_TRUE (w.focusIsElsewhere()) << "the focus stays where it went";
}

namespace
{
/** A top-level window on the desktop that takes no key itself and counts the keys that reach it:
    the rack's window a dialog is asked from, or another instance's window in the same process. */
struct KeyWindow final : juce::Component
{
    explicit KeyWindow (int x)
    {
        setBounds (x, 0, 200, 100);
        addToDesktop (0);
        setVisible (true);
    }
    ~KeyWindow() override { removeFromDesktop(); }

    bool keyPressed (const juce::KeyPress& key) override
    {
        typed << juce::String::charToString (key.getTextCharacter());
        return false;
    }

    void type (const juce::String& text)
    {
        for (const auto c : text)
            getPeer()->handleKeyPress (juce::KeyPress ((int) c, {}, c));
    }

    juce::String typed;
};

/** A name dialog as the rack's and the Delay's are made: a field first in the focus order, Save
    on Return and Cancel on Escape, shown modal through AlertDialogs. */
struct NameDialog
{
    explicit NameDialog (juce::Component& askedFrom)
    {
        window.addTextEditor ("name", {}, "Name");
        window.addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
        window.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        qb::ui::focusFirstWhenShowing (field(), &askedFrom);
    }
    ~NameDialog()
    {
        if (window.isCurrentlyModal())
            window.exitModalState (-1);
        if (window.isOnDesktop())
            window.removeFromDesktop();
    }

    juce::TextEditor& field() { return *window.getTextEditor ("name"); }
    void show()
    {
        qb::ui::AlertDialogs::show (
            window, [this] (int r) { result = r; }, false);
    }
    void press (int keyCode) { window.getPeer()->handleKeyPress (juce::KeyPress (keyCode)); }

    juce::AlertWindow window{"Save", "Choose a name.", juce::MessageBoxIconType::NoIcon};
    std::optional<int> result;
};
} // namespace

TEST (KeysForAField, AreKeptOnlyFromTheWindowThatAskedAndTheFieldsOwnUntilTheFieldFirstHasTheFocus)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    // The rack's window the dialog is asked from, and another instance's window in the same
    // process. Keys typed before the dialog shows go where the display sends them: those of the
    // rack's window are the name's, another instance's stay there (a host's shortcut). However
    // long the dialog takes to come up.
    for (const int dialogLateMs : {0, 3200})
    {
        SCOPED_TRACE ("the dialog shows " + juce::String (dialogLateMs) + " ms after it was asked for");
        KeyWindow rack (0), otherInstance (300);
        juce::Component::unfocusAllComponents();
        NameDialog dialog (rack);
        rack.type ("My");
        otherInstance.type ("x");
        rack.type (" Vox");
        EXPECT_EQ (otherInstance.typed, "x") << "another instance's key reaches its window";
        EXPECT_EQ (rack.typed, "") << "the rack's keys are the name's";
        qb::test::pumpMessages (dialogLateMs);

        dialog.show();
        ASSERT_TRUE (qb::test::pumpUntil ([&] { return dialog.field().hasKeyboardFocus (false); }, 5000));
        qb::test::pumpMessages (50);
        EXPECT_EQ (dialog.field().getText(), "My Vox");

        // The field had the focus: Tab to a button and Escape, at once, close the dialog.
        dialog.press (juce::KeyPress::tabKey);
        EXPECT_FALSE (dialog.field().hasKeyboardFocus (false)) << "Tab moved the focus on";
        dialog.press (juce::KeyPress::escapeKey);
        qb::test::pumpMessages (50);
        EXPECT_EQ (dialog.result, std::optional<int> (0)) << "Escape cancelled the dialog";
        EXPECT_FALSE (dialog.window.isCurrentlyModal());
    }

    // Tab and Escape typed at once after Save as…, in the rack's window, before the dialog has
    // come up: they are the dialog's, in order, and close it.
    KeyWindow rack (0);
    juce::Component::unfocusAllComponents();
    NameDialog dialog (rack);
    rack.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));
    rack.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    dialog.show();
    EXPECT_TRUE (qb::test::pumpUntil ([&] { return dialog.result.has_value(); }, 5000));
    EXPECT_EQ (dialog.result, std::optional<int> (0)) << "Escape cancelled the dialog";
}

TEST (KeysForAField, EndWithNothingGivenWhenTheFieldIsHiddenBeforeItHadTheFocus)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    // A field in the window that asked, shown but without the focus (as in a window that has
    // not the system's keyboard focus): a key typed meanwhile is kept for it. Hidden, it keeps no
    // more: the next key is the window's, and the field, shown and focused again, gets none.
    KeyWindow window (0);
    juce::Component::unfocusAllComponents();
    juce::TextEditor field;
    field.setBounds (10, 10, 100, 24);
    field.setWantsKeyboardFocus (false); // it cannot take the focus yet
    window.addAndMakeVisible (field);
    qb::ui::grabFocusWhenShowing (field);
    ASSERT_FALSE (field.hasKeyboardFocus (false));
    window.type ("a");
    EXPECT_EQ (window.typed, "") << "kept for the field";

    field.setVisible (false);
    window.type ("b");
    EXPECT_EQ (window.typed, "b") << "the window's own key, once the field is hidden";

    field.setVisible (true);
    field.setWantsKeyboardFocus (true);
    field.grabKeyboardFocus();
    ASSERT_TRUE (field.hasKeyboardFocus (false));
    qb::test::pumpMessages (50);
    EXPECT_EQ (field.getText(), "");
    field.setVisible (false);
}
