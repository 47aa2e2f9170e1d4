#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string_view>

namespace qb::text
{
/** Deepest element nesting xmlTextSafe lets through. */
inline constexpr int kXmlMaxDepth = 64;

/** A reader's own rule on one element that opens and is not self-closing: `name` is its tag
    name, `rest` the text after its '>'. False refuses the whole text. */
using XmlOpenTagRule = bool (*) (std::string_view name, std::string_view rest);

/** The check every XML text that comes from a file or a host passes before JUCE's parser sees
    it (JUCE 7.0.5's XmlDocument reads past the end of broken UTF-8, expands entities from a
    document type, and loops for ever on a processing instruction followed by anything but a "<"
    inside an element). Refuses:
    - bytes that are not well-formed UTF-8, and zero bytes;
    - document type and other "<!" declarations (comments and CDATA sections are skipped whole);
    - any "<?" from the first element on: processing instructions, the XML declaration among
      them, stand only before it;
    - references other than the five predefined entities and numeric character references to
      Unicode scalar values other than zero (at most 7 decimal or 6 hex digits), in text and in
      attribute values;
    - a tag without its '>' or with an unterminated quoted value, a closing tag with nothing open,
      and elements nested deeper than kXmlMaxDepth.
    Everything else (text around elements, unbalanced tags) is left to the parser and the
    reader. `rule`, when given, judges every element that opens. One pass; pure; any thread. */
bool xmlTextSafe (std::string_view text, XmlOpenTagRule rule = nullptr);

/** `bytes` without a leading UTF-8 byte-order mark. */
std::string_view withoutByteOrderMark (std::string_view bytes) noexcept;

/** File or host bytes (a leading UTF-8 byte-order mark skipped) through xmlTextSafe and then
    juce::parseXML; null when either refuses them. No byte reaches a JUCE string before the check.
    Allocates; any thread but the audio thread. */
std::unique_ptr<juce::XmlElement> parseCheckedXml (std::string_view bytes);
} // namespace qb::text
