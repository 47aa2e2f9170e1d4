#pragma once

// The rack's own bytes as a wrapper hands them to its host (and the Standalone keeps them): the
// session container and the container of the names the user gave, each "VC2!", a 32-bit
// little-endian length, the text and a zero byte; a VST3 wrapper adds data of its own after them.
// Read and rewritten here without the rack's code, as a host sees them.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace qb::test
{
inline constexpr std::uint32_t kRackContainerMagic = 0x21324356;

/** Offset and size of the rack's first two containers in `bytes`; empty when it does not start
    with one. */
inline std::vector<std::pair<size_t, size_t>> rackContainersIn (const juce::MemoryBlock& bytes)
{
    std::vector<std::pair<size_t, size_t>> found;
    const auto* p = static_cast<const std::uint8_t*> (bytes.getData());
    for (size_t at = 0; found.size() < 2 && at + 8 < bytes.getSize();)
    {
        if (juce::ByteOrder::littleEndianInt (p + at) != kRackContainerMagic)
            break;
        const auto size = (size_t) 8 + juce::ByteOrder::littleEndianInt (p + at + 4) + 1;
        if (at + size > bytes.getSize())
            break;
        found.emplace_back (at, size);
        at += size;
    }
    return found;
}

/** The names container of the rack's bytes as XML, or null when there is none. */
inline std::unique_ptr<juce::XmlElement> rackNamesIn (const juce::MemoryBlock& rackBytes)
{
    const auto containers = rackContainersIn (rackBytes);
    if (containers.size() < 2)
        return nullptr;
    const auto [at, size] = containers[1];
    return juce::parseXML (
        juce::String::fromUTF8 (static_cast<const char*> (rackBytes.getData()) + at + 8, (int) size - 9));
}

/** The rack's bytes with their names container (added when missing) holding `text`. */
inline juce::MemoryBlock withRackNames (const juce::MemoryBlock& rackBytes, const juce::String& text)
{
    const auto containers = rackContainersIn (rackBytes);
    if (containers.empty())
        return rackBytes;
    const auto* p = static_cast<const char*> (rackBytes.getData());
    const auto sessionEnd = containers.front().second;
    const auto rest = containers.size() > 1 ? containers[1].first + containers[1].second : sessionEnd;

    juce::MemoryBlock out (p, sessionEnd);
    juce::MemoryOutputStream stream (out, true);
    stream.writeInt ((int) kRackContainerMagic);
    stream.writeInt ((int) text.getNumBytesAsUTF8());
    stream.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    stream.writeByte (0);
    stream.write (p + rest, rackBytes.getSize() - rest);
    return out;
}

/** The names a rack holds once its instance was renamed "Lead Vox" and the factory chain
    "Drums Gentle Punch" was loaded and then reordered (so the mark reads edited). */
inline const juce::String kRenamedRackNames =
    "<QB_RACK_LABELS version=\"1\" instanceName=\"Lead Vox\"><CHAIN_PRESET name=\"Drums Gentle Punch\" "
    "factory=\"1\" id=\"factory:drums-gentle-punch\" live=\"eq color comp limit\" changedBitsHex=\"\"/>"
    "</QB_RACK_LABELS>";

/** Whether `names` are those of kRenamedRackNames; the differences otherwise. */
inline juce::String differencesFromRenamedRack (const juce::XmlElement* names)
{
    if (names == nullptr)
        return "no names container";
    juce::StringArray wrong;
    if (names->getStringAttribute ("instanceName") != "Lead Vox")
        wrong.add ("instance name \"" + names->getStringAttribute ("instanceName") + "\"");
    const auto* preset = names->getChildByName ("CHAIN_PRESET");
    if (preset == nullptr)
        return wrong.joinIntoString ("; ") + (wrong.isEmpty() ? "" : "; ") + "no chain preset";
    for (const auto& [attribute, expected] :
         std::vector<std::pair<const char*, const char*>>{{"name", "Drums Gentle Punch"},
                                                          {"factory", "1"},
                                                          {"id", "factory:drums-gentle-punch"},
                                                          {"live", "eq color comp limit"}})
        if (preset->getStringAttribute (attribute) != expected)
            wrong.add (juce::String (attribute) + " \"" + preset->getStringAttribute (attribute) + "\"");
    return wrong.joinIntoString ("; ");
}
} // namespace qb::test
