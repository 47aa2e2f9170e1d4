#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <vector>

namespace qb::ui
{
/** A see-through cover over a whole window that takes the presses meant for something other
    than what lies under the pointer now: a click acts on what was under the pointer when the
    gesture began.

    JUCE hands a press to whatever lies under the pointer when it comes. A click that removes,
    adds, moves or replaces what lies under it (a card's ×, an add entry, a preset arrow, the size
    menu) moves the next control there, and the second press of a double click, or a quick
    second click, would act on that one too. The cover takes (and so does nothing with):
    - a press, within the double-click time after the layout moved under the pointer, on the
      control that moved there: the control that lay there went away, moved, or something else
      came over it. A component that appeared inside the one that lay there (the text field a
      value box opens) is part of it, not a control that moved there;
    - the second (third …) press of a double click on a button: a button has no double-click
      gesture, so a double click on it is one click, also where the button stays and only what it
      stands for is replaced (a preset arrow).
    Everything else goes through: the second press of a double click on a knob, a value box or a
    plot that did not move (a reset, an edit, a band), and a press right after the click that
    closed a menu (MenuClickShield took that one; it moved nothing). A menu that goes away after a
    click on one of its items uncovers the window: what lies there then moved under the pointer.

    The layout is watched where the pointer is: at every mouse event of the program over this
    window or a menu open over it (a global mouse listener, after the event was handled, so what a
    release's click moved shows) and at each press before it is handed on, and through the component listeners
   of what lies under the pointer and its parents, which tell when it moved. Times are the mouse events' own
   clock (the one JUCE counts double clicks by), carried forward by the system's clock between events. Whether
   a press is within the double-click time reads the press's own time first (JUCE's long-press test, which
   holds it while the press is on its way), so a press that waited behind a slow rebuild still counts from
   when it was made; a move dated after the last event's clock came while the events since were queued, and
   counts as just before the press. A press it takes is recorded as swallowed (SwallowedPress). It adds itself
   to the window as an always-on-top child, follows the window's size and never takes the keyboard focus or
   shows to accessibility clients. Message thread only. */
class MovedControlShield final : public juce::Component, private juce::ComponentListener
{
public:
    /** Covers `window`, which must outlive the shield. */
    explicit MovedControlShield (juce::Component& window);
    ~MovedControlShield() override;

    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& event) override;

private:
    class Watch;

    /** The deepest component of the window at `point` (window coordinates), the cover left out. */
    juce::Component* underPointer (juce::Point<int> point);
    /** The mouse events' clock now. */
    juce::int64 eventClockNow() const;
    /** Whether a press coming now is within the double-click time after `time`. */
    bool withinDoubleClickTimeAfter (juce::int64 time) const;
    /** Compares what lies at the pointer's last place with what lay there, notes a layout move,
        and takes `point` (window coordinates, none: outside the window) as the pointer's place. */
    void observe (std::optional<juce::Point<int>> point);
    /** Whether a press coming now at `point` on `target` takes part in the double click begun
        on `target`. */
    bool continuesDoubleClick (juce::Component& target, juce::Point<int> point) const;
    /** Takes the time of an event of the program's mouse. */
    void keepTime (const juce::MouseEvent& event);
    /** An event of the program's mouse was handled. */
    void heard (const juce::MouseEvent& event, bool press);
    void listenAlong (juce::Component* component);
    void stopListening();

    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component& component) override;
    void componentChildrenChanged (juce::Component& component) override;
    void componentBeingDeleted (juce::Component& component) override;

    juce::Component& window;
    std::unique_ptr<Watch> watch;
    bool lookingUp = false;

    /** The mouse events' clock at the last event, and the system's clock then. */
    juce::int64 lastEventTime = 0;
    juce::uint32 lastEventCounter = 0;
    bool heardAnEvent = false;

    /** What lay under the pointer at its last place (window coordinates), where it was then on
        the screen. */
    juce::Component::SafePointer<juce::Component> seen;
    juce::Point<int> seenAt;
    juce::Point<int> seenOnScreen;
    bool seenValid = false;
    /** When (events' clock) what lies under the pointer and its parents last moved or changed. */
    std::optional<juce::int64> changedAt;
    std::vector<juce::Component::SafePointer<juce::Component>> listenedTo;

    /** The control that moved under the pointer last, and when. */
    juce::Component::SafePointer<juce::Component> movedThere;
    juce::int64 movedAt = 0;

    /** The component the double click in progress began on, where it was on the screen, and the
        buttons of its press. */
    juce::Component::SafePointer<juce::Component> gestureStart;
    juce::Point<int> gestureStartOnScreen;
    juce::ModifierKeys gestureButtons;
};

} // namespace qb::ui
