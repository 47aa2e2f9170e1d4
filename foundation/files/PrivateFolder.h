#pragma once

#include <juce_core/juce_core.h>

namespace qb::files
{
/** Makes sure `folder` exists, creating it and the missing folders above it, each new one
    readable only by its owner (mode 0700): the user's configuration folder may not exist yet on
    a new account, and what we keep there is the user's own. Folders that exist are left as
    they are (a link to one is followed, as for any path). ok() when `folder` is a folder
    afterwards; otherwise a failure whose message says in plain words which folder could not be
    created and why. Any thread but the audio thread. */
juce::Result createPrivateFolder (const juce::File& folder);
} // namespace qb::files
