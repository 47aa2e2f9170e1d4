/*
 * Stores a session's labels (instance name, chain preset, window) as a second small XML container
 * placed directly behind the session's own container in the same blob, and reads them back.
 * Writing builds the XML and appends it with a magic word, a length and a closing zero byte.
 * Reading steps over the first container, checks the bounds and tags of the second, parses it and
 * hands the tree to decodeSessionLabels. A malformed name or preset refuses all the labels,
 * whereas an unreadable window is merely left out. Preset changes travel as fixed-width hex, so
 * the writer and reader must agree on the digit counts.
 */
#include "rack/engine/schema/SessionLabels.h"

#include "foundation/directory/InstanceName.h"
#include "foundation/text/PortablePresetName.h"
#include "foundation/text/XmlCheck.h"
#include "rack/engine/schema/SessionXmlCodec.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace qb::rack::schema
{
namespace
{
constexpr std::uint32_t kContainerMagic = 0x21324356; // "VC2!", as JUCE's copyXmlToBinary writes it

const juce::Identifier kLabelsRoot{"QB_RACK_LABELS"};
const juce::Identifier kLabelsVersion{"version"};
const juce::Identifier kInstanceName{"instanceName"};
const juce::Identifier kChainPresetNode{"CHAIN_PRESET"};
const juce::Identifier kName{"name"};
const juce::Identifier kFactory{"factory"};
const juce::Identifier kId{"id"};
const juce::Identifier kLive{"live"};
const juce::Identifier kChangedBitsHex{"changedBitsHex"};
const juce::Identifier kWindowNode{"WINDOW"};
const juce::Identifier kWindowVersion{"version"};
const juce::Identifier kWidth{"width"};
const juce::Identifier kHeight{"height"};
const juce::Identifier kInstancesOpen{"instancesOpen"};

/** Whether every tag in `text` is one our writer could have written: each element's and
    attribute's name is ASCII letters, digits and '_' and starts with a letter or '_', each value
    is quoted, and there are no comments, declarations or processing instructions. JUCE's parser
    takes names such as "1a" or "-a" and builds elements and attributes it holds invalid; such a
    text is refused before it gets there. */
bool tagsAreOurKind (std::string_view text)
{
    // The casts matter: the character functions are undefined for negative char values, which
    // bytes above 0x7F can be.
    const auto nameStart = [] (char c) { return std::isalpha ((unsigned char) c) != 0 || c == '_'; };
    const auto nameBody = [&] (char c) { return nameStart (c) || std::isdigit ((unsigned char) c) != 0; };
    const auto space = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    const auto n = text.size();
    // Each pass handles one tag. For <WINDOW version="1"/> it reads the element name, then the
    // attribute name, the equals sign and the quoted value, and stops at the slash.
    for (auto i = text.find ('<'); i != std::string_view::npos; i = text.find ('<', i))
    {
        ++i;
        if (i < n && text[i] == '/')
            continue; // the parser only steps over a closing tag's name
        // Comments, declarations and processing instructions fail here, since '!' and '?' cannot
        // start a name; so does a '<' that ends the text.
        if (i >= n || !nameStart (text[i]))
            return false;
        while (i < n && nameBody (text[i]))
            ++i;
        for (;;)
        {
            while (i < n && space (text[i]))
                ++i;
            if (i >= n)
                return false;
            // Either character ends the attribute list; what follows is left to the XML parser,
            // and the outer loop looks for the next '<'.
            if (text[i] == '>' || text[i] == '/')
                break;
            if (!nameStart (text[i]))
                return false;
            while (i < n && nameBody (text[i]))
                ++i;
            while (i < n && space (text[i]))
                ++i;
            if (i >= n || text[i] != '=')
                return false;
            ++i;
            while (i < n && space (text[i]))
                ++i;
            if (i >= n || (text[i] != '"' && text[i] != '\''))
                return false;
            // A value ends at the same kind of quote that opened it. Resuming behind that quote
            // keeps a '<' or '>' inside the value from being taken for a tag.
            const auto close = text.find (text[i], i + 1);
            if (close == std::string_view::npos)
                return false;
            i = close + 1;
        }
    }
    return true;
}

// Four hex digits are enough for the highest index, 4176 = 0x1050; eight hold a whole 32-bit word.
constexpr int kIndexDigits = 4;
constexpr int kWordDigits = 8;
constexpr int kChangeDigits = kIndexDigits + kWordDigits;

// Writes twelve digits per change with no separator, so the zero padding is what lets the reader
// split the text by position. Index 449 with word 0x3F800000 becomes 01C13F800000.
juce::String changedBitsText (const std::vector<std::pair<int, std::uint32_t>>& changes)
{
    juce::String text;
    text.preallocateBytes (changes.size() * (size_t) kChangeDigits + 1);
    for (const auto& [index, word] : changes)
        text << juce::String::toHexString (index).toUpperCase().paddedLeft ('0', kIndexDigits)
             << juce::String::toHexString ((juce::int64) word).toUpperCase().paddedLeft ('0', kWordDigits);
    return text;
}

// Reads exactly `digits` characters, so the caller must have checked the length. Upper and lower
// case both count; more than eight digits would push the first ones out of the word.
std::optional<std::uint32_t> hexWord (const char* p, int digits)
{
    std::uint32_t word = 0;
    for (int d = 0; d < digits; ++d)
    {
        const auto v = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) p[d]);
        if (v < 0)
            return std::nullopt;
        word = (word << 4) | (std::uint32_t) v;
    }
    return word;
}

bool readChangedBits (const juce::String& text, std::vector<std::pair<int, std::uint32_t>>& out)
{
    const auto* p = text.toRawUTF8();
    const auto length = std::strlen (p);
    // The text must be whole groups of twelve, at most 4177 of them (50,124 digits). An empty text
    // passes and means no changes.
    if (length % (size_t) kChangeDigits != 0 || length / (size_t) kChangeDigits > (size_t) kScalarCount)
        return false;

    std::vector<std::pair<int, std::uint32_t>> changes;
    changes.reserve (length / (size_t) kChangeDigits);
    for (size_t at = 0; at < length; at += (size_t) kChangeDigits)
    {
        const auto index = hexWord (p + at, kIndexDigits);
        const auto word = hexWord (p + at + kIndexDigits, kWordDigits);
        // Indexes must rise strictly, which rules out duplicates and matches the order
        // changedScalarBits produces.
        if (!index.has_value() || !word.has_value() || *index >= (std::uint32_t) kScalarCount ||
            (!changes.empty() && (int) *index <= changes.back().first))
            return false;
        changes.emplace_back ((int) *index, *word);
    }
    // `out` is replaced only once every group has been read, so a refused text leaves it as it
    // was.
    out = std::move (changes);
    return true;
}

// Keeps the identities in the order written and refuses duplicates, unknown keys and more than
// kMaxLive entries. An empty text has no tokens and gives an empty list.
bool readLive (const juce::String& text, std::vector<Identity>& out)
{
    std::vector<Identity> live;
    for (const auto& key : juce::StringArray::fromTokens (text, " ", ""))
    {
        if (key.isEmpty())
            return false; // two spaces in a row, or one at either end
        const auto identity = parseIdentityKey (key);
        if (!identity.has_value() || live.size() >= kMaxLive ||
            std::find (live.begin(), live.end(), *identity) != live.end())
            return false;
        live.push_back (*identity);
    }
    out = std::move (live);
    return true;
}

std::optional<SessionLabels::ChainPreset> readChainPreset (const juce::ValueTree& node)
{
    // All five properties are required: a missing one yields a void value, which is not a string.
    for (const auto& name : {kName, kFactory, kId, kLive, kChangedBitsHex})
        if (!node.getProperty (name).isString())
            return std::nullopt;

    SessionLabels::ChainPreset preset;

    // The preset name rule, as the name was typed when the preset was saved (or as a factory
    // preset is named): a name it refuses names no preset.
    const auto typed = node.getProperty (kName).toString();
    qb::text::PortablePresetName checked;
    if (qb::text::portablePresetName (typed.toRawUTF8(), {}, checked).failed())
        return std::nullopt;
    // The checked form is kept, not the text as it stood in the file.
    preset.name = checked.name;

    const auto factory = node.getProperty (kFactory).toString();
    if (factory != "0" && factory != "1")
        return std::nullopt;
    preset.isFactory = factory == "1";

    preset.id = node.getProperty (kId).toString();
    // An id may be empty; otherwise its prefix must agree with the factory flag. The 8 extra bytes
    // are the length of "factory:", the longer of the two prefixes.
    if (preset.id.isNotEmpty() && (!preset.id.startsWith (preset.isFactory ? "factory:" : "user:") ||
                                   preset.id.getNumBytesAsUTF8() > qb::text::kMaxFileNameBytes + 8))
        return std::nullopt;
    // Refuses control characters: those below 0x20, and 0x7F to 0x9F.
    for (auto p = preset.id.getCharPointer(); !p.isEmpty(); ++p)
        if (*p < 0x20 || (*p >= 0x7F && *p <= 0x9F))
            return std::nullopt;

    if (!readLive (node.getProperty (kLive).toString(), preset.live) ||
        !readChangedBits (node.getProperty (kChangedBitsHex).toString(), preset.changedBits))
        return std::nullopt;
    return preset;
}
/** A whole number in [low, high]: an int, or a text of decimal digits without sign, spaces or
    leading zeros (as the writer writes it). */
std::optional<int> wholeNumberIn (const juce::var& value, int low, int high)
{
    std::optional<int> number;
    if (value.isInt())
        number = (int) value;
    else if (value.isString())
    {
        const auto text = value.toString();
        // At most five digits, so the conversion cannot overflow an int. "0" passes, "01" does
        // not.
        if (text.isEmpty() || text.length() > 5 || !text.containsOnly ("0123456789") ||
            (text.length() > 1 && text[0] == '0'))
            return std::nullopt;
        number = text.getIntValue();
    }
    if (!number.has_value() || *number < low || *number > high)
        return std::nullopt;
    return number;
}

/** The window a WINDOW element names; nothing unless it is version 1 with every field in range
    (a later build's version is skipped as a build without the element skips it). */
std::optional<SessionLabels::Window> readWindow (const juce::ValueTree& node)
{
    if (!wholeNumberIn (node.getProperty (kWindowVersion), 1, 1).has_value())
        return std::nullopt;
    const auto width = wholeNumberIn (node.getProperty (kWidth), kMinWindowWidth, kMaxWindowWidth);
    const auto height = wholeNumberIn (node.getProperty (kHeight), kMinWindowHeight, kMaxWindowHeight);
    const auto open = wholeNumberIn (node.getProperty (kInstancesOpen), 0, 1);
    if (!width.has_value() || !height.has_value() || !open.has_value())
        return std::nullopt;
    return SessionLabels::Window{*width, *height, *open == 1};
}
} // namespace

// Lists the scalars where the session departs from the preset, with the preset's word, not the
// session's, so that laying the list over the session's values gives the preset back. If the
// preset has 0x3F800000 at 449 and the session has 0, the entry is (449, 0x3F800000). Bit patterns
// are compared, not floats, so 0.0 and -0.0 count as different.
std::vector<std::pair<int, std::uint32_t>>
changedScalarBits (const std::array<std::uint32_t, kScalarCount>& preset,
                   const std::array<std::uint32_t, kScalarCount>& session)
{
    std::vector<std::pair<int, std::uint32_t>> changes;
    for (size_t i = 0; i < preset.size(); ++i)
        if (preset[i] != session[i])
            changes.emplace_back ((int) i, preset[i]);
    return changes;
}

// The blob must already end with the session container, because readSessionLabels looks for the
// labels directly behind it.
void appendSessionLabels (const SessionLabels& labels, juce::MemoryBlock& blob)
{
    juce::XmlElement root (kLabelsRoot);
    root.setAttribute (kLabelsVersion, 1);
    root.setAttribute (kInstanceName, labels.instanceName);
    if (const auto& preset = labels.chainPreset)
    {
        auto* node = root.createNewChildElement (kChainPresetNode.toString());
        node->setAttribute (kName, preset->name);
        node->setAttribute (kFactory, preset->isFactory ? "1" : "0");
        node->setAttribute (kId, preset->id);
        juce::StringArray keys;
        for (const auto& identity : preset->live)
            keys.add (identityKey (identity));
        node->setAttribute (kLive, keys.joinIntoString (" "));
        node->setAttribute (kChangedBitsHex, changedBitsText (preset->changedBits));
    }
    if (const auto& window = labels.window)
    {
        auto* node = root.createNewChildElement (kWindowNode.toString());
        node->setAttribute (kWindowVersion, 1);
        node->setAttribute (kWidth, window->width);
        node->setAttribute (kHeight, window->height);
        node->setAttribute (kInstancesOpen, window->instancesOpen ? 1 : 0);
    }

    // The header is left out because tagsAreOurKind refuses an XML declaration when the text is
    // read back.
    const auto text = root.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    // The flag `true` appends; without it the stream would overwrite the session at the start of
    // the blob. The block is trimmed to its final size when the stream is destroyed.
    juce::MemoryOutputStream out (blob, true);
    out.writeInt ((int) kContainerMagic);
    // The length covers the text alone, not the zero byte written after it.
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
}

std::optional<SessionLabels> decodeSessionLabels (const juce::ValueTree& tree)
{
    const auto& version = tree.getProperty (kLabelsVersion);
    // A tree parsed from XML holds its attributes as text, while one built in code may hold an
    // int, so both forms of version 1 are accepted.
    if (!tree.hasType (kLabelsRoot) ||
        !((version.isString() && version.toString() == "1") || (version.isInt() && (int) version == 1)))
        return std::nullopt;

    SessionLabels labels;
    // A missing name is allowed and leaves the default; a name that is not text refuses the
    // labels.
    if (tree.hasProperty (kInstanceName))
    {
        if (!tree.getProperty (kInstanceName).isString())
            return std::nullopt;
        labels.instanceName = qb::directory::typedInstanceName (tree.getProperty (kInstanceName).toString());
    }

    bool seenPreset = false;
    for (const auto& child : tree)
    {
        // The first readable window counts; one this build cannot read is skipped.
        if (child.hasType (kWindowNode) && !labels.window.has_value())
            labels.window = readWindow (child);
        if (!child.hasType (kChainPresetNode))
            continue;
        // A second preset makes the labels ambiguous, so everything is refused, just as for a
        // preset that cannot be read.
        if (seenPreset)
            return std::nullopt;
        seenPreset = true;
        labels.chainPreset = readChainPreset (child);
        if (!labels.chainPreset.has_value())
            return std::nullopt;
    }
    return labels;
}

std::optional<SessionLabels> readSessionLabels (const void* data, size_t size)
{
    // The magic word and the length take 8 bytes, and at least one byte must follow them.
    if (data == nullptr || size <= 8)
        return std::nullopt;
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kContainerMagic)
        return std::nullopt;

    // The session container: its text and the zero byte that ends it.
    const auto sessionLength = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    // Comparing with size - 8, which cannot go below zero here, avoids a sum that could wrap for a
    // huge stored length.
    if (sessionLength > size - 8)
        return std::nullopt;
    // With a session text of 100 bytes the container's text ends at 108; if byte 108 is zero it is
    // stepped over and the labels start at 109. The magic word's first byte is not zero, so it is
    // never mistaken for that end byte.
    auto at = 8 + sessionLength;
    if (at < size && bytes[at] == 0)
        ++at;

    // `at` is at most size, so the subtraction cannot wrap. A blob that ends after the session
    // simply has no labels.
    if (size - at <= 8 || juce::ByteOrder::littleEndianInt (bytes + at) != kContainerMagic)
        return std::nullopt;
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + at + 4);
    if (length == 0 || length > kMaxLabelsTextBytes || length > size - at - 8)
        return std::nullopt;

    // The view borrows the caller's bytes, so data must stay valid until parsing is done.
    const std::string_view text (reinterpret_cast<const char*> (bytes + at + 8), length);
    if (!tagsAreOurKind (text))
        return std::nullopt;
    const auto xml = qb::text::parseCheckedXml (text, {kMaxLabelsTextBytes});
    // A value tree has no text elements: text between the elements is refused, not dropped.
    if (xml == nullptr || !sessionXmlContentValid (*xml))
        return std::nullopt;
    return decodeSessionLabels (juce::ValueTree::fromXml (*xml));
}
} // namespace qb::rack::schema
