#pragma once

// Identifiers of the Gate's parameters, each typed once: the parameter layout, the raw reader and
// the adapter spell an identifier only through these constants, so a misspelt name does not
// compile. The strings are part of stored sessions and of the rack's host-parameter table: never
// change one. Listed in layout order.

namespace gate
{
inline constexpr const char* kThresholdDbId = "threshold_db";
inline constexpr const char* kRatioId = "ratio";
inline constexpr const char* kRangeDbId = "range_db";
inline constexpr const char* kKneeDbId = "knee_db";
inline constexpr const char* kAttackMsId = "attack_ms";
inline constexpr const char* kHoldMsId = "hold_ms";
inline constexpr const char* kReleaseMsId = "release_ms";
inline constexpr const char* kLookaheadMsId = "lookahead_ms";
inline constexpr const char* kScLoHzId = "sc_lo_hz";
inline constexpr const char* kScHiHzId = "sc_hi_hz";
inline constexpr const char* kScGainDbId = "sc_gain_db";
inline constexpr const char* kHysteresisDbId = "hysteresis_db";
inline constexpr const char* kOutputDbId = "output_db";
inline constexpr const char* kDetectModeId = "detect_mode";
inline constexpr const char* kScSourceId = "sc_source";
inline constexpr const char* kReleaseSlopeId = "release_slope";
} // namespace gate
