/*
 * Takes a stored blob apart into its XML text, damages that text one to three times, packs it
 * again under a matching header and sometimes damages the packed bytes too. The edits find their
 * targets by plain string search and not with an XML parser, so text already broken by one round
 * can go through the next. An edit that finds no target hands the text back as it came, so a
 * variant can equal its source. Every choice draws from one generator, so a result depends on the
 * seed and on all calls made before it.
 */
#pragma once

// Derives hostile variants of a stored host session (JUCE's binary XML container around a
// "QB_RACK" text): truncation, byte flips, duplicated and dropped elements, swapped attribute
// values, corrupted typed UI blobs, broken UTF-8 and huge counts and lengths. Deterministic per
// seed.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace qb::test
{
class SessionMutator
{
public:
    explicit SessionMutator (std::uint32_t seed)
        : random (seed)
    {
    }

    /** A variant of `blob`: one to three mutations of its text, then now and then a mutation
        of the container itself. */
    std::string mutate (const std::string& blob)
    {
        // The header and the closing zero byte come off first, so that the rounds below spend
        // their edits on the XML alone.
        auto text = textOf (blob);
        const auto rounds = 1 + below (3);
        for (int i = 0; i < rounds; ++i)
            text = mutateText (std::move (text));

        // The header gets the length of the mutated text. Damaged text thus arrives in an intact
        // container, and only the cases below can make the two disagree.
        auto result = wrap (text);
        // Three of the eight outcomes damage the container; the other five return it whole, so
        // that most variants test what lies behind the header.
        switch (below (8))
        {
            case 0:
                // Keeps 0 to size - 1 bytes, so at least the last byte is lost; a cut below 8
                // leaves only part of the header.
                return result.substr (0, (size_t) below ((int) result.size()));
            case 1:
                return flipBytes (std::move (result));
            case 2:
                return headerLength (std::move (result));
            default:
                return result;
        }
    }

private:
    // The only state. Each draw advances it, so adding, removing or reordering a draw changes the
    // variants that follow for the same seed.
    std::mt19937 random;

    // Gives 0 to n - 1. For n of zero or less it returns 0 without drawing, which makes a cut of
    // an empty string valid; code that indexes with the result must rule out an empty string
    // itself.
    int below (int n) { return n <= 0 ? 0 : (int) (random() % (std::uint32_t) n); }

    // Four bytes of magic number, then four bytes of text length.
    static constexpr size_t kHeader = 8;

    // Lays the container out as magic, length, text and one zero byte. The length leaves out the
    // zero: the text "abc" gives 12 bytes with a stored length of 3.
    static std::string wrap (const std::string& text)
    {
        std::string blob;
        blob.reserve (kHeader + text.size() + 1);
        // Both header words are stored little-endian on every platform, hence the swap on
        // big-endian machines.
        const std::uint32_t magic = juce::ByteOrder::swapIfBigEndian ((std::uint32_t) 0x21324356);
        const auto length = juce::ByteOrder::swapIfBigEndian ((std::uint32_t) text.size());
        blob.append (reinterpret_cast<const char*> (&magic), 4);
        blob.append (reinterpret_cast<const char*> (&length), 4);
        blob += text;
        blob += '\0';
        return blob;
    }

    // Undoes wrap(). It goes by the size of the blob and does not read the stored length; a blob
    // with nothing behind the header gives an empty text.
    static std::string textOf (const std::string& blob)
    {
        if (blob.size() <= kHeader)
            return {};
        auto text = blob.substr (kHeader);
        if (!text.empty() && text.back() == '\0')
            text.pop_back();
        return text;
    }

    // Makes one edit, each case being equally likely. Attribute values are hit most often, since
    // the last case ends in attributeEdit() as well.
    std::string mutateText (std::string text)
    {
        switch (below (10))
        {
            case 0:
                return text.substr (0, (size_t) below ((int) text.size()));
            case 1:
                return flipBytes (std::move (text));
            case 2:
                return elementEdit (text, true);
            case 3:
                return elementEdit (text, false);
            case 4:
                return attributeEdit (text);
            case 5:
                return blobEdit (text);
            case 6:
                return hexEdit (text);
            case 7:
                return insertMarkup (text);
            case 8:
                return brokenUtf8 (text);
            default:
                // The element edit runs first, so the value edit can fall into a fresh copy and
                // make it differ from its original.
                return attributeEdit (elementEdit (text, below (2) == 0));
        }
    }

    // Serves the XML text, the whole container and the decoded typed UI bytes alike. It changes
    // one to eight positions and never the size.
    std::string flipBytes (std::string data)
    {
        if (data.empty())
            return data;
        const auto flips = 1 + below (8);
        // The mask is 1 to 255 and never 0, so each flip really changes its byte; only a later
        // flip of the same byte can restore it.
        for (int i = 0; i < flips; ++i)
            data[(size_t) below ((int) data.size())] ^= (char) (1 + below (255));
        return data;
    }

    // Overwrites bytes 4 to 7, the stored length, and leaves the text as it is.
    std::string headerLength (std::string blob)
    {
        if (blob.size() < kHeader)
            return blob;
        // The large constants lie on both sides of the signed 32-bit limit and at the unsigned
        // maximum. The last two depend on the blob: for 100 bytes they are 200, past the end, and
        // 50, in the middle of the text.
        const std::uint32_t lengths[]{0u,
                                      1u,
                                      0x7fffffffu,
                                      0x80000000u,
                                      0xffffffffu,
                                      (std::uint32_t) blob.size() * 2,
                                      (std::uint32_t) (blob.size() / 2)};
        const auto length = juce::ByteOrder::swapIfBigEndian (lengths[below (7)]);
        std::memcpy (blob.data() + 4, &length, 4);
        if (below (4) == 0)
            blob[(size_t) below (4)] ^= 0x20; // the magic number too
        return blob;
    }

    /** Start positions of every element tag ("<" not followed by "/", "?" or "!"). */
    static std::vector<size_t> elementStarts (const std::string& text)
    {
        // Filled in document order, so in well-formed text the first entry is the root;
        // elementEdit() relies on this.
        std::vector<size_t> starts;
        for (auto i = text.find ('<'); i != std::string::npos && i + 1 < text.size();
             i = text.find ('<', i + 1))
            if (text[i + 1] != '/' && text[i + 1] != '?' && text[i + 1] != '!')
                starts.push_back (i);
        return starts;
    }

    /** End (one past) of the element starting at `start`, by tag depth; npos when unbalanced. */
    static size_t elementEnd (const std::string& text, size_t start)
    {
        // Counts open tags without comparing names. In "<a><b/></a>" from 0, "<a>" makes the depth
        // 1, "<b/>" leaves it, "</a>" brings it to 0 and the result is 11. A self-closing start
        // tag ends at once, at depth 0.
        int depth = 0;
        for (auto i = text.find ('<', start); i != std::string::npos; i = text.find ('<', i + 1))
        {
            const auto close = text.find ('>', i);
            if (close == std::string::npos)
                return std::string::npos;
            // Because a '>' was found after i, both i + 1 and close - 1 are valid positions here.
            if (text[i + 1] == '/')
                --depth;
            else if (text[close - 1] != '/')
                ++depth;
            if (depth == 0)
                return close + 1;
            i = close;
        }
        return std::string::npos;
    }

    // Removes one element with all its contents, or repeats it right behind itself. Text without a
    // second element, or with an unbalanced one, comes back unchanged.
    std::string elementEdit (const std::string& text, bool duplicate)
    {
        const auto starts = elementStarts (text);
        if (starts.size() < 2)
            return text;

        const auto start = starts[1 + (size_t) below ((int) starts.size() - 1)]; // never the root
        const auto end = elementEnd (text, start);
        if (end == std::string::npos)
            return text;

        const auto element = text.substr (start, end - start);
        if (!duplicate)
            return text.substr (0, start) + text.substr (end);

        // One time in eight this gives 9 to 78 copies, which with the original makes 10 to 79
        // equal siblings.
        const auto copies = below (8) == 0 ? 9 + below (70) : 1; // sometimes far too many
        std::string repeated;
        for (int i = 0; i < copies; ++i)
            repeated += element;
        return text.substr (0, end) + repeated + text.substr (end);
    }

    // Swaps the value of one double-quoted attribute anywhere in the text, those of the XML
    // declaration included.
    std::string attributeEdit (const std::string& text)
    {
        // These go into the XML as they stand, so markup characters are written as entities. Among
        // them are other spellings of 6, a number one past the signed 32-bit maximum, one too
        // large for a double, and malformed UTF-8.
        static const char* const values[]{
            "",
            "0",
            "-1",
            "3",
            "4",
            "5",
            "6",
            "7",
            "06",
            " 6",
            "6.0",
            "2147483648",
            "99999999999999999999",
            "eq",
            "eq.1",
            "eq.9",
            "eq.2.x",
            "delay.8",
            "image",
            "attack.3",
            "rack.bypass",
            ".eq",
            "eq.",
            "juce-valuetree-2",
            "VUkAAAA=",
            "VUkAAAB=",
            "nan",
            "inf",
            "1e309",
            "&amp;",
            "&lt;UI/&gt;",
            "\xC0\xAF",
            "\xED\xA0\x80",
            "3F800000",
        };

        // Each span runs from the first character to the closing quote, which is excluded, so the
        // quotes survive the swap: a="xy" gives 3 and 5.
        std::vector<std::pair<size_t, size_t>> quoted; // value spans
        for (size_t i = 0; i < text.size(); ++i)
        {
            if (text[i] == '=' && i + 1 < text.size() && text[i + 1] == '"')
            {
                const auto close = text.find ('"', i + 2);
                if (close == std::string::npos)
                    break;
                quoted.emplace_back (i + 2, close);
                // Going on from the closing quote matters for Base64: its padding '=' followed by
                // that quote would otherwise look like the start of another value.
                i = close;
            }
        }
        if (quoted.empty())
            return text;

        const auto [from, to] = quoted[(size_t) below ((int) quoted.size())];
        std::string value = values[below ((int) std::size (values))];
        if (below (10) == 0)
            value = std::string ((size_t) (1 + below (200000)), 'A'); // huge length
        return text.substr (0, from) + value + text.substr (to);
    }

    /** Corrupts the bytes inside one typed UI blob and writes them back as valid Base64. */
    std::string blobEdit (const std::string& text)
    {
        std::vector<std::pair<size_t, size_t>> spans;
        for (auto at = text.find ("data=\""); at != std::string::npos; at = text.find ("data=\"", at + 1))
        {
            const auto close = text.find ('"', at + 6);
            if (close == std::string::npos)
                break;
            spans.emplace_back (at + 6, close);
        }
        // A session without typed UI data still gets an edit, in its hex words.
        if (spans.empty())
            return hexEdit (text);

        const auto [from, to] = spans[(size_t) below ((int) spans.size())];
        juce::MemoryOutputStream decoded;
        // An earlier round may have spoilt the Base64; such text is left alone.
        if (!juce::Base64::convertFromBase64 (decoded, juce::String (text.substr (from, to - from))))
            return text;

        std::string bytes (static_cast<const char*> (decoded.getData()), decoded.getDataSize());
        if (bytes.empty())
            return text;

        switch (below (5))
        {
            case 0: // huge compressed count or size
            {
                const auto at = (size_t) below ((int) bytes.size());
                const std::string huge[]{"\x04\xff\xff\xff\x7f",
                                         "\x04\xff\xff\xff\xff",
                                         "\x03\xff\xff\xff",
                                         "\x02\x00\x01",
                                         "\x85\x01",
                                         "\x01\x00"};
                // One byte makes room for the whole sequence; the bytes behind it are kept and
                // move back when the sequence is longer.
                bytes.replace (at, 1, huge[below (6)]);
                break;
            }
            case 1:
                bytes = flipBytes (bytes);
                break;
            case 2:
                // Drops at least the last byte and may leave nothing, which gives an empty data
                // attribute.
                bytes = bytes.substr (0, (size_t) below ((int) bytes.size()));
                break;
            case 3:
                // Adds one to four equal bytes behind an otherwise untouched stream, to test for
                // leftovers at its end.
                bytes += std::string ((size_t) (1 + below (4)), (char) below (256));
                break;
            default:
                bytes[(size_t) below ((int) bytes.size())] = (char) (below (12));
                break; // marker-like bytes
        }

        // Encoding again lets the damage reach the typed UI decoder instead of being stopped as
        // bad Base64.
        const auto encoded = juce::Base64::toBase64 (bytes.data(), bytes.size()).toStdString();
        return text.substr (0, from) + encoded + text.substr (to);
    }

    // Works on the first scalarBitsHex attribute only: one digit short, one word too many, a
    // foreign character, or a bad value at the right length.
    std::string hexEdit (const std::string& text)
    {
        const auto at = text.find ("scalarBitsHex=\"");
        if (at == std::string::npos)
            return text;
        // 15 is the length of the searched text, with its equals sign and opening quote.
        const auto from = at + 15;
        const auto to = text.find ('"', from);
        if (to == std::string::npos)
            return text;

        auto hex = text.substr (from, to - from);
        switch (below (4))
        {
            case 0:
                if (!hex.empty())
                    hex.pop_back();
                break;
            case 1:
                hex += "00000000";
                break;
            case 2:
                if (!hex.empty())
                    hex[(size_t) below ((int) hex.size())] = "G7Ff-x "[below (7)];
                break;
            default:
            {
                // A non-finite or out-of-range value in a random word.
                const char* words[]{"7FC00000", "7F800000", "FF800000", "40000000", "C1200000", "4F000000"};
                // Multiplying by 8 keeps the replacement on a word boundary: 40 digits give the
                // offsets 0, 8, 16, 24 or 32. The length stays right, so only the value is wrong.
                if (hex.size() >= 8)
                    hex.replace ((size_t) below ((int) hex.size() / 8) * 8, 8, words[below (6)]);
                break;
            }
        }
        return text.substr (0, from) + hex + text.substr (to);
    }

    /** Puts a malformed UTF-8 sequence in place of a byte or in between, sometimes as the very
        last bytes of the text, where a reader that trusts lead bytes runs past the end. */
    std::string brokenUtf8 (std::string text)
    {
        static const char* const sequences[]{
            "\xFF",             // starts no sequence
            "\x80",             // continuation byte alone
            "\xC0\xAF",         // overlong '/'
            "\xE0\x80\xBC",     // overlong '<'
            "\xED\xA0\x80",     // surrogate
            "\xF4\x90\x80\x80", // above U+10FFFF
            "\xE2\x82",         // cut off
            "\xF0",             // lead byte alone
        };
        const std::string sequence = sequences[below ((int) std::size (sequences))];
        const auto at = below (4) == 0 ? text.size() : (size_t) below ((int) text.size() + 1);
        // At the very end there is no byte to replace, so the sequence is inserted there;
        // elsewhere both ways are equally likely.
        if (at < text.size() && below (2) == 0)
            return text.replace (at, 1, sequence);
        return text.insert (at, sequence);
    }

    // Inserts at any byte, so a piece may land between elements, inside a tag or inside a value.
    std::string insertMarkup (const std::string& text)
    {
        static const char* const pieces[]{
            "<!DOCTYPE x [<!ENTITY a \"b\">]>",
            "<!-- c -->",
            "<![CDATA[x]]>",
            "<?pi x?>",
            "</a>",
            "<a>",
            "text",
            "<UI_BLOB encoding=\"juce-valuetree-1\" data=\"VUkAAAA=\"> </UI_BLOB>",
            "<EXTRA/>",
            "&unknown;",
            "<ID key=\"gate\"/>",
            "<EQ key=\"eq\"><UI/></EQ>",
        };
        // One time in six the piece is a balanced nest of 15 to 74 elements, which is well-formed
        // in itself and tests depth alone.
        std::string deep;
        if (below (6) == 0)
        {
            const auto levels = 15 + below (60);
            for (int i = 0; i < levels; ++i)
                deep += "<n>";
            for (int i = 0; i < levels; ++i)
                deep += "</n>";
        }
        // The + 1 lets the piece also go behind the last byte, after the root element.
        const auto at = (size_t) below ((int) text.size() + 1);
        return text.substr (0, at) + (deep.empty() ? pieces[below ((int) std::size (pieces))] : deep) +
               text.substr (at);
    }
};
} // namespace qb::test
