/*
 * Works out the add menu in two steps: addMenuEntries decides ids, labels and what is enabled as
 * plain data, and buildAddMenu turns that into a JUCE menu without deciding anything about the
 * rack again. A full chain greys entries but doesn't hide them.
 */
#include "rack/editor/AddMenu.h"

#include "rack/editor/FooterStatus.h"
#include "rack/engine/schema/SessionState.h"

#include <algorithm>

namespace qb::rack::ui
{
AddMenuEntries addMenuEntries (size_t liveCount, const std::vector<schema::Identity>& reserved,
                               const std::vector<schema::Identity>& parked)
{
    const bool room = liveCount < schema::kMaxLive;
    AddMenuEntries entries;
    entries.full = !room;
    for (int kind = 0; kind < schema::kTypeCount; ++kind)
    {
        const auto type = static_cast<schema::ModuleType> (kind);
        // Counts reserved identities, not live modules, so a kind can be greyed while the chain
        // still has room.
        const auto taken = static_cast<size_t> (std::count_if (
            reserved.begin(), reserved.end(), [type] (const schema::Identity& i) { return i.type == type; }));
        entries.add.push_back (
            {kind + 1, typeLabel (type), room && taken < static_cast<size_t> (schema::kMaxOrdinal)});
    }
    // The id encodes the position: the third parked module gets 102. The chosen id must be
    // resolved against the same, unchanged list.
    for (size_t i = 0; i < parked.size(); ++i)
        entries.restore.push_back ({kFirstRestoreId + static_cast<int> (i),
                                    typeLabel (parked[i].type) + " " + juce::String (parked[i].ordinal),
                                    room});
    return entries;
}

juce::PopupMenu buildAddMenu (const AddMenuEntries& entries)
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Add module");
    if (entries.full)
        menu.addItem (kNoteId, "Rack full: remove a module first", false, false);
    for (const auto& entry : entries.add)
        menu.addItem (entry.id, entry.label, entry.enabled, false);
    menu.addSeparator();
    menu.addItem (kNoteId, "New modules start inactive", false, false);
    if (!entries.restore.empty())
    {
        menu.addSeparator();
        menu.addSectionHeader ("Restore removed");
        for (const auto& entry : entries.restore)
            menu.addItem (entry.id, entry.label, entry.enabled, false);
    }
    return menu;
}

} // namespace qb::rack::ui
