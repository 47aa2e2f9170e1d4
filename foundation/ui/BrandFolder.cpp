/*
 * Builds paths below JUCE's per-user data folder and opens preference files by name in a folder
 * the caller picks; getChildFile just joins names, so asking for a path touches nothing on the
 * disk.
 */
#include "foundation/ui/BrandFolder.h"

namespace qb::ui
{
juce::File applicationDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File brandFolder()
{
    return applicationDataFolder().getChildFile ("Quillbrook");
}

juce::File applicationSupportBrandFolder()
{
    return applicationDataFolder().getChildFile ("Application Support").getChildFile ("Quillbrook");
}

std::unique_ptr<PreferenceFile> openPreferenceFile (const juce::File& folder, const juce::String& fileName,
                                                    const juce::String& /*applicationName*/, bool persist)
{
    return std::make_unique<PreferenceFile> (folder.getChildFile (fileName), persist);
}

} // namespace qb::ui
