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

} // namespace qb::ui
