#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::ui
{
/** The four modifier keys the editors' rules are written for (reset, audition, solo,
    duplicate), as they would be on macOS.

    On macOS they are the keys themselves. Elsewhere JUCE knows only Shift, Ctrl and Alt, and
    its Command is Ctrl, so a rule "Command and not Control" could never fire: there Command is
    the Ctrl key, Option is Alt, Shift is Shift, and Control is never held (a right click
    already covers every Control-click use). Every editor asks this helper instead of reading
    juce::ModifierKeys flags directly. Message thread; no state. */
struct MacModifiers
{
    bool command = false;
    bool option = false;
    bool shift = false;
    bool control = false;

    /** The keys held in `mods` (an event's modifiers or juce::ModifierKeys::currentModifiers). */
    static MacModifiers from (const juce::ModifierKeys& mods) noexcept;

    /** True when none of the four keys is held. */
    bool none() const noexcept { return !(command || option || shift || control); }

    bool operator== (const MacModifiers&) const = default;
};

/** The name of the key that acts as Command, as hints and tooltips show it: "Cmd" on macOS,
    "Ctrl" elsewhere (where MacModifiers reads the Ctrl key as Command). */
juce::String commandKeyName();

/** The name of the key that acts as Option: "Option" on macOS, "Alt" elsewhere. */
juce::String optionKeyName();

/** `text`, a blank, the Command key's name and " + click to reset to default." (the hint every
    resettable control's tooltip ends with). */
juce::String withReset (const juce::String& text);

/** What a value control (knob, slider, fader, chip, value row) does with the mouse, for its
    hint. The rule is the same in every editor and on the rack's cards: a drag or a wheel turn
    that starts on the control adjusts it; Option-click and Command-click (Alt and Ctrl off
    macOS) reset it to its default, and so does a double click on the control unless the control
    is itself its value text; the value text opens for typing on a double click (a single click
    in the Color editor). */
struct ControlGestures
{
    enum class Typing
    {
        none,
        doubleClickOnValue, ///< a value box beside or under the control
        clickOnValue,       ///< a value box that opens on a single click
        doubleClick         ///< the control is its value text (a chip, a value row)
    };
    Typing typing = Typing::doubleClickOnValue;
};

/** The hint for `gestures`, one sentence: "Drag or scroll to adjust; double click, Alt + click or
    Ctrl + click to reset to default; double click the value to type." Key names through
    optionKeyName and commandKeyName. */
juce::String gestureHint (ControlGestures gestures = {});

/** `description`, a blank and gestureHint (`gestures`); after a description that ends with a
    colon the hint starts in lower case ("Mix: drag or scroll to adjust; …"). */
juce::String withGestures (const juce::String& description, ControlGestures gestures = {});

} // namespace qb::ui
