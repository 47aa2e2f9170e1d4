// Preset names: every refusal message, the equivalence key (letter case, Unicode form, full
// case folding) and the names reserved on some supported platform.

#include "rack/presets/PortablePresetName.h"

#include <gtest/gtest.h>

using qb::rack::presets::PortablePresetName;
using qb::rack::presets::portablePresetName;

namespace
{
const char* const kEmpty = "Enter a preset name.";
const char* const kUtf8 = "Preset name is not valid UTF-8.";
const char* const kLength = "Preset names allow at most 80 Unicode characters.";
const char* const kControl = "Preset name contains a control or reserved filename character.";
const char* const kReserved = "Preset name is reserved on a supported platform.";
const char* const kFileName = "Preset name is too long for a file name: use fewer or simpler characters.";

// Repeats a whole UTF-8 sequence, so the count is in characters, not bytes: 80 times "\xC3\xA9" is
// 80 code points but 160 bytes.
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
    // A failure is recorded but does not stop the test. The key is then returned empty, so two
    // refused names would compare equal, and this check is what exposes them.
    EXPECT_TRUE (result.wasOk()) << name << ": " << result.getErrorMessage();
    return out.key;
}
} // namespace

TEST (PortablePresetName, EachRuleRefusesWithItsOwnMessageAndLeavesTheOutputAlone)
{
    struct Row
    {
        const char* label;
        // A std::string and not a char pointer, so that the "zero byte" row can carry its zero
        // with an explicit length of 3.
        std::string input;
        const char* message; // nullptr: accepted
    };
    // Several rows fix the order of the rules. A bad byte is refused even next to white space that
    // trimming would remove, while the 80-character limit applies after trimming. 60 four-byte
    // characters and "abc" are just 63 code points, but 240 + 3 + 13 = 256 bytes, so the file name
    // rule refuses them. Some literals are split because a following b would be read as part of
    // the hex escape.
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
        {"80 accented letters", repeat ("\xC3\xA9", 80), nullptr},
        {"81 code points", repeat ("a", 81), kLength},
        {"decomposed letters count twice", repeat ("e\xCC\x81", 41), kLength},
        {"80 code points after trimming", "  " + repeat ("b", 80) + "\t", nullptr},
        // The file name is the name and ".qbrackpreset" (13 bytes), at most 255 bytes.
        {"80 three-byte characters (a 253-byte file name)", repeat ("\xE2\x82\xAC", 80), nullptr},
        {"a 255-byte file name", repeat ("\xF0\x9F\x8E\xB5", 60) + "ab", nullptr},
        {"a 256-byte file name", repeat ("\xF0\x9F\x8E\xB5", 60) + "abc", kFileName},
        {"80 four-byte characters", repeat ("\xF0\x9F\x8E\xB5", 80), kFileName},
        {"tab inside", "a\tb", kControl},
        {"zero byte", std::string ("a\0b", 3), kControl},
        {"DEL", "a\x7F", kControl},
        {"C1 control",
         "a\xC2\x85"
         "b",
         kControl},
        {"solidus", "a/b", kControl},
        {"colon", "a:b", kControl},
        {"reverse solidus", "a\\b", kControl},
        {"vertical line", "a|b", kControl},
        {"full-width solidus",
         "a\xEF\xBC\x8F"
         "b",
         nullptr},
        {"line separator inside",
         "a\xE2\x80\xA8"
         "b",
         nullptr},
        {"ends with a full stop", "x.", kReserved},
        {"dot", ".", kReserved},
        {"dot dot", "..", kReserved},
        {"begins with a full stop", ".x", nullptr},
        {"CON", "CON", kReserved},
        {"con with extension", "con.txt", kReserved},
        {"mixed case Aux", "aUx", kReserved},
        {"nul", "NUL.tar.gz", kReserved},
        {"CONIN$", "CONIN$", kReserved},
        {"conout$", "conout$.x", kReserved},
        {"COM1", "COM1", kReserved},
        {"lpt9", "lpt9.txt", kReserved},
        {"COM superscript one with extension", "COM\xC2\xB9.txt", kReserved},
        {"lpt superscript three", "lpt\xC2\xB3", kReserved},
        {"com0", "com0", nullptr},
        {"com10", "com10", nullptr},
        {"console", "console", nullptr},
        {"con followed by space and more", "con x", nullptr},
        {"com superscript four", "com\xE2\x81\xB4", nullptr},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        // Recognisable old values, so that a refusal which has already written the trimmed name or
        // the key is noticed.
        PortablePresetName out{"previous", "previous-key"};
        const auto result = portablePresetName (row.input, out);
        if (row.message == nullptr)
        {
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
            EXPECT_FALSE (out.key.empty());
        }
        else
        {
            EXPECT_EQ (result.getErrorMessage(), juce::String (row.message));
            EXPECT_EQ (out.name, "previous");
            EXPECT_EQ (out.key, "previous-key");
        }
    }
}

TEST (PortablePresetName, TrimsUnicodeWhiteSpaceButKeepsTheRestOfTheNameUnchanged)
{
    PortablePresetName out;
    // Leading ideographic space and tab, trailing no-break space: trimming covers more than ASCII.
    // The two spaces inside must survive in both the name and the key, so "Vocal  Take" and "Vocal
    // Take" stay different names.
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
    // Lower-casing character by character would not pass these rows. Sharp s has to grow into two
    // letters, so that both spellings of the street become "strasse", and both sigmas must end as
    // one letter. The rows with marks and jamo need Unicode normalization, which also puts
    // combining marks into one fixed order.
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

    EXPECT_NE (keyOf ("Caf\xC3\xA9"), keyOf ("Cafe")) << "an accent is not ignored";
    // The rows above would also hold if the keys were decomposed. Comparing with exact bytes pins
    // the composed form: e and its combining accent, three bytes, become the two bytes C3 A9.
    EXPECT_EQ (keyOf ("Cafe\xCC\x81"), "caf\xC3\xA9") << "the key is composed (NFC)";
    // Three jamo of three bytes each become one syllable of three bytes, so composition has to
    // cover Hangul as well as accented letters.
    EXPECT_EQ (keyOf ("\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"), "\xED\x95\x9C")
        << "jamo compose to the syllable";
}
