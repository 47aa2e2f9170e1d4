#pragma once

#include "foundation/module/Identity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace qb::rack::ui
{
/** One item of the add menu. */
struct AddMenuEntry
{
    int id = 0;
    juce::String label;
    bool enabled = false;

    bool operator== (const AddMenuEntry&) const = default;
};

/** The add menu's items: the nine kinds to add, then the parked modules to restore. */
struct AddMenuEntries
{
    std::vector<AddMenuEntry> add;
    std::vector<AddMenuEntry> restore;
    /** The chain holds its eight modules: nothing can be added or restored. */
    bool full = false;
};

/** Item ids: an add item is the kind + 1 (1 EQ … 9 Delay); a restore item is kFirstRestoreId +
    its position in the parked list the menu was built from; the note lines are kNoteId (never
    enabled); 0 is a dismissed menu. */
inline constexpr int kFirstRestoreId = 100;
inline constexpr int kNoteId = -1;

/** The entries for a chain of `liveCount` modules whose session reserved `reserved` and parked
    `parked` (in the processor's order). A kind can be added while the chain has room and fewer
    than eight of its ordinals are reserved; a parked module ("Comp 2", also "EQ 1") can be
    restored while the chain has room. Pure. */
AddMenuEntries addMenuEntries (size_t liveCount, const std::vector<schema::Identity>& reserved,
                               const std::vector<schema::Identity>& parked);

/** The menu for `entries`: header "Add module", while the chain is full the disabled line
    "Rack full: remove a module first" (which says why every entry is greyed), the nine kinds, a
    separator, the disabled note "New modules start inactive", and — when something is parked — a
    separator, header "Restore removed" and the parked modules. */
juce::PopupMenu buildAddMenu (const AddMenuEntries& entries);

} // namespace qb::rack::ui
