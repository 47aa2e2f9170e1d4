#include "foundation/ui/MovedControlShield.h"

#include "foundation/ui/MenuClickShield.h"
#include "foundation/ui/SwallowedPress.h"
#include "foundation/ui/WindowCover.h"

#include <cmath>

namespace qb::ui
{
namespace
{
/** How far apart (each direction, screen pixels) JUCE still counts two mouse presses as one
    double click. */
constexpr float kDoubleClickTolerance = 8.0f;

juce::MouseInputSource mainSource()
{
    return juce::Desktop::getInstance().getMainMouseSource();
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

    void mouseMove (const juce::MouseEvent& event) override { shield.heard (event, false); }
    void mouseDown (const juce::MouseEvent& event) override { shield.heard (event, true); }
    void mouseUp (const juce::MouseEvent& event) override { shield.heard (event, false); }
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails&) override
    {
        shield.heard (event, false);
    }
    void mouseDrag (const juce::MouseEvent& event) override { shield.keepTime (event); }

private:
    MovedControlShield& shield;
};

MovedControlShield::MovedControlShield (juce::Component& w)
    : window (w)
{
    coverWholeWindow (*this, window, *this);
    watch = std::make_unique<Watch> (*this);
}

MovedControlShield::~MovedControlShield()
{
    watch.reset();
    stopListening();
    window.removeComponentListener (this);
    window.removeChildComponent (this);
}

bool MovedControlShield::hitTest (int x, int y)
{
    // Only a press on its way to a component: JUCE looks for it before it counts the press in,
    // with the press's buttons already held.
    if (lookingUp || !juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() ||
        mainSource().isDragging())
        return false;
    const juce::Point<int> point (x, y);
    observe (point);
    auto* target = underPointer (point);
    if (target == nullptr)
        return false;
    // The click that closes a menu is the menu shield's.
    if (dynamic_cast<MenuClickShield*> (target) != nullptr)
        return false;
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

juce::int64 MovedControlShield::eventClockNow() const
{
    if (!heardAnEvent)
        return juce::Time::currentTimeMillis();
    return lastEventTime + static_cast<juce::int64> (juce::Time::getMillisecondCounter() - lastEventCounter);
}

bool MovedControlShield::withinDoubleClickTimeAfter (juce::int64 time) const
{
    auto source = mainSource();
    const auto lastPress = source.getLastMouseDownTime().toMilliseconds();
    // Events of another timeline, whose clock went back behind the last press, start afresh.
    if (heardAnEvent && lastEventTime < lastPress)
        return false;
    // While a press is on its way, JUCE's long-press test reads the press's own time: no more
    // than 300 ms after the last press, so within the double-click time of anything since. That
    // holds however long the press waited behind a rebuild before it was handled.
    if (!source.isLongPressOrDrag() && time >= lastPress)
        return true;
    const auto now = eventClockNow();
    // A move dated after the events' clock now came while the events since were still queued
    // (the message loop busy with the rebuild): the press was made before it showed.
    if (now < time)
        return true;
    return now - time < juce::MouseEvent::getDoubleClickTimeout();
}

void MovedControlShield::observe (std::optional<juce::Point<int>> point)
{
    if (seenValid)
    {
        auto* was = seen.getComponent();
        bool moved = was == nullptr || !was->isShowing() || was->getScreenPosition() != seenOnScreen;
        auto* now = underPointer (seenAt);
        // What opened inside the component that lay there (a value box's text field) is part of it.
        if (!moved)
            moved = now != was && !(now != nullptr && was->isParentOf (now));
        if (moved)
        {
            movedThere = now;
            movedAt = changedAt.value_or (eventClockNow());
        }
    }
    changedAt.reset();

    auto* here = point.has_value() && window.isShowing() ? underPointer (*point) : nullptr;
    seenValid = here != nullptr;
    if (here != seen.getComponent() || listenedTo.empty())
        listenAlong (here);
    seen = here;
    seenAt = point.value_or (juce::Point<int>());
    seenOnScreen = here != nullptr ? here->getScreenPosition() : juce::Point<int>();
}

bool MovedControlShield::continuesDoubleClick (juce::Component& target, juce::Point<int> point) const
{
    if (gestureStart.getComponent() != &target || target.getScreenPosition() != gestureStartOnScreen ||
        juce::ModifierKeys::currentModifiers.withOnlyMouseButtons() != gestureButtons)
        return false;
    auto source = mainSource();
    const auto pressed = source.getLastMouseDownPosition();
    const auto here = window.localPointToGlobal (point).toFloat();
    if (std::abs (here.x - pressed.x) >= kDoubleClickTolerance ||
        std::abs (here.y - pressed.y) >= kDoubleClickTolerance)
        return false;
    return withinDoubleClickTimeAfter (source.getLastMouseDownTime().toMilliseconds());
}

void MovedControlShield::keepTime (const juce::MouseEvent& event)
{
    lastEventTime = event.eventTime.toMilliseconds();
    lastEventCounter = juce::Time::getMillisecondCounter();
    heardAnEvent = true;
}

void MovedControlShield::heard (const juce::MouseEvent& event, bool press)
{
    keepTime (event);
    // The pointer is over this window when the event came to it, or to a menu open over it (what
    // a menu covers moves under the pointer once the menu has gone); over another window (one of
    // another instance at the same place on the screen) it is not.
    const auto* top =
        event.eventComponent != nullptr ? event.eventComponent->getTopLevelComponent() : nullptr;
    const auto* modal = juce::Component::getCurrentlyModalComponent();
    const bool overThis =
        top == window.getTopLevelComponent() ||
        (modal != nullptr && !window.isParentOf (modal) && top == modal->getTopLevelComponent());
    const auto local = window.getLocalPoint (nullptr, event.getScreenPosition());
    observe (overThis && window.getLocalBounds().contains (local) ? std::optional<juce::Point<int>> (local)
                                                                  : std::nullopt);
    if (!press || event.eventComponent == this)
        return;
    auto* pressed = event.eventComponent;
    const bool inWindow = pressed != nullptr && (pressed == &window || window.isParentOf (pressed)) &&
                          dynamic_cast<MenuClickShield*> (pressed) == nullptr;
    if (!inWindow)
    {
        gestureStart = nullptr;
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
    gestureStartOnScreen = pressed->getScreenPosition();
    gestureButtons = event.mods.withOnlyMouseButtons();
}

void MovedControlShield::listenAlong (juce::Component* component)
{
    stopListening();
    for (auto* c = component; c != nullptr && c != &window; c = c->getParentComponent())
    {
        c->addComponentListener (this);
        listenedTo.emplace_back (c);
    }
}

void MovedControlShield::stopListening()
{
    for (auto& c : listenedTo)
        if (auto* component = c.getComponent())
            component->removeComponentListener (this);
    listenedTo.clear();
}

void MovedControlShield::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (&component == &window && wasResized)
        setBounds (window.getLocalBounds());
    changedAt = eventClockNow();
}

void MovedControlShield::componentVisibilityChanged (juce::Component&)
{
    changedAt = eventClockNow();
}

void MovedControlShield::componentChildrenChanged (juce::Component&)
{
    changedAt = eventClockNow();
}

void MovedControlShield::componentBeingDeleted (juce::Component&)
{
    changedAt = eventClockNow();
}

} // namespace qb::ui
