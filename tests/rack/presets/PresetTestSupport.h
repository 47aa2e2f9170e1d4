#pragma once

// Shared by the chain preset tests: encoded preset files and simple byte helpers.

#include "rack/engine/schema/SessionXmlCodec.h"
#include "rack/presets/ChainPresetCodec.h"

#include "tests/rack/engine/schema/SessionTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace qb::test
{
inline rack::presets::ChainPreset chainPreset (const juce::String& name)
{
    return {name, factorySession()};
}

inline std::string bytesOf (const juce::MemoryBlock& block)
{
    return {static_cast<const char*> (block.getData()), block.getSize()};
}

/** The file bytes of a preset (the test fails when it does not encode). */
inline std::string encodedPreset (const rack::presets::ChainPreset& preset)
{
    juce::MemoryBlock out;
    const auto result = rack::presets::encodeChainPreset (preset, schemaTable(), out);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    return bytesOf (out);
}

inline juce::Result decodeText (const std::string& bytes, rack::presets::ChainPreset& out)
{
    return rack::presets::decodeChainPreset (bytes.data(), bytes.size(), schemaTable(), out);
}

/** The session element of a valid file, as the codec writes it (without the envelope). */
inline std::string sessionElementText (const rack::schema::SessionState& session)
{
    juce::ValueTree tree;
    EXPECT_EQ (rack::schema::encodeV3 (session, schemaTable(), tree), 0);
    return tree.createXml()
        ->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine())
        .toStdString();
}
} // namespace qb::test
