#pragma once

// The way a host session travels, for tests and the fuzzer: session → "QB_RACK" tree → XML text →
// JUCE's binary XML container, and back through every check the codec asks of its callers
// (lexical check, parse, content check, tree, decode, merge).

#include "rack/engine/schema/DescriptorTable.h"
#include "rack/engine/schema/SessionXmlCodec.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

namespace qb::test
{
/** Status for input refused before decoding (lexical check, parse or content check). */
inline constexpr std::int32_t kRefusedBeforeDecode = -1;

inline juce::String sessionXmlText (const rack::schema::SessionState& session,
                                    const rack::schema::DescriptorTable& table)
{
    juce::ValueTree tree;
    if (rack::schema::encodeV3 (session, table, tree) != 0)
        return {};
    return tree.createXml()->toString (juce::XmlElement::TextFormat().singleLine());
}

inline juce::MemoryBlock sessionBlob (const rack::schema::SessionState& session,
                                      const rack::schema::DescriptorTable& table)
{
    juce::ValueTree tree;
    juce::MemoryBlock blob;
    if (rack::schema::encodeV3 (session, table, tree) == 0)
        juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), blob);
    return blob;
}

inline std::int32_t readSessionText (const juce::String& text, const rack::schema::DescriptorTable& table,
                                     rack::schema::SessionState& out)
{
    if (!rack::schema::sessionXmlLexicalValid (text))
        return kRefusedBeforeDecode;

    const auto xml = juce::parseXML (text);
    if (xml == nullptr || !rack::schema::sessionXmlContentValid (*xml))
        return kRefusedBeforeDecode;

    return rack::schema::decodeV3 (juce::ValueTree::fromXml (*xml), table, out);
}

/** The text inside JUCE's binary XML container (magic, 32-bit length, UTF-8 text), or none. */
inline bool textOfBlob (const void* data, size_t size, juce::String& text)
{
    constexpr std::uint32_t kMagic = 0x21324356;
    if (size <= 8)
        return false;

    std::uint32_t magic, length;
    std::memcpy (&magic, data, 4);
    std::memcpy (&length, static_cast<const char*> (data) + 4, 4);
    magic = juce::ByteOrder::swapIfBigEndian (magic);
    length = juce::ByteOrder::swapIfBigEndian (length);
    if (magic != kMagic || length == 0 || length > 0x7fffffffu)
        return false;

    text = juce::String::fromUTF8 (static_cast<const char*> (data) + 8,
                                   (int) juce::jmin ((size_t) length, size - 8));
    return true;
}

/** A host load: the blob's session is merged into `current` only when every check passes. */
inline std::int32_t loadSessionBlob (const void* data, size_t size,
                                     const rack::schema::DescriptorTable& table,
                                     rack::schema::SessionState& current, rack::schema::LoadMode mode)
{
    juce::String text;
    if (!textOfBlob (data, size, text))
        return kRefusedBeforeDecode;

    rack::schema::SessionState incoming;
    if (const auto status = readSessionText (text, table, incoming); status != 0)
        return status;

    return rack::schema::mergeIncoming (incoming, current, mode, table);
}
} // namespace qb::test
