/*
 * Feeds raw JUCE modifier flags through MacModifiers::from and compares the four resulting
 * booleans with a table, then checks the key names used in hints. Both the table and the expected
 * names are picked at compile time by JUCE_MAC, so a build exercises one platform's half.
 */
#include "foundation/ui/MacModifiers.h"

#include <gtest/gtest.h>

using qb::ui::MacModifiers;

TEST (MacModifiers, MapsTheHostKeysOntoTheFourMacKeys)
{
    using K = juce::ModifierKeys;
    struct Row
    {
        const char* label;
        int flags;
        MacModifiers expected; // command, option, shift, control
    };
#if JUCE_MAC
    const Row rows[] = {
        {"none", 0, {}},
        {"command", K::commandModifier, {true, false, false, false}},
        {"control", K::ctrlModifier, {false, false, false, true}},
        {"option", K::altModifier, {false, true, false, false}},
        {"shift", K::shiftModifier, {false, false, true, false}},
    };
#else
    // Ctrl is Command here and Control is never held, so "Command and not Control" can fire.
    const Row rows[] = {
        {"none", 0, {}},
        {"ctrl is command", K::ctrlModifier, {true, false, false, false}},
        {"juce's command is ctrl", K::commandModifier, {true, false, false, false}},
        {"alt is option", K::altModifier, {false, true, false, false}},
        {"shift", K::shiftModifier, {false, false, true, false}},
        {"ctrl and shift", K::ctrlModifier | K::shiftModifier, {true, false, true, false}},
        {"everything", K::ctrlModifier | K::altModifier | K::shiftModifier, {true, true, true, false}},
        {"a right click alone holds no key", K::rightButtonModifier | K::popupMenuClickModifier, {}},
    };
#endif
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        const auto keys = MacModifiers::from (K (row.flags));
        EXPECT_EQ (keys, row.expected);
        // Ties none() to the same table: it must be true exactly where all four keys are false.
        // The right click row shows why raw flags will not do, as its flags are non-zero although
        // no key is held.
        EXPECT_EQ (keys.none(), row.expected == MacModifiers{});
    }
}

// The names have to agree with the mapping above: off the Mac, Ctrl sets command and Alt sets
// option.
TEST (MacModifiers, HintsNameTheKeyThatActsAsCommandOnThisPlatform)
{
#if JUCE_MAC
    EXPECT_EQ (qb::ui::commandKeyName(), "Cmd");
    EXPECT_EQ (qb::ui::optionKeyName(), "Option");
#else
    EXPECT_EQ (qb::ui::commandKeyName(), "Ctrl");
    EXPECT_EQ (qb::ui::optionKeyName(), "Alt");
#endif
}
