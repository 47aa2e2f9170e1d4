#include "foundation/text/XmlCheck.h"

#include "foundation/text/Utf8.h"

#include <cstring>
#include <limits>
#include <utility>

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
    bool seenElement = false;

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
            --depth;
        }
        else if (!selfClosing)
        {
            if (depth == kXmlMaxDepth)
                return false;
            ++depth;

            if (rule != nullptr &&
                !rule ({open + 1, (size_t) (nameEnd - open - 1)}, {close + 1, (size_t) (end - close - 1)}))
                return false;
        }

        p = close + 1;
    }
}

std::string_view withoutByteOrderMark (std::string_view bytes) noexcept
{
    return bytes.starts_with ("\xEF\xBB\xBF") ? bytes.substr (3) : bytes;
}

std::unique_ptr<juce::XmlElement> parseCheckedXml (std::string_view bytes)
{
    const auto text = withoutByteOrderMark (bytes);
    if (text.size() > (size_t) std::numeric_limits<int>::max() || !xmlTextSafe (text))
        return nullptr;
    return juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
}
} // namespace qb::text
