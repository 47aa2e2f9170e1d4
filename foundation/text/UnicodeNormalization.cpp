/*
 * Brings text to canonical Unicode forms and folds its case, so that equivalent spellings can be
 * compared. NFC is built in two passes: decomposition expands the characters and sorts their
 * combining marks, and composition relies on that order when it joins them again. Hangul syllables
 * are computed; other characters are found by binary search in the unicodeData tables, which must
 * therefore stay sorted by code point or key.
 */
#include "foundation/text/UnicodeNormalization.h"

#include "foundation/text/UnicodeData.h"

#include <algorithm>
#include <optional>

namespace qb::text::unicode
{
namespace
{
constexpr char32_t kHangulFirst = 0xAC00, kHangulLast = 0xD7A3;
// kTrailBase lies one below the first trailing consonant, 0x11A8, so trail index 0 means "no
// trail"; kTrailCount includes that empty case.
constexpr char32_t kLeadFirst = 0x1100, kVowelFirst = 0x1161, kTrailBase = 0x11A7;
constexpr std::uint32_t kVowelCount = 21, kTrailCount = 28,
                        kSyllablesPerLead = kVowelCount * kTrailCount; // 588

template<typename Table>
auto findCodePoint (const Table& table, char32_t c) noexcept -> decltype (table.data())
{
    // lower_bound gives the first entry not below c, which may be a different character, hence the
    // equality test.
    const auto it = std::lower_bound (table.begin(), table.end(), (std::uint32_t) c,
                                      [] (const auto& e, std::uint32_t v) { return e.codePoint < v; });
    return it != table.end() && it->codePoint == c ? &*it : nullptr;
}

void decomposeInto (char32_t c, std::u32string& out)
{
    if (c >= kHangulFirst && c <= kHangulLast)
    {
        // U+D55C gives s = 10588: lead 10588 / 588 = 18 (U+1112), vowel 4 / 28 = 0 (U+1161) and
        // trail 10588 % 28 = 4 (U+11AB).
        const auto s = (std::uint32_t) (c - kHangulFirst);
        out.push_back (kLeadFirst + s / kSyllablesPerLead);
        out.push_back (kVowelFirst + (s % kSyllablesPerLead) / kTrailCount);
        if (s % kTrailCount != 0)
            out.push_back (kTrailBase + s % kTrailCount);
        return;
    }

    if (const auto* m = findCodePoint (unicodeData::decomposition, c))
    {
        // A mapped value may have a mapping of its own; the recursion ends at characters without
        // an entry.
        for (std::uint32_t i = 0; i < m->count; ++i)
            decomposeInto ((char32_t) unicodeData::decompositionValues[m->first + i], out);
        return;
    }

    out.push_back (c);
}

std::optional<char32_t> composite (char32_t first, char32_t second) noexcept
{
    // The product with kTrailCount leaves the trail index at 0: U+1112 and U+1161 give 18 * 21 *
    // 28 = 10584, which is U+D558.
    if (first >= kLeadFirst && first <= 0x1112 && second >= kVowelFirst && second <= 0x1175)
        return (char32_t) (kHangulFirst +
                           ((first - kLeadFirst) * kVowelCount + (second - kVowelFirst)) * kTrailCount);

    // Only a syllable without a trail can take one, hence the remainder test: U+D558 and U+11AB
    // give U+D55C.
    if (first >= kHangulFirst && first <= kHangulLast && (first - kHangulFirst) % kTrailCount == 0 &&
        second >= 0x11A8 && second <= 0x11C2)
        return (char32_t) (first + second - kTrailBase);

    // A code point fits in 21 bits, so each pair has a distinct key, ordered by first and then by
    // second.
    const auto key = ((std::uint64_t) first << 21) | (std::uint64_t) second;
    const auto& table = unicodeData::composition;
    const auto it = std::lower_bound (table.begin(), table.end(), key,
                                      [] (const auto& e, std::uint64_t v) { return e.key < v; });
    if (it != table.end() && it->key == key)
        return (char32_t) it->composite;
    return std::nullopt;
}
} // namespace

std::uint32_t combiningClass (char32_t c) noexcept
{
    const auto* e = findCodePoint (unicodeData::combining, c);
    return e != nullptr ? e->combiningClass : 0;
}

std::u32string canonicalDecomposition (std::u32string_view text)
{
    std::u32string out;
    out.reserve (text.size() * 2);
    for (const auto c : text)
        decomposeInto (c, out);

    // Canonical ordering: a stable insertion sort of each run of non-starters by class.
    for (size_t i = 1; i < out.size(); ++i)
    {
        const auto c = out[i];
        const auto cc = combiningClass (c);
        if (cc == 0)
            continue;
        auto j = i;
        // The strict comparison keeps marks of equal class in their order, and a starter, of class
        // 0, stops the move. U+0301 (230) followed by U+0323 (220) swap places.
        while (j > 0 && combiningClass (out[j - 1]) > cc)
        {
            out[j] = out[j - 1];
            --j;
        }
        out[j] = c;
    }
    return out;
}

std::u32string caseFold (std::u32string_view text)
{
    std::u32string out;
    out.reserve (text.size());
    for (const auto c : text)
    {
        // One character can fold to several, as U+00DF does to "ss". The result is not normalized
        // again here.
        if (const auto* m = findCodePoint (unicodeData::casefold, c))
            for (std::uint32_t i = 0; i < m->count; ++i)
                out.push_back ((char32_t) unicodeData::casefoldValues[m->first + i]);
        else
            out.push_back (c);
    }
    return out;
}

std::u32string canonicalComposition (std::u32string_view decomposed)
{
    std::u32string out;
    out.reserve (decomposed.size());
    // Empty until the first starter, so marks at the very beginning are copied without composing.
    std::optional<size_t> lastStarter;
    std::uint32_t lastClass = 0;

    for (const auto c : decomposed)
    {
        const auto cc = combiningClass (c);
        // A kept mark of the same or a higher class blocks c from the starter; lastClass 0 means
        // nothing stands between them.
        if (lastStarter && (lastClass == 0 || lastClass < cc))
        {
            if (const auto composed = composite (out[*lastStarter], c))
            {
                // The composite replaces the starter in place and can combine again: "a" with
                // U+0323 becomes U+1EA1, which with U+0302 becomes U+1EAD.
                out[*lastStarter] = *composed;
                continue; // the last appended class stays as it was
            }
        }
        out.push_back (c);
        if (cc == 0)
            lastStarter = out.size() - 1;
        lastClass = cc;
    }
    return out;
}

std::u32string nfc (std::u32string_view text)
{
    return canonicalComposition (canonicalDecomposition (text));
}
} // namespace qb::text::unicode
