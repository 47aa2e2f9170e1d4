#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace qb::comp::ui
{
/** The Comp editor's per-user preferences, "comp.xml" in the brand folder (application name
    "Quillbrook Comp"). The embedded editor opens it with saving off: it reads "drawerOpen" once
    and keeps later drawer changes in memory, so the file never changes. Message thread only. */
class Prefs
{
public:
    static constexpr const char* kFileName = "comp.xml";
    static constexpr const char* kApplicationName = "Quillbrook Comp";

    /** Opens "comp.xml" in `folder` (normally qb::ui::brandFolder()); saving is off unless `persist`. */
    Prefs (const juce::File& folder, bool persist);
    ~Prefs();

    /** Whether the drawer starts open; false when the key or the file is missing. */
    bool drawerOpen() const;
    /** Stores the drawer state and saves if needed (nothing is written while saving is off). */
    void setDrawerOpen (bool open);

private:
    std::unique_ptr<juce::PropertiesFile> file;
};

} // namespace qb::comp::ui
