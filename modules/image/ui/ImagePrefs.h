#pragma once

#include "foundation/ui/EditorPrefs.h"

namespace qb::image::ui
{
/** The Image editor's preference file, "image.xml" in the brand folder (application name
    "Quillbrook Image", default size 760 × 472). The rack's editor opens it with saving off and
    shows nothing that depends on it. Message thread only. */
class Prefs : public qb::ui::EditorPrefs
{
public:
    static constexpr Kind kKind{"image.xml", "Quillbrook Image", {760, 472}};

    /** Opens "image.xml" in `folder` (normally qb::ui::brandFolder()); saving off unless `persist`. */
    Prefs (const juce::File& folder, bool persistChanges)
        : EditorPrefs (folder, kKind, persistChanges)
    {
    }
};
} // namespace qb::image::ui
