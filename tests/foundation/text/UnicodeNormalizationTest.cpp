// The compiled Unicode 16.0 tables have the database's counts and are sorted for binary search;
// the normalizer reproduces the database's own normalization tests.

#include "foundation/text/UnicodeNormalization.h"
#include "foundation/text/UnicodeData.h"

#include <gtest/gtest.h>

#include "tests/foundation/text/NormalizationTestData.h"

#include <algorithm>
#include <sstream>

namespace unicodeData = qb::text::unicodeData;
namespace unicode = qb::text::unicode;

namespace
{
// Turns a field of white-space-separated hex numbers into code points, so "0041 0300" gives two.
// An empty field gives an empty string, and a word that does not start with a hex number makes
// stoul throw, which fails the test.
std::u32string parseCodePoints (const std::string& field)
{
    std::u32string out;
    std::istringstream in (field);
    std::string hex;
    while (in >> hex)
        out.push_back ((char32_t) std::stoul (hex, nullptr, 16));
    return out;
}

// Searches for the first neighbouring pair whose keys do not rise. Equal keys count as a fault
// too, so a duplicate entry fails as well as a misplaced one; a table of no or one entry passes.
template<typename Table, typename Key>
bool strictlySorted (const Table& table, Key key)
{
    return std::adjacent_find (table.begin(), table.end(),
                               [&] (const auto& a, const auto& b)
                               { return key (a) >= key (b); }) == table.end();
}
} // namespace

TEST (UnicodeData, TablesHoldTheCountsOfTheUnicode16Database)
{
    // The exact sizes catch dropped entries, which the order test below cannot see: a sorted table
    // with a gap is still sorted.
    EXPECT_EQ (unicodeData::decomposition.size(), 2081u);
    EXPECT_EQ (unicodeData::decompositionValues.size(), 3127u);
    EXPECT_EQ (unicodeData::combining.size(), 934u);
    EXPECT_EQ (unicodeData::casefold.size(), 1557u);
    EXPECT_EQ (unicodeData::casefoldValues.size(), 1677u);
    EXPECT_EQ (unicodeData::composition.size(), 961u);
}

TEST (UnicodeData, TablesAreSortedAndTheirMappingsStayInsideTheValueArrays)
{
    const auto byCodePoint = [] (const auto& e) { return e.codePoint; };
    EXPECT_TRUE (strictlySorted (unicodeData::decomposition, byCodePoint));
    EXPECT_TRUE (strictlySorted (unicodeData::combining, byCodePoint));
    EXPECT_TRUE (strictlySorted (unicodeData::casefold, byCodePoint));
    EXPECT_TRUE (strictlySorted (unicodeData::composition, [] (const auto& e) { return e.key; }));

    // An entry covers the values from first to first + count - 1, so a sum equal to the array's
    // size is still inside. A count of 0 would be an entry that maps to nothing.
    for (const auto& m : unicodeData::decomposition)
        ASSERT_TRUE (m.count >= 1 && m.count <= 2 &&
                     m.first + m.count <= unicodeData::decompositionValues.size());
    for (const auto& m : unicodeData::casefold)
        ASSERT_TRUE (m.count >= 1 && m.count <= 3 && m.first + m.count <= unicodeData::casefoldValues.size());
    for (const auto& c : unicodeData::composition)
        ASSERT_EQ (c.reserved, 0u);
    // Class 0 is what a code point has by default, so an entry holding it would say nothing.
    for (const auto& c : unicodeData::combining)
        ASSERT_NE (c.combiningClass, 0u);
}

TEST (UnicodeNormalization, ReproducesTheDatabaseNormalizationTests)
{
    int failures = 0;
    for (const auto* row : qb::test::normalizationTest::kRows)
    {
        // A row reads source;NFC;NFD. In "00C0;00C0;0041 0300" the separators are at 4 and 9, so
        // the middle field starts at 5 and is 9 - 4 - 1 = 4 characters long.
        const std::string text (row);
        const auto a = text.find (';'), b = text.find (';', a + 1);
        const auto source = parseCodePoints (text.substr (0, a));
        const auto nfcForm = parseCodePoints (text.substr (a + 1, b - a - 1));
        const auto nfdForm = parseCodePoints (text.substr (b + 1));

        // Besides the source, each normal form goes through the opposite operation, so composing
        // and decomposing must undo one another.
        const bool ok = unicode::canonicalDecomposition (source) == nfdForm &&
                        unicode::nfc (source) == nfcForm && unicode::nfc (nfdForm) == nfcForm &&
                        unicode::canonicalDecomposition (nfcForm) == nfdForm;
        // The count rises only for a failed row, because && stops before it otherwise. The first
        // five rows are printed; the later ones only add to the total checked after the loop.
        if (!ok && ++failures <= 5)
            ADD_FAILURE() << "row " << row;
    }
    EXPECT_EQ (failures, 0);
    // Without this, an empty or cut-down row table would pass with no failures.
    EXPECT_GT (std::size (qb::test::normalizationTest::kRows), 4000u);
}

TEST (UnicodeNormalization, FullCaseFoldingExpandsAndLeavesUnlistedCodePointsAlone)
{
    EXPECT_EQ (unicode::caseFold (U"\u00DF"), U"ss");
    EXPECT_EQ (unicode::caseFold (U"\uFB03"), U"ffi");
    EXPECT_EQ (unicode::caseFold (U"\u0130"), U"i\u0307") << "status F, not the Turkic T mapping";
    EXPECT_EQ (unicode::caseFold (U"\u1E9E"), U"ss");
    EXPECT_EQ (unicode::caseFold (U"\u4E2D1-"), U"\u4E2D1-");
}
