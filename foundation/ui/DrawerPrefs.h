#pragma once

#include "foundation/ui/PreferenceFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace qb::ui
{
/** The per-user preference file of a module editor with an "Advanced" drawer (the Comp's
    "comp.xml", the De-Ess's "deess.xml"), opened through openPreferenceFile. Its one key that has
    an effect is "drawerOpen": whether the drawer starts open. The rack's embedded editors open it
    with saving off, so what they record later stays in memory and the file never changes.
    Message thread only. */
class DrawerPrefs
{
public:
    /** Opens `fileName` in `folder` (normally brandFolder()) as `applicationName`'s preferences;
        saving is off unless `persist`. A missing or unreadable file gives the defaults. */
    DrawerPrefs (const juce::File& folder, const juce::String& fileName, const juce::String& applicationName,
                 bool persist);
    ~DrawerPrefs();

    /** Whether the drawer starts open; false when the key or the file is missing. */
    bool drawerOpen() const;
    /** Records the drawer state and saves if saving is on. */
    void setDrawerOpen (bool open);

private:
    std::unique_ptr<PreferenceFile> file;

    JUCE_DECLARE_NON_COPYABLE (DrawerPrefs)
};

} // namespace qb::ui
