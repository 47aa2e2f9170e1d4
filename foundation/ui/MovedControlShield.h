#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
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
      came over it. A component that appeared inside the one the press went to (the text field a
      value box opens) is part of it, not a control that moved there; what comes over a
      background (a card sliding into the strip) moved there;
    - a press within the double-click time after the window itself was resized (a size chosen
      from the size menu, a panel opened, a host's resize), where the pointer was then: the whole
      layout moved or grew under it;
    - the second (third …) press of a double click on a button: a button has no double-click
      gesture, so a double click on it is one click, also where the button stays and only what it
      stands for is replaced (a preset arrow).
    Everything else goes through: the second press of a double click on a knob, a value box or a
    plot that did not move (a reset, an edit, a band), and a press right after the click that
    closed a menu (MenuClickShield took that one; it moved nothing). What the first press opened
    inside its component and what closes there again (a value box's text field, closed as the
    window lost the system's focus between the presses) leave that component where it was: the
    second press is its own. A menu that goes away after a
    click on one of its items uncovers the window: what lies there then moved under the pointer.

    Only what moves inside the window counts, by where a component lies relative to the window:
    the window's own move on the screen, a host moving it into another window, the user's own
    wheel scroll (which re-seats what lies under the pointer), what the program does to carry that
    scroll on later (carryOnUsersScroll: the strip's snap to whole cards) and another window's
    focus never do.

    The shield watches what lies under the pointer's last place, its parents and their children
    (component listeners), and dates each change by that notice, on one clock (clockNow). What
    moved is sorted out just after (on the next message, or at the next mouse event or press,
    whichever comes first): a change that came with no notice is not counted. The pointer's place
    is taken at every mouse event of the program over this window or a menu open over it (a
    global mouse listener, after the event was handled, so what a release's click moved shows)
    and at each press before it is handed on. A press counts from when it is handled; one JUCE
    counts within 300 ms of the press before (its long-press test reads the press's own time,
    however long it waited behind a slow rebuild) is within the double-click time of any change
    since that press. A press it takes is recorded as swallowed (SwallowedPress). It adds itself
    to the window as an always-on-top child, follows the window's size and never takes the
    keyboard focus or shows to accessibility clients. Message thread only. */
class MovedControlShield final : public juce::Component,
                                 private juce::ComponentListener,
                                 private juce::AsyncUpdater
{
public:
    /** Covers `window`, which must outlive the shield. */
    explicit MovedControlShield (juce::Component& window);
    ~MovedControlShield() override;

    /** The clock every shield dates changes and presses by, in milliseconds: the one the mouse
        events' times are on (juce::Time::currentTimeMillis, which JUCE counts the display's event
        times from). A test whose mouse keeps a timeline of its own hands its clock here; an empty
        function puts the system's back. Message thread only. */
    static void useClock (std::function<juce::int64()> clock);
    static juce::int64 clockNow();

    /** Runs `move`, a move of the layout that carries on the user's own scroll after the wheel
        events that made it (the strip's snap to whole cards once the user stopped scrolling it,
        each step of an animation that follows a wheel turn). Like the scroll itself it re-seats
        what lies under the pointer and moves nothing there: a press at any moment after it acts
        on what is drawn under the pointer at the press. The caller vouches that the user's scroll
        caused it; any other move goes on being counted. Message thread only. */
    void carryOnUsersScroll (const std::function<void()>& move);

    /** Whether it hears the program's mouse events: while its window is hidden nothing can be
        pressed there, and nobody need watch the mouse (JUCE's desktop asks the display where the
        pointer is 10 times a second while anyone does). Hears them from the start. */
    void setWatching (bool watching);

    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& event) override;

private:
    class Watch;

    /** The deepest component of the window at `point` (window coordinates), the cover left out. */
    juce::Component* underPointer (juce::Point<int> point);
    /** Where `c` lies in the window (window coordinates). */
    juce::Point<int> placeOf (juce::Component& c) const;
    /** Whether a press coming now is within the double-click time after `time` (clockNow). */
    bool withinDoubleClickTimeAfter (juce::int64 time) const;
    /** Compares what lies at the pointer's last place with what lay there; a move is noted as made
        at `at` (none: what changed is taken as it is, no move). */
    void compare (std::optional<juce::int64> at);
    /** Takes `point` (window coordinates, none: outside the window) as the pointer's place. */
    void seat (std::optional<juce::Point<int>> point);
    /** Notes `here` as what lies under the pointer now (null: nothing). */
    void noteSeen (juce::Component* here);
    /** A notice of a change: dated now, sorted out just after. */
    void noteChange();
    /** Sorts out the changes noted since the last look. */
    void settleChanges();
    /** Whether a wheel event of the program is being handled, or a move that carries the user's
        scroll on is being made: the user's own scroll. */
    bool wheelUnderWay() const;
    /** Whether a press coming now at `point` on `target` takes part in the double click begun
        on `target`. */
    bool continuesDoubleClick (juce::Component& target, juce::Point<int> point) const;
    /** An event of the program's mouse was handled. */
    void heard (const juce::MouseEvent& event, bool press, bool wheel);
    /** Listens to `component`, its parents up to the window, and the children of each. */
    void listenAlong (juce::Component* component);
    void listenTo (juce::Component& component);
    void stopListening();

    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component& component) override;
    void componentChildrenChanged (juce::Component& component) override;
    void componentBeingDeleted (juce::Component& component) override;
    void handleAsyncUpdate() override;

    juce::Component& window;
    std::unique_ptr<Watch> watch;
    bool lookingUp = false;

    /** What lay under the pointer at its last place (window coordinates), and where it lay then
        in the window. */
    juce::Component::SafePointer<juce::Component> seen;
    bool seenSomething = false;
    juce::Point<int> seenAt;
    juce::Point<int> seenPlace;
    bool seenValid = false;
    /** Whether that lay inside the component the double click in progress began on (a field it
        opened). */
    bool seenInsideGestureStart = false;
    /** The components listened to: what lies under the pointer, its parents, their children. */
    std::vector<juce::Component::SafePointer<juce::Component>> listenedTo;
    std::vector<juce::Component*> chain;

    /** When the last change was noticed, not yet sorted out; a change during the user's scroll. */
    std::optional<juce::int64> changedAt;
    bool scrolled = false;
    /** A move that carries the user's scroll on is being made (carryOnUsersScroll). */
    bool carryingOnScroll = false;
    /** The wheel events the program had handled when one was last heard, or a press. */
    int wheelsHeard = 0;

    /** The control that moved under the pointer last, and when. */
    juce::Component::SafePointer<juce::Component> movedThere;
    juce::int64 movedAt = 0;
    /** Where the pointer was on the screen at the last mouse event (a wheel event leaves it). */
    juce::Point<float> pointerOnScreen;
    bool pointerKnown = false;
    /** When the window was last resized, and where the pointer was then on the screen. */
    std::optional<juce::int64> resizedAt;
    juce::Point<float> resizedUnder;
    /** When the last press of the program's mouse was handled. */
    std::optional<juce::int64> lastPressAt;
    /** The menu (a modal window of the program's over this one) the last press went to, until
        its release. */
    juce::Component::SafePointer<juce::Component> menuPressed;

    /** The component the double click in progress began on, where it lay in the window, and the
        buttons of its press. */
    juce::Component::SafePointer<juce::Component> gestureStart;
    juce::Point<int> gestureStartPlace;
    juce::ModifierKeys gestureButtons;
};

} // namespace qb::ui
