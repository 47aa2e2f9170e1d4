/*
 * Keeps a single drawer-open flag in a preferences file and asks the file to save on each change.
 */
#include "modules/comp/ui/CompPrefs.h"

#include "foundation/ui/BrandFolder.h"

namespace qb::comp::ui
{
namespace
{
constexpr const char* kDrawerOpenKey = "drawerOpen";
}

Prefs::Prefs (const juce::File& folder, bool persist)
    : file (qb::ui::openPreferenceFile (folder, kFileName, kApplicationName, persist))
{
}

Prefs::~Prefs() = default;

bool Prefs::drawerOpen() const
{
    // A file without the key yet reads as closed.
    return file->getBoolValue (kDrawerOpenKey, false);
}

void Prefs::setDrawerOpen (bool open)
{
    file->setValue (kDrawerOpenKey, open);
    file->saveIfNeeded();
}

} // namespace qb::comp::ui
