#pragma once

#include <string>

/** Canonical normalization and full case folding over the compiled Unicode 16.0 tables.
    Pure and reentrant; any thread. Input is a sequence of valid scalar values. */
namespace qb::text::unicode
{
/** Canonical combining class (0 for code points not in the table). */
std::uint32_t combiningClass (char32_t c) noexcept;

/** NFD: full canonical decomposition (Hangul arithmetically), then canonical ordering. */
std::u32string canonicalDecomposition (std::u32string_view text);

/** Full default case folding, code point by code point. */
std::u32string caseFold (std::u32string_view text);

/** Canonical composition of a sequence that is already in NFD (the second half of NFC). */
std::u32string canonicalComposition (std::u32string_view decomposed);

/** NFC = canonicalComposition (canonicalDecomposition (text)). */
std::u32string nfc (std::u32string_view text);
} // namespace qb::text::unicode
