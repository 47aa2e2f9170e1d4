#pragma once

#include "foundation/ui/MovedControlShield.h"
#include "tests/foundation/ui/MouseEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <optional>

namespace qb::test
{
/** The mouse as a user moves it over a window on the desktop: every event enters through the
    window's peer and JUCE dispatches it itself, so it reaches the component under the pointer, its
    handlers, the mouse listeners of it and of its parents, and counts clicks into double-clicks,
    exactly as a real mouse's would. Positions are given in the local coordinates of any component
    in the window (transforms included). Needs a display; `window` must be on the desktop. Event
    times advance 20 ms per event, so two clicks in a row are a double-click unless pause() lies
    between them. While a mouse lives, its timeline is the clock the moved-control shield dates
    changes and presses by (MovedControlShield::useClock): the time of the last event any mouse
    sent, so a change a click makes is as old as that click, however long the machine took. */
class PeerMouse
{
public:
    explicit PeerMouse (juce::Component& windowOnDesktop)
        : window (windowOnDesktop)
        // One mouse's time never goes back: a new one starts after the last event of any before
        // it, and more than a double-click time later (JUCE would count a press at an earlier time
        // as the second click of a double click).
        , timeMs (std::max (juce::Time::currentTimeMillis(), latestTime() + 2000))
    {
        jassert (window.getPeer() != nullptr);
        latestTime() = timeMs;
        if (liveMice()++ == 0)
            qb::ui::MovedControlShield::useClock ([] { return latestTime(); });
    }

    ~PeerMouse()
    {
        if (held.isAnyMouseButtonDown())
            release();
        juce::ModifierKeys::currentModifiers = {};
        if (--liveMice() == 0)
            qb::ui::MovedControlShield::useClock ({});
    }

    PeerMouse (const PeerMouse&) = delete;
    PeerMouse& operator= (const PeerMouse&) = delete;

    /** Moves the pointer over `c` at `at` (its centre when not given) without a button. */
    void moveTo (juce::Component& c, std::optional<juce::Point<float>> at = {})
    {
        position = inWindow (c, at);
        if (fresh && !held.isAnyMouseButtonDown())
        {
            // The program sees this mouse's time from its first move on, also where the pointer
            // already is.
            position += juce::Point<float> (0.5f, 0.0f);
            send (held);
            position = inWindow (c, at);
        }
        fresh = false;
        send (held);
    }

    /** Moves over `c` at `at` and presses `button` (left, right …). */
    void press (juce::Component& c, juce::ModifierKeys::Flags button,
                std::optional<juce::Point<float>> at = {})
    {
        moveTo (c, at);
        held = held.withFlags (button);
        send (held);
    }

    /** Moves, with the buttons still held, over `c` to `at`. */
    void dragTo (juce::Component& c, juce::Point<float> at)
    {
        position = inWindow (c, at);
        send (held);
    }

    /** Lets go of every button where the pointer is. */
    void release()
    {
        held = held.withoutMouseButtons();
        send (held);
    }

    /** A press and its release on `c` at `at`. */
    void click (juce::Component& c, juce::ModifierKeys::Flags button,
                std::optional<juce::Point<float>> at = {})
    {
        press (c, button, at);
        release();
    }

    /** A press and release of the left button on `c` at `at` with `keys` (Alt, Ctrl …) held,
        which are let go after the release. */
    void clickHolding (juce::Component& c, juce::ModifierKeys keys, std::optional<juce::Point<float>> at = {})
    {
        moveTo (c, at);
        held = keys.withFlags (juce::ModifierKeys::leftButtonModifier);
        send (held);
        held = keys;
        send (held);
        held = {};
        juce::ModifierKeys::currentModifiers = held;
    }

    /** Holds `keys` (Alt, Shift …) from now on, with whatever buttons are down: the next event
        carries them, as a key pressed or let go of in the middle of a drag. */
    void holdKeys (juce::ModifierKeys keys)
    {
        held = keys.withoutMouseButtons().withFlags (held.getRawFlags() &
                                                     juce::ModifierKeys::allMouseButtonModifiers);
        juce::ModifierKeys::currentModifiers = held;
    }

    /** Two clicks in a row on `c` at `at`: a double click. */
    void doubleClick (juce::Component& c, std::optional<juce::Point<float>> at = {})
    {
        click (c, juce::ModifierKeys::leftButtonModifier, at);
        click (c, juce::ModifierKeys::leftButtonModifier, at);
    }

    /** One notch-like step of the wheel (`deltaY` > 0 away from the user), or of a sideways
        swipe (`deltaX`, as JUCE reports a horizontal wheel), where the pointer is, which stays put
        whatever moves under it. */
    void wheel (float deltaY, float deltaX = 0.0f)
    {
        timeMs += 20;
        latestTime() = std::max (latestTime(), timeMs);
        juce::MouseWheelDetails details;
        details.deltaX = deltaX;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        if (auto* peer = window.getPeer())
            peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, position, timeMs,
                                    details);
    }

    /** A press and release of the left button at `screen` (desktop coordinates) in whichever
        window of the program lies there (a menu's own window, or this one once the menu has
        gone), on this mouse's timeline: a click there and a click on this window may make one
        double click. */
    void clickOnScreen (juce::Point<float> screen)
    {
        auto* under = juce::Desktop::getInstance().findComponentAt (screen.roundToInt());
        auto* top = under != nullptr ? under->getTopLevelComponent() : &window;
        elsewhere = top != &window ? top : nullptr;
        position = top->getLocalPoint (nullptr, screen);
        send (held);
        held = held.withFlags (juce::ModifierKeys::leftButtonModifier);
        send (held);
        held = held.withoutMouseButtons();
        send (held);
        elsewhere = nullptr;
        position = window.getLocalPoint (nullptr, screen);
    }

    /** The pointer's position in the window. */
    juce::Point<float> pointer() const noexcept { return position; }

    /** Lets longer than a double-click interval pass, so the next click stands alone. */
    void pause() { wait (2000); }

    /** Lets `ms` milliseconds pass with the pointer still and no event, as a hand resting on a
        mouse that does not stir: the program sees the time go by only at the next event. */
    void holdStill (int ms) { timeMs += ms; }

    /** Lets `ms` milliseconds pass with the pointer still and no event while the program's clock
        runs on: what the program changes next (at a tick of its window) is dated that much later
        on the clock the moved-control shield reads, as the system's clock would date it. */
    void letTimePass (int ms)
    {
        timeMs += ms;
        latestTime() = std::max (latestTime(), timeMs);
    }

    /** Lets `ms` milliseconds pass. With no button held, the pointer stirs by half a pixel then (a
        move JUCE dispatches), as a resting hand's does, so the program sees the time go by. */
    void wait (int ms)
    {
        timeMs += ms;
        if (held.isAnyMouseButtonDown())
            return;
        const auto rest = position;
        position += juce::Point<float> (0.5f, 0.0f);
        send (held);
        position = rest;
    }

private:
    juce::Point<float> inWindow (juce::Component& c, std::optional<juce::Point<float>> at) const
    {
        return window.getLocalPoint (&c, at.value_or (c.getLocalBounds().toFloat().getCentre()));
    }

    /** The time of the last event any mouse sent, or of the newest mouse's start. */
    static juce::int64& latestTime()
    {
        static juce::int64 latest = 0;
        return latest;
    }

    /** How many mice live now. */
    static int& liveMice()
    {
        static int live = 0;
        return live;
    }

    void send (juce::ModifierKeys mods)
    {
        timeMs += 20;
        latestTime() = std::max (latestTime(), timeMs);
        juce::ModifierKeys::currentModifiers = mods;
        if (auto* peer = (elsewhere != nullptr ? *elsewhere : window).getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, timeMs);
    }

    juce::Component& window;
    /** The other window an event goes to (clickOnScreen), else none: this one. */
    juce::Component* elsewhere = nullptr;
    juce::Point<float> position;
    juce::ModifierKeys held;
    juce::int64 timeMs;
    /** No event sent yet. */
    bool fresh = true;
};

/** The value box of `slider` (its text label), or null without one. */
inline juce::Label* valueBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

/** Types `text` into `slider`'s value box as a user does: a double-click on the box opens its
    editor (through `mouse`), each character and then Return are keys pressed in that editor.
    False when no editor opened or it did not close on Return. */
inline bool typeIntoValueBox (PeerMouse& mouse, juce::Slider& slider, const juce::String& text)
{
    auto* box = valueBoxOf (slider);
    if (box == nullptr)
        return false;
    mouse.pause();
    mouse.click (*box, juce::ModifierKeys::leftButtonModifier);
    mouse.click (*box, juce::ModifierKeys::leftButtonModifier);
    auto* editor = box->getCurrentTextEditor();
    if (editor == nullptr)
        return false;
    editor->selectAll();
    for (auto character : text)
        editor->keyPressed (juce::KeyPress (static_cast<int> (character), {}, character));
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The editor hands Return on through the message queue.
    return pumpUntil ([box] { return box->getCurrentTextEditor() == nullptr; }, 5000);
}

} // namespace qb::test
