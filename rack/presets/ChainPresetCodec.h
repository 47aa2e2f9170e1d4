#pragma once

#include "rack/engine/schema/ScalarDescriptor.h"
#include "rack/presets/ChainPreset.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace qb::rack::presets
{
/** Writes a chain preset file: a "QB_RACK_CHAIN_PRESET" envelope (formatVersion "1", the name)
    around the rack session, at most 2 MiB. On success `out` holds the file's bytes; on failure
    it is untouched and the result carries a fixed message. Reentrant; message thread in use. */
juce::Result encodeChainPreset (const ChainPreset& preset, const qb::rack::schema::DescriptorTable& table,
                                juce::MemoryBlock& out);

/** Reads untrusted chain preset bytes: size, byte-level shape, session text, envelope, then the
    session itself. On success both members of `out` are replaced; on failure `out` is untouched
    and the result carries a fixed message. Reentrant; message thread in use. */
juce::Result decodeChainPreset (const void* data, std::uint64_t size,
                                const qb::rack::schema::DescriptorTable& table, ChainPreset& out);
} // namespace qb::rack::presets
