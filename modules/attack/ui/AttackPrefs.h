#pragma once

#include "foundation/ui/EditorPrefs.h"

namespace qb::attack::ui
{
/** The Attack editor's preference file, "attack.xml" in the brand folder (application name
    "Quillbrook Attack", default size 980 × 572). The rack's editor opens it with saving off and
    shows nothing that depends on it. Message thread only. */
class Prefs : public qb::ui::EditorPrefs
{
public:
    static constexpr Kind kKind{"attack.xml", "Quillbrook Attack", {980, 572}};

    /** Opens "attack.xml" in `folder` (normally qb::ui::brandFolder()); saving off unless `persist`. */
    Prefs (const juce::File& folder, bool persistChanges)
        : EditorPrefs (folder, kKind, persistChanges)
    {
    }
};
} // namespace qb::attack::ui
