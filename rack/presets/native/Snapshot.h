#pragma once

#include "rack/presets/native/FileIdentity.h"

#include <juce_core/juce_core.h>

namespace qb::rack::presets::native
{
/** A preset file as last read: its identity and its complete bytes. */
struct Snapshot
{
    FileIdentity identity;
    juce::MemoryBlock bytes;

    /** Same identity and the same bytes. */
    bool operator== (const Snapshot& other) const noexcept
    {
        return identity == other.identity && bytes == other.bytes;
    }
};
} // namespace qb::rack::presets::native
