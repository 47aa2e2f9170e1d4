#pragma once

#include "modules/delay/ParameterIds.h"
#include "modules/delay/RawValues.h"

#include <array>
#include <cstddef>

namespace qbdelay_m3
{
/** Number of raw reads the processor binds, one per parameter. */
inline constexpr std::size_t kNumRawReads = 24;

/** The raw reads' identifiers, in the order rawValuesFrom takes the values. */
inline constexpr std::array<const char*, kNumRawReads> kRawReadOrder{
    kVoiceId,         kStereoModeId,       kSyncId,
    kTimeNoteId,      kTimeMsId,           kFeedbackPctId,
    kMixPctId,        kDrivePctId,         kLowCutHzId,
    kHighCutHzId,     kWidthPctId,         kDuckPctId,
    kMotionPctId,     kMotionRateHzId,     kAgePctId,
    kDuckReleaseMsId, kLrOffsetPctId,      kBypassId,
    kDualId,          kTimeNoteRId,        kDriveCharacterId,
    kTiltDbId,        kDuckRecoverySyncId, kDuckRecoveryNoteId};

/** Position of each identifier in kRawReadOrder. */
enum RawReadIndex
{
    rVoice,
    rStereoMode,
    rSync,
    rTimeNote,
    rTimeMs,
    rFeedback,
    rMix,
    rDrive,
    rLowCut,
    rHighCut,
    rWidth,
    rDuck,
    rMotion,
    rRate,
    rAge,
    rDuckRelease,
    rOffset,
    rBypass,
    rDual,
    rTimeNoteR,
    rDriveCharacter,
    rTilt,
    rDuckRecoverySync,
    rDuckRecoveryNote
};

/** A switch's plain value read as on: above 0.5. */
bool switchedOn (float v) noexcept;

/** The plain values in kRawReadOrder as one record: choices rounded to the nearest index (exact
    halves to even, a non-finite value reads 0), switches on above 0.5, the rest copied unchanged.
    Any thread; allocation-free. */
RawValues rawValuesFrom (const float (&v)[kNumRawReads]) noexcept;

} // namespace qbdelay_m3
