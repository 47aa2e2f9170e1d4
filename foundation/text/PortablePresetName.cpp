/*
 * Turns the UTF-8 bytes of a typed name into a trimmed display name and a comparison key, or into
 * a message that says why the name is refused. The bytes are decoded once; trimming, the character
 * count and the refused-character check work on code points, while the file-name length and
 * device-name checks work on text encoded back to UTF-8. The checks run in a fixed order and the
 * first failure returns, so later steps can rely on a name that is not empty and holds no refused
 * character. The result is written only after the last check.
 */
#include "foundation/text/PortablePresetName.h"

#include "foundation/text/UnicodeNormalization.h"
#include "foundation/text/Utf8.h"

#include <algorithm>
#include <vector>

namespace qb::text
{
namespace
{
// Counted in code points after trimming, so a letter followed by a separate combining mark counts
// as two.
constexpr size_t kMaxCodePoints = 80;

/** Strict UTF-8 decoding (forEachUtf8CodePoint's rule): false for any malformed sequence. */
bool decodeUtf8 (std::string_view bytes, std::u32string& out)
{
    out.clear();
    // An upper bound: every code point takes at least one byte.
    out.reserve (bytes.size());
    return forEachUtf8CodePoint (reinterpret_cast<const std::uint8_t*> (bytes.data()), bytes.size(),
                                 [&out] (std::uint32_t codePoint)
                                 {
                                     // No code point is refused here, so a false result can only
                                     // mean malformed UTF-8.
                                     out.push_back ((char32_t) codePoint);
                                     return true;
                                 });
}

// Expects Unicode scalar values and does not check for surrogates. U+00E9, for example, takes the
// two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
std::string encodeUtf8 (std::u32string_view text)
{
    std::string out;
    out.reserve (text.size() * 2);
    for (const auto c : text)
    {
        if (c < 0x80)
            out.push_back ((char) c);
        else if (c < 0x800)
        {
            out.push_back ((char) (0xC0 | (c >> 6)));
            out.push_back ((char) (0x80 | (c & 0x3F)));
        }
        else if (c < 0x10000)
        {
            out.push_back ((char) (0xE0 | (c >> 12)));
            out.push_back ((char) (0x80 | ((c >> 6) & 0x3F)));
            out.push_back ((char) (0x80 | (c & 0x3F)));
        }
        else
        {
            out.push_back ((char) (0xF0 | (c >> 18)));
            out.push_back ((char) (0x80 | ((c >> 12) & 0x3F)));
            out.push_back ((char) (0x80 | ((c >> 6) & 0x3F)));
            out.push_back ((char) (0x80 | (c & 0x3F)));
        }
    }
    return out;
}

/** The Unicode White_Space property. */
bool isWhiteSpace (char32_t c) noexcept
{
    // Some of these are control characters too (tab to carriage return, U+0085): they vanish at
    // the ends of a name, but isControlOrReserved refuses them in the middle.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool isControlOrReserved (char32_t c) noexcept
{
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    constexpr std::u32string_view reserved = U"/\\:*?\"<>|";
    return reserved.find (c) != std::u32string_view::npos;
}

/** A refused character as the person who typed it would name it. */
juce::String describeRefused (char32_t c)
{
    switch (c)
    {
        case U'/':
            return "a slash (/)";
        case U'\\':
            return "a backslash (\\)";
        case U':':
            return "a colon (:)";
        case U'*':
            return "an asterisk (*)";
        case U'?':
            return "a question mark (?)";
        case U'"':
            return "a double quote (\")";
        case U'<':
            return "a less-than sign (<)";
        case U'>':
            return "a greater-than sign (>)";
        case U'|':
            return "a vertical bar (|)";
        case U'\t':
            return "a tab";
        // Both share one text, so a CR LF pair is named once in the message.
        case U'\n':
        case U'\r':
            return "a line break";
        default:
            break;
    }
    // Invisible: only its number can show which one it is.
    return "an invisible control character (U+" +
           juce::String::toHexString ((int) c).toUpperCase().paddedLeft ('0', 4) + ")";
}

/** "Preset names cannot contain a slash (/)." naming every refused character once, in the
    order they were typed. */
juce::String refusedCharactersMessage (std::u32string_view name)
{
    // Duplicates are found by comparing the texts, not the code points. The caller has already
    // found at least one refused character, so the list is not empty.
    std::vector<juce::String> named;
    for (const auto c : name)
        if (isControlOrReserved (c))
            if (const auto text = describeRefused (c);
                std::find (named.begin(), named.end(), text) == named.end())
                named.push_back (text);

    juce::String list;
    // The last of several entries gets " or ", those between get a comma: three entries read "a
    // tab, a colon (:) or a slash (/)".
    for (size_t i = 0; i < named.size(); ++i)
        list << (i == 0 ? "" : i + 1 == named.size() ? " or " : ", ") << named[i];
    return "Preset names cannot contain " + list + ".";
}

/** Device names reserved on Windows, compared on the case-folded part before the first dot. */
bool isReservedDeviceName (std::string_view key) noexcept
{
    // Without a dot, find returns npos and the stem is the whole key; "con.lead" gives "con".
    const auto stem = key.substr (0, key.find ('.'));
    for (const auto* name : {"con", "prn", "aux", "nul", "conin$", "conout$"})
        if (stem == name)
            return true;

    if (stem.size() < 4 || (stem.substr (0, 3) != "com" && stem.substr (0, 3) != "lpt"))
        return false;
    const auto rest = stem.substr (3);
    // "com1" to "com9" match here; "com0" and "com10" do not.
    if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '9')
        return true;
    // Each superscript takes two bytes, so the one-byte test above cannot match it, and canonical
    // normalization does not turn it into a plain digit.
    return rest == "\xC2\xB9" || rest == "\xC2\xB2" || rest == "\xC2\xB3"; // superscript 1, 2, 3
}
} // namespace

juce::Result portablePresetName (std::string_view utf8, std::string_view extension, PortablePresetName& out)
{
    // Shared by an input of no bytes and one of white space alone.
    const auto empty = juce::Result::fail ("Enter a preset name.");
    if (utf8.empty())
        return empty;

    std::u32string codePoints;
    if (!decodeUtf8 (utf8, codePoints))
        return juce::Result::fail ("Preset name is not valid UTF-8.");

    // The half-open range [begin, end) shrinks from both sides; comparing the two indices in each
    // loop lets a name of white space alone end with begin == end instead of running past the
    // data.
    size_t begin = 0, end = codePoints.size();
    while (begin < end && isWhiteSpace (codePoints[begin]))
        ++begin;
    while (end > begin && isWhiteSpace (codePoints[end - 1]))
        --end;
    // Only a view: codePoints must stay alive and unchanged while it is used.
    const std::u32string_view trimmed (codePoints.data() + begin, end - begin);

    if (trimmed.empty())
        return empty;
    if (trimmed.size() > kMaxCodePoints)
        return juce::Result::fail ("Preset names allow at most 80 characters; this one has " +
                                   juce::String ((juce::int64) trimmed.size()) + ".");
    if (std::any_of (trimmed.begin(), trimmed.end(), isControlOrReserved))
        return juce::Result::fail (refusedCharactersMessage (trimmed));

    const auto display = encodeUtf8 (trimmed);
    // Needed besides the character limit: 80 characters of four bytes each make 320 bytes, which
    // is over 255 even before the extension.
    if (display.size() + extension.size() > kMaxFileNameBytes)
        return juce::Result::fail (
            "Preset name is too long for a file name: use fewer or simpler characters.");

    // Decomposing before folding makes composed and decomposed spellings fold alike, and nfc then
    // brings the folded text to one form. U+00C9 and "E" followed by U+0301 both end as U+00E9.
    auto key = encodeUtf8 (unicode::nfc (unicode::caseFold (unicode::canonicalDecomposition (trimmed))));

    // back() needs a character, which the empty check above ensures. Trimming came first, so
    // "Lead. " is refused as well.
    if (display.back() == '.')
        return juce::Result::fail ("Preset names cannot end with a full stop: remove the final \".\" or add "
                                   "to the name.");
    // Tested on the folded key, so "Con" and "CON" are both caught.
    if (isReservedDeviceName (key))
    {
        // The user's own letters of the part that is a device name (the key keeps every dot).
        const auto dot = display.find ('.');
        // With no dot this is the whole name; "Aux.lead" is quoted as "Aux".
        const auto part = display.substr (0, dot);
        const auto quoted = "\"" + juce::String::fromUTF8 (part.data(), (int) part.size()) + "\"";
        return juce::Result::fail (dot == std::string::npos
                                       ? quoted + " is reserved for a device on Windows: add to the name or "
                                                  "choose another."
                                       : quoted + " before a full stop is reserved for a device on Windows: "
                                                  "change that part of the name.");
    }

    // Nothing can fail from here on, so both members are filled together. The cast to int cannot
    // overflow, since the length was limited above.
    out.name = juce::String::fromUTF8 (display.data(), (int) display.size());
    out.key = std::move (key);
    return juce::Result::ok();
}
} // namespace qb::text
