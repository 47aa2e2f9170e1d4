#pragma once

// Identifiers of the De-Ess's parameters, each typed once: the parameter layout, the raw reader and
// the adapter spell an identifier only through these constants, so a misspelt name does not
// compile. The strings are part of stored sessions and of the rack's host-parameter table: never
// change one. Listed in layout order.

namespace deess
{
inline constexpr const char* kThresholdDbId = "threshold_db";
inline constexpr const char* kLookaheadMsId = "lookahead_ms";
inline constexpr const char* kRangeDbId = "range_db";
inline constexpr const char* kReleaseMsId = "release_ms";
inline constexpr const char* kCharacterId = "character";
inline constexpr const char* kBandLoHzId = "band_lo_hz";
inline constexpr const char* kBandHiHzId = "band_hi_hz";
inline constexpr const char* kDetectModeId = "detect_mode";
inline constexpr const char* kBandModeId = "band_mode";
inline constexpr const char* kChannelModeId = "channel_mode";
inline constexpr const char* kAttackMsId = "attack_ms";
inline constexpr const char* kStereoLinkId = "stereo_link";
inline constexpr const char* kMixId = "mix";
inline constexpr const char* kOutputDbId = "output_db";
} // namespace deess
