#include "foundation/ui/MovedControlShield.h"

#include "foundation/ui/MenuClickShield.h"
#include "foundation/ui/SwallowedPress.h"
#include "foundation/ui/WindowCover.h"

#include <algorithm>
#include <cmath>

namespace qb::ui
{
namespace
{
/** How far apart (each direction, screen pixels) JUCE still counts two mouse presses as one
    double click. */
constexpr float kDoubleClickTolerance = 8.0f;

/** Whether JUCE counts presses at `a` and `b` (screen) as at one place for a double click. */
bool closeTogether (juce::Point<float> a, juce::Point<float> b)
{
    return std::abs (a.x - b.x) < kDoubleClickTolerance && std::abs (a.y - b.y) < kDoubleClickTolerance;
}

juce::MouseInputSource mainSource()
{
    return juce::Desktop::getInstance().getMainMouseSource();
}

std::function<juce::int64()>& clock()
{
    static std::function<juce::int64()> c;
    return c;
}

/** A JUCE button, or a control that is one to accessibility clients (a button of its own). */
bool isAButton (juce::Component& c)
{
    if (dynamic_cast<juce::Button*> (&c) != nullptr)
        return true;
    const auto* handler = c.getAccessibilityHandler();
    return handler != nullptr && (handler->getRole() == juce::AccessibilityRole::button ||
                                  handler->getRole() == juce::AccessibilityRole::toggleButton);
}
} // namespace

/** Hears every mouse event of the program (a global mouse listener, called once the event was
    handled). */
class MovedControlShield::Watch final : public juce::MouseListener
{
public:
    explicit Watch (MovedControlShield& s)
        : shield (s)
    {
        juce::Desktop::getInstance().addGlobalMouseListener (this);
    }

    ~Watch() override { juce::Desktop::getInstance().removeGlobalMouseListener (this); }

    void mouseMove (const juce::MouseEvent& event) override { shield.heard (event, false, false); }
    void mouseDown (const juce::MouseEvent& event) override { shield.heard (event, true, false); }
    void mouseUp (const juce::MouseEvent& event) override { shield.heard (event, false, false); }
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails&) override
    {
        shield.heard (event, false, true);
    }

private:
    MovedControlShield& shield;
};

void MovedControlShield::useClock (std::function<juce::int64()> c)
{
    clock() = std::move (c);
}

juce::int64 MovedControlShield::clockNow()
{
    return clock() ? clock()() : juce::Time::currentTimeMillis();
}

MovedControlShield::MovedControlShield (juce::Component& w)
    : window (w)
    , wheelsHeard (juce::Desktop::getInstance().getMouseWheelMoveCounter())
{
    coverWholeWindow (*this, window, *this);
    watch = std::make_unique<Watch> (*this);
}

MovedControlShield::~MovedControlShield()
{
    cancelPendingUpdate();
    watch.reset();
    stopListening();
    window.removeComponentListener (this);
    window.removeChildComponent (this);
}

void MovedControlShield::setWatching (bool watching)
{
    if (watching && watch == nullptr)
        watch = std::make_unique<Watch> (*this);
    else if (!watching)
        watch.reset();
}

bool MovedControlShield::hitTest (int x, int y)
{
    if (lookingUp)
        return false;
    // What changed since the last look is sorted out before anything else is looked up.
    settleChanges();
    // Only a press on its way to a component: JUCE looks for it before it counts the press in,
    // with the press's buttons already held.
    if (!juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() || mainSource().isDragging())
        return false;
    const juce::Point<int> point (x, y);
    compare (std::nullopt);
    seat (point);
    auto* target = underPointer (point);
    if (target == nullptr)
        return false;
    // The click that closes a menu is the menu shield's.
    if (dynamic_cast<MenuClickShield*> (target) != nullptr)
        return false;
    // The window resized under the pointer, which has not gone elsewhere since.
    if (resizedAt.has_value() && withinDoubleClickTimeAfter (*resizedAt) &&
        closeTogether (window.localPointToGlobal (point).toFloat(), resizedUnder))
        return true;
    if (movedThere.getComponent() == target && withinDoubleClickTimeAfter (movedAt))
        return true;
    return isAButton (*target) && continuesDoubleClick (*target, point);
}

void MovedControlShield::mouseDown (const juce::MouseEvent& event)
{
    SwallowedPress::note (event);
}

juce::Component* MovedControlShield::underPointer (juce::Point<int> point)
{
    const juce::ScopedValueSetter<bool> leftOut (lookingUp, true);
    return window.getComponentAt (point);
}

juce::Point<int> MovedControlShield::placeOf (juce::Component& c) const
{
    return window.getLocalPoint (&c, juce::Point<int>());
}

bool MovedControlShield::withinDoubleClickTimeAfter (juce::int64 time) const
{
    const auto now = clockNow();
    // A clock that went back (another timeline, a test's mouse gone) starts afresh.
    if (time > now)
        return false;
    // A press JUCE counts within 300 ms of the press before, however long it waited behind a
    // rebuild before it was handled, is within the double-click time of anything since.
    if (lastPressAt.has_value() && time >= *lastPressAt && *lastPressAt <= now &&
        !mainSource().isLongPressOrDrag())
        return true;
    return now - time < juce::MouseEvent::getDoubleClickTimeout();
}

void MovedControlShield::compare (std::optional<juce::int64> at)
{
    if (!seenValid)
        return;
    auto* was = seen.getComponent();
    auto* now = underPointer (seenAt);
    bool moved = false;
    if (!seenSomething)
        moved = now != nullptr;
    else
    {
        const bool gone = was == nullptr || !was->isShowing();
        moved = gone || placeOf (*was) != seenPlace;
        // What opened inside the component the press went to (a value box's text field) is part
        // of it; what came over a background (a card sliding into the strip) moved there.
        if (!moved)
            moved = now != was &&
                    !(now != nullptr && was == gestureStart.getComponent() && was->isParentOf (now));
        // So is its closing: the component the press went to, where it lay, is under the pointer
        // again (a value box's field that the first press opened, closed as the window lost the
        // system's focus), and the double click's second press is its own.
        if (moved && gone && now != nullptr && seenInsideGestureStart && now == gestureStart.getComponent() &&
            placeOf (*now) == gestureStartPlace)
        {
            noteSeen (now);
            listenAlong (now);
            return;
        }
    }
    if (!moved)
        return;
    if (at.has_value())
    {
        movedThere = now;
        movedAt = *at;
    }
    noteSeen (now);
    listenAlong (now);
}

void MovedControlShield::noteSeen (juce::Component* here)
{
    seen = here;
    seenSomething = here != nullptr;
    seenPlace = here != nullptr ? placeOf (*here) : juce::Point<int>();
    seenInsideGestureStart = here != nullptr && gestureStart != nullptr && gestureStart->isParentOf (here);
}

void MovedControlShield::seat (std::optional<juce::Point<int>> point)
{
    seenValid = point.has_value() && window.isShowing();
    auto* here = seenValid ? underPointer (*point) : nullptr;
    if (here != seen.getComponent() || seenSomething != (here != nullptr) || listenedTo.empty())
        listenAlong (here);
    noteSeen (here);
    seenAt = point.value_or (juce::Point<int>());
}

bool MovedControlShield::wheelUnderWay() const
{
    return carryingOnScroll || juce::Desktop::getInstance().getMouseWheelMoveCounter() != wheelsHeard;
}

void MovedControlShield::carryOnUsersScroll (const std::function<void()>& move)
{
    // The component listeners hear of the move inside the call, as they hear of a wheel's.
    const juce::ScopedValueSetter<bool> carrying (carryingOnScroll, true);
    move();
}

void MovedControlShield::noteChange()
{
    if (wheelUnderWay())
        scrolled = true;
    else
        changedAt = clockNow();
    triggerAsyncUpdate();
}

void MovedControlShield::settleChanges()
{
    if (!changedAt.has_value() && !scrolled)
        return;
    const auto at = changedAt;
    const bool byTheUser = scrolled;
    changedAt.reset();
    scrolled = false;
    compare (byTheUser ? std::nullopt : at);
}

bool MovedControlShield::continuesDoubleClick (juce::Component& target, juce::Point<int> point) const
{
    if (gestureStart.getComponent() != &target || placeOf (target) != gestureStartPlace ||
        juce::ModifierKeys::currentModifiers.withOnlyMouseButtons() != gestureButtons ||
        !lastPressAt.has_value())
        return false;
    // The press's distance from the one before as JUCE measures it, on the screen.
    return closeTogether (window.localPointToGlobal (point).toFloat(),
                          mainSource().getLastMouseDownPosition()) &&
           withinDoubleClickTimeAfter (*lastPressAt);
}

void MovedControlShield::heard (const juce::MouseEvent& event, bool press, bool wheel)
{
    if (wheel)
    {
        // The user's own scroll re-seats what lies under the pointer: no move.
        wheelsHeard = juce::Desktop::getInstance().getMouseWheelMoveCounter();
        changedAt.reset();
        scrolled = true;
    }
    settleChanges();
    if (press)
    {
        lastPressAt = clockNow();
        wheelsHeard = juce::Desktop::getInstance().getMouseWheelMoveCounter();
    }

    // The pointer is over this window when the event came to it, or to a menu open over it (what
    // a menu covers moves under the pointer once the menu has gone); over another window (one of
    // another instance at the same place on the screen) it is not.
    const auto* top =
        event.eventComponent != nullptr ? event.eventComponent->getTopLevelComponent() : nullptr;
    const auto* modal = juce::Component::getCurrentlyModalComponent();
    const bool overMenu =
        modal != nullptr && !window.isParentOf (modal) && top == modal->getTopLevelComponent();
    // The release of a click on a menu's item that the menu went with (its choice made): what the
    // menu covered shows under the pointer, as if it had just moved there. The choice's own
    // effect (a resize, a card added) may come only after the next press was handled.
    const bool menuWent =
        !press && !wheel && menuPressed != nullptr && top == menuPressed.getComponent() && !overMenu;
    if (!press && !wheel)
        menuPressed = nullptr;
    const bool overThis = top == window.getTopLevelComponent() || overMenu || menuWent;
    // The pointer stays put while the wheel turns, where the last move left it: a wheel event's
    // own position, given in the component it came to, is off by as far as the scroll it made
    // has moved that component since.
    if (!wheel || !pointerKnown)
        pointerOnScreen = event.getScreenPosition().toFloat();
    pointerKnown = true;
    const auto local = window.getLocalPoint (nullptr, pointerOnScreen.roundToInt());
    // What changed with no notice since the last look is taken as it is.
    compare (std::nullopt);
    seat (overThis && window.getLocalBounds().contains (local) ? std::optional<juce::Point<int>> (local)
                                                               : std::nullopt);
    if (menuWent && seenValid)
    {
        movedThere = seen;
        movedAt = clockNow();
    }
    if (!press || event.eventComponent == this)
        return;
    auto* pressed = event.eventComponent;
    const bool inWindow = pressed != nullptr && (pressed == &window || window.isParentOf (pressed)) &&
                          dynamic_cast<MenuClickShield*> (pressed) == nullptr;
    if (!inWindow)
    {
        gestureStart = nullptr;
        if (overMenu && dynamic_cast<MenuClickShield*> (pressed) == nullptr)
            menuPressed = const_cast<juce::Component*> (top);
        // The click that closed a menu did nothing, so nothing moved for it: what shows once the
        // menu has gone is what the next click aims at (a click of its own).
        if (dynamic_cast<MenuClickShield*> (pressed) != nullptr)
        {
            seenValid = false;
            movedThere = nullptr;
        }
        return;
    }
    if (SwallowedPress::clicksOf (event) >= 2 && gestureStart.getComponent() == pressed)
        return;
    gestureStart = pressed;
    gestureStartPlace = placeOf (*pressed);
    gestureButtons = event.mods.withOnlyMouseButtons();
}

void MovedControlShield::listenTo (juce::Component& component)
{
    if (&component == this)
        return;
    for (auto& c : listenedTo)
        if (c.getComponent() == &component)
            return;
    component.addComponentListener (this);
    listenedTo.emplace_back (&component);
}

void MovedControlShield::listenAlong (juce::Component* component)
{
    stopListening();
    // A component can come to lie under the pointer only inside every parent of what lies there:
    // as one of them, or as a child of one of them.
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
    {
        chain.push_back (c);
        for (auto* child : c->getChildren())
            listenTo (*child);
        if (c == &window)
            break;
        listenTo (*c);
    }
}

void MovedControlShield::stopListening()
{
    for (auto& c : listenedTo)
        if (auto* component = c.getComponent())
            component->removeComponentListener (this);
    listenedTo.clear();
    chain.clear();
}

void MovedControlShield::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (&component == &window)
    {
        // The window's own move (on the screen, inside a host's window) moves nothing in it.
        if (!wasResized)
            return;
        setBounds (window.getLocalBounds());
        if (!wheelUnderWay())
        {
            resizedAt = clockNow();
            resizedUnder = pointerOnScreen;
        }
    }
    noteChange();
}

void MovedControlShield::componentVisibilityChanged (juce::Component& component)
{
    // The window hidden and shown again (by its host) moved nothing in it.
    if (&component != &window)
        noteChange();
}

void MovedControlShield::componentChildrenChanged (juce::Component& component)
{
    // A child added to one of the parents of what lies under the pointer may come over it.
    if (std::find (chain.begin(), chain.end(), &component) != chain.end())
        for (auto* child : component.getChildren())
            listenTo (*child);
    noteChange();
}

void MovedControlShield::componentBeingDeleted (juce::Component& component)
{
    if (&component != &window)
        noteChange();
}

void MovedControlShield::handleAsyncUpdate()
{
    settleChanges();
}

} // namespace qb::ui
