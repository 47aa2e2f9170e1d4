#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::ui
{
/** Which component a turn of the mouse wheel belongs to, so that scrolling a strip or a panel
    never changes a value on its way.

    Wheel events that follow each other closely form one gesture (a wheel turn, a trackpad swipe
    with its inertia). The gesture belongs to the control under the pointer when its first event
    lands there; otherwise it is a scroll, and it stays a scroll while the content moves
    controls under the pointer, also when the hand drifts. This is how browsers and the common
    hosts latch a wheel gesture to its first target: a control takes the wheel only when the
    pointer has rested on it between turns. A gesture ends after kGapMs without wheel events; a
    scroll whose pointer has not moved since its last event ends only after kStillScrollRestMs
    (a hand that stops to turn the wheel back still scrolls: what the scroll brought under the
    still pointer was never pointed at). A control's gesture also ends when the pointer moves
    more than kMovePx, so the wheel turns the next control the pointer is moved to at once, and
    so does the deletion of the control that owned it. Of the controls asked during a gesture's
    first event, the first one owns it.

    A control that takes the wheel asks takes() first and, when it is false, hands the event on
    to its parent (juce::Component::mouseWheelMove does that), which scrolls. The helper sees
    every wheel event and pointer move of the desktop through a global mouse listener, also
    those no control asks about. Message thread only. */
struct WheelGesture
{
    /** Quiet time that ends a gesture, in milliseconds. */
    static constexpr juce::int64 kGapMs = 600;
    /** Quiet time that ends a scroll while the pointer has not moved since its last event, in
        milliseconds. */
    static constexpr juce::int64 kStillScrollRestMs = 1500;
    /** Pointer travel (screen pixels) between two wheel events that ends a control's gesture. */
    static constexpr float kMovePx = 6.0f;

    /** True when the gesture that `wheelEvent` belongs to is `control`'s: it starts with this
        event and no other control asked first, or it started on `control`. */
    static bool takes (juce::Component& control, const juce::MouseEvent& wheelEvent);

    /** True when the gesture that `wheelEvent` belongs to started on `control` before this
        event; unlike takes(), it never gives `control` a gesture that starts now (a control
        asks it where it is not drawn: a turn that starts there is not its own, one that began
        on it and drifts there still is). */
    static bool continues (juce::Component& control, const juce::MouseEvent& wheelEvent);

    /** Starts watching the desktop's wheel events (also done by the first takes()); a control
        that may take the wheel calls it when it is made, so a scroll that starts before any
        control was asked is known as one. */
    static void watch();

    /** Held by a window while it can be seen. Once any window has held one, the desktop's events
        are heard only while one is held: a program whose windows are all hidden has no wheel to
        hear, and JUCE's desktop asks the display where the pointer is 10 times a second while
        anyone listens to all its mouse events. Message thread only. */
    class ShownWindow
    {
    public:
        ShownWindow();
        ~ShownWindow();
        ShownWindow (const ShownWindow&) = delete;
        ShownWindow& operator= (const ShownWindow&) = delete;
    };
};

} // namespace qb::ui
