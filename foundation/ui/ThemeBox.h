#pragma once

#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::ui
{
/** Item id of the muted-colours entry of a theme chooser; theme items are ThemeId + 1. */
inline constexpr int kMutedColoursItemId = 100;

/** Fills a theme chooser: the five themes (ids 1 to 5), a separator and the muted-colours
    item showing the current state (id 100); selects the chosen theme. Sends no change
    notification. Message thread. */
void populateThemeBox (juce::ComboBox& box, ThemeChoice choice);

/** The choice after the user picked `itemId` in a box filled for `current`: a theme item
    changes the theme and keeps the muted setting, the muted item flips it; any other id
    leaves the choice unchanged. */
ThemeChoice themeChoiceAfterPick (ThemeChoice current, int itemId);

} // namespace qb::ui
