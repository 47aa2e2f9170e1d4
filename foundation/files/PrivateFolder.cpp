/*
 * Climbs from the wanted folder to the nearest path that exists, then walks back down making the
 * missing levels with owner-only permissions, stopping at the first failure with a readable
 * message.
 */
#include "foundation/files/PrivateFolder.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace qb::files
{
namespace
{
juce::Result cannotCreate (const juce::File& folder, int error)
{
    return juce::Result::fail (
        juce::String (juce::CharPointer_UTF8 ("Cannot create the folder \xe2\x80\x9c")) +
        folder.getFullPathName() + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9d (")) +
        juce::String (std::strerror (error)) + ").");
}
} // namespace

juce::Result createPrivateFolder (const juce::File& folder)
{
    if (folder == juce::File())
        return juce::Result::fail ("No folder was given.");

    // The missing folders, innermost first, up to the first one that exists.
    std::vector<juce::File> missing;
    auto existing = folder;
    // A root is its own parent, which ends the climb even when nothing on the path exists.
    while (!existing.exists() && existing.getParentDirectory() != existing)
    {
        missing.push_back (existing);
        existing = existing.getParentDirectory();
    }
    if (!existing.isDirectory())
        return cannotCreate (missing.empty() ? folder : missing.back(), ENOTDIR);

    // mkdir makes a single level, so the outermost missing folder, last in the list, has to go
    // first.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (::mkdir (it->getFullPathName().toRawUTF8(), 0700) != 0)
        {
            // Saved at once, since the calls below may overwrite errno.
            const int error = errno;
            // Another process (or another window) may have made it meanwhile.
            if (error != EEXIST || !it->isDirectory())
                return cannotCreate (*it, error);
        }
    return juce::Result::ok();
}
} // namespace qb::files
