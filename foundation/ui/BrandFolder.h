#pragma once

#include "foundation/ui/PreferenceFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace qb::ui
{
/** Where the user's own choices live. JUCE's user application-data folder is ~/.config on
    Linux (it ignores XDG_CONFIG_HOME) and ~/Library on macOS; every editor finds its
    preference file through these, never by building the path itself. Any thread; no state. */

/** The user application-data folder (JUCE's userApplicationDataDirectory). */
juce::File applicationDataFolder();

/** The brand folder: "Quillbrook" directly inside the application-data folder. Not created. */
juce::File brandFolder();

/** "Application Support" / "Quillbrook" inside the application-data folder (the Delay's
    current preference file and its presets live below it). Not created. */
juce::File applicationSupportBrandFolder();

/** The preference file named `fileName` in `folder` (JUCE's XML properties form, read and
    written by PreferenceFile), saving off unless `persist`. With saving off nothing is ever
    written, and opening a missing file creates neither it nor its folder. `applicationName` names
    the application the file belongs to; like the other names JUCE's properties files carried, it
    changes neither where the file lies nor what it holds. Message thread. */
std::unique_ptr<PreferenceFile> openPreferenceFile (const juce::File& folder, const juce::String& fileName,
                                                    const juce::String& applicationName, bool persist);

} // namespace qb::ui
