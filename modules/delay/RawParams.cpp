/*
 * Converts the array of raw parameter reads into one RawValues record, each field picked by its
 * RawReadIndex position, so the array must be filled in kRawReadOrder.
 */
#include "modules/delay/RawParams.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qbdelay_m3
{
namespace
{
/** Nearest integer, exact halves to even; a non-finite value reads 0. */
std::int32_t rounded (float v) noexcept
{
    // Converting NaN or infinity to an integer is undefined, so they stop here.
    if (!std::isfinite (v))
        return 0;
    // The clamp stays inside the int32 range, which ends near 2.147e9.
    return (std::int32_t) std::clamp (std::nearbyint (v), -2.0e9f, 2.0e9f);
}
} // namespace

bool switchedOn (float v) noexcept
{
    // NaN compares false and reads as off.
    return v > 0.5f;
}

RawValues rawValuesFrom (const float (&v)[kNumRawReads]) noexcept
{
    RawValues r;
    r.voice = rounded (v[rVoice]);
    r.stereoMode = rounded (v[rStereoMode]);
    r.sync = switchedOn (v[rSync]);
    r.timeNote = rounded (v[rTimeNote]);
    r.timeMs = v[rTimeMs];
    r.feedbackPct = v[rFeedback];
    r.mixPct = v[rMix];
    r.drivePct = v[rDrive];
    r.lowCutHz = v[rLowCut];
    r.highCutHz = v[rHighCut];
    r.widthPct = v[rWidth];
    r.duckPct = v[rDuck];
    r.motionPct = v[rMotion];
    r.motionRateHz = v[rRate];
    r.agePct = v[rAge];
    r.duckReleaseMs = v[rDuckRelease];
    r.lrOffsetPct = v[rOffset];
    r.bypass = switchedOn (v[rBypass]);
    r.dual = switchedOn (v[rDual]);
    r.timeNoteR = rounded (v[rTimeNoteR]);
    // Folded to 0 or 1, so 3 gives 1; the other choice indices are not limited here.
    r.driveCharacter = rounded (v[rDriveCharacter]) > 0 ? 1 : 0;
    r.tiltDb = v[rTilt];
    r.duckRecoverySync = switchedOn (v[rDuckRecoverySync]);
    r.duckRecoveryNote = rounded (v[rDuckRecoveryNote]);
    return r;
}

} // namespace qbdelay_m3
