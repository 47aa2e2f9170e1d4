#include "rack/presets/ChainPresetCodec.h"

#include "foundation/text/XmlCheck.h"
#include "rack/engine/schema/SessionXmlCodec.h"
#include "rack/presets/ChainPresetPreflight.h"

#include <exception>

namespace qb::rack::presets
{
namespace
{
const char* const kRootTag = "QB_RACK_CHAIN_PRESET";
const char* const kSessionTag = "QB_RACK";
const juce::Identifier kFormatVersion{"formatVersion"};
const juce::Identifier kName{"name"};

/** Appends into a memory block and refuses to grow past the file limit; once a write is refused
    every later write fails too. Keeps the encoder's memory bounded by the limit. The block grows
    geometrically (JUCE's memory stream), not by each write, and is trimmed to the bytes written
    by flush(). */
class CappedOutput final : public juce::OutputStream
{
public:
    bool write (const void* data, size_t n) override
    {
        if (overflow || n > detail::kChainPresetMaxBytes - stream.getDataSize())
        {
            overflow = true;
            return false;
        }
        return stream.write (data, n);
    }

    juce::int64 getPosition() override { return stream.getPosition(); }
    bool setPosition (juce::int64) override { return false; }
    void flush() override { stream.flush(); }

    juce::MemoryBlock block;
    bool overflow = false;

private:
    juce::MemoryOutputStream stream{block, false};
};

juce::Result encodeUnchecked (const ChainPreset& preset, const qb::rack::schema::DescriptorTable& table,
                              juce::MemoryBlock& out)
{
    if (preset.name.trim().isEmpty() || preset.name.getNumBytesAsUTF8() > detail::kChainPresetMaxBytes)
        return juce::Result::fail ("Chain preset name is empty or too large.");

    juce::ValueTree session;
    if (qb::rack::schema::encodeV3 (preset.state, table, session) != 0)
        return juce::Result::fail ("Invalid Rozu session.");

    juce::XmlElement root (kRootTag);
    root.setAttribute (kFormatVersion, 1);
    root.setAttribute (kName, preset.name);
    root.addChildElement (session.createXml().release());

    CappedOutput stream;
    root.writeTo (stream, juce::XmlElement::TextFormat());
    stream.flush();

    if (stream.overflow || !detail::preflightChainPresetXml (
                               static_cast<const char*> (stream.block.getData()), stream.block.getSize()))
        return juce::Result::fail ("Chain preset output is too large or invalid XML.");

    out.swapWith (stream.block);
    return juce::Result::ok();
}

juce::Result decodeUnchecked (const char* bytes, std::uint64_t size,
                              const qb::rack::schema::DescriptorTable& table, ChainPreset& out)
{
    if (bytes == nullptr || size == 0 || size > detail::kChainPresetMaxBytes)
        return juce::Result::fail ("Chain preset exceeds the byte limit or is empty.");

    if (!detail::preflightChainPresetXml (bytes, size))
        return juce::Result::fail ("Malformed or excessive chain preset XML.");

    // A leading byte-order mark passed the preflight; it is not part of the document.
    if (size > 2 && (unsigned char) bytes[0] == 0xEF && (unsigned char) bytes[1] == 0xBB &&
        (unsigned char) bytes[2] == 0xBF)
    {
        bytes += 3;
        size -= 3;
    }

    // The session's text check refuses the file as malformed session XML; a text that passes it
    // but holds no document element the reader takes is not a chain preset's envelope.
    const auto envelope = juce::Result::fail ("Unsupported chain preset envelope.");
    qb::text::XmlRefusal refusal;
    const auto root = qb::text::parseCheckedXml (
        {bytes, (size_t) size}, {detail::kChainPresetMaxBytes, qb::rack::schema::sessionXmlTagRule, true},
        refusal);
    if (root == nullptr)
        return refusal == qb::text::XmlRefusal::textCheck ? juce::Result::fail ("Malformed session XML.")
                                                          : envelope;
    if (!qb::rack::schema::sessionXmlContentValid (*root))
        return envelope;
    // Letter case of tag names is ignored, as XmlElement::hasTagName does (without its debug assertion).
    if (!root->getTagName().equalsIgnoreCase (kRootTag) || root->getNumAttributes() != 2 ||
        !root->hasAttribute (kFormatVersion.toString()) || !root->hasAttribute (kName.toString()))
        return envelope;
    if (root->getStringAttribute (kFormatVersion) != "1")
        return envelope;
    auto name = root->getStringAttribute (kName);
    if (name.trim().isEmpty())
        return envelope;

    const juce::XmlElement* session = nullptr;
    for (auto* child = root->getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (child->isTextElement())
            continue;
        if (session != nullptr || !child->getTagName().equalsIgnoreCase (kSessionTag))
            return juce::Result::fail ("Chain preset must contain exactly one Rozu session.");
        session = child;
    }
    if (session == nullptr)
        return juce::Result::fail ("Chain preset has no Rozu session.");

    qb::rack::schema::SessionState state;
    if (qb::rack::schema::decodeV3 (juce::ValueTree::fromXml (*session), table, state) != 0)
        return juce::Result::fail ("Unsupported or invalid Rozu session.");

    out.name = std::move (name);
    out.state = std::move (state);
    return juce::Result::ok();
}
} // namespace

juce::Result encodeChainPreset (const ChainPreset& preset, const qb::rack::schema::DescriptorTable& table,
                                juce::MemoryBlock& out)
{
    try
    {
        return encodeUnchecked (preset, table, out);
    }
    catch (const std::exception&)
    {
        return juce::Result::fail ("Cannot encode chain preset.");
    }
}

juce::Result decodeChainPreset (const void* data, std::uint64_t size,
                                const qb::rack::schema::DescriptorTable& table, ChainPreset& out)
{
    try
    {
        return decodeUnchecked (static_cast<const char*> (data), size, table, out);
    }
    catch (const std::exception&)
    {
        return juce::Result::fail ("Cannot decode chain preset.");
    }
}
} // namespace qb::rack::presets
