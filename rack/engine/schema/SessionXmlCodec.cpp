/*
 * Turns a session into its stored tree and back, and host blobs or XML text into parsed elements.
 * encodeV3 picks the lowest of the wire versions 3 to 6 that can hold the session and writes the
 * words and UI lists of that version. On the way in, parseSessionBlob or parseSessionXml checks
 * the text before parsing it and the elements after; decodeV3 takes a ValueTree, gives the words
 * an older version lacks their defaults and ends with validateState. Both directions rest on one
 * rule: scalar words a version leaves out stand at their defaults.
 */
#include "rack/engine/schema/SessionXmlCodec.h"

#include "foundation/text/XmlCheck.h"
#include "rack/engine/schema/TypedUiCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace qb::rack::schema
{
namespace
{
// The root is depth 0, so 21 nested levels pass and a 22nd is refused.
constexpr int kContentMaxDepth = 20;

std::uint32_t bitsOf (float value) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

//==============================================================================
// Legacy UI form: the few typed properties versions 3..5 could carry as plain XML attributes.

bool legacyBool (const juce::var& v)
{
    return v.isBool() || (v.isString() && (v.toString() == "0" || v.toString() == "1"));
}

bool legacyInt (const juce::var& v)
{
    if (v.isInt() || v.isInt64())
        return true;

    if (!v.isString())
        return false;

    // Only the canonical spelling survives the round trip: "12" prints back as "12", while "012"
    // also prints as "12" and is refused.
    const auto text = v.toString();
    return text == juce::String (text.getLargeIntValue());
}

bool legacyDouble (const juce::var& v)
{
    if (v.isInt() || v.isInt64())
        return true;

    if (v.isDouble())
    {
        // Infinities, NaN and negative zero do not count as plain values; an EQ tree holding one
        // makes wireVersionFor choose 6.
        const auto d = static_cast<double> (v);
        return std::isfinite (d) && !(d == 0.0 && std::signbit (d));
    }

    if (!v.isString())
        return false;

    const auto text = v.toString();
    // The text must equal one of two ways JUCE prints the number: "0.5" passes, "0.50" does not.
    // Text that is no number reads as 0 and fails the same way.
    const auto d = text.getDoubleValue();
    return std::isfinite (d) && (text == juce::String (d) || text == juce::var (d).toString());
}

bool legacyEqProperty (const juce::Identifier& name, const juce::var& value)
{
    static const juce::Identifier ints[]{"analyzerProfile",   "analyzerSource", "analyzerChannelMode",
                                         "analyzerSlopeComp", "traceMode",      "displayRangeDb"};
    static const juce::Identifier doubles[]{"analyzerAvgSeconds", "levelRangeDb", "analyzerSmoothingOct"};

    if (name == juce::Identifier ("analyzerFrozen"))
        return legacyBool (value);

    if (name == juce::Identifier ("instanceName"))
        return value.isString();

    for (const auto& id : ints)
        if (name == id)
            return legacyInt (value);

    for (const auto& id : doubles)
        if (name == id)
            return legacyDouble (value);

    return false;
}

// Children never fit the plain form. Attack may carry linkBands only, and for kinds other than EQ
// and Attack just a tree without properties passes.
bool legacyUi (const juce::ValueTree& tree, ModuleType kind)
{
    if (tree.getNumChildren() > 0)
        return false;

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = tree.getProperty (name);

        const bool fits = kind == ModuleType::Eq ? legacyEqProperty (name, value)
                          : kind == ModuleType::Attack
                              ? (name == juce::Identifier ("linkBands") && legacyBool (value))
                              : false;
        if (!fits)
            return false;
    }
    return true;
}

//==============================================================================

bool anyOfKind (const SessionState& s, ModuleType kind)
{
    // Parked and reserved instances count like live ones, because the reader refuses a kind its
    // version does not know in each of the three lists.
    for (const auto* list : {&s.live, &s.used, &s.reserved})
        for (const auto& identity : *list)
            if (identity.type == kind)
                return true;

    return false;
}

bool scalarsDiffer (const SessionState& s, const DescriptorTable& table, int first, int end)
{
    // The range excludes end. decodeV3 refills missing words with the defaults, so a block may be
    // left out only if every word in it is the default bit for bit.
    for (int i = first; i < end; ++i)
        if (s.scalarBits[(size_t) i] != bitsOf (table[(size_t) i].defaultValue))
            return true;

    return false;
}

bool allLegacy (const std::vector<IdentityUi>& list, ModuleType kind)
{
    for (const auto& entry : list)
        if (!legacyUi (entry.ui, kind))
            return false;

    return true;
}

// Tests run from the newest version down and the first need decides. A chain of Color and EQ with
// plain UI trees and the later blocks at their defaults gives 3; one reserved Attack instance
// raises it to 5, even with default values, and a Delay instance to 6.
int wireVersionFor (const SessionState& s, const DescriptorTable& table)
{
    // EQ and Attack trees outside the legacy form need 6 as well, since only that version writes
    // them through encodeTypedUi.
    if (anyOfKind (s, ModuleType::Delay) || !s.delayUi.empty() ||
        scalarsDiffer (s, table, kDelayStart, kScalarCount) || !allLegacy (s.eqUi, ModuleType::Eq) ||
        !allLegacy (s.attackUi, ModuleType::Attack))
        return 6;

    if (anyOfKind (s, ModuleType::Attack) || !s.attackUi.empty() ||
        scalarsDiffer (s, table, kAttackStart, kDelayStart))
        return 5;

    if (anyOfKind (s, ModuleType::Image) || scalarsDiffer (s, table, kImageStart, kAttackStart))
        return 4;

    return 3;
}

juce::String encodeHex (const std::array<std::uint32_t, kScalarCount>& words, int count)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    juce::HeapBlock<char> text ((size_t) count * 8 + 1);

    // The highest four bits come first: the shift runs from 28 down to 0, so 1.0f, the word
    // 0x3F800000, becomes "3F800000".
    for (int i = 0; i < count; ++i)
        for (int d = 0; d < 8; ++d)
            text[(size_t) (i * 8 + d)] = digits[(words[(size_t) i] >> (28 - 4 * d)) & 0xFu];

    text[(size_t) count * 8] = 0;
    return juce::String (juce::CharPointer_ASCII (text.get()));
}

void writeIdentityList (juce::ValueTree& root, const juce::Identifier& type,
                        const std::vector<Identity>& list)
{
    juce::ValueTree node (type);
    for (const auto& identity : list)
        node.appendChild (juce::ValueTree (xml::kId, {{xml::kKey, identityKey (identity)}}), nullptr);

    // Appended even when the list is empty, because decodeV3 refuses a root without the node.
    root.appendChild (node, nullptr);
}

std::int32_t writeUiList (juce::ValueTree& root, const juce::Identifier& listType,
                          const juce::Identifier& entryType, const std::vector<IdentityUi>& list, int version)
{
    juce::ValueTree node (listType);

    for (const auto& entry : list)
    {
        juce::ValueTree payload;
        if (version == 6)
        {
            if (const auto status = encodeTypedUi (entry.ui, payload); status != kStatusOk)
                return status;
        }
        else
        {
            // A node can have one parent only, so the session's own tree must not become part of
            // the output.
            payload = copyTree (entry.ui);
        }

        juce::ValueTree item (entryType, {{xml::kKey, identityKey (entry.identity)}});
        item.appendChild (payload, nullptr);
        node.appendChild (item, nullptr);
    }

    root.appendChild (node, nullptr);
    return kStatusOk;
}

//==============================================================================

int parseWireVersion (const juce::var& v)
{
    // Compared as 64-bit before the cast, so a huge number cannot wrap into the range. A result of
    // 0 stands for no known version.
    if (v.isInt() || v.isInt64())
    {
        const auto n = static_cast<juce::int64> (v);
        return n >= 3 && n <= 6 ? (int) n : 0;
    }

    if (v.isString())
    {
        const auto text = v.toString();
        for (int n = 3; n <= 6; ++n)
            if (text == juce::String (n))
                return n;
    }
    return 0;
}

bool decodeHex (const juce::String& text, int count, std::array<std::uint32_t, kScalarCount>& words)
{
    // Non-ASCII text has more bytes than characters and then fails on a non-digit byte. The
    // length comes from the C library: JUCE counts UTF-8 bytes one at a time, which shows on
    // the 33 KB of a version-6 session.
    const auto* p = text.toRawUTF8();
    if (std::strlen (p) != (size_t) count * 8)
        return false;

    for (int i = 0; i < count; ++i)
    {
        std::uint32_t word = 0;
        for (int d = 0; d < 8; ++d)
        {
            const auto v =
                juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) p[i * 8 + d]);
            if (v < 0)
                return false;
            word = (word << 4) | (std::uint32_t) v;
        }
        words[(size_t) i] = word;
    }
    return true;
}

bool kindAllowed (ModuleType type, int version) noexcept
{
    // Image entered the table with version 4, Attack with 5, Delay with 6.
    if (type == ModuleType::Image)
        return version >= 4;
    if (type == ModuleType::Attack)
        return version >= 5;
    if (type == ModuleType::Delay)
        return version >= 6;
    return true;
}

// Reads one list in stored order and refuses a kind the version did not have yet. Length and the
// relations between the lists are left to validateState at the end of decodeV3.
std::int32_t readIdentityList (const juce::ValueTree& node, int version, std::vector<Identity>& out)
{
    if (node.getNumProperties() != 0)
        return kStatusStructure;

    std::vector<Identity> list;

    for (const auto& child : node)
    {
        if (child.getType() != xml::kId || child.getNumChildren() != 0 || child.getNumProperties() != 1 ||
            !child.hasProperty (xml::kKey))
            return kStatusStructure;

        const auto identity = parseIdentityKey (child.getProperty (xml::kKey).toString());
        // A bad key has its own status here, while readUiList answers kStatusStructure to one.
        if (!identity.has_value())
            return kStatusBadKey;

        if (!kindAllowed (identity->type, version) ||
            std::find (list.begin(), list.end(), *identity) != list.end())
            return kStatusStructure;

        list.push_back (*identity);
    }

    out = std::move (list);
    return kStatusOk;
}

std::int32_t readUiList (const juce::ValueTree& node, const juce::Identifier& entryType, ModuleType kind,
                         int version, std::vector<IdentityUi>& out)
{
    if (node.getNumProperties() != 0)
        return kStatusStructure;

    if ((size_t) node.getNumChildren() > kMaxUiEntries)
        return kStatusTooMany;

    std::vector<IdentityUi> list;

    for (const auto& child : node)
    {
        if (child.getType() != entryType || child.getNumProperties() != 1 || !child.hasProperty (xml::kKey) ||
            !child.getProperty (xml::kKey).isString() || child.getNumChildren() != 1)
            return kStatusStructure;

        const auto identity = parseIdentityKey (child.getProperty (xml::kKey).toString());
        if (!identity.has_value() || identity->type != kind)
            return kStatusStructure;

        juce::ValueTree ui;
        const auto payload = child.getChild (0);

        if (version == 6)
        {
            if (decodeTypedUi (payload, ui) != kStatusOk)
                return kStatusStructure;
        }
        else
        {
            // Versions 3 to 5 hold the tree directly, so it is only validated. It still belongs to
            // the caller's tree here; copyTree below detaches it.
            if (validateTypedUi (payload) != kStatusOk)
                return kStatusStructure;
            ui = payload;
        }

        list.push_back ({*identity, copyTree (ui)});
    }

    out = std::move (list);
    return kStatusOk;
}

// Recursive walk over the parsed elements. It allows text only where it is blank, such as
// indentation, and lets UI_BLOB have no child whatsoever, not even blank text.
bool contentValid (const juce::XmlElement& element, int depth)
{
    if (depth > kContentMaxDepth)
        return false;

    // Exact: tag names are case-sensitive, and the lexical check and the decoder match exactly.
    const bool isBlob = element.getTagName() == "UI_BLOB";

    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (isBlob)
            return false;

        if (child->isTextElement())
        {
            if (child->getText().trim().isNotEmpty())
                return false;
            continue;
        }

        if (!contentValid (*child, depth + 1))
            return false;
    }
    return true;
}
} // namespace

// After a UI_BLOB tag the text must go on with the closing tag at once, so even a blank between
// the two is refused. Blanks may stand only before the final bracket; a longer name such as
// UI_BLOBX fails, because its X stands where the bracket is expected. Other tags are not
// restricted.
bool sessionXmlTagRule (std::string_view name, std::string_view rest)
{
    if (name != "UI_BLOB")
        return true;

    constexpr std::string_view closing = "</UI_BLOB";
    if (!rest.starts_with (closing))
        return false;

    const auto after = rest.find_first_not_of (" \t\r\n", closing.size());
    return after != std::string_view::npos && rest[after] == '>';
}

bool sessionXmlLexicalValid (const juce::String& text)
{
    const auto* raw = text.toRawUTF8();
    return qb::text::xmlTextSafe ({raw, std::strlen (raw)}, sessionXmlTagRule);
}

namespace
{
// Shared end of both entry points. The order matters: the size limit and the text check act on the
// raw bytes, while sessionXmlContentValid needs the parsed element. Null stands for a failure in
// either step.
std::unique_ptr<juce::XmlElement> parseSessionText (std::string_view text)
{
    auto xml = qb::text::parseCheckedXml (text, {kMaxSessionTextBytes, sessionXmlTagRule});
    if (xml == nullptr || !sessionXmlContentValid (*xml))
        return nullptr;
    return xml;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseSessionXml (const juce::String& text)
{
    const auto* raw = text.toRawUTF8();
    return parseSessionText ({raw, std::strlen (raw)});
}

std::unique_ptr<juce::XmlElement> parseSessionBlob (const void* data, size_t size)
{
    constexpr std::uint32_t kMagic = 0x21324356; // "VC2!", as JUCE's copyXmlToBinary writes it
    // The header takes 8 bytes, 4 for the mark and 4 for the length, so a blob of 8 or fewer has
    // no text.
    if (data == nullptr || size <= 8)
        return nullptr;

    const auto* bytes = static_cast<const std::uint8_t*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kMagic)
        return nullptr;

    // Read as signed: a stored length of 0x80000000 or more turns negative and is refused, so the
    // cast to size_t below gets positive values only.
    const auto length = (std::int32_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return nullptr;

    // JUCE's parser stops at the first zero byte, so the text ends there. Nothing of it reaches
    // a JUCE string before the lexical check: JUCE walks strings assuming valid UTF-8 and reads
    // past the end of a broken one.
    const auto* text = reinterpret_cast<const char*> (bytes + 8);
    // A text longer than the limit is refused unread: only one byte past it is looked at.
    const auto available = std::min ({size - 8, (size_t) length, kMaxSessionTextBytes + 1});
    // A length beyond the blob is cut to what is there: a size of 50 with a length of 100 leaves
    // 42 bytes to search. What follows the zero byte, such as a second container, is not taken as
    // session text.
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, available));
    return parseSessionText ({text, zero != nullptr ? (size_t) (zero - text) : available});
}

std::int32_t encodeV3 (const SessionState& session, const DescriptorTable& table, juce::ValueTree& out)
{
    if (const auto status = validateState (session, table); status != kStatusOk)
        return status;

    const auto version = wireVersionFor (session, table);

    juce::ValueTree root (xml::kRoot);
    root.setProperty (xml::kVersion, version, nullptr);
    root.setProperty (xml::kFocus, session.focus, nullptr);
    root.setProperty (xml::kScalarBitsHex, encodeHex (session.scalarBits, scalarCountForGeneration (version)),
                      nullptr);

    writeIdentityList (root, xml::kLive, session.live);
    writeIdentityList (root, xml::kUsed, session.used);
    writeIdentityList (root, xml::kReserved, session.reserved);

    if (const auto status = writeUiList (root, xml::kEqUi, xml::kEq, session.eqUi, version);
        status != kStatusOk)
        return status;

    // A node is written exactly when decodeV3 demands it: Attack UI from 5, Delay UI in 6. Below
    // that the lists are empty, as wireVersionFor checked.
    if (version >= 5)
        if (const auto status =
                writeUiList (root, xml::kAttackUi, xml::kAttackNode, session.attackUi, version);
            status != kStatusOk)
            return status;

    if (version == 6)
        if (const auto status = writeUiList (root, xml::kDelayUi, xml::kDelayNode, session.delayUi, version);
            status != kStatusOk)
            return status;

    out = root;
    return kStatusOk;
}

std::int32_t decodeV3 (const juce::ValueTree& tree, const DescriptorTable& table, SessionState& out)
{
    // Exactly three properties with all three names present leaves no room for an unknown one. A
    // missing focus or hex text gives a void var, which is no string, so isString covers absence
    // too.
    if (checkTable (table) != kStatusOk || !tree.isValid() || tree.getType() != xml::kRoot ||
        tree.getNumProperties() != 3 || !tree.hasProperty (xml::kVersion) ||
        !tree.getProperty (xml::kFocus).isString() || !tree.getProperty (xml::kScalarBitsHex).isString())
        return kStatusStructure;

    const auto version = parseWireVersion (tree.getProperty (xml::kVersion));
    if (version == 0)
        return kStatusStructure;

    SessionState session;
    session.version = kSessionVersion;
    session.focus = tree.getProperty (xml::kFocus).toString();

    const auto stored = scalarCountForGeneration (version);
    if (!decodeHex (tree.getProperty (xml::kScalarBitsHex).toString(), stored, session.scalarBits))
        return kStatusStructure;

    // Without this the words an older version does not store would stay 0 instead of the default.
    for (int i = stored; i < kScalarCount; ++i)
        session.scalarBits[(size_t) i] = bitsOf (table[(size_t) i].defaultValue);

    bool seenLive = false, seenUsed = false, seenReserved = false, seenEq = false, seenAttack = false,
         seenDelay = false;

    for (const auto& child : tree)
    {
        const auto type = child.getType();
        auto status = kStatusOk;

        const auto once = [] (bool& seen)
        {
            const bool first = !seen;
            seen = true;
            return first;
        };

        // Nodes may come in any order. One that is unknown, or newer than the version, such as
        // Delay UI in version 5, falls through to the last branch and refuses the session.
        if (type == xml::kLive)
            status = once (seenLive) ? readIdentityList (child, version, session.live) : kStatusStructure;
        else if (type == xml::kUsed)
            status = once (seenUsed) ? readIdentityList (child, version, session.used) : kStatusStructure;
        else if (type == xml::kReserved)
            status =
                once (seenReserved) ? readIdentityList (child, version, session.reserved) : kStatusStructure;
        else if (type == xml::kEqUi)
            status = once (seenEq) ? readUiList (child, xml::kEq, ModuleType::Eq, version, session.eqUi)
                                   : kStatusStructure;
        else if (type == xml::kAttackUi && version >= 5)
            status = once (seenAttack)
                         ? readUiList (child, xml::kAttackNode, ModuleType::Attack, version, session.attackUi)
                         : kStatusStructure;
        else if (type == xml::kDelayUi && version == 6)
            status = once (seenDelay)
                         ? readUiList (child, xml::kDelayNode, ModuleType::Delay, version, session.delayUi)
                         : kStatusStructure;
        else
            status = kStatusStructure;

        if (status != kStatusOk)
            return status;
    }

    // The counterpart of encodeV3: each node the version writes must have been seen, even if
    // empty. Version 4 needs four nodes, version 6 all six.
    if (!seenLive || !seenUsed || !seenReserved || !seenEq || (version >= 5 && !seenAttack) ||
        (version == 6 && !seenDelay))
        return kStatusStructure;

    if (const auto status = validateState (session, table); status != kStatusOk)
        return status;

    out = std::move (session);
    return kStatusOk;
}

// Starts the walk with the root at depth 0; parseSessionText runs it on each element it has
// parsed.
bool sessionXmlContentValid (const juce::XmlElement& root)
{
    return contentValid (root, 0);
}
} // namespace qb::rack::schema
