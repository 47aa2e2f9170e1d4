#pragma once

#include "rack/engine/schema/SessionState.h"

#include <juce_data_structures/juce_data_structures.h>

#include <string_view>

namespace qb::rack::schema
{
/** Names of the stored session form. */
namespace xml
{
inline const juce::Identifier kRoot{"QB_RACK"};
inline const juce::Identifier kVersion{"version"};
inline const juce::Identifier kFocus{"focus"};
inline const juce::Identifier kScalarBitsHex{"scalarBitsHex"};
inline const juce::Identifier kLive{"LIVE"};
inline const juce::Identifier kUsed{"USED"};
inline const juce::Identifier kReserved{"RESERVED"};
inline const juce::Identifier kId{"ID"};
inline const juce::Identifier kKey{"key"};
inline const juce::Identifier kEqUi{"EQ_UI"};
inline const juce::Identifier kEq{"EQ"};
inline const juce::Identifier kAttackUi{"ATTACK_UI"};
inline const juce::Identifier kAttackNode{"ATTACK"};
inline const juce::Identifier kDelayUi{"DELAY_UI"};
inline const juce::Identifier kDelayNode{"DELAY"};
inline const juce::Identifier kUi{"UI"};
} // namespace xml

/** Writes the session as a "QB_RACK" tree in the lowest wire version (3..6) that holds it.
    0 with `out` set; otherwise the validation status, or 1 when a UI tree cannot be encoded,
    with `out` untouched. */
std::int32_t encodeV3 (const SessionState& session, const DescriptorTable& table, juce::ValueTree& out);

/** Reads a "QB_RACK" tree of wire version 3..6. Scalars a version does not store take their
    defaults and the lists it lacks stay empty. 0 with `out` set; 1, 2, 3 or 4 with `out`
    untouched. Nothing is clamped or repaired. */
std::int32_t decodeV3 (const juce::ValueTree& tree, const DescriptorTable& table, SessionState& out);

/** Check of the raw XML text before any parse: the check every XML text from a file or a host
    passes (qb::text::xmlTextSafe: well-formed UTF-8 without zero bytes; no document type or other
    declarations; no processing instruction from the first element on; no reference but the five
    predefined entities and numeric character references to Unicode scalar values; element depth
    at most 64; at most 32,768 elements; one document element, nothing opening after it), and
    every non-empty "UI_BLOB" element closed right after it opens. One pass; any thread. */
bool sessionXmlLexicalValid (const juce::String& text);

/** The session's own rule on an element that opens (qb::text::XmlOpenTagRule): a blob's payload
    lives in its attributes, so nothing may stand between a "UI_BLOB" element's tags. */
bool sessionXmlTagRule (std::string_view name, std::string_view rest);

/** Check of the parsed element tree: at most 21 levels, no non-blank text, no "UI_BLOB" with
    children. */
bool sessionXmlContentValid (const juce::XmlElement& root);

/** Longest session text that is read, in bytes. The largest session the rack can write (every
    instance that keeps a UI tree, eight of each kind, each tree at its largest encoded size) is
    2.1 MB, the sessions of real use some 30 to 40 KB: no session the rack wrote is refused,
    while a larger text is refused before it is parsed (the reader takes time in proportion to
    the text up to here: a few tens of milliseconds). */
inline constexpr size_t kMaxSessionTextBytes = 4u * 1024u * 1024u;

/** The session text (at most kMaxSessionTextBytes) through the shared XML reader
    (qb::text::parseCheckedXml with sessionXmlTagRule) and the content check; null when either
    refuses it. Time in proportion to the text's length. Allocates; any thread but the audio
    thread. */
std::unique_ptr<juce::XmlElement> parseSessionXml (const juce::String& text);

/** The same for a host blob in JUCE's binary XML container ("VC2!", a 32-bit little-endian
    length, the text; the text ends at the first zero byte). No byte of it reaches a JUCE string
    or the parser before the lexical check. Null for a blob of any other form. Allocates; any
    thread but the audio thread. */
std::unique_ptr<juce::XmlElement> parseSessionBlob (const void* data, size_t size);
} // namespace qb::rack::schema
