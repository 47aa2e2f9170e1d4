#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace qb::files
{
/** Reads a whole regular file of at most `maxBytes` bytes into `out`; false, with `out` untouched,
    for a missing, special (FIFO, device, folder) or larger file, or a failed read. Opens without
    blocking and reads at most maxBytes + 1 bytes, so a huge, growing or special file never
    blocks or exhausts memory. Any thread but the audio thread. */
bool readRegularFileBounded (const juce::File& file, std::size_t maxBytes, juce::MemoryBlock& out);
} // namespace qb::files
