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

} // namespace qb::ui
