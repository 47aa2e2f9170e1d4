/*
 * Looks up Delay preferences in up to two read-only files, which are chosen once at construction
 * and then asked in order, current before older, for each key.
 */
#include "modules/delay/ui/DelayPrefs.h"

#include "foundation/ui/BrandFolder.h"

namespace qbdelay_m3::ui
{
namespace
{
std::unique_ptr<qb::ui::PreferenceFile> openReadOnly (const juce::File& f)
{
    return qb::ui::openPreferenceFile (f.getParentDirectory(), f.getFileName(), DelayPrefs::kApplicationName,
                                       false);
}
} // namespace

DelayPrefs& DelayPrefs::instance()
{
    static DelayPrefs prefs (defaultFile(), legacyFile());
    return prefs;
}

DelayPrefs::DelayPrefs (const juce::File& current, const juce::File& older)
{
    // Decided before either file is opened and not revisited: a current file that appears later
    // does not close the older one.
    const auto useLegacy = !current.existsAsFile() && older != juce::File() && older.existsAsFile();
    file = openReadOnly (current);
    if (useLegacy)
        legacy = openReadOnly (older);
}

DelayPrefs::~DelayPrefs()
{
    legacy.reset();
    file.reset();
}

juce::File DelayPrefs::defaultFile()
{
    return qb::ui::applicationSupportBrandFolder().getChildFile (kFileName);
}

juce::File DelayPrefs::legacyFile()
{
    return qb::ui::brandFolder().getChildFile (kFileName);
}

bool DelayPrefs::getBool (const char* key, bool fallback) const
{
    // Asking for the key first keeps a stored false distinct from a missing key, so a false in the
    // current file ends the search instead of falling through.
    if (file->containsKey (key))
        return file->getBoolValue (key, fallback);
    if (legacy != nullptr && legacy->containsKey (key))
        return legacy->getBoolValue (key, fallback);
    return fallback;
}

bool DelayPrefs::reducedMotion() const
{
    return getBool ("reduced_motion", false);
}

} // namespace qbdelay_m3::ui
