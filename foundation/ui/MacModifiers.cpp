/*
 * Turns JUCE's modifier flags into one platform-neutral set of keys and builds the hint sentences
 * that name those keys. The platform is chosen at compile time, separately in the key reading and
 * in the two name functions, so these branches must change together or a hint would name a key
 * that is read differently. The longer texts take their key names from those functions.
 */
#include "foundation/ui/MacModifiers.h"

namespace qb::ui
{
MacModifiers MacModifiers::from (const juce::ModifierKeys& mods) noexcept
{
    MacModifiers keys;
    keys.shift = mods.isShiftDown();
    keys.option = mods.isAltDown();
#if JUCE_MAC
    keys.command = mods.isCommandDown();
    keys.control = mods.isCtrlDown();
#else
    keys.command = mods.isCtrlDown();
    keys.control = false;
#endif
    return keys;
}

juce::String commandKeyName()
{
#if JUCE_MAC
    return "Cmd";
#else
    return "Ctrl";
#endif
}

juce::String optionKeyName()
{
#if JUCE_MAC
    return "Option";
#else
    return "Alt";
#endif
}

juce::String withReset (const juce::String& text)
{
    return text + " " + commandKeyName() + " + click to reset to default.";
}

juce::String gestureHint (ControlGestures gestures)
{
    using Typing = ControlGestures::Typing;
    const auto keyClicks = optionKeyName() + " + click or " + commandKeyName() + " + click";
    // A control that is its own value text opens on a double click instead of resetting.
    const auto resets = gestures.typing == Typing::doubleClick ? keyClicks : "double click, " + keyClicks;
    juce::String hint = "Drag or scroll to adjust; " + resets + " to reset to default";
    switch (gestures.typing)
    {
        case Typing::none:
            break;
        case Typing::doubleClickOnValue:
            hint << "; double click the value to type";
            break;
        case Typing::clickOnValue:
            hint << "; click the value to type";
            break;
        case Typing::doubleClick:
            hint << "; double click to type";
            break;
    }
    // The full stop is added here for every case, so each clause above starts with its own "; "
    // and ends without punctuation.
    return hint + ".";
}

juce::String withGestures (const juce::String& description, ControlGestures gestures)
{
    const auto hint = gestureHint (gestures);
    // Trailing blanks are ignored, so "Mix: " also counts as ending with a colon and gets just one
    // blank. Only the hint's first letter is lowered, which keeps the capitals of the key names.
    if (description.trimEnd().endsWithChar (':'))
        return description.trimEnd() + " " + hint.substring (0, 1).toLowerCase() + hint.substring (1);
    return description + " " + hint;
}

} // namespace qb::ui
