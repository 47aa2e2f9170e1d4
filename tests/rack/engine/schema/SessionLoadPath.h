#pragma once

// The way a host session travels, for tests and the fuzzer: session → "QB_RACK" tree → XML text →
// JUCE's binary XML container, and back the way the processor reads it (parseSessionBlob: UTF-8
// and lexical check, parse, content check), then tree, decode and merge.

#include "rack/engine/schema/DescriptorTable.h"
#include "rack/engine/schema/SessionXmlCodec.h"

#include <juce_audio_processors/juce_audio_processors.h>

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
    const auto xml = rack::schema::parseSessionXml (text);
    if (xml == nullptr)
        return kRefusedBeforeDecode;

    return rack::schema::decodeV3 (juce::ValueTree::fromXml (*xml), table, out);
}

/** A host load: the blob's session is merged into `current` only when every check passes. */
inline std::int32_t loadSessionBlob (const void* data, size_t size,
                                     const rack::schema::DescriptorTable& table,
                                     rack::schema::SessionState& current, rack::schema::LoadMode mode)
{
    const auto xml = rack::schema::parseSessionBlob (data, size);
    if (xml == nullptr)
        return kRefusedBeforeDecode;

    rack::schema::SessionState incoming;
    if (const auto status = rack::schema::decodeV3 (juce::ValueTree::fromXml (*xml), table, incoming);
        status != 0)
        return status;

    return rack::schema::mergeIncoming (incoming, current, mode, table);
}
} // namespace qb::test
