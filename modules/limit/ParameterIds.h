#pragma once

// Identifiers of the Limit's parameters, each typed once: the parameter layout, the raw reader and
// the adapter spell an identifier only through these constants, so a misspelt name does not
// compile. The strings are part of stored sessions and of the rack's host-parameter table: never
// change one. Listed in layout order.

namespace qb::limit
{
inline constexpr const char* kInGainId = "in_gain";
inline constexpr const char* kThresholdId = "threshold";
inline constexpr const char* kOutCeilingId = "out_ceiling";
inline constexpr const char* kLinkId = "link";
inline constexpr const char* kReleaseId = "release";
inline constexpr const char* kAutoReleaseId = "auto_release";
inline constexpr const char* kStereoLinkId = "stereo_link";
inline constexpr const char* kStyleId = "style";
inline constexpr const char* kHqId = "hq";
} // namespace qb::limit
