#include "foundation/ui/FocusWhenShowing.h"

#include "foundation/ui/ClickFocusRule.h"

#include <algorithm>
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
                             private juce::Timer
{
public:
    explicit FocusTakenBack (juce::Component& c)
        : target (&c)
        , window (c.getTopLevelComponent())
    {
        juce::Desktop::getInstance().addFocusChangeListener (this);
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
        // holds the focus by now is what counts.
        if (isHandedBack (focused))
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
        if (!isHandedBack (juce::Component::getCurrentlyFocusedComponent()))
            return false;
        takeBack();
        return target != nullptr && target->hasKeyboardFocus (false) && target->keyPressed (key);
    }

    void componentBeingDeleted (juce::Component&) override
    {
        // The component or its window: the watch goes with it, now.
        end();
    }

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

    /** For a field left untold (isLeftUntold): when that came soon after it opened, it was not
        taken back from the host yet, and the host's window that embeds the field's holds the
        system's keyboard focus, the window system's focus is given back to the field's window
        (by the OpenFieldListeners, which know the window system): true then. */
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
    /** How soon after the field opened the host's window may take the focus for the press. */
    static constexpr juce::uint32 kPressMs = 400;
    const juce::uint32 startedAt = juce::Time::getMillisecondCounter();
    bool tookBackFromTheHost = false;

    juce::Component::SafePointer<juce::Component> target;
    juce::Component::SafePointer<juce::Component> window;
};

/** One open field: it closes when it is deleted or hidden (a value box tells its own close). */
class OpenField final : private juce::ComponentListener
{
public:
    explicit OpenField (juce::TextEditor& f)
        : field (&f)
        , identity (&f)
        , window (f.getTopLevelComponent())
    {
        field->addComponentListener (this);
    }

    ~OpenField() override
    {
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

private:
    void componentBeingDeleted (juce::Component&) override { closed(); }
    void componentVisibilityChanged (juce::Component& c) override
    {
        if (!c.isVisible())
            closed();
    }

    /** Ends this entry and the field's watch (this is deleted): called last. */
    void closed();

    /** Held as a component, not a TextEditor: it stays valid until the field's deletion is told. */
    juce::Component::SafePointer<juce::Component> field;
    const juce::Component* const identity;
    juce::Component::SafePointer<juce::Component> window;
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
            fields.push_back (std::make_unique<OpenField> (field));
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

    std::vector<OpenFieldListener*> listeners;

private:
    std::vector<std::unique_ptr<FocusTakenBack>> watches;
    std::vector<std::unique_ptr<OpenField>> fields;
};

JUCE_IMPLEMENT_SINGLETON (FocusWatches)

bool FocusTakenBack::takeBackFromTheHostForThePress()
{
    if (tookBackFromTheHost || window == nullptr ||
        juce::Time::getMillisecondCounter() - startedAt > kPressMs)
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

void grabFocusWhenShowing (juce::Component& component)
{
    whenShowing (component,
                 [&component]
                 {
                     if (auto* field = dynamic_cast<juce::TextEditor*> (&component))
                     {
                         openedField (*field);
                         field->grabKeyboardFocus();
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

void focusFirstWhenShowing (juce::Component& field)
{
    if (auto* parent = field.getParentComponent())
        for (auto* sibling : parent->getChildren())
            if (sibling != &field && sibling->getExplicitFocusOrder() > 0)
                sibling->setExplicitFocusOrder (sibling->getExplicitFocusOrder() + 1);
    field.setExplicitFocusOrder (1);
    grabFocusWhenShowing (field);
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

void keepClicksFromFocusing (juce::Component& root)
{
    ClickFocusRule::applyToOne (root);
    for (auto* child : root.getChildren())
        keepClicksFromFocusing (*child);
}

} // namespace qb::ui
