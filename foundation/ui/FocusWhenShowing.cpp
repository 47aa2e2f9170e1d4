#include "foundation/ui/FocusWhenShowing.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

namespace qb::ui
{
namespace
{
/** One waiting request: listens to the component and each of its ancestors, since making any of
    them visible, or moving the component into a showing parent or onto the desktop, can be what
    shows it. */
class Waiting final : private juce::ComponentListener
{
public:
    Waiting (juce::Component& c, std::function<void()> a)
        : target (c)
        , action (std::move (a))
    {
        listen();
    }

    ~Waiting() override { stopListening(); }

    const juce::Component& component() const noexcept { return target; }

private:
    void listen()
    {
        for (auto* c = &target; c != nullptr; c = c->getParentComponent())
        {
            c->addComponentListener (this);
            watched.push_back (c);
        }
    }

    void stopListening()
    {
        for (auto* c : watched)
            c->removeComponentListener (this);
        watched.clear();
    }

    void componentVisibilityChanged (juce::Component& c) override
    {
        // A window on the desktop tells of its new visibility before its native window is shown
        // (which a focus grab needs), and tells a hierarchy change right after: act on that.
        if (!(c.isOnDesktop() && c.isVisible()))
            runIfShowing();
    }

    void componentParentHierarchyChanged (juce::Component& c) override
    {
        // Every change of the ancestors (a new parent, a window put on the desktop) reaches the
        // component itself too: follow the new ancestors from there.
        if (&c == &target)
        {
            stopListening();
            listen();
        }
        runIfShowing();
    }

    void componentBeingDeleted (juce::Component& c) override
    {
        if (&c == &target)
        {
            finish (false);
            return;
        }
        c.removeComponentListener (this);
        watched.erase (std::remove (watched.begin(), watched.end(), &c), watched.end());
    }

    void runIfShowing()
    {
        if (target.isShowing())
            finish (true);
    }

    /** Ends the wait (this object is deleted), then runs the action when `run`. */
    void finish (bool run);

    juce::Component& target;
    std::function<void()> action;
    std::vector<juce::Component*> watched;
};

std::vector<std::unique_ptr<Waiting>>& waitingRequests()
{
    static std::vector<std::unique_ptr<Waiting>> requests;
    return requests;
}

/** Takes the request for `component` out of the list; null when none waits. */
std::unique_ptr<Waiting> takeRequest (const juce::Component& component)
{
    auto& requests = waitingRequests();
    const auto it = std::find_if (requests.begin(), requests.end(),
                                  [&component] (const auto& w) { return &w->component() == &component; });
    if (it == requests.end())
        return nullptr;
    auto request = std::move (*it);
    requests.erase (it);
    return request;
}

//==============================================================================
/** The watch for JUCE's silent hand-back of a grab (see openedField): for kWatchMs after it
    starts, a move of the focus from the component to the one JUCE hands it back to, in the same
    window while that window holds the system's keyboard focus, is undone, and a key the window
    got while the focus was so handed away goes on to the component. Nothing else moves the focus:
    a focus gone to another window, or dropped with the window's, stays where it went, and a field
    left so is told it lost the focus (it may have been handed away unseen just before), so it
    closes as on any loss of focus.

    A watch lives in FocusWatches and ends (it is deleted, its listeners and timer gone) when its
    time is up, when its field closes, when the component or its window is deleted, or when JUCE
    shuts down, whichever comes first: nothing of it outlives what it serves, and it never reaches
    the desktop once JUCE has gone (a host may unload the plug-in right after a grab). */
class FocusTakenBack final : private juce::FocusChangeListener,
                             private juce::KeyListener,
                             private juce::ComponentListener,
                             private juce::MouseListener,
                             private juce::Timer
{
public:
    explicit FocusTakenBack (juce::Component& c)
        : target (&c)
        , window (c.getTopLevelComponent())
    {
        juce::Desktop::getInstance().addFocusChangeListener (this);
        juce::Desktop::getInstance().addGlobalMouseListener (this);
        target->addComponentListener (this);
        if (window != nullptr)
        {
            window->addKeyListener (this);
            if (window.getComponent() != target.getComponent())
                window->addComponentListener (this);
        }
        startTimer (kWatchMs);
    }

    ~FocusTakenBack() override
    {
        stopTimer();
        juce::Desktop::getInstance().removeFocusChangeListener (this);
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
        if (target != nullptr)
            target->removeComponentListener (this);
        if (window != nullptr)
        {
            window->removeKeyListener (this);
            if (window.getComponent() != target.getComponent())
                window->removeComponentListener (this);
        }
    }

    bool serves (const juce::Component& c) const noexcept { return target.getComponent() == &c; }

private:
    void globalFocusChanged (juce::Component* focused) override
    {
        if (target == nullptr)
        {
            end();
            return;
        }
        // Told on a later turn of the message loop, for the component's own grab too: whatever
        // holds the focus by now is what counts. A move that came after a press or a key of the
        // user's is theirs (a click elsewhere in the window, Tab), never JUCE's hand-back, which
        // comes with neither.
        if (!userMoved && isHandedBack (focused))
            takeBack();
        else if (isLeftUntold (focused))
        {
            if (takeBackFromTheHostForThePress())
                takeBack();
            else
                tellFocusLost();
        }
    }

    /** A key the window got while the focus was handed away: typed for the component. */
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        if (userMoved || !isHandedBack (juce::Component::getCurrentlyFocusedComponent()))
        {
            // A key the component left to the window (Tab, a shortcut): the user's, and what it
            // moves the focus to stays.
            userMoved = true;
            return false;
        }
        takeBack();
        return target != nullptr && target->hasKeyboardFocus (false) && target->keyPressed (key);
    }

    void componentBeingDeleted (juce::Component&) override
    {
        // The component or its window: the watch goes with it, now.
        end();
    }

    /** Every press of the program's windows comes after the watch started (a double click opens
        a box as its second press ends): it is the user's. */
    void mouseDown (const juce::MouseEvent&) override { userMoved = true; }

    void timerCallback() override { end(); }

    /** True when `focused` is where JUCE hands the focus back as the window regains the system's
        keyboard focus (what held it when the window last lost that, or the window itself), not the
        component, and the window holds the system's keyboard focus now. */
    bool isHandedBack (juce::Component* focused) const
    {
        if (target == nullptr || window == nullptr || focused == nullptr ||
            focused == target.getComponent() || target->isParentOf (focused) ||
            focused->getTopLevelComponent() != window.getComponent() || !target->isShowing())
            return false;
        auto* peer = window->getPeer();
        // The system's focus last of all: one question to the window system, asked only here.
        return peer != nullptr && focused == peer->getLastFocusedSubcomponent() && peer->isFocused();
    }

    /** For a field left untold (isLeftUntold): the open field's take-back from the host for the
        press that opened it (OpenField::takeBackFromTheHostForThePress); never after a press or a
        key of the user's. */
    bool takeBackFromTheHostForThePress();

    /** True when the component is an open field without the focus, and its window has lost the
        system's keyboard focus: JUCE dropped the focus (or handed it away just before the window
        lost the system's focus), so the field may never have been told it lost the focus. */
    bool isLeftUntold (juce::Component* focused) const
    {
        if (dynamic_cast<juce::TextEditor*> (target.getComponent()) == nullptr || window == nullptr ||
            !target->isShowing() || target->hasKeyboardFocus (true))
            return false;
        if (focused == nullptr)
            return true;
        auto* peer = window->getPeer();
        return focused->getTopLevelComponent() == window.getComponent() && peer != nullptr &&
               !peer->isFocused();
    }

    /** Tells the field it lost the focus, as JUCE tells a field it takes the focus from: the field
        then closes as it does on any loss of focus (a value box commits), rather than waiting open
        for keys that go elsewhere. Told twice, a field closes once. */
    void tellFocusLost()
    {
        if (auto* field = dynamic_cast<juce::TextEditor*> (target.getComponent()))
            field->focusLost (juce::Component::focusChangedDirectly);
    }

    /** Gives the focus back to the component. Its own focus change that follows finds it focused:
        nothing is taken back again unless JUCE hands the focus away once more. */
    void takeBack()
    {
        if (target != nullptr && target->isShowing())
            target->grabKeyboardFocus();
    }

    /** Deletes this watch: called last in its callbacks, which JUCE allows of each of them. */
    void end();

    /** How long a grab is watched: the window system's focus events for the press that opened a
        field (or the menu that closed before it) are heard well within it, even on a loaded
        machine; a move of the user's comes later. */
    static constexpr int kWatchMs = 1000;
    /** A press or a key of the user's came since the watch started. */
    bool userMoved = false;

    juce::Component::SafePointer<juce::Component> target;
    juce::Component::SafePointer<juce::Component> window;
};

/** One open field: it closes when it is deleted or hidden (a value box tells its own close), and
    when its window lost the system's keyboard focus. The last is checked every frame while it is
    open, as well as JUCE's focus events: JUCE can miss it (the focus event for the field's own grab
    is read only after the focus went on, so JUCE takes neither that event nor the loss that
    follows for a change, and leaves the field with the focus and open). */
class OpenField final : private juce::ComponentListener, private juce::Timer
{
public:
    explicit OpenField (juce::TextEditor& f)
        : field (&f)
        , identity (&f)
        , window (f.getTopLevelComponent())
    {
        field->addComponentListener (this);
        startTimer (kFrameMs);
    }

    ~OpenField() override
    {
        stopTimer();
        if (field != nullptr)
            field->removeComponentListener (this);
    }

    /** By address: a field on its way out is no longer a TextEditor. */
    bool is (const juce::Component& c) const noexcept { return identity == &c; }
    bool isIn (const juce::Component& w) const noexcept
    {
        return window.getComponent() == &w && field != nullptr && field->isShowing();
    }
    juce::Component* windowOf() const noexcept { return window.getComponent(); }

    /** When the field opened less than kPressMs ago, nothing took the focus back from the host
        for it yet, and the host's window that embeds the field's holds the system's keyboard
        focus now, the window system's focus is given back to the field's window (by the
        OpenFieldListeners, which know the window system, and which ask that the focus went there
        for the press that opened the field, not for a click of the user's elsewhere): true
        then. Once per field. */
    bool takeBackFromTheHostForThePress();

private:
    void componentBeingDeleted (juce::Component&) override { closed(); }
    void componentVisibilityChanged (juce::Component& c) override
    {
        if (!c.isVisible())
            closed();
    }

    void timerCallback() override
    {
        auto* f = dynamic_cast<juce::TextEditor*> (field.getComponent());
        auto* peer = f != nullptr && f->isShowing() ? f->getPeer() : nullptr;
        if (peer == nullptr || closing)
            return;
        // One question to the window system per frame, while a field is open.
        if (peer->isFocused())
        {
            hadSystemFocus = true;
            return;
        }
        // A field that never had the window's focus (its window never got the system's) is
        // left as JUCE leaves it.
        if (!hadSystemFocus && !f->hasKeyboardFocus (false))
            return;
        if (takeBackFromTheHostForThePress())
            return;
        // Closed as JUCE closes a field on a loss of focus (a value box commits): the window's
        // focus dropped as JUCE drops it when it hears of the loss, and the field told, also when
        // it held no focus any more (handed away unseen).
        closing = true;
        if (peer->getComponent().hasKeyboardFocus (true))
            peer->handleFocusLoss();
        if (auto* still = dynamic_cast<juce::TextEditor*> (field.getComponent()))
            still->focusLost (juce::Component::focusChangedDirectly);
    }

    /** Ends this entry and the field's watch (this is deleted): called last. */
    void closed();

    /** How often the window's focus is checked: once a frame of the rack's 30 Hz. */
    static constexpr int kFrameMs = 33;
    /** How soon after the field opened the host's window may take the focus for the press. */
    static constexpr juce::uint32 kPressMs = 400;
    const juce::uint32 openedAt = juce::Time::getMillisecondCounter();
    bool tookBackFromTheHost = false, hadSystemFocus = false, closing = false;

    /** Held as a component, not a TextEditor: it stays valid until the field's deletion is told. */
    juce::Component::SafePointer<juce::Component> field;
    const juce::Component* const identity;
    juce::Component::SafePointer<juce::Component> window;
};

/** The keys typed for a field before it first has the focus, from its request (the press that
    opened it, a menu's item that opened a dialog) on. A key typed while a dialog's window is still
    on its way to the screen, or before the window manager gave it the focus, goes to the window
    that had the focus (the rack's, under the pointer), where it would be lost; so every key that
    the window the request came from, or the field's own window (the dialog that holds it), gets
    and leaves untaken is kept, and given to the field in order as it first takes the focus. No
    other window's key is kept: another instance's window, another dialog, a host's window that
    JUCE's copy in this library shares the process with keep theirs.

    It ends as the field first has the focus with a key for it: the keys kept are given as it
    takes the focus, or the user's first key reaches it there. From then on the field's own keys
    and the user's moves of the focus (Tab to a button, then Escape) are the window's as always. A
    focus that goes again before any key came (a host's window or a window manager that takes it
    back as the dialog comes up, then gives it to the dialog once framed) leaves the keys still
    kept. It ends with nothing given when the field is hidden or deleted after it was asked for,
    or on a press of the user's (who moved on). Nothing else ends it: it waits for one of these
    events, however long the window takes to come up. */
class KeysAhead final : private juce::KeyListener,
                        private juce::FocusChangeListener,
                        private juce::ComponentListener,
                        private juce::MouseListener
{
public:
    KeysAhead (juce::TextEditor& f, juce::Component* askedFrom)
        : field (&f)
    {
        if (askedFrom != nullptr)
            listenTo (askedFrom->getTopLevelComponent());
        listenTo (f.getTopLevelComponent());
        followAncestors();
        auto& desktop = juce::Desktop::getInstance();
        desktop.addFocusChangeListener (this);
        desktop.addGlobalMouseListener (this);
        f.addKeyListener (this);
    }

    ~KeysAhead() override
    {
        auto& desktop = juce::Desktop::getInstance();
        desktop.removeFocusChangeListener (this);
        desktop.removeGlobalMouseListener (this);
        if (field != nullptr)
            field->removeKeyListener (this);
        stopFollowingAncestors();
        for (auto& w : windows)
            if (w != nullptr)
                w->removeKeyListener (this);
    }

    bool serves (const juce::Component& c) const noexcept { return field.getComponent() == &c; }

    /** Called once the field is showing and has asked for the focus: follows the window it shows
        in (it may have moved into another since the request), and gives the keys kept, and ends,
        when it has the focus now. */
    void fieldShowing()
    {
        if (field == nullptr)
            return;
        shown = true;
        listenTo (field->getTopLevelComponent());
        if (field->hasKeyboardFocus (false) && !kept.empty())
            deliverAndEnd();
    }

private:
    void listenTo (juce::Component* window)
    {
        if (window == nullptr ||
            std::any_of (windows.begin(), windows.end(), [window] (const auto& w) { return w == window; }))
            return;
        window->addKeyListener (this);
        windows.emplace_back (window);
    }

    /** The field and every component around it: hiding any of them, or taking the field out of
        them, hides the field. */
    void followAncestors()
    {
        for (auto* c = field.getComponent(); c != nullptr; c = c->getParentComponent())
        {
            c->addComponentListener (this);
            ancestors.emplace_back (c);
        }
    }

    void stopFollowingAncestors()
    {
        for (auto& c : ancestors)
            if (c != nullptr)
                c->removeComponentListener (this);
        ancestors.clear();
    }

    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override
    {
        if (field == nullptr)
            return false;
        if (field->hasKeyboardFocus (false))
        {
            // A key reached the field with the focus (before the focus change was told, the keys
            // kept go first, before this one): the user types there from now on.
            if (origin == field.getComponent())
                deliverAndEnd();
            return false;
        }
        kept.push_back (key);
        return true;
    }

    void globalFocusChanged (juce::Component* focused) override
    {
        if (field != nullptr && focused == field.getComponent() && !kept.empty())
            deliverAndEnd();
    }

    void componentVisibilityChanged (juce::Component&) override { endIfHidden(); }

    void componentParentHierarchyChanged (juce::Component& c) override
    {
        // Every change of the ancestors reaches the field itself too: follow the new ones.
        if (&c == field.getComponent())
        {
            stopFollowingAncestors();
            followAncestors();
        }
        endIfHidden();
    }

    void componentBeingDeleted (juce::Component& c) override
    {
        if (&c == field.getComponent())
        {
            end();
            return;
        }
        c.removeComponentListener (this);
        ancestors.erase (
            std::remove_if (ancestors.begin(), ancestors.end(), [&c] (const auto& a) { return a == &c; }),
            ancestors.end());
    }

    void mouseDown (const juce::MouseEvent&) override { end(); }

    /** A field that was shown and is no longer: the keys kept are nobody's. */
    void endIfHidden()
    {
        if (field == nullptr)
        {
            end();
            return;
        }
        if (field->isShowing())
            shown = true;
        else if (shown)
            end();
    }

    /** Gives the keys kept, in order, to the field's window as its own keys reach it (the field
        first, and on from there: Tab moves on to a button, and Escape then closes the dialog),
        then ends (this is deleted). */
    void deliverAndEnd()
    {
        auto keys = std::move (kept);
        kept.clear();
        juce::Component::SafePointer<juce::Component> f (field.getComponent());
        end();
        // This is gone now: only what was moved out is used. A key may close the field's window
        // (Return or Escape in a dialog): the rest are nobody's then.
        for (const auto& key : keys)
        {
            auto* editor = dynamic_cast<juce::TextEditor*> (f.getComponent());
            if (editor == nullptr || !editor->isShowing())
                break;
            // Typing has begun: a later return of the focus keeps what was typed (a dialog's
            // field selects all its text as it takes the focus).
            editor->setSelectAllWhenFocused (false);
            if (auto* peer = editor->getPeer())
                peer->handleKeyPress (key);
        }
    }

    /** Deletes this: called last. */
    void end();

    juce::Component::SafePointer<juce::Component> field;
    std::vector<juce::Component::SafePointer<juce::Component>> windows, ancestors;
    std::deque<juce::KeyPress> kept;
    bool shown = false;
};

/** The focus watches under way and the open fields. Made on the first of them, after the desktop
    (whose listener each watch is), and deleted with JUCE's other objects as JUCE shuts down,
    before the desktop: every watch left ends then. Message thread only. */
class FocusWatches final : private juce::DeletedAtShutdown
{
public:
    FocusWatches() { juce::Desktop::getInstance(); }

    ~FocusWatches() override
    {
        // Each watch's own destructor still reaches the desktop: it is there until after this.
        auto ending = std::move (watches);
        ending.clear();
        auto closing = std::move (fields);
        closing.clear();
        auto catching = std::move (catchers);
        catching.clear();
        clearSingletonInstance();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (FocusWatches)

    /** A watch for `component`, replacing the one it had. */
    void start (juce::Component& component)
    {
        end (find (component));
        watches.push_back (std::make_unique<FocusTakenBack> (component));
    }

    /** Deletes `watch` (null: nothing). */
    void end (FocusTakenBack* watch)
    {
        const auto it = std::find_if (watches.begin(), watches.end(),
                                      [watch] (const auto& w) { return w.get() == watch; });
        if (watch == nullptr || it == watches.end())
            return;
        // Out of the list first: a listener told as the watch goes finds the list whole.
        auto ending = std::move (*it);
        watches.erase (it);
        ending.reset();
    }

    FocusTakenBack* find (const juce::Component& component) const
    {
        for (const auto& w : watches)
            if (w->serves (component))
                return w.get();
        return nullptr;
    }

    size_t size() const noexcept { return watches.size(); }

    void open (juce::TextEditor& field)
    {
        if (std::none_of (fields.begin(), fields.end(), [&field] (const auto& f) { return f->is (field); }))
        {
            fields.push_back (std::make_unique<OpenField> (field));
            ++registrations;
        }
        start (field);
        juce::Component::SafePointer<juce::Component> window (field.getTopLevelComponent());
        tell (window, &OpenFieldListener::openFieldOpened);
    }

    /** Ends the entry of `field` (if open) and its watch, and tells the listeners. */
    void close (const juce::Component& field)
    {
        end (find (field));
        const auto it =
            std::find_if (fields.begin(), fields.end(), [&field] (const auto& f) { return f->is (field); });
        if (it == fields.end())
            return;
        // Out of the list first, and the listeners told last: one may open another field.
        auto closing = std::move (*it);
        fields.erase (it);
        juce::Component::SafePointer<juce::Component> window (closing->windowOf());
        closing.reset();
        tell (window, &OpenFieldListener::openFieldClosed);
    }

    /** Tells every listener, each one still listening as its turn comes, while `window` lasts. */
    void tell (const juce::Component::SafePointer<juce::Component>& window,
               void (OpenFieldListener::*what) (juce::Component&))
    {
        const auto toTell = listeners;
        for (auto* l : toTell)
            if (window != nullptr && std::find (listeners.begin(), listeners.end(), l) != listeners.end())
                (l->*what) (*window);
    }

    bool takeKeysBackFromTheWindowHolding (juce::Component& window) const
    {
        // The first that knows the window takes them; no other is asked.
        const auto asked = listeners;
        return std::any_of (asked.begin(), asked.end(),
                            [&window] (auto* l) { return l->takeKeysBackFromTheWindowHolding (window); });
    }

    bool hasOpenFieldIn (const juce::Component& window) const
    {
        return std::any_of (fields.begin(), fields.end(),
                            [&window] (const auto& f) { return f->isIn (window); });
    }

    size_t openCount() const noexcept { return fields.size(); }

    OpenField* findField (const juce::Component& field) const
    {
        for (const auto& f : fields)
            if (f->is (field))
                return f.get();
        return nullptr;
    }

    std::vector<OpenFieldListener*> listeners;
    /** Every field that opened so far. */
    size_t registrations = 0;
    /** The fields' keys kept until they have the focus. */
    std::vector<std::unique_ptr<KeysAhead>> catchers;

private:
    std::vector<std::unique_ptr<FocusTakenBack>> watches;
    std::vector<std::unique_ptr<OpenField>> fields;
};

JUCE_IMPLEMENT_SINGLETON (FocusWatches)

bool FocusTakenBack::takeBackFromTheHostForThePress()
{
    auto* watches = FocusWatches::getInstanceWithoutCreating();
    auto* field = watches != nullptr && target != nullptr ? watches->findField (*target) : nullptr;
    return !userMoved && field != nullptr && field->takeBackFromTheHostForThePress();
}

bool OpenField::takeBackFromTheHostForThePress()
{
    if (tookBackFromTheHost || window == nullptr || juce::Time::getMillisecondCounter() - openedAt > kPressMs)
        return false;
    auto* watches = FocusWatches::getInstanceWithoutCreating();
    tookBackFromTheHost = watches != nullptr && watches->takeKeysBackFromTheWindowHolding (*window);
    return tookBackFromTheHost;
}

void FocusTakenBack::end()
{
    if (auto* watches = FocusWatches::getInstanceWithoutCreating())
        watches->end (this);
}

KeysAhead* keysAheadFor (const juce::Component& field)
{
    if (auto* watches = FocusWatches::getInstanceWithoutCreating())
        for (auto& k : watches->catchers)
            if (k->serves (field))
                return k.get();
    return nullptr;
}

void KeysAhead::end()
{
    auto* watches = FocusWatches::getInstanceWithoutCreating();
    if (watches == nullptr)
        return;
    auto& all = watches->catchers;
    const auto it = std::find_if (all.begin(), all.end(), [this] (const auto& k) { return k.get() == this; });
    if (it == all.end())
        return;
    auto ending = std::move (*it);
    all.erase (it);
    ending.reset();
}

void OpenField::closed()
{
    if (auto* watches = FocusWatches::getInstanceWithoutCreating())
        watches->close (*identity);
}

/** Hears every followed value box open and close its field. One for the program: the boxes keep
    a pointer to it. */
class ValueBoxFields final : public juce::Label::Listener
{
public:
    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label*, juce::TextEditor& field) override
    {
        FocusWatches::getInstance()->open (field);
    }
    void editorHidden (juce::Label*, juce::TextEditor& field) override
    {
        if (auto* watches = FocusWatches::getInstanceWithoutCreating())
            watches->close (field);
    }
};

ValueBoxFields& valueBoxFields()
{
    static ValueBoxFields fields;
    return fields;
}

void Waiting::finish (bool run)
{
    // The action may ask again for the same component, or delete it: it is moved out, and runs
    // once this request is gone.
    auto toRun = run ? std::move (action) : std::function<void()>();
    takeRequest (target).reset();
    if (toRun)
        toRun();
}
} // namespace

void whenShowing (juce::Component& component, std::function<void()> action)
{
    JUCE_ASSERT_MESSAGE_THREAD
    cancelWhenShowing (component);
    if (component.isShowing())
    {
        if (action)
            action();
        return;
    }
    waitingRequests().push_back (std::make_unique<Waiting> (component, std::move (action)));
}

void cancelWhenShowing (juce::Component& component)
{
    takeRequest (component).reset();
}

bool isWaitingToShow (const juce::Component& component)
{
    const auto& requests = waitingRequests();
    return std::any_of (requests.begin(), requests.end(),
                        [&component] (const auto& w) { return &w->component() == &component; });
}

void grabFocusWhenShowing (juce::Component& component, juce::Component* askedFrom)
{
    // The keys typed from the request on are the field's, also those that come before it has the
    // focus.
    if (auto* field = dynamic_cast<juce::TextEditor*> (&component);
        field != nullptr && !field->hasKeyboardFocus (false) && keysAheadFor (*field) == nullptr)
        FocusWatches::getInstance()->catchers.push_back (std::make_unique<KeysAhead> (*field, askedFrom));
    whenShowing (component,
                 [&component]
                 {
                     if (auto* field = dynamic_cast<juce::TextEditor*> (&component))
                     {
                         openedField (*field);
                         field->grabKeyboardFocus();
                         if (auto* keys = keysAheadFor (*field))
                             keys->fieldShowing();
                         return;
                     }
                     // JUCE drops the focus of a window that loses the system's keyboard focus
                     // (to a menu that was clicked, to another window): nothing holds it then,
                     // until JUCE hears that the window has it back.
                     const bool focusDropped = juce::Component::getCurrentlyFocusedComponent() == nullptr;
                     component.grabKeyboardFocus();
                     if (focusDropped)
                         FocusWatches::getInstance()->start (component);
                 });
}

void openedField (juce::TextEditor& field)
{
    JUCE_ASSERT_MESSAGE_THREAD
    FocusWatches::getInstance()->open (field);
}

void followValueBox (juce::Label& box)
{
    box.addListener (&valueBoxFields());
}

bool hasOpenField (const juce::Component& window)
{
    auto* watches = FocusWatches::getInstanceWithoutCreating();
    return watches != nullptr && watches->hasOpenFieldIn (window);
}

void addOpenFieldListener (OpenFieldListener& listener)
{
    auto& listeners = FocusWatches::getInstance()->listeners;
    if (std::find (listeners.begin(), listeners.end(), &listener) == listeners.end())
        listeners.push_back (&listener);
}

void removeOpenFieldListener (OpenFieldListener& listener)
{
    if (auto* watches = FocusWatches::getInstanceWithoutCreating())
        watches->listeners.erase (
            std::remove (watches->listeners.begin(), watches->listeners.end(), &listener),
            watches->listeners.end());
}

size_t openFieldCount()
{
    auto* watches = FocusWatches::getInstanceWithoutCreating();
    return watches != nullptr ? watches->openCount() : 0;
}

size_t openFieldRegistrations()
{
    auto* watches = FocusWatches::getInstanceWithoutCreating();
    return watches != nullptr ? watches->registrations : 0;
}

void focusFirstWhenShowing (juce::Component& field, juce::Component* askedFrom)
{
    if (auto* parent = field.getParentComponent())
        for (auto* sibling : parent->getChildren())
            if (sibling != &field && sibling->getExplicitFocusOrder() > 0)
                sibling->setExplicitFocusOrder (sibling->getExplicitFocusOrder() + 1);
    field.setExplicitFocusOrder (1);
    grabFocusWhenShowing (field, askedFrom);
}

void showEditorWhenShowing (juce::Label& label)
{
    whenShowing (label, [&label] { label.showEditor(); });
}

size_t focusWatchesUnderWay()
{
    auto* watches = FocusWatches::getInstanceWithoutCreating();
    return watches != nullptr ? watches->size() : 0;
}

} // namespace qb::ui
