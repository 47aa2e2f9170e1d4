// The shared check in front of JUCE's XML parser. Its rules on UTF-8, declarations, references
// and depth are tested through the session's check (tests/rack/engine/schema/SessionXmlCodecTest);
// here: where processing instructions may stand, a reader's own rule, and the checked parse.

#include "foundation/text/XmlCheck.h"

#include <gtest/gtest.h>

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

TEST (XmlCheck, AReadersRuleJudgesEveryElementThatOpensWithTheTextAfterIt)
{
    static std::vector<std::string> seen;
    seen.clear();
    const auto record = [] (std::string_view name, std::string_view rest)
    {
        seen.emplace_back (std::string (name) + "|" + std::string (rest.substr (0, 3)));
        return name != "refused";
    };

    EXPECT_TRUE (xmlTextSafe ("<a k=\"v\"><b/><c>x</c></a>", record));
    EXPECT_EQ (seen, (std::vector<std::string>{"a|<b/", "c|x</"})) << "self-closing elements are not passed";

    EXPECT_FALSE (xmlTextSafe ("<a><refused/><refused></refused></a>", record));
    EXPECT_TRUE (xmlTextSafe ("<a><refused/></a>", record));
}

TEST (XmlCheck, TheCheckedParseSkipsAByteOrderMarkAndParsesNothingTheCheckRefuses)
{
    const auto parsed = qb::text::parseCheckedXml ("\xEF\xBB\xBF<a k=\"&#233;\">x</a>");
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getTagName(), "a");
    EXPECT_EQ (parsed->getStringAttribute ("k"), juce::String::fromUTF8 ("\xC3\xA9"));

    for (const auto* refused : {"<a><?x?>b</a>", "<a k=\"\xFF\"/>", "<a>&e;</a>"})
    {
        SCOPED_TRACE (refused);
        EXPECT_EQ (qb::text::parseCheckedXml (refused), nullptr);
    }
    EXPECT_EQ (qb::text::withoutByteOrderMark ("\xEF\xBB"), "\xEF\xBB");
}
