/*
 * Checks the bytes of a chain preset against a strict subset of XML, in order and without building
 * a tree. preflightChainPresetXml() makes a Preflight for each call; run() first checks the
 * characters of the whole input, then walks it with one cursor, `pos`, and picks a handler by the
 * bytes found there. Each handler expects `pos` at its opening characters and leaves it just past
 * its construct, or returns false, which ends the run. Start and end tags work together through a
 * stack of open tag names.
 */
#include "rack/presets/ChainPresetPreflight.h"

#include "foundation/text/Utf8.h"

#include <array>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace qb::rack::presets::detail
{
namespace
{
// Also the size of the `open` stack: startTag() refuses at depth 64 before it writes, so the
// highest index used is 63. An empty element such as <a/> inside 64 open ones is refused as well,
// since the test comes before its form is known.
constexpr std::uint64_t kMaxOpen = 64;
constexpr std::uint64_t kMaxNodes = 32768; // elements and attributes together

/** Rule 1: strict UTF-8 whose every code point is an XML character. */
bool validUtf8XmlChars (const unsigned char* p, std::uint64_t n) noexcept
{
    return qb::text::forEachUtf8CodePoint (p, (std::size_t) n, qb::text::isXmlCharacter);
}

// Holds views into the caller's bytes and copies none of them, so the bytes must outlive it. An
// instance serves one run, as `pos`, `nodes` and `firstCompleted` are not reset.
class Preflight
{
public:
    Preflight (const char* data, std::uint64_t size) noexcept
        : bytes (reinterpret_cast<const unsigned char*> (data))
        , count (size)
    {
    }

    // Not noexcept, since the attribute set may allocate; the codec's public functions turn an
    // exception into a failed result.
    bool run()
    {
        // Done for the whole input first, so the handlers can step over the contents of comments
        // and values without looking at their encoding.
        if (!validUtf8XmlChars (bytes, count))
            return false;
        if (count > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
            pos = 3;
        // White space an editor leaves before the declaration, as every other reader takes it.
        skipSpace();
        // Tried only here: a second "<?xml" further on reaches the loop and is refused there.
        if (startsWith ("<?xml") && !declaration())
            return false;

        while (true)
        {
            skipSpace();
            if (pos >= count)
                break;
            if (startsWith ("<!--"))
            {
                if (!comment())
                    return false;
            }
            else if (startsWith ("</"))
            {
                if (!endTag())
                    return false;
            }
            else if (bytes[pos] == '<')
            {
                // Comments were taken above, so "<!" here opens a doctype or CDATA section and
                // "<?" a processing instruction.
                if (pos + 1 < count && (bytes[pos + 1] == '!' || bytes[pos + 1] == '?'))
                    return false;
                if (!startTag())
                    return false;
            }
            else
                return false; // text content of any kind
        }
        // Both halves are needed: input without an element leaves `firstCompleted` false, and
        // "<a><b/>" sets it but ends at depth 1.
        return firstCompleted && depth == 0;
    }

private:
    static bool isSpace (unsigned char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool isAsciiLetter (unsigned char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    static bool isDigit (unsigned char c) noexcept { return c >= '0' && c <= '9'; }

    bool startsWith (std::string_view text) const noexcept
    {
        // `pos` does not pass `count`, so the unsigned subtraction cannot wrap, and the size test
        // keeps memcmp inside the input.
        return count - pos >= text.size() && std::memcmp (bytes + pos, text.data(), text.size()) == 0;
    }

    bool consume (std::string_view text) noexcept
    {
        if (!startsWith (text))
            return false;
        pos += text.size();
        return true;
    }

    /** Skips white space; returns how many bytes were skipped. */
    std::uint64_t skipSpace() noexcept
    {
        const auto from = pos;
        while (pos < count && isSpace (bytes[pos]))
            ++pos;
        return pos - from;
    }

    /** Rule 7; an empty view when no name starts here. */
    std::string_view name() noexcept
    {
        // Only ASCII names are taken; any other byte ends the name, and the caller then fails on
        // what follows.
        const auto from = pos;
        if (pos < count && (isAsciiLetter (bytes[pos]) || bytes[pos] == '_' || bytes[pos] == ':'))
        {
            ++pos;
            while (pos < count)
            {
                const auto c = bytes[pos];
                if (!(isAsciiLetter (c) || isDigit (c) || c == '_' || c == ':' || c == '-' || c == '.'))
                    break;
                ++pos;
            }
        }
        return {reinterpret_cast<const char*> (bytes + from), (size_t) (pos - from)};
    }

    /** A value in either quote, closed by the same quote; returned without the quotes. */
    bool plainQuoted (std::string_view& value) noexcept
    {
        if (pos >= count || (bytes[pos] != '"' && bytes[pos] != '\''))
            return false;
        const auto quote = bytes[pos++];
        const auto from = pos;
        while (pos < count && bytes[pos] != quote)
            ++pos;
        if (pos >= count)
            return false;
        value = {reinterpret_cast<const char*> (bytes + from), (size_t) (pos - from)};
        ++pos;
        return true;
    }

    bool equalsSign() noexcept
    {
        skipSpace();
        if (!consume ("="))
            return false;
        skipSpace();
        return true;
    }

    bool declaration() noexcept
    {
        // Skips "<?xml", which run() has already matched. White space must follow, so
        // "<?xml-stylesheet" is refused.
        pos += 5;
        if (skipSpace() == 0 || !consume ("version") || !equalsSign())
            return false;
        std::string_view value;
        if (!plainQuoted (value) || value != "1.0")
            return false;

        bool seenEncoding = false, seenStandalone = false;
        while (true)
        {
            const auto spaces = skipSpace();
            // The end is tried before the space test because it needs no space before it, while a
            // further pseudo-attribute does: version="1.0"encoding="UTF-8" is refused.
            if (consume ("?>"))
                return true;
            if (spaces == 0)
                return false;
            const auto pseudo = name();
            if (pseudo.empty() || !equalsSign() || !plainQuoted (value))
                return false;
            // The tests on both flags fix the order: encoding at most once, and not after
            // standalone.
            if (pseudo == "encoding" && !seenEncoding && !seenStandalone &&
                (value == "UTF-8" || value == "utf-8"))
                seenEncoding = true;
            else if (pseudo == "standalone" && !seenStandalone && (value == "yes" || value == "no"))
                seenStandalone = true;
            else
                return false;
        }
    }

    bool comment() noexcept
    {
        // Starting behind the opening keeps its hyphens from serving as the closing ones: "<!-->"
        // is still an open comment.
        pos += 4;
        while (pos + 1 < count)
        {
            if (bytes[pos] == '-' && bytes[pos + 1] == '-')
            {
                if (pos + 2 < count && bytes[pos + 2] == '>')
                {
                    pos += 3;
                    return true;
                }
                // XML forbids "--" inside a comment, so "<!-- a -- b -->" and an ending of "--->"
                // are refused.
                return false;
            }
            ++pos;
        }
        return false;
    }

    bool endTag() noexcept
    {
        pos += 2;
        const auto tag = name();
        if (tag.empty())
            return false;
        skipSpace();
        if (!consume (">"))
            return false;
        // The depth test must come first, or a stray end tag would index before the stack. Names
        // are compared byte for byte, so "</A>" does not close "<a>".
        if (depth == 0 || open[depth - 1] != tag)
            return false;
        --depth;
        return true;
    }

    bool reference() noexcept
    {
        ++pos; // '&'
        if (consume ("lt;") || consume ("gt;") || consume ("amp;") || consume ("apos;") || consume ("quot;"))
            return true;
        if (!consume ("#"))
            return false;
        // Only a lower-case "x" marks hexadecimal, as in XML; "&#X41;" fails on its "X".
        const bool hex = consume ("x");
        std::uint32_t value = 0;
        int digits = 0;
        while (pos < count && bytes[pos] != ';')
        {
            const auto c = bytes[pos];
            std::uint32_t d;
            if (isDigit (c))
                d = (std::uint32_t) (c - '0');
            else if (hex && c >= 'a' && c <= 'f')
                d = (std::uint32_t) (c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F')
                d = (std::uint32_t) (c - 'A' + 10);
            else
                return false;
            // For "&#x41;" this gives 4, then 4 * 16 + 1 = 65. Testing the range after each digit
            // keeps the value small enough that the next step cannot overflow 32 bits, however
            // many digits follow.
            value = value * (hex ? 16u : 10u) + d;
            if (value > 0x10FFFF)
                return false;
            ++digits;
            ++pos;
        }
        if (pos >= count || digits == 0 || !qb::text::isXmlCharacter (value))
            return false;
        ++pos; // ';'
        return true;
    }

    bool attributeValue() noexcept
    {
        if (pos >= count || (bytes[pos] != '"' && bytes[pos] != '\''))
            return false;
        const auto quote = bytes[pos++];
        while (pos < count && bytes[pos] != quote)
        {
            if (bytes[pos] == '<')
                return false;
            if (bytes[pos] == '&')
            {
                if (!reference())
                    return false;
                // reference() has already moved past the ";", so the step below would skip an
                // unread byte.
                continue;
            }
            ++pos;
        }
        if (pos >= count)
            return false;
        ++pos;
        return true;
    }

    bool startTag()
    {
        // The element is counted before its name is read; a total of exactly 32,768 is still
        // accepted.
        if (depth >= kMaxOpen || ++nodes > kMaxNodes)
            return false;
        if (depth == 0 && firstCompleted)
            return false; // a second top-level element
        ++pos;            // '<'
        const auto tag = name();
        if (tag.empty())
            return false;

        // Cleared for each tag, so names must differ within one element only.
        attributeNames.clear();
        while (true)
        {
            const auto spaces = skipSpace();
            if (pos >= count)
                return false;
            if (consume ("/>"))
            {
                firstCompleted = true;
                return true;
            }
            if (consume (">"))
            {
                // Only an element left open enters the stack; "<a/>" returned above without
                // touching the depth.
                open[depth++] = tag;
                firstCompleted = true;
                return true;
            }
            if (spaces == 0 || ++nodes > kMaxNodes)
                return false;
            const auto attribute = name();
            if (attribute.empty() || !attributeNames.insert (attribute).second)
                return false;
            if (!equalsSign() || !attributeValue())
                return false;
        }
    }

    const unsigned char* bytes;
    std::uint64_t count;
    std::uint64_t pos = 0;
    std::uint64_t depth = 0;
    std::uint64_t nodes = 0;
    // Set once a start tag has been read whole, not when its element is closed; together with
    // depth 0 it means that the root is finished.
    bool firstCompleted = false;
    std::array<std::string_view, kMaxOpen> open{};
    std::unordered_set<std::string_view> attributeNames;
};
} // namespace

bool preflightChainPresetXml (const char* data, std::uint64_t size)
{
    if (data == nullptr)
        return false;
    return Preflight (data, size).run();
}
} // namespace qb::rack::presets::detail
