#pragma once

#include "foundation/ui/DrawerPrefs.h"

namespace qb::comp::ui
{
/** The Comp editor's per-user preferences, "comp.xml" in the brand folder (application name
    "Quillbrook Comp"): whether the drawer starts open (qb::ui::DrawerPrefs). Message thread only. */
class Prefs : public qb::ui::DrawerPrefs
{
public:
    static constexpr const char* kFileName = "comp.xml";
    static constexpr const char* kApplicationName = "Quillbrook Comp";

    /** Opens "comp.xml" in `folder` (normally qb::ui::brandFolder()); saving is off unless `persist`. */
    Prefs (const juce::File& folder, bool persist)
        : DrawerPrefs (folder, kFileName, kApplicationName, persist)
    {
    }
};

} // namespace qb::comp::ui
