#pragma once

// Identifiers of the Image's parameters, each typed once: the parameter layout, the raw reader and
// the adapter spell an identifier only through these constants, so a misspelt name does not
// compile. The strings are part of stored sessions and of the rack's host-parameter table: never
// change one. Listed in layout order.

namespace qb::image
{
inline constexpr const char* kWidthId = "width";
inline constexpr const char* kMonoHzId = "monoHz";
inline constexpr const char* kBalanceId = "balance";
inline constexpr const char* kBypassId = "bypass";
} // namespace qb::image
