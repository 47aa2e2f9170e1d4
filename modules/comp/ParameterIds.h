#pragma once

// Identifiers of the Comp's parameters, each typed once: the parameter layout, the raw reader and
// the adapter spell an identifier only through these constants, so a misspelt name does not
// compile. The strings are part of stored sessions and of the rack's host-parameter table: never
// change one. Listed in layout order.

namespace qb::comp
{
inline constexpr const char* kThresholdDbId = "threshold_db";
inline constexpr const char* kRatioId = "ratio";
inline constexpr const char* kAttackMsId = "attack_ms";
inline constexpr const char* kReleaseMsId = "release_ms";
inline constexpr const char* kReleaseAutoId = "release_auto";
inline constexpr const char* kKneeDbId = "knee_db";
inline constexpr const char* kMakeupDbId = "makeup_db";
inline constexpr const char* kMakeupAutoId = "makeup_auto";
inline constexpr const char* kMixId = "mix";
inline constexpr const char* kStyleId = "style";
inline constexpr const char* kColorAmountId = "color_amount";
inline constexpr const char* kColorCharacterId = "color_character";
inline constexpr const char* kHqId = "hq";
inline constexpr const char* kLookaheadMsId = "lookahead_ms";
inline constexpr const char* kScHpHzId = "sc_hp_hz";
inline constexpr const char* kScLpHzId = "sc_lp_hz";
inline constexpr const char* kScExternalId = "sc_external";
inline constexpr const char* kScListenId = "sc_listen";
inline constexpr const char* kRangeDbId = "range_db";
inline constexpr const char* kDetectorBlendId = "detector_blend";
inline constexpr const char* kStereoLinkId = "stereo_link";
} // namespace qb::comp
