#pragma once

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

/** A properties file named `fileName` in `folder`, in JUCE's XML properties format, with the
    options every editor's preference file shares: application name `applicationName`, suffix
    "xml", folder name the folder's path, macOS library sub-folder "Application Support", and
    saving off unless `persist`. With saving off nothing is ever written, and opening a missing
    file creates neither it nor its folder. Message thread. */
std::unique_ptr<juce::PropertiesFile> openPreferenceFile (const juce::File& folder,
                                                          const juce::String& fileName,
                                                          const juce::String& applicationName, bool persist);

} // namespace qb::ui
