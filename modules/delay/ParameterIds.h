#pragma once

// Identifiers of the Delay's parameters, each typed once: the parameter layout, the raw reader and
// the adapter spell an identifier only through these constants, so a misspelt name does not
// compile. The strings are part of stored sessions and of the rack's host-parameter table: never
// change one. Listed in layout order.

namespace qbdelay_m3
{
inline constexpr const char* kVoiceId = "voice";
inline constexpr const char* kStereoModeId = "stereo_mode";
inline constexpr const char* kSyncId = "sync";
inline constexpr const char* kTimeNoteId = "time_note";
inline constexpr const char* kTimeMsId = "time_ms";
inline constexpr const char* kFeedbackPctId = "feedback_pct";
inline constexpr const char* kMixPctId = "mix_pct";
inline constexpr const char* kDrivePctId = "drive_pct";
inline constexpr const char* kLowCutHzId = "low_cut_hz";
inline constexpr const char* kHighCutHzId = "high_cut_hz";
inline constexpr const char* kWidthPctId = "width_pct";
inline constexpr const char* kDuckPctId = "duck_pct";
inline constexpr const char* kMotionPctId = "motion_pct";
inline constexpr const char* kMotionRateHzId = "motion_rate_hz";
inline constexpr const char* kAgePctId = "age_pct";
inline constexpr const char* kDuckReleaseMsId = "duck_release_ms";
inline constexpr const char* kLrOffsetPctId = "lr_offset_pct";
inline constexpr const char* kBypassId = "bypass";
inline constexpr const char* kDualId = "dual";
inline constexpr const char* kTimeNoteRId = "time_note_r";
inline constexpr const char* kDriveCharacterId = "drive_character";
inline constexpr const char* kTiltDbId = "tilt_db";
inline constexpr const char* kDuckRecoverySyncId = "duck_recovery_sync";
inline constexpr const char* kDuckRecoveryNoteId = "duck_recovery_note";
} // namespace qbdelay_m3
