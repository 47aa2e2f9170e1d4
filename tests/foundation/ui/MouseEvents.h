#pragma once

#include "tests/support/SystemQueue.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::test
{
/** A synthetic mouse event on `c` at `position` (its centre when not given). */
inline juce::MouseEvent mouseEventOn (juce::Component& c, juce::ModifierKeys mods = {}, int clicks = 1,
                                      bool dragged = false, std::optional<juce::Point<float>> position = {})
{
    const auto at = position.value_or (c.getLocalBounds().getCentre().toFloat());
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, at, now, clicks, dragged);
}

/** The presses that reset a value control to its parameter's default, as every control's tooltip
    names them. */
struct ResetPress
{
    const char* name;
    juce::ModifierKeys keys;
    int clicks;
};
inline const ResetPress kResetPresses[] = {
    {"double click", {}, 2},
    {"Alt + click", juce::ModifierKeys::altModifier, 1},
    {"Ctrl + click", juce::ModifierKeys::ctrlModifier, 1},
};

/** A synthetic drag event on `c`: pressed at `from`, now at `to`. */
inline juce::MouseEvent mouseDragOn (juce::Component& c, juce::Point<float> from, juce::Point<float> to,
                                     juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), to, mods,
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, from, now, 1, to != from);
}

/** Keys as the window system delivers them to `window`'s on-screen window: each goes to whatever
    holds the keyboard focus (the window itself when nothing in it does), so typing only reaches a
    field that has the focus. `text` is typed a character at a time, then the `then` keys (e.g.
    Return) are pressed. False when the window is not on the desktop. */
inline bool typeIntoWindow (juce::Component& window, const juce::String& text,
                            std::initializer_list<int> then = {})
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return false;
    for (const auto c : text)
        peer->handleKeyPress (juce::KeyPress ((int) c, {}, c));
    for (const auto key : then)
        peer->handleKeyPress (juce::KeyPress (key));
    return true;
}

/** True when the machine has a display to open windows (popup menus) on. */
inline bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

/** Runs the message loop for a short while, so asynchronous callbacks arrive. */
inline void pumpMessages (int ms = 30)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (ms);
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

/** Dispatches messages until `done()` holds or `maxMs` have passed, and returns what `done()`
    said last (asked once per turn: a question that takes time or changes what it looks at, as
    "did nothing happen in the last half second", is not asked again to report it). For a window
    or an answer that arrives through the message queue: a loaded machine can take far longer
    than usual, and waiting for the event itself keeps such tests from being flaky. */
template<typename Predicate>
inline bool pumpUntil (Predicate&& done, int maxMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (maxMs);
    for (;;)
    {
        if (done())
            return true;
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
}

} // namespace qb::test
