/*
 * Translates between a theme choice and a combo box's item ids, so both functions must agree on
 * the numbering.
 */
#include "foundation/ui/ThemeBox.h"

namespace qb::ui
{
void populateThemeBox (juce::ComboBox& box, ThemeChoice choice)
{
    box.clear (juce::dontSendNotification);
    // Ids start at 1 because JUCE keeps 0 for no selection: aqua, theme 1, is item 2.
    for (int i = 0; i < kThemeNames.size(); ++i)
        box.addItem (kThemeNames[i], i + 1);
    box.addSeparator();
    box.addItem (choice.muted ? "Muted colors (on)" : "Muted colors (off)", kMutedColoursItemId);
    box.setSelectedId (static_cast<int> (choice.id) + 1, juce::dontSendNotification);
}

ThemeChoice themeChoiceAfterPick (ThemeChoice current, int itemId)
{
    if (itemId >= 1 && itemId <= kThemeNames.size())
        return {static_cast<ThemeId> (itemId - 1), current.muted};
    if (itemId == kMutedColoursItemId)
        return {current.id, !current.muted};
    return current;
}

} // namespace qb::ui
