#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <string_view>

namespace qb::text
{
/** Deepest element nesting xmlTextSafe lets through. */
inline constexpr int kXmlMaxDepth = 64;

/** Most elements (self-closing ones too) a text xmlTextSafe lets through: far above any real
    document (the largest real session holds about a hundred), far below the million a 4 MiB text
    can hold, whose reading into a tree and freeing take JUCE over half a second. */
inline constexpr int kXmlMaxElements = 32768;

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
      an element (self-closing or not) nested deeper than kXmlMaxDepth, more than kXmlMaxElements
      elements, and any element after the document element (a text has one: "<a/><b/>" is
      refused as "<a/><b k=\"1\"/>" is).
    Everything else (text around elements, unbalanced tags) is left to the parser and the
    reader. `rule`, when given, judges every element that opens. One pass; pure; any thread. */
bool xmlTextSafe (std::string_view text, XmlOpenTagRule rule = nullptr);

/** `bytes` without a leading UTF-8 byte-order mark. */
std::string_view withoutByteOrderMark (std::string_view bytes) noexcept;

/** Most attributes one element may carry in a text parseCheckedXml reads. */
inline constexpr int kXmlMaxAttributesPerElement = 64;

/** Most distinct tag and attribute names a text parseCheckedXml reads may use. */
inline constexpr int kXmlMaxDistinctNames = 512;

/** What one kind of document allows, beyond what every text must pass. */
struct XmlReadLimits
{
    std::size_t maxBytes = 0;        ///< a longer text is refused before anything else is read
    XmlOpenTagRule rule = nullptr;   ///< the reader's own rule, given to xmlTextSafe
    bool keepWhitespaceText = false; ///< white-space text elements kept, as
                                     ///< XmlDocument::setEmptyTextElementsIgnored (false)
};

/** The one reader of XML text that comes from a file or a host: the bytes (a leading UTF-8
    byte-order mark skipped) are refused when longer than `limits.maxBytes`, then go through
    xmlTextSafe, then through JUCE's parser; null when any of them refuses them. No byte reaches
    a JUCE string before the check.
    Its time grows in proportion to the text, whatever the text holds. JUCE 7.0.5's parser
    measures an attribute's value again for every reference in it (a value made of references
    takes time in the square of its length), and puts every new tag and attribute name into a
    sorted global pool (many distinct names take time in the square of their number). So the
    attribute values are read here, each in one pass, and JUCE parses the text with every value
    empty, the values then set in document order; and a text is refused where an element
    carries more than kXmlMaxAttributesPerElement attributes, or one name twice, or where more
    than kXmlMaxDistinctNames distinct names appear. A start or end tag must be well-formed
    (names of ASCII letters, digits and "_-:.", white space between attributes, each value
    quoted; nothing else in the tag), so that JUCE's parser finds the elements and attributes
    this reading finds; what parses either way parses to the same tree.
    Allocates; any thread but the audio thread. */
std::unique_ptr<juce::XmlElement> parseCheckedXml (std::string_view bytes, const XmlReadLimits& limits);

/** Why parseCheckedXml refused a text, for a reader whose messages tell the two apart. */
enum class XmlRefusal
{
    none,      ///< the text was taken
    tooLong,   ///< longer than the limit
    textCheck, ///< xmlTextSafe (with the reader's rule) refused it
    parse      ///< a tag or name the reading refuses, or JUCE's parser found no document element
};

/** parseCheckedXml, saying in `why` what refused the text. */
std::unique_ptr<juce::XmlElement> parseCheckedXml (std::string_view bytes, const XmlReadLimits& limits,
                                                   XmlRefusal& why);
} // namespace qb::text
