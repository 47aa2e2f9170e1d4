// The shared check in front of JUCE's XML parser. Its rules on UTF-8, declarations, references
// and depth are tested through the session's check (tests/rack/engine/schema/SessionXmlCodecTest);
// here: where processing instructions may stand, one document element, the depth and the number
// of every element, references the text ends inside, a reader's own rule, and the checked parse: the tree
// JUCE's parser gives, what it refuses and why, and its time in proportion to the text.

#include "foundation/text/XmlCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using qb::text::xmlTextSafe;

TEST (XmlCheck, ProcessingInstructionsStandOnlyBeforeTheFirstElement)
{
    struct Row
    {
        const char* label;
        const char* text;
        bool safe;
    };
    // The column tells what this check alone answers, not whether the text is well formed: the
    // last row has no "?>" and still passes here. The CDATA row is refused although "<?" is plain
    // character data there.
    const Row rows[]{
        {"the declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<a><b/></a>", true},
        {"instructions and comments before the root", "<?a?><!--c--><?b x?>\n<a/>", true},
        {"text and comments inside", "<a>b<!--c-->d<![CDATA[e]]></a>", true},
        {"an opener inside CDATA", "<a><![CDATA[<?x?>]]></a>", false},
        {"an instruction before text", "<a><?x?>b</a>", false},
        {"an instruction before an element", "<a><?x?><b/></a>", false},
        {"an instruction at the end of the content", "<a>b<?x?></a>", false},
        {"an instruction inside a tag", "<a <?x?>/>", false},
        {"an instruction after the root", "<a/><?x?>", false},
        {"an opener without its end", "<a>b<?</a>", false},
        {"an unterminated instruction before the root", "<?x <a>b</a>", true},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        EXPECT_EQ (xmlTextSafe (row.text), row.safe);
    }
}

TEST (XmlCheck, OneDocumentElementAndEveryElementCountsTowardsTheDepthAndTheNumber)
{
    // Wraps the innermost piece in that many open elements: nested (1, "<e/>") is "<a><e/></a>".
    // The innermost element adds a level of its own, so 63 wrappers make 64 levels.
    const auto nested = [] (int openElements, const std::string& innermost)
    {
        std::string text;
        for (int i = 0; i < openElements; ++i)
            text += "<a>";
        text += innermost;
        for (int i = 0; i < openElements; ++i)
            text += "</a>";
        return text;
    };
    const auto repeated = [] (const std::string& piece, int times)
    {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += piece;
        return text;
    };
    struct Row
    {
        const char* label;
        std::string text;
        bool taken;
    };
    // The root counts towards the number of elements, so the largest text taken has
    // kXmlMaxElements - 1 children. In the last row each piece holds two elements, so half the
    // maximum of them, for an even maximum, fills it and the root is the one too many.
    const std::vector<Row> rows{
        {"an element after the root", "<a/><b/>", false},
        {"an element with attributes after the root", "<a/><b k=\"1\"/>", false},
        {"an element after a closed root", "<a></a><b></b>", false},
        {"white space and a comment after the root", "<a/>\n <!-- c -->\n", true},
        {"64 levels, the innermost self-closing", nested (63, "<b/>"), true},
        {"65 levels, the innermost self-closing", nested (64, "<b/>"), false},
        {"65 levels, the innermost empty", nested (64, "<b></b>"), false},
        {"a self-closing root", "<a/>", true},
        {"as many elements as a text may hold",
         "<a>" + repeated ("<e/>", qb::text::kXmlMaxElements - 1) + "</a>", true},
        {"one element more", "<a>" + repeated ("<e/>", qb::text::kXmlMaxElements) + "</a>", false},
        {"one element more, in nested elements",
         "<a>" + repeated (nested (1, "<e/>"), qb::text::kXmlMaxElements / 2) + "</a>", false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        // The check and the checked parse must agree on each row. The limit is the text's own
        // length, so a refusal here cannot come from the length.
        EXPECT_EQ (xmlTextSafe (row.text), row.taken);
        EXPECT_EQ (qb::text::parseCheckedXml (row.text, {row.text.size()}) != nullptr, row.taken);
    }
}

TEST (XmlCheck, AReferenceTheTextEndsInsideIsRefusedBeforeJucesParserReadsIt)
{
    // JUCE 7.0.5's parser reads past the end of a numeric reference the text ends inside. Each is
    // copied to a buffer of its own size, so a read past it shows under AddressSanitizer.
    for (const std::string text : {"<a>&#x", "<a>&#", "<a>&#x4", "<a>&#65", "<a>&", "<a>&am", "<a k=\"&#x",
                                   "<a k=\"&#x41", "<a>&#x41;</a>&#x"})
    {
        SCOPED_TRACE (text);
        // A vector holds just these bytes, with no terminator after them. A std::string would have
        // a readable null there, and a read of one byte too many would go unnoticed.
        const std::vector<char> exact (text.begin(), text.end());
        const std::string_view bytes (exact.data(), exact.size());
        EXPECT_FALSE (xmlTextSafe (bytes));
        // Starts as none, so the expected textCheck can only come from the call.
        qb::text::XmlRefusal why = qb::text::XmlRefusal::none;
        EXPECT_EQ (qb::text::parseCheckedXml (bytes, {bytes.size()}, why), nullptr);
        EXPECT_EQ (why, qb::text::XmlRefusal::textCheck);
    }
}

TEST (XmlCheck, TheCheckedParseSaysWhatRefusedTheText)
{
    struct Row
    {
        const char* label;
        std::string text;
        std::size_t limit;
        qb::text::XmlRefusal why;
    };
    // The rows cover each stage in turn: the length, the text check, then the parse. The first two
    // share a text of 10 bytes, so only the limit, 64 or 4, decides between them. An unquoted
    // value and text with no element get past the text check and are refused by the parse.
    const std::vector<Row> rows{
        {"taken", "<a k=\"1\"/>", 64, qb::text::XmlRefusal::none},
        {"longer than the limit", "<a k=\"1\"/>", 4, qb::text::XmlRefusal::tooLong},
        {"an unknown entity", "<a>&e;</a>", 64, qb::text::XmlRefusal::textCheck},
        {"a second root", "<a/><b/>", 64, qb::text::XmlRefusal::textCheck},
        {"an unquoted value", "<a k=v/>", 64, qb::text::XmlRefusal::parse},
        {"no element at all", "just text", 64, qb::text::XmlRefusal::parse},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        // Starts from a reason other than the expected one, so a parse that leaves it untouched
        // fails the row, a successful parse included.
        auto why =
            row.why == qb::text::XmlRefusal::none ? qb::text::XmlRefusal::parse : qb::text::XmlRefusal::none;
        const auto parsed = qb::text::parseCheckedXml (row.text, {row.limit}, why);
        EXPECT_EQ (parsed != nullptr, row.why == qb::text::XmlRefusal::none);
        EXPECT_EQ (why, row.why);
    }
}

TEST (XmlCheck, AReadersRuleJudgesEveryElementThatOpensWithTheTextAfterIt)
{
    // Static, so that the rule below can reach it without a capture and stays convertible to a
    // plain function pointer. It outlives one run of the test, hence the clear.
    static std::vector<std::string> seen;
    seen.clear();
    const auto record = [] (std::string_view name, std::string_view rest)
    {
        // Keeps the name and up to three characters of what follows the tag's closing bracket: for
        // the root, whose attribute is already passed, that is "<b/".
        seen.emplace_back (std::string (name) + "|" + std::string (rest.substr (0, 3)));
        return name != "refused";
    };

    EXPECT_TRUE (xmlTextSafe ("<a k=\"v\"><b/><c>x</c></a>", record));
    EXPECT_EQ (seen, (std::vector<std::string>{"a|<b/", "c|x</"})) << "self-closing elements are not passed";

    // Only the second element, which has a closing tag, reaches the rule and is refused; the next
    // line shows that the self-closing one alone is let through.
    EXPECT_FALSE (xmlTextSafe ("<a><refused/><refused></refused></a>", record));
    EXPECT_TRUE (xmlTextSafe ("<a><refused/></a>", record));
}

TEST (XmlCheck, TheCheckedParseSkipsAByteOrderMarkAndParsesNothingTheCheckRefuses)
{
    // The three leading bytes are the UTF-8 byte-order mark. Reference 233 is U+00E9, which the
    // attribute must hold as the character C3 A9.
    const auto parsed = qb::text::parseCheckedXml ("\xEF\xBB\xBF<a k=\"&#233;\">x</a>", {1024});
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getTagName(), "a");
    EXPECT_EQ (parsed->getStringAttribute ("k"), juce::String::fromUTF8 ("\xC3\xA9"));

    // One text for each kind of refusal: an instruction inside the root, a byte that cannot occur
    // in UTF-8, and an entity that is not declared.
    for (const auto* refused : {"<a><?x?>b</a>", "<a k=\"\xFF\"/>", "<a>&e;</a>"})
    {
        SCOPED_TRACE (refused);
        EXPECT_EQ (qb::text::parseCheckedXml (refused, {1024}), nullptr);
    }
    // Two of the mark's three bytes are not a mark and must come back unchanged.
    EXPECT_EQ (qb::text::withoutByteOrderMark ("\xEF\xBB"), "\xEF\xBB");
}

namespace
{
std::string repeated (const std::string& piece, std::size_t count)
{
    std::string out;
    out.reserve (piece.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

/** `count` names that sort before one another, each new one before all earlier ones (the worst
    order for a sorted pool). */
std::string descendingNames (const std::string& before, const std::string& after, std::size_t count)
{
    // Counts down, and the large offset gives the numbers the same width, so that text order
    // matches number order: a count of 3 gives n1000000003, n1000000002, n1000000001.
    std::string out;
    for (std::size_t i = count; i > 0; --i)
        out += before + "n" + std::to_string (1000000000 + i) + after;
    return out;
}
} // namespace

TEST (XmlCheck, TheCheckedParseGivesTheTreeJucesParserGivesForEveryTextItTakes)
{
    const std::vector<std::string> texts{
        "<a/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c --><a x=\"1\" y='2'/>",
        "<a k=\"&amp;&lt;&gt;&quot;&apos;&#65;&#x263A;&#x1F3B5;\" q='\"' r=\"'\"/>",
        "<a k=\"line\nbreak\ttab\r\nCRLF &lt; <raw> &#10;\"/>",
        "<a k=\"\xC3\xA9\xE2\x80\xA8\xF0\x9F\x8E\xB5\" \n\t l = \"v\" ><b m=\"1\"><c/></b><b m=\"2\"/></a>",
        "<a>text &amp; more<!-- c -->after<![CDATA[<x y=\"z\">]]>tail\r\nline</a>",
        "<a>  <b/>  &#32;  <c k=\"\"/>\n</a>",
        "<a><b>x</b ><b>y</b\n></a>\r\n",
        "<x:a b.c=\"1\" d-e=\"2\" _f=\"3\"><x:g/></x:a>",
    };
    for (const auto& text : texts)
    {
        SCOPED_TRACE (text);
        // White space between elements is compared both dropped and kept, since it changes which
        // text nodes the tree has.
        for (const bool keep : {false, true})
        {
            juce::XmlDocument document (juce::String::fromUTF8 (text.data(), (int) text.size()));
            // JUCE's flag says what to ignore and the option says what to keep, so one is the
            // negation of the other.
            document.setEmptyTextElementsIgnored (!keep);
            const auto expected = document.getDocumentElement();
            ASSERT_NE (expected, nullptr);
            const auto parsed = qb::text::parseCheckedXml (text, {text.size(), nullptr, keep});
            ASSERT_NE (parsed, nullptr);
            // The false makes the order of attributes count, so the trees must agree in that too.
            EXPECT_TRUE (parsed->isEquivalentTo (expected.get(), false))
                << parsed->toString().toStdString() << "\nagainst\n"
                << expected->toString().toStdString();
        }
    }
}

TEST (XmlCheck, TheCheckedParseRefusesLongTextsMalformedTagsAndTooManyNames)
{
    // The names are numbered so that none repeats; a repeated attribute is refused by itself and
    // would hide the limit under test.
    const auto attributes = [] (int count)
    {
        std::string out = "<a";
        for (int i = 0; i < count; ++i)
            out += " k" + std::to_string (i) + "=\"\"";
        return out + "/>";
    };
    // Starts at 1 because the root's name is one of the distinct names: 3 gives the names a, e1
    // and e2.
    const auto elements = [] (int distinct)
    {
        std::string out = "<a>";
        for (int i = 1; i < distinct; ++i)
            out += "<e" + std::to_string (i) + "/>";
        return out + "</a>";
    };
    struct Row
    {
        const char* label;
        std::string text;
        bool taken;
    };
    const std::vector<Row> rows{
        {"as many attributes as an element may carry", attributes (qb::text::kXmlMaxAttributesPerElement),
         true},
        {"one attribute more", attributes (qb::text::kXmlMaxAttributesPerElement + 1), false},
        {"as many distinct names as a text may use", elements (qb::text::kXmlMaxDistinctNames), true},
        {"one name more", elements (qb::text::kXmlMaxDistinctNames + 1), false},
        {"an attribute twice", "<a k=\"1\" k=\"2\"/>", false},
        {"an attribute without a value", "<a k/>", false},
        {"an unquoted value", "<a k=v/>", false},
        {"attributes without white space between them", "<a k=\"1\"l=\"2\"/>", false},
        {"white space before the tag name", "< a/>", false},
        {"a comment inside a tag", "<a <!-- c --> k=\"&#65;\"/>", false},
        {"an attribute in a closing tag", "<a></a k=\"1\">", false},
        {"a quote in a closing tag", "<a></a \"x><b k='&#65;'/>\">", false},
        {"a name outside ASCII", "<a \xC3\xA9=\"1\"/>", false},
        {"an element after the root", "<a/><b k=\"1\"/>", false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        EXPECT_EQ (qb::text::parseCheckedXml (row.text, {row.text.size()}) != nullptr, row.taken);
    }

    // Tests the length limit at its edge: these 10 bytes are taken at a limit of 10 and refused at
    // 9. With the mark in front the text is 13 bytes and still fits a limit of 10.
    const std::string text = "<a k=\"1\"/>";
    EXPECT_NE (qb::text::parseCheckedXml (text, {text.size()}), nullptr);
    EXPECT_EQ (qb::text::parseCheckedXml (text, {text.size() - 1}), nullptr);
    EXPECT_NE (qb::text::parseCheckedXml ("\xEF\xBB\xBF" + text, {text.size()}), nullptr)
        << "the byte-order mark does not count";
}

TEST (XmlCheck, TheCheckedParseTakesTimeInProportionToTheTextWhateverItHolds)
{
    // JUCE's own parser: 0.5 s for a value of 1 MiB of references, 8 s for 4 MiB; names that
    // each go first in its sorted pool cost as much again.
    constexpr std::size_t kMiB = 1024 * 1024;
#if defined(__SANITIZE_ADDRESS__)
    constexpr double kBoundSeconds = 8.0; // Debug JUCE under the sanitizers
#else
    constexpr double kBoundSeconds = 1.0;
#endif
    // A reference is 5 bytes, so this is 838860 of them, just under 4 MiB.
    const auto references = repeated ("&#65;", 4 * kMiB / 5);
    struct Row
    {
        const char* label;
        std::string text;
        bool taken;
    };
    // The divisors are at or slightly above the length of one piece, which keeps the texts near 4
    // MiB without passing it by more than the tags around them. The refused rows are timed as
    // well: hitting a limit on names or attributes must also be quick.
    const std::vector<Row> rows{
        {"one value of references", "<a k=\"" + references + "\"/>", true},
        {"one value of entities", "<a k=\"" + repeated ("&amp;", 4 * kMiB / 5) + "\"/>", true},
        {"values of references in many elements",
         "<a>" + repeated ("<b k=\"" + repeated ("&#x263A;", 1000) + "\"/>", 4 * kMiB / 8000) + "</a>", true},
        {"text of references", "<a>" + references + "</a>", true},
        {"distinct attribute names", "<a>" + descendingNames ("<b ", "=\"\"/>", 4 * kMiB / 20) + "</a>",
         false},
        {"distinct tag names", "<a>" + descendingNames ("<", "/>", 4 * kMiB / 16) + "</a>", false},
        {"many attributes", "<a" + repeated (" k=\"\"", 4 * kMiB / 6) + "/>", false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        // The texts are built before the clock starts and the tree is freed after it is read, so
        // only the call is measured. A steady clock does not jump when the system time is set.
        const auto start = std::chrono::steady_clock::now();
        const auto parsed = qb::text::parseCheckedXml (row.text, {row.text.size()});
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ (parsed != nullptr, row.taken);
        EXPECT_LT (elapsed.count(), kBoundSeconds) << row.text.size() << " bytes";
    }

    // Speed alone would not show a value cut short, so the first row is parsed again and its
    // content compared: each reference 65 must have become one "A".
    const auto parsed = qb::text::parseCheckedXml (rows[0].text, {rows[0].text.size()});
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getStringAttribute ("k"), juce::String::repeatedString ("A", (int) (4 * kMiB / 5)));
}
