// Preset names: every refusal message (each names the character or the rule at fault), the
// equivalence key (letter case, Unicode form, full case folding), the names reserved on some
// supported platform, and the file-name length each kind's extension leaves.

#include "foundation/text/PortablePresetName.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using qb::text::PortablePresetName;

namespace
{
// Expected both for an empty string and for a name made up only of white space, so the table
// checks that emptiness is judged after trimming. These texts are compared whole, so a change of
// wording in the refusal has to be made here too.
const char* const kEmpty = "Enter a preset name.";
const char* const kUtf8 = "Preset name is not valid UTF-8.";
// This limit counts UTF-8 bytes with the extension, while the 80-character limit counts code
// points. A name can pass one and fail the other: 80 four-byte characters are 320 bytes before the
// extension is added.
const char* const kFileName = "Preset name is too long for a file name: use fewer or simpler characters.";
const char* const kEndsWithFullStop =
    "Preset names cannot end with a full stop: remove the final \".\" or add to the name.";
// The file-name rows in the table below are worked out for the length of this extension; a longer
// or shorter one moves the point where a name is refused.
const char* const kChainExtension = ".qbrackpreset";

// Fixes the extension so that the tests can call with two arguments. The qualified call inside
// reaches the three-argument function under test.
juce::Result portablePresetName (std::string_view name, PortablePresetName& out)
{
    return qb::text::portablePresetName (name, kChainExtension, out);
}

// `count` is the number of code points left after trimming, not bytes or visible letters: 41 times
// "e" plus a combining accent is reported as 82.
std::string lengthMessage (int count)
{
    return "Preset names allow at most 80 characters; this one has " + std::to_string (count) + ".";
}
// `named` carries its own article and the character in brackets. For several characters it is the
// whole list, joined by commas and a final "or".
std::string containsMessage (const std::string& named)
{
    return "Preset names cannot contain " + named + ".";
}
// For a name that is a device name as a whole. `part` keeps the letters as typed, so "aUx" is
// quoted as "aUx".
std::string deviceMessage (const std::string& part)
{
    return "\"" + part + "\" is reserved for a device on Windows: add to the name or choose another.";
}
// For a device name followed by a full stop. `part` ends before the first one: "NUL.tar.gz" quotes
// only "NUL".
std::string deviceBeforeFullStopMessage (const std::string& part)
{
    return "\"" + part +
           "\" before a full stop is reserved for a device on Windows: change that part of the name.";
}

// Counts pieces, not bytes: a two-byte letter repeated 80 times gives 160 bytes but 80 code
// points. A count of zero gives an empty string.
std::string repeat (std::string_view piece, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += piece;
    return s;
}

/** The key of a name that must pass. */
std::string keyOf (std::string_view name)
{
    PortablePresetName out;
    const auto result = portablePresetName (name, out);
    // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value. It
    // also guards the comparisons below: two refused names would both yield the key of an
    // untouched `out`, and could compare equal without it.
    EXPECT_TRUE (result.wasOk()) << name << ": " << result.getErrorMessage();
    return out.key;
}
} // namespace

// Runs each row through the two-argument helper with an output that already holds values, then
// checks either acceptance or the exact message together with an unchanged output.
TEST (PortablePresetName, EachRefusalNamesWhatToChangeAndLeavesTheOutputAlone)
{
    struct Row
    {
        const char* label;
        std::string input;
        std::optional<std::string> message; // empty: accepted
    };
    const std::optional<std::string> accepted;
    // Some literals are split after an escape because a hex escape takes in every hex digit that
    // follows: "\x85b" would be read as one escape, not as a byte and the letter b. The zero-byte
    // row passes its length of 3, since a plain literal would end at the zero.
    const Row rows[]{
        {"empty", "", kEmpty},
        {"only spaces, tabs, no-break and ideographic spaces", " \t\xC2\xA0\xE3\x80\x80 ", kEmpty},
        {"lone continuation byte", "a\x80", kUtf8},
        {"overlong slash", "a\xC0\xAF", kUtf8},
        {"overlong three-byte", "\xE0\x80\xAF", kUtf8},
        {"encoded surrogate", "\xED\xA0\x80", kUtf8},
        {"above U+10FFFF", "\xF4\x90\x80\x80", kUtf8},
        {"truncated sequence", "abc\xE2\x82", kUtf8},
        {"invalid byte in trimmed white space", "Name \xFF", kUtf8},
        {"80 accented letters", repeat ("\xC3\xA9", 80), accepted},
        {"81 code points", repeat ("a", 81), lengthMessage (81)},
        {"decomposed letters count twice", repeat ("e\xCC\x81", 41), lengthMessage (82)},
        {"80 code points after trimming", "  " + repeat ("b", 80) + "\t", accepted},
        // The file name is the name and ".qbrackpreset" (13 bytes), at most 255 bytes.
        {"80 three-byte characters (a 253-byte file name)", repeat ("\xE2\x82\xAC", 80), accepted},
        {"a 255-byte file name", repeat ("\xF0\x9F\x8E\xB5", 60) + "ab", accepted},
        {"a 256-byte file name", repeat ("\xF0\x9F\x8E\xB5", 60) + "abc", kFileName},
        {"80 four-byte characters", repeat ("\xF0\x9F\x8E\xB5", 80), kFileName},
        // Each refused character is named, as the person typed it.
        {"tab inside", "a\tb", containsMessage ("a tab")},
        {"line feed inside", "line\nbreak", containsMessage ("a line break")},
        {"zero byte", std::string ("a\0b", 3), containsMessage ("an invisible control character (U+0000)")},
        {"DEL", "a\x7F", containsMessage ("an invisible control character (U+007F)")},
        {"C1 control",
         "a\xC2\x85"
         "b",
         containsMessage ("an invisible control character (U+0085)")},
        {"slash", "Drums/Bus", containsMessage ("a slash (/)")},
        {"colon", "a:b", containsMessage ("a colon (:)")},
        {"backslash", "a\\b", containsMessage ("a backslash (\\)")},
        {"vertical bar", "a|b", containsMessage ("a vertical bar (|)")},
        {"asterisk", "x*", containsMessage ("an asterisk (*)")},
        {"question mark", "Why?", containsMessage ("a question mark (?)")},
        {"double quote", "The \"One\"", containsMessage ("a double quote (\")")},
        {"angle brackets", "<a>", containsMessage ("a less-than sign (<) or a greater-than sign (>)")},
        {"several, each named once in typing order", "a/b:c/d*e",
         containsMessage ("a slash (/), a colon (:) or an asterisk (*)")},
        {"full-width solidus",
         "a\xEF\xBC\x8F"
         "b",
         accepted},
        {"line separator inside",
         "a\xE2\x80\xA8"
         "b",
         accepted},
        {"comma, semicolon, number and at signs", "Vocal, bright; #2 @home", accepted},
        // A full stop at the end is named as the rule; a device name quotes the user's letters.
        {"ends with a full stop", "Drums.v2.", kEndsWithFullStop},
        {"dot", ".", kEndsWithFullStop},
        {"dot dot", "..", kEndsWithFullStop},
        {"begins with a full stop", ".x", accepted},
        {"CON", "CON", deviceMessage ("CON")},
        {"con with extension", "con.txt", deviceBeforeFullStopMessage ("con")},
        {"mixed case Aux", "aUx", deviceMessage ("aUx")},
        {"nul", "NUL.tar.gz", deviceBeforeFullStopMessage ("NUL")},
        {"CONIN$", "CONIN$", deviceMessage ("CONIN$")},
        {"conout$", "conout$.x", deviceBeforeFullStopMessage ("conout$")},
        {"COM1", "COM1", deviceMessage ("COM1")},
        {"lpt9", "lpt9.txt", deviceBeforeFullStopMessage ("lpt9")},
        {"COM superscript one with extension", "COM\xC2\xB9.txt",
         deviceBeforeFullStopMessage ("COM\xC2\xB9")},
        {"lpt superscript three", "lpt\xC2\xB3", deviceMessage ("lpt\xC2\xB3")},
        {"com0", "com0", accepted},
        {"com10", "com10", accepted},
        {"console", "console", accepted},
        {"con followed by space and more", "con x", accepted},
        {"com superscript four", "com\xE2\x81\xB4", accepted},
        // Names in other scripts follow the same rules and get the same messages.
        {"Japanese with an ideographic space inside",
         "\xE3\x83\x9C\xE3\x83\xBC\xE3\x82\xAB\xE3\x83\xAB\xE3\x80\x80\xE6\x98\x8E\xE3\x82\x8B\xE3\x81\x84",
         accepted},
        {"Greek with a slash", "\xCE\xA6\xCF\x89\xCE\xBD\xCE\xAE/\xCE\x9C\xCF\x80\xCE\xAC\xCF\x83\xCE\xBF",
         containsMessage ("a slash (/)")},
        {"Arabic with a colon", "\xD8\xB5\xD9\x88\xD8\xAA: \xD9\x86\xD9\x82\xD9\x8A",
         containsMessage ("a colon (:)")},
        {"emoji", "\xF0\x9F\x8E\xB8 Drums \xF0\x9F\xA5\x81", accepted},
        {"emoji and a question mark", "\xF0\x9F\x8E\xB8?", containsMessage ("a question mark (?)")},
        {"combining accent before a final full stop", "Cafe\xCC\x81.", kEndsWithFullStop},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        // Filled in beforehand so that a refusal which clears or half-writes the output shows up.
        // It is made anew for each row, so no row sees another's result.
        PortablePresetName out{"previous", "previous-key"};
        const auto result = portablePresetName (row.input, out);
        if (!row.message.has_value())
        {
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
            // Only the presence of a key is checked here; its contents are pinned by the tests
            // further down.
            EXPECT_FALSE (out.key.empty());
        }
        else
        {
            // Decoded as UTF-8 because a message quoting the user's letters may hold non-ASCII
            // bytes, as in "COM" with a superscript one. Stopping at the first zero byte loses
            // nothing, as the message for a zero byte spells it U+0000.
            EXPECT_EQ (result.getErrorMessage(), juce::String::fromUTF8 (row.message->c_str()));
            EXPECT_EQ (out.name, "previous");
            EXPECT_EQ (out.key, "previous-key");
        }
    }
}

// Calls the three-argument function directly, since the helper above fixes the extension. The name
// has only 61 code points, so the 80-character limit plays no part and the file-name length alone
// decides.
TEST (PortablePresetName, TheFileNameLimitCountsTheExtensionItIsGiven)
{
    // 60 four-byte characters and "a": 241 bytes; with a 13-byte extension 254, with 14 255,
    // with 15 256.
    const auto name = repeat ("\xF0\x9F\x8E\xB5", 60) + "a";
    PortablePresetName out;
    EXPECT_TRUE (qb::text::portablePresetName (name, ".qbrackpreset", out).wasOk());
    EXPECT_TRUE (qb::text::portablePresetName (name, ".qbdelaypreset", out).wasOk());
    EXPECT_EQ (qb::text::portablePresetName (name, ".qbdelaypresets", out).getErrorMessage(), kFileName);
}

// White space is cut at both ends only. The two spaces inside stay in the name and also in the
// key, which differs from the name here just in letter case.
TEST (PortablePresetName, TrimsUnicodeWhiteSpaceButKeepsTheRestOfTheNameUnchanged)
{
    PortablePresetName out;
    // ASSERT, as the comparisons after it mean nothing if the name was refused.
    ASSERT_TRUE (portablePresetName ("\xE3\x80\x80\t Vocal  Take\xC2\xA0 ", out).wasOk());
    EXPECT_EQ (out.name, "Vocal  Take");
    EXPECT_EQ (out.key, "vocal  take");
}

TEST (PortablePresetName, EquivalentSpellingsShareOneKey)
{
    struct Row
    {
        const char* label;
        const char* a;
        const char* b;
    };
    // Each pair needs case folding, normalisation or trimming to meet. Full folding turns one
    // sharp s into two letters, so both spellings of the street become "strasse"; capital and
    // final sigma both fold to the ordinary small sigma; and the two marks on "a" are put into one
    // canonical order.
    const Row same[]{
        {"precomposed e acute and e + combining acute", "Caf\xC3\xA9", "Cafe\xCC\x81"},
        {"letter case", "Vocal Clean", "vOCAL cLEAN"},
        {"sharp s and SS",
         "Stra\xC3\x9F"
         "e",
         "STRASSE"},
        {"capital sharp s", "\xE1\xBA\x9E", "ss"},
        {"Angstrom sign and A with ring", "\xE2\x84\xAB", "\xC3\xA5"},
        {"combining marks in either order", "a\xCC\x81\xCC\xA3", "a\xCC\xA3\xCC\x81"},
        {"Hangul syllable and its jamo", "\xED\x95\x9C", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"},
        {"Greek final sigma folds", "\xCE\xA3", "\xCF\x82"},
        {"surrounding white space", "  Bass  ", "bass"},
    };
    for (const auto& row : same)
    {
        SCOPED_TRACE (row.label);
        EXPECT_EQ (keyOf (row.a), keyOf (row.b));
    }

    // The opposite check: a key that dropped accents would pass the whole table above and yet
    // merge two different names.
    EXPECT_NE (keyOf ("Caf\xC3\xA9"), keyOf ("Cafe")) << "an accent is not ignored";
    // Equal keys alone would not show which form is stored, since decomposed keys would match each
    // other too. The literal pins it: six bytes go in and the five of "caf" plus a precomposed
    // letter come out.
    EXPECT_EQ (keyOf ("Cafe\xCC\x81"), "caf\xC3\xA9") << "the key is composed (NFC)";
    // Three jamo of three bytes each become one three-byte syllable.
    EXPECT_EQ (keyOf ("\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"), "\xED\x95\x9C")
        << "jamo compose to the syllable";
}
