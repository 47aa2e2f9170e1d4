#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qb::ui
{
/** The menus an editor opens, each remembered with the component it was opened from, so that a
    window that goes (hidden by its host, taken from its parent, deleted) can close the menus it
    opened, and only those: other instances' windows share the process and keep theirs.

    JUCE keeps an open menu on screen while the component it was opened from is hidden, and
    dismisses it for a deleted one only on the next mouse move; a menu left over a hidden window
    takes the clicks meant for whatever lies below it and answers for a window nobody sees.

    Message thread only. */
namespace opened_windows
{
/** The one way the editors and the rack window open a popup menu: as showMenuAsync, the menu
    remembered with the options' target component (which every menu of ours names). */
void showMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
               std::function<void (int)> onResult);

/** Runs `open`, which opens a menu from `from` some other way (JUCE's combo box its list), and
    remembers the menu that opened, as showMenu does. */
void openFrom (const juce::Component& from, const std::function<void()>& open);

/** Closes at once, choosing nothing, every menu opened from `window` or a component inside it
    (its answer is 0, as for a click beside it); returns how many it closed. */
int closeOpenedFrom (const juce::Component& window);

/** True while a menu opened from `window` or a component inside it is open. */
bool anyOpenedFrom (const juce::Component& window);

/** Called with the component a menu was opened from, each time one opens (one listener per
    window that watches for its own). */
class Listener
{
public:
    virtual ~Listener();
    virtual void menuOpened (const juce::Component& from) = 0;
};

void addListener (Listener& listener);
void removeListener (Listener& listener);
} // namespace opened_windows

} // namespace qb::ui
