#include "foundation/text/XmlCheck.h"

#include "foundation/text/Utf8.h"

#include <cstring>
#include <limits>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qb::text
{
namespace
{
const char* findText (const char* from, const char* end, const char* needle) noexcept
{
    const auto length = std::strlen (needle);
    for (auto* p = from; (size_t) (end - p) >= length; ++p)
        if (std::memcmp (p, needle, length) == 0)
            return p;

    return nullptr;
}

bool startsWith (const char* p, const char* end, const char* prefix) noexcept
{
    const auto length = std::strlen (prefix);
    return (size_t) (end - p) >= length && std::memcmp (p, prefix, length) == 0;
}

bool isXmlSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/** One reference after a '&' at `p`: one of the five predefined entities, or a numeric
    character reference to a Unicode scalar value other than zero (JUCE turns anything else
    into text it never checks, and writes every character outside printable ASCII this way).
    At most 7 decimal or 6 hex digits, far below where JUCE's own reader gives up. Returns one
    past the ';', or null. */
const char* referenceEnd (const char* p, const char* end) noexcept
{
    ++p; // '&'
    for (const auto* name : {"amp;", "lt;", "gt;", "quot;", "apos;"})
        if (startsWith (p, end, name))
            return p + std::strlen (name);

    if (p == end || *p++ != '#')
        return nullptr;

    const bool hex = p != end && *p == 'x';
    p += hex ? 1 : 0;
    std::uint32_t value = 0;
    int digits = 0;

    for (; p != end && *p != ';'; ++p, ++digits)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p);
        if (digit < 0 || (!hex && digit > 9) || digits == (hex ? 6 : 7))
            return nullptr;
        value = value * (hex ? 16u : 10u) + (std::uint32_t) digit;
    }

    if (p == end || digits == 0 || value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return nullptr;
    return p + 1;
}

/** Every '&' in [from, to) starts a reference referenceEnd accepts. */
bool referencesValid (const char* from, const char* to) noexcept
{
    while (const auto* amp = static_cast<const char*> (std::memchr (from, '&', (size_t) (to - from))))
    {
        from = referenceEnd (amp, to);
        if (from == nullptr)
            return false;
    }
    return true;
}
} // namespace

bool xmlTextSafe (std::string_view text, XmlOpenTagRule rule)
{
    if (!forEachUtf8CodePoint (reinterpret_cast<const std::uint8_t*> (text.data()), text.size(),
                               [] (std::uint32_t c) { return c != 0; }))
        return false;

    const auto* p = text.data();
    const auto* const end = p + text.size();
    int depth = 0;
    int elements = 0;
    bool seenElement = false;
    bool rootClosed = false; // one document element: nothing opens after it

    for (;;)
    {
        const auto* open = static_cast<const char*> (std::memchr (p, '<', (size_t) (end - p)));
        if (!referencesValid (p, open == nullptr ? end : open))
            return false; // in text
        if (open == nullptr)
            return true;

        // Comments, CDATA and processing instructions are skipped whole; unterminated, they run
        // to the end of the text.
        const std::pair<const char*, const char*> skipped[]{
            {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
        bool skippedOne = false;

        for (const auto& [start, stop] : skipped)
        {
            if (startsWith (open, end, start))
            {
                const auto* close = findText (open + std::strlen (start), end, stop);
                p = close == nullptr ? end : close + std::strlen (stop);
                skippedOne = true;
                break;
            }
        }

        if (skippedOne)
            continue;

        if (open + 1 == end || open[1] == '!')
            return false; // document type declarations and the like

        // JUCE's parser skips a processing instruction wherever it skips white space, and inside
        // an element it then rolls back to it and never moves on unless a "<" follows. From the
        // first element on the text may hold none, not even in a comment or CDATA section,
        // wherever the parser would see it.
        if (!seenElement)
        {
            seenElement = true;
            if (findText (open, end, "<?") != nullptr)
                return false;
        }

        const auto* nameEnd = open + 1;
        while (nameEnd < end && !isXmlSpace (*nameEnd) && *nameEnd != '/' && *nameEnd != '>')
            ++nameEnd;

        if (nameEnd == end)
            return false;

        const auto* close = nameEnd;
        while (close < end && *close != '>')
        {
            if (*close == '"' || *close == '\'')
            {
                const auto* quoteEnd =
                    static_cast<const char*> (std::memchr (close + 1, *close, (size_t) (end - close - 1)));
                if (quoteEnd == nullptr)
                    return false;
                close = quoteEnd;
            }
            ++close;
        }

        if (close == end || !referencesValid (open, close))
            return false;

        const bool closing = open[1] == '/';
        const bool selfClosing = !closing && close[-1] == '/';

        if (closing)
        {
            if (depth == 0)
                return false;
            rootClosed = --depth == 0;
        }
        else
        {
            // Every element counts towards the depth and the number, self-closing ones too.
            if (rootClosed || depth == kXmlMaxDepth || ++elements > kXmlMaxElements)
                return false;
            if (selfClosing)
                rootClosed = depth == 0;
            else
            {
                ++depth;
                if (rule != nullptr && !rule ({open + 1, (size_t) (nameEnd - open - 1)},
                                              {close + 1, (size_t) (end - close - 1)}))
                    return false;
            }
        }

        p = close + 1;
    }
}

std::string_view withoutByteOrderMark (std::string_view bytes) noexcept
{
    return bytes.starts_with ("\xEF\xBB\xBF") ? bytes.substr (3) : bytes;
}

namespace
{
/** A character of a tag or attribute name, as JUCE's parser takes one, ASCII only. */
bool isNameCharacter (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == ':' || c == '.';
}

/** One attribute as the text gives it: its name and its value with the references resolved. */
struct LiftedAttribute
{
    std::string_view name;
    juce::String value;
};

/** Appends the UTF-8 form of a Unicode scalar value. */
void appendUtf8 (std::string& out, std::uint32_t c)
{
    if (c < 0x80)
        out += (char) c;
    else if (c < 0x800)
    {
        out += (char) (0xC0 | (c >> 6));
        out += (char) (0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += (char) (0xE0 | (c >> 12));
        out += (char) (0x80 | ((c >> 6) & 0x3F));
        out += (char) (0x80 | (c & 0x3F));
    }
    else
    {
        out += (char) (0xF0 | (c >> 18));
        out += (char) (0x80 | ((c >> 12) & 0x3F));
        out += (char) (0x80 | ((c >> 6) & 0x3F));
        out += (char) (0x80 | (c & 0x3F));
    }
}

/** An attribute value's text with its references resolved, as JUCE's parser resolves them; the
    references are those xmlTextSafe lets through. One pass. */
juce::String resolvedValue (std::string_view raw, std::string& scratch)
{
    scratch.clear();
    for (std::size_t i = 0; i < raw.size();)
    {
        const auto amp = raw.find ('&', i);
        scratch.append (raw.substr (i, (amp == std::string_view::npos ? raw.size() : amp) - i));
        if (amp == std::string_view::npos)
            break;

        const auto semicolon = raw.find (';', amp);
        const auto name = raw.substr (amp + 1, semicolon - amp - 1);
        i = semicolon + 1;
        if (name == "amp")
            scratch += '&';
        else if (name == "lt")
            scratch += '<';
        else if (name == "gt")
            scratch += '>';
        else if (name == "quot")
            scratch += '"';
        else if (name == "apos")
            scratch += '\'';
        else
        {
            const bool hex = name.size() > 1 && name[1] == 'x';
            std::uint32_t value = 0;
            for (const auto digit : name.substr (hex ? 2 : 1))
                value = value * (hex ? 16u : 10u) +
                        (std::uint32_t) juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) digit);
            appendUtf8 (scratch, value);
        }
    }
    return juce::String::fromUTF8 (scratch.data(), (int) scratch.size());
}

bool isXmlSpaceCharacter (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/** The text with every attribute value taken out (written as ""), and the values in document
    order, of a text xmlTextSafe passed. False where a tag is not well-formed, an element has too
    many attributes or one twice, or the text uses too many distinct names. One pass. */
bool liftAttributes (std::string_view text, std::string& emptied, std::vector<LiftedAttribute>& attributes)
{
    emptied.reserve (text.size());
    std::unordered_set<std::string_view> names;
    std::string scratch;
    const auto* p = text.data();
    const auto* const end = p + text.size();

    const auto nameAt = [end] (const char*& q) -> std::string_view
    {
        const auto* start = q;
        while (q < end && isNameCharacter (*q))
            ++q;
        return {start, (std::size_t) (q - start)};
    };
    const auto skipSpace = [end] (const char*& q)
    {
        const auto* start = q;
        while (q < end && isXmlSpaceCharacter (*q))
            ++q;
        return q != start;
    };
    const auto known = [&names] (std::string_view name)
    { return names.insert (name).second ? (int) names.size() <= kXmlMaxDistinctNames : true; };

    for (;;)
    {
        const auto* open = static_cast<const char*> (std::memchr (p, '<', (size_t) (end - p)));
        emptied.append (p, open == nullptr ? end : open);
        if (open == nullptr)
            return true;

        // Comments, CDATA sections and the instructions before the first element, as they are.
        const std::pair<const char*, const char*> verbatim[]{
            {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
        const char* skippedTo = nullptr;
        for (const auto& [start, stop] : verbatim)
        {
            if (startsWith (open, end, start))
            {
                const auto* close = findText (open + std::strlen (start), end, stop);
                skippedTo = close == nullptr ? end : close + std::strlen (stop);
                break;
            }
        }
        if (skippedTo != nullptr)
        {
            emptied.append (open, skippedTo);
            p = skippedTo;
            continue;
        }

        auto* q = open + 1;
        if (q < end && *q == '/')
        {
            ++q;
            if (nameAt (q).empty())
                return false;
            skipSpace (q);
            if (q == end || *q != '>')
                return false;
            emptied.append (open, ++q);
            p = q;
            continue;
        }

        const auto tag = nameAt (q);
        if (tag.empty() || !known (tag))
            return false;
        emptied += '<';
        emptied.append (tag);

        const auto first = attributes.size();
        for (;;)
        {
            const bool spaced = skipSpace (q);
            if (q == end)
                return false;
            if (*q == '>' || (*q == '/' && q + 1 < end && q[1] == '>'))
            {
                const auto* after = q + (*q == '>' ? 1 : 2);
                emptied.append (q, after);
                p = after;
                break;
            }

            const auto name = spaced ? nameAt (q) : std::string_view();
            if (name.empty() || !known (name))
                return false;
            skipSpace (q);
            if (q == end || *q != '=')
                return false;
            ++q;
            skipSpace (q);
            if (q == end || (*q != '"' && *q != '\''))
                return false;
            const auto* close = static_cast<const char*> (std::memchr (q + 1, *q, (size_t) (end - q - 1)));
            if (close == nullptr || attributes.size() - first == (std::size_t) kXmlMaxAttributesPerElement)
                return false;
            for (auto k = first; k < attributes.size(); ++k)
                if (attributes[k].name == name)
                    return false;

            attributes.push_back ({name, resolvedValue ({q + 1, (std::size_t) (close - q - 1)}, scratch)});
            emptied += ' ';
            emptied.append (name);
            emptied += "=\"\"";
            q = close + 1;
        }
    }
}

/** Sets the lifted values into the parsed tree, in document order; false where the tree's
    attributes are not the lifted ones. */
bool restoreAttributes (juce::XmlElement& element, const std::vector<LiftedAttribute>& attributes,
                        std::size_t& next)
{
    if (element.isTextElement())
        return true;

    const auto count = element.getNumAttributes();
    for (int i = 0; i < count; ++i, ++next)
    {
        if (next == attributes.size())
            return false;
        const auto& name = element.getAttributeName (i);
        const auto& lifted = attributes[next];
        if (name.getNumBytesAsUTF8() != lifted.name.size() ||
            std::memcmp (name.toRawUTF8(), lifted.name.data(), lifted.name.size()) != 0)
            return false;
        element.setAttribute (juce::Identifier (name), lifted.value);
    }

    for (auto* child : element.getChildIterator())
        if (!restoreAttributes (*child, attributes, next))
            return false;
    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseCheckedXml (std::string_view bytes, const XmlReadLimits& limits,
                                                   XmlRefusal& why)
{
    const auto text = withoutByteOrderMark (bytes);
    why = XmlRefusal::tooLong;
    if (text.size() > limits.maxBytes || text.size() > (size_t) std::numeric_limits<int>::max())
        return nullptr;
    why = XmlRefusal::textCheck;
    if (!xmlTextSafe (text, limits.rule))
        return nullptr;

    why = XmlRefusal::parse;
    std::string emptied;
    std::vector<LiftedAttribute> attributes;
    if (!liftAttributes (text, emptied, attributes))
        return nullptr;

    juce::XmlDocument document (juce::String::fromUTF8 (emptied.data(), (int) emptied.size()));
    document.setEmptyTextElementsIgnored (!limits.keepWhitespaceText);
    auto root = document.getDocumentElement();
    std::size_t next = 0;
    if (root == nullptr || !restoreAttributes (*root, attributes, next) || next != attributes.size())
        return nullptr;
    why = XmlRefusal::none;
    return root;
}

std::unique_ptr<juce::XmlElement> parseCheckedXml (std::string_view bytes, const XmlReadLimits& limits)
{
    XmlRefusal ignored;
    return parseCheckedXml (bytes, limits, ignored);
}
} // namespace qb::text
