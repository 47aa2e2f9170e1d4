/*
 * Keeps one boolean, the drawer's state, in a preference file that is opened at construction and
 * asked again at each query.
 */
#include "foundation/ui/DrawerPrefs.h"

#include "foundation/ui/BrandFolder.h"

namespace qb::ui
{
namespace
{
constexpr const char* kDrawerOpenKey = "drawerOpen";
}

DrawerPrefs::DrawerPrefs (const juce::File& folder, const juce::String& fileName,
                          const juce::String& applicationName, bool persist)
    : file (openPreferenceFile (folder, fileName, applicationName, persist))
{
}

DrawerPrefs::~DrawerPrefs() = default;

bool DrawerPrefs::drawerOpen() const
{
    return file->getBoolValue (kDrawerOpenKey, false);
}

void DrawerPrefs::setDrawerOpen (bool open)
{
    file->setValue (kDrawerOpenKey, open);
    // Saved at each change, so the choice does not wait for a later save.
    file->saveIfNeeded();
}

} // namespace qb::ui
