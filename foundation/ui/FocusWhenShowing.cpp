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
/** A grab made while nothing held the focus, as after the window lost the system's keyboard
    focus (the click that chose a menu item gives it to the menu): once JUCE hears that the window
    has it back (which may be after the grab, even when the system already gave it back, and as
    late as together with the first key typed), it hands the focus to whatever held it when the
    window lost it, or to the window itself, without telling the component that took it meanwhile
    (a field that opened then would show its caret and get no key). Such a move of the focus to
    another component of the same window is taken back for the component (also a second one
    right after it, as the window may hear of its focus more than once), and a key that reached
    the window before it was goes on to the component.

    A watch lives in FocusWatches and ends (it is deleted, its listeners and timer gone) when its
    time is up, when the component or its window is deleted, or when JUCE shuts down, whichever
    comes first: nothing of it outlives what it serves, and it never reaches the desktop once
    JUCE has gone (a host may unload the plug-in right after a grab). */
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
        // The component's own grab is told here too, and so is a focus still away from the
        // window: only the move to another of the window's components is the one looked for.
        if (focused == nullptr || !isElsewhereInTheWindow (*focused))
            return;
        takeBack();
    }

    /** A key the window got while the focus was still given away: typed for the component. */
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        if (target == nullptr || target->hasKeyboardFocus (true))
            return false;
        takeBack();
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return focused != nullptr && focused->keyPressed (key);
    }

    void componentBeingDeleted (juce::Component&) override
    {
        // The component or its window: the watch goes with it, now.
        end();
    }

    void timerCallback() override { end(); }

    bool isElsewhereInTheWindow (juce::Component& focused) const
    {
        return &focused != target.getComponent() && !target->isParentOf (&focused) &&
               focused.getTopLevelComponent() == target->getTopLevelComponent();
    }

    /** Gives the focus back to the component; the watch goes on a short while, for the window
        may hear of its focus more than once as it comes back. */
    void takeBack()
    {
        if (target != nullptr && target->isShowing())
            target->grabKeyboardFocus();
        startTimer (kAfterTakingBackMs);
    }

    /** Deletes this watch: called last in its callbacks, which JUCE allows of each of them. */
    void end();

    /** A bound on how long the window's regained focus may take to be heard, after which the
        watch ends unused: a loop that waits for the display hears it with the next event the
        display sends (a key, a move of the pointer, a repaint done). */
    static constexpr int kWatchMs = 10000;
    /** How long the watch goes on once the focus was taken back: too short for a move of the
        user's to be undone. */
    static constexpr int kAfterTakingBackMs = 300;

    juce::Component::SafePointer<juce::Component> target;
    juce::Component::SafePointer<juce::Component> window;
};

/** The focus watches under way. Made on the first watch, after the desktop (whose listener each
    watch is), and deleted with JUCE's other objects as JUCE shuts down, before the desktop:
    every watch left ends then. Message thread only. */
class FocusWatches final : private juce::DeletedAtShutdown
{
public:
    FocusWatches() { juce::Desktop::getInstance(); }

    ~FocusWatches() override
    {
        // Each watch's own destructor still reaches the desktop: it is there until after this.
        auto ending = std::move (watches);
        ending.clear();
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

private:
    std::vector<std::unique_ptr<FocusTakenBack>> watches;
};

JUCE_IMPLEMENT_SINGLETON (FocusWatches)

void FocusTakenBack::end()
{
    if (auto* watches = FocusWatches::getInstanceWithoutCreating())
        watches->end (this);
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
                     // JUCE drops the focus of a window that loses the system's keyboard focus
                     // (to a menu that was clicked, to another window): nothing holds it then,
                     // until JUCE hears that the window has it back.
                     const bool focusDropped = juce::Component::getCurrentlyFocusedComponent() == nullptr;
                     component.grabKeyboardFocus();
                     if (focusDropped)
                         FocusWatches::getInstance()->start (component);
                 });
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
