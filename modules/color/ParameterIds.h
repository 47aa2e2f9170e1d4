#pragma once

// Identifiers of the Color's parameters, each typed once: the parameter layout, the raw reader and
// the adapter spell an identifier only through these constants, so a misspelt name does not
// compile. The strings are part of stored sessions and of the rack's host-parameter table: never
// change one. Listed in layout order.

namespace qb::color
{
inline constexpr const char* kStyleId = "style";
inline constexpr const char* kDriveId = "drive";
inline constexpr const char* kCharacterId = "character";
inline constexpr const char* kDynamicsId = "dynamics";
inline constexpr const char* kDynamicsOnId = "dynamicsOn";
inline constexpr const char* kToneId = "tone";
inline constexpr const char* kMixId = "mix";
inline constexpr const char* kOutputDbId = "outputDb";
inline constexpr const char* kCompensateId = "compensate";
inline constexpr const char* kInputDbId = "inputDb";
inline constexpr const char* kLowCutHzId = "lowCutHz";
inline constexpr const char* kLowCutOnId = "lowCutOn";
inline constexpr const char* kHighCutHzId = "highCutHz";
inline constexpr const char* kHighCutOnId = "highCutOn";
inline constexpr const char* kBypassId = "bypass";
inline constexpr const char* kAutoGainId = "autoGain";
} // namespace qb::color
