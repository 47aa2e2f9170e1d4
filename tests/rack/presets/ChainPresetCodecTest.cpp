// The chain preset file: the exact envelope the encoder writes, round trips, every refusal of
// the decoder with its message, the byte-level preflight and the 2 MiB limit.

#include "rack/presets/ChainPresetCodec.h"
#include "rack/presets/ChainPresetPreflight.h"

#include "tests/rack/engine/schema/SessionSeeds.h"
#include "tests/rack/presets/PresetTestSupport.h"

using namespace qb::rack::presets;
using qb::test::schemaTable;

namespace
{
// 2 MiB in bytes (2 * 1024 * 1024). The tests build inputs relative to it, so a changed limit has
// to be changed here too, or the rows on either side of the boundary stop meeting it.
constexpr size_t kLimit = 2097152;

// Passes the length along with the pointer, so the check covers the whole string rather than
// stopping at a zero byte.
bool preflight (const std::string& text)
{
    return detail::preflightChainPresetXml (text.data(), text.size());
}

/** A minimal envelope around `inner` (text placed inside the root element). */
std::string envelope (const std::string& inner,
                      const std::string& attributes = R"( formatVersion="1" name="N")")
{
    // Nothing is escaped or added: `inner` must already be markup, and `attributes` must start
    // with a space because it is joined straight onto the element name. There is no XML
    // declaration either, so rows built with this also show that the declaration is optional.
    return "<QB_RACK_CHAIN_PRESET" + attributes + ">" + inner + "</QB_RACK_CHAIN_PRESET>";
}

// Returns `depth` elements, one inside the other, the innermost empty: nested (2) is
// "<e><e></e></e>". Used alone, the outermost <e> is the root and counts towards the depth; placed
// inside an envelope, the depth is one more.
std::string nested (int depth)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<e>";
    for (int i = 0; i < depth; ++i)
        s += "</e>";
    return s;
}
} // namespace

TEST (ChainPresetCodec, EncodesTheExactEnvelopeAroundTheSessionElement)
{
    // The name holds each character that needs an escape in the header below: the ampersand, both
    // quotes, the angle brackets, and U+00E9, which must come out as the decimal reference &#233;
    // instead of raw UTF-8.
    const auto preset = qb::test::chainPreset (juce::String::fromUTF8 ("Vocal & \"Keys\" <caf\xC3\xA9>"));
    const auto bytes = qb::test::encodedPreset (preset);

    // Pins the layout byte for byte: CRLF line ends, an empty line after the declaration,
    // formatVersion before name and a two-space indent. The trailing space after <QB_RACK means
    // that the session element must carry attributes.
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                             "<QB_RACK_CHAIN_PRESET formatVersion=\"1\" name=\"Vocal &amp; &quot;Keys&quot; "
                             "&lt;caf&#233;&gt;\">\r\n"
                             "  <QB_RACK ";
    const std::string tail = "</QB_RACK_CHAIN_PRESET>\r\n";
    // Has to be an ASSERT: with fewer bytes than the tail, the unsigned subtraction below would
    // wrap around and substr would throw. It also keeps head and tail from overlapping.
    ASSERT_GT (bytes.size(), head.size() + tail.size());
    EXPECT_EQ (bytes.substr (0, head.size()), head);
    EXPECT_EQ (bytes.substr (bytes.size() - tail.size()), tail);
    // Searches all of the output, so a mark in front of the nested session would be found as well
    // as one at the start.
    EXPECT_EQ (bytes.find ("\xEF\xBB\xBF"), std::string::npos) << "no byte-order mark";

    // The one child is exactly the session encoder's element.
    const auto parsed = juce::parseXML (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()));
    // Stops the test here, because the next lines dereference the parsed element.
    ASSERT_NE (parsed, nullptr);
    ASSERT_EQ (parsed->getNumChildElements(), 1);
    // The child is printed again on a single line without a header, so the indentation it has
    // inside the file plays no part in the comparison. What remains is its tag, attributes and
    // children.
    EXPECT_EQ (parsed->getChildElement (0)
                   ->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine())
                   .toStdString(),
               qb::test::sessionElementText (preset.state));
    // Encoder and preflight must agree, otherwise a file that was just saved could not be opened
    // again.
    EXPECT_TRUE (detail::preflightChainPresetXml (bytes.data(), bytes.size()));
}

TEST (ChainPresetCodec, RoundTripKeepsTheNameUntrimmedAndTheSessionEqual)
{
    auto session = qb::test::factorySession();
    // Scalars are stored as bit patterns, so a float is converted before it goes into the slot.
    // 3.5 is exact in binary, which leaves no rounding to explain a mismatch.
    session.scalarBits[(size_t) qb::test::indexOf ("comp.ratio")] = qb::test::floatBits (3.5f);
    // The first name would lose its outer spaces to any trimming. The second holds U+212B, which
    // Unicode normalisation would turn into U+00C5, and U+1F3B8, which needs four bytes in UTF-8.
    // Both must come back unchanged.
    for (const auto& name :
         {juce::String ("  Spaced  "), juce::String::fromUTF8 ("\xE2\x84\xAB\xF0\x9F\x8E\xB8")})
    {
        const auto bytes = qb::test::encodedPreset ({name, session});
        // Declared inside the loop so that a decoder that failed to write a field could not pass
        // on what the previous round left there.
        ChainPreset decoded;
        ASSERT_TRUE (qb::test::decodeText (bytes, decoded).wasOk());
        EXPECT_EQ (decoded.name, name);
        EXPECT_TRUE (qb::test::sameSession (decoded.state, session));
    }

    // Sessions of every wire version, UI trees included.
    for (const auto& seed : qb::test::seedSessions (schemaTable()))
    {
        ChainPreset decoded;
        ASSERT_TRUE (qb::test::decodeText (qb::test::encodedPreset ({"Seed", seed}), decoded).wasOk());
        EXPECT_TRUE (qb::test::sameSession (decoded.state, seed));
    }
}

TEST (ChainPresetCodec, EncoderRefusesBadNamesAndSessionsWithoutTouchingTheOutput)
{
    auto invalid = qb::test::factorySession();
    // Puts one scalar far out of range while the rest of the session stays as the factory one, so
    // the refusal can only come from the check of this value.
    invalid.scalarBits[(size_t) qb::test::indexOf ("comp.ratio")] = qb::test::floatBits (1.0e9f);

    struct Row
    {
        const char* label;
        ChainPreset preset;
        const char* message;
    };
    // The two long names hit different checks. At 2097153 characters the name itself is too large.
    // At 2096152 it passes that check, but the escaped envelope and the session take the whole
    // output past 2097152 bytes, which gives the output message. U+FFFE likewise passes as a name
    // and is refused only once the output is checked as XML.
    const Row rows[]{
        {"empty name", qb::test::chainPreset (""), "Chain preset name is empty or too large."},
        {"white space name", qb::test::chainPreset (" \t\n"), "Chain preset name is empty or too large."},
        {"name over 2 MiB", qb::test::chainPreset (juce::String::repeatedString ("x", (int) kLimit + 1)),
         "Chain preset name is empty or too large."},
        {"invalid session", {"Name", invalid}, "Invalid Rozu session."},
        {"output over 2 MiB", qb::test::chainPreset (juce::String::repeatedString ("x", (int) kLimit - 1000)),
         "Chain preset output is too large or invalid XML."},
        {"non-character in the name", qb::test::chainPreset (juce::String::fromUTF8 ("a\xEF\xBF\xBE")),
         "Chain preset output is too large or invalid XML."},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        // Starts with known content, so an encoder that cleared the block or wrote part of a file
        // before failing would be noticed.
        juce::MemoryBlock out ("keep", 4);
        // A successful result has an empty error message, so a row that is wrongly accepted fails
        // here too.
        EXPECT_EQ (encodeChainPreset (row.preset, schemaTable(), out).getErrorMessage(),
                   juce::String (row.message));
        EXPECT_EQ (qb::test::bytesOf (out), "keep");
    }
}

TEST (ChainPresetCodec, DecoderRefusesEachFaultWithItsMessageAndLeavesThePresetAlone)
{
    const auto valid = qb::test::encodedPreset (qb::test::chainPreset ("Valid"));
    const auto session = qb::test::sessionElementText (qb::test::factorySession());
    // Changes the first occurrence only, in a copy of the valid file. If `from` is absent, the
    // EXPECT names it and the replace call then throws, so a row can't silently test an unchanged
    // file. The lambda returns by value; a reference to the local string would dangle.
    const auto replaced = [&] (const std::string& from, const std::string& to)
    {
        auto s = valid;
        const auto at = s.find (from);
        EXPECT_NE (at, std::string::npos) << from;
        return s.replace (at, from.size(), to);
    };

    const char* const kSize = "Chain preset exceeds the byte limit or is empty.";
    const char* const kMalformed = "Malformed or excessive chain preset XML.";
    const char* const kEnvelope = "Unsupported chain preset envelope.";
    // Builds a0 to a64, each with a leading space. The names are distinct so that the preflight's
    // refusal of duplicate attributes doesn't answer first with the malformed message.
    std::string extraAttributes;
    for (int i = 0; i < 65; ++i)
        extraAttributes += " a" + std::to_string (i) + "=\"\"";
    struct Row
    {
        const char* label;
        std::string bytes;
        const char* message; // nullptr: accepted
    };
    // The messages show which stage refuses: size, then the preflight (malformed), then the
    // envelope, then the session. Renaming only the start tag leaves the end tag unmatched, hence
    // malformed; renaming both reaches the envelope check. Likewise 21 nested elements are within
    // the preflight's 64 and fail later. Trailing spaces after the root are legal, so the padded
    // file of exactly 2097152 bytes is accepted and one more byte is not. The root tag may differ
    // in letter case, but the session tag and the attribute names may not.
    const Row rows[]{
        {"one byte over 2 MiB", valid + std::string (kLimit + 1 - valid.size(), ' '), kSize},
        {"padded to exactly 2 MiB", valid + std::string (kLimit - valid.size(), ' '), nullptr},
        {"text after the root", valid + "x", kMalformed},
        {"doctype", "<!DOCTYPE x>" + valid.substr (valid.find ("<QB_RACK_CHAIN")), kMalformed},
        {"byte-order mark", "\xEF\xBB\xBF" + valid, nullptr},
        {"UI_BLOB with a child", envelope ("<UI_BLOB><x/></UI_BLOB>" + session), "Malformed session XML."},
        {"nested deeper than the content check allows", envelope (nested (21) + session), kEnvelope},
        {"other root", replaced ("QB_RACK_CHAIN_PRESET formatVersion", "QB_RACK_CHAIN_PRESETS formatVersion"),
         kMalformed},
        {"other root, closed", "<X formatVersion=\"1\" name=\"N\">" + session + "</X>", kEnvelope},
        {"root in another letter case",
         "<qb_rack_chain_preset formatVersion=\"1\" name=\"N\">" + session + "</qb_rack_chain_preset>",
         nullptr},
        {"formatVersion 1.0", replaced ("formatVersion=\"1\"", "formatVersion=\"1.0\""), kEnvelope},
        {"formatVersion with a space", replaced ("formatVersion=\"1\"", "formatVersion=\" 1\""), kEnvelope},
        {"formatVersion 2", replaced ("formatVersion=\"1\"", "formatVersion=\"2\""), kEnvelope},
        {"third attribute", replaced ("formatVersion=\"1\"", "formatVersion=\"1\" extra=\"\""), kEnvelope},
        {"name missing", replaced (" name=\"Valid\"", " other=\"Valid\""), kEnvelope},
        {"attribute name in another case", replaced (" name=", " Name="), kEnvelope},
        {"name of only spaces", replaced ("name=\"Valid\"", "name=\"   \""), kEnvelope},
        {"no session", envelope (""), "Chain preset has no Rozu session."},
        {"comment only inside the root", envelope ("<!-- no session -->"),
         "Chain preset has no Rozu session."},
        {"another element first", envelope ("<QB_RACK_X/>" + session),
         "Chain preset must contain exactly one Rozu session."},
        {"two sessions", envelope (session + session), "Chain preset must contain exactly one Rozu session."},
        {"empty session", envelope ("<QB_RACK/>"), "Unsupported or invalid Rozu session."},
        {"session in another letter case",
         envelope (juce::String (session)
                       .replace ("<QB_RACK ", "<qb_rack ")
                       .replace ("</QB_RACK>", "</qb_rack>")
                       .toStdString()),
         "Unsupported or invalid Rozu session."},
        {"comments around the session", envelope ("<!-- a -->" + session + "<!-- b -->"), nullptr},
        // More attributes than the shared reader takes: the envelope's fault, not the session text's.
        {"65 attributes on the root",
         replaced ("formatVersion=\"1\"", "formatVersion=\"1\"" + extraAttributes), kEnvelope},
    };

    // Each row decodes into a copy of this preset, and a refusal must leave both its name and its
    // state as they are here.
    ChainPreset sentinel{"sentinel", qb::test::factorySession()};
    sentinel.state.focus = "comp";
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        // A new copy for each row, since an accepted row overwrites it and would spoil the
        // comparison for the next refusal.
        auto out = sentinel;
        const auto result = qb::test::decodeText (row.bytes, out);
        // Accepted rows check the result alone; the round-trip test compares the contents.
        if (row.message == nullptr)
        {
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        }
        else
        {
            EXPECT_EQ (result.getErrorMessage(), juce::String (row.message));
            EXPECT_EQ (out.name, "sentinel");
            EXPECT_TRUE (qb::test::sameSession (out.state, sentinel.state));
        }
    }

    // These call the decoder directly, because a std::string can't supply a null pointer. A null
    // pointer with a nonzero size and a valid pointer with size zero are both reported as a size
    // fault.
    ChainPreset out;
    EXPECT_EQ (decodeChainPreset (nullptr, 10, schemaTable(), out).getErrorMessage(), juce::String (kSize));
    EXPECT_EQ (decodeChainPreset (valid.data(), 0, schemaTable(), out).getErrorMessage(),
               juce::String (kSize));
}

TEST (ChainPresetPreflight, AcceptsOnlyTheRestrictedShape)
{
    const std::string root = "<r/>";
    struct Row
    {
        const char* label;
        std::string text;
        bool accepted;
    };
    // Most rows differ from an accepted document in one point, so the label tells which rule
    // broke. The byte rows sit on the edges of UTF-8: E0 80 BC is an overlong "<" (U+003C), ED A0
    // 80 is the surrogate U+D800, and F4 90 80 80 is U+110000, one past the last code point.
    // Encoding names are taken as "UTF-8" or "utf-8" but not in mixed case. White space, or a
    // byte-order mark and a newline, may come before the declaration.
    const Row rows[]{
        {"no declaration", root, true},
        {"plain declaration", "<?xml version=\"1.0\"?>" + root, true},
        {"declaration with encoding and standalone",
         "<?xml version='1.0' encoding=\"utf-8\" standalone='yes' ?>\n" + root, true},
        {"white space before the declaration", "\r\n \t<?xml version=\"1.0\"?>" + root, true},
        {"a mark and a newline before the declaration", "\xEF\xBB\xBF\n<?xml version=\"1.0\"?>" + root, true},
        {"text before the declaration", "x<?xml version=\"1.0\"?>" + root, false},
        {"version 1.1", "<?xml version=\"1.1\"?>" + root, false},
        {"encoding in mixed case", "<?xml version=\"1.0\" encoding=\"Utf-8\"?>" + root, false},
        {"encoding Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + root, false},
        {"standalone before encoding", "<?xml version=\"1.0\" standalone=\"no\" encoding=\"UTF-8\"?>" + root,
         false},
        {"encoding twice", "<?xml version=\"1.0\" encoding=\"UTF-8\" encoding=\"UTF-8\"?>" + root, false},
        {"no space after <?xml", "<?xmlversion=\"1.0\"?>" + root, false},
        {"pseudo-attribute without space", "<?xml version=\"1.0\"encoding=\"UTF-8\"?>" + root, false},
        {"mismatched quotes in version", "<?xml version=\"1.0'?>" + root, false},
        {"comments before, inside and after", "<!-- a --><r><!-- b --></r><!-- c -->", true},
        {"comment with -- inside", "<!-- a -- b -->" + root, false},
        {"unterminated comment", "<!-- a " + root, false},
        {"CDATA", "<r><![CDATA[x]]></r>", false},
        {"processing instruction after the declaration", "<?xml version=\"1.0\"?><?pi x?>" + root, false},
        {"doctype", "<!DOCTYPE r>" + root, false},
        {"text between tags", "<r>x</r>", false},
        {"white space between tags", "<r>\r\n\t </r>\n", true},
        {"byte 0xC0", "<r a=\"\xC0\x80\"/>", false},
        {"encoded surrogate", "<r a=\"\xED\xA0\x80\"/>", false},
        {"U+FFFE", "<r/><!-- \xEF\xBF\xBE -->", false},
        {"U+FFFF", "<r/><!-- \xEF\xBF\xBF -->", false},
        {"above U+10FFFF", "<r/><!-- \xF4\x90\x80\x80 -->", false},
        {"overlong three-byte form", "<r/><!-- \xE0\x80\xBC -->", false},
        {"lone continuation byte", "<r/><!-- \x80 -->", false},
        {"sequence cut at the end", "<r/>\xE2\x82", false},
        {"four-byte character", "<r a=\"\xF0\x9F\x8E\xB8\"/>", true},
        {"control character", "<r a=\"\x01\"/>", false},
        {"reference to 0", "<r a=\"&#0;\"/>", false},
        {"reference to U+D800", "<r a=\"&#xD800;\"/>", false},
        {"reference to U+110000", "<r a=\"&#x110000;\"/>", false},
        {"huge decimal reference", "<r a=\"&#99999999999999999999;\"/>", false},
        {"upper-case X reference", "<r a=\"&#X41;\"/>", false},
        {"reference without digits", "<r a=\"&#;\"/>", false},
        {"unknown entity", "<r a=\"&nbsp;\"/>", false},
        {"bare ampersand", "<r a=\"a & b\"/>", false},
        {"reference to U+10FFFF", "<r a=\"&#x10FFFF;\"/>", true},
        {"reference to tab and apos", "<r a=\"&#9;&apos;&#x9;&lt;&gt;&amp;&quot;\"/>", true},
        {"less-than in a value", "<r a=\"<\"/>", false},
        {"duplicate attribute", "<r a=\"1\" a=\"2\"/>", false},
        {"attributes without space between", "<r a=\"1\"b=\"2\"/>", false},
        {"unquoted value", "<r a=1/>", false},
        {"second top-level element", "<r/><s/>", false},
        {"unclosed element", "<r>", false},
        {"end tag mismatch", "<r><s></r></s>", false},
        {"stray end tag", "</r>", false},
        {"end of input inside a tag", "<r a=\"1\"", false},
        {"name starting with a digit", "<1r/>", false},
        {"empty input after a mark", "\xEF\xBB\xBF", false},
        {"only a comment", "<!-- x -->", false},
        {"64 nested elements", nested (64), true},
        {"65 nested elements", nested (65), false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        EXPECT_EQ (preflight (row.text), row.accepted);
    }
}

TEST (ChainPresetPreflight, CountsElementsAndAttributesTogetherUpTo32768)
{
    // The root counts as one element, so the child loop starts at 1, and the children are siblings
    // to stay clear of the depth limit. All attributes sit on the root under distinct names, which
    // avoids the duplicate check.
    const auto build = [] (int elements, int attributes)
    {
        std::string s = "<r";
        for (int i = 0; i < attributes; ++i)
            s += " a" + std::to_string (i) + "=\"\"";
        s += ">";
        for (int i = 1; i < elements; ++i)
            s += "<e/>";
        return s + "</r>";
    };
    // 16384 + 16384 is exactly 32768 and passes; one more attribute makes 32769 and fails. The
    // last case reaches 32769 with elements alone, so the limit holds for the sum and not only for
    // a mixture. The preflight has no smaller limit per element: here it takes 16384 attributes on
    // one tag.
    EXPECT_TRUE (preflight (build (16384, 16384)));
    EXPECT_FALSE (preflight (build (16384, 16385)));
    EXPECT_FALSE (preflight (build (32769, 0)));
}
