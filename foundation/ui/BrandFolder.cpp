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

std::unique_ptr<juce::PropertiesFile> openPreferenceFile (const juce::File& folder,
                                                          const juce::String& fileName,
                                                          const juce::String& applicationName, bool persist)
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = "xml";
    options.folderName = folder.getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.doNotSave = !persist;
    return std::make_unique<juce::PropertiesFile> (folder.getChildFile (fileName), options);
}

} // namespace qb::ui
