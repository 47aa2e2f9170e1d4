#pragma once

// The fuzzers' seed files: each is the byte that picks a fuzzer's entry point, then the input.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string_view>

namespace qb::test
{
inline void writeFuzzSeed (const juce::File& folder, const juce::String& name, std::uint8_t entry,
                           std::string_view bytes)
{
    juce::MemoryBlock block;
    block.append (&entry, 1);
    block.append (bytes.data(), bytes.size());
    folder.getChildFile (name).replaceWithData (block.getData(), block.getSize());
}
} // namespace qb::test
