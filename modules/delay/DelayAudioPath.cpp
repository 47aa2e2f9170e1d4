/*
 * Wraps the delay core with a bypass crossfade, a 32-sample control clock and the clearing of old
 * repeats. A block runs beginBlock, then beginSample for its samples with applyControl when the
 * countdown is used up, then processSample or processTwoSamples, and last endBlock. The steps
 * share rampPosition: beginSample moves it between 0 (active) and rampLength (dry), processSample
 * mixes by it, and endBlock waits for its upper end. clearPending carries over from block to block
 * that a bypass has begun but its clear is still due.
 */
#include "modules/delay/DelayAudioPath.h"

#include "modules/delay/ControlMapping.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qbdelay_m3
{
void DelayAudioPath::prepare (double sampleRate, double maxDelaySeconds, bool isBypassed)
{
    delayCore.prepare (sampleRate, maxDelaySeconds);
    countdown = 0;
    rampLength = (std::int32_t) std::max (1L, std::lround (0.02 * sampleRate));
    // A path prepared in bypass starts at the dry end and idle, so no fade runs first. At 48 kHz
    // the ramp is 960 samples long.
    rampPosition = isBypassed ? rampLength : 0;
    idle = bypassed = isBypassed;
    clearPending = false;
}

bool DelayAudioPath::beginBlock (bool isBypassed) noexcept
{
    if (isBypassed)
    {
        // Must be read before the assignment below: bypassed still holds the last block's state,
        // so only the first bypassed block counts as the beginning.
        const bool began = !bypassed;
        if (began)
            clearPending = true;
        bypassed = true;
        return began;
    }
    // Released before the bypass completed: the old repeats go with a short fade.
    if (clearPending)
        delayCore.clear();
    // A completed bypass has already dropped clearPending in endBlock, so its lines are not
    // cleared a second time here.
    clearPending = idle = bypassed = false;
    return false;
}

bool DelayAudioPath::beginSample (bool isBypassed) noexcept
{
    // A reversal continues from where the ramp stands: released 300 steps into a bypass, it takes
    // 300 samples back to 0, without a jump in level.
    rampPosition = isBypassed ? std::min (rampPosition + 1, rampLength) : std::max (rampPosition - 1, 0);
    return !isBypassed && rampPosition == 0;
}

namespace
{
template<typename T>
bool sameBits (T a, T b) noexcept
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

/** Field by field, each compared bit for bit (so a NaN equals itself and -0 differs from 0). */
bool sameValues (const RawValues& a, const RawValues& b) noexcept
{
    return a.voice == b.voice && a.stereoMode == b.stereoMode && a.timeNote == b.timeNote &&
           a.sync == b.sync && a.bypass == b.bypass && a.dual == b.dual && a.timeNoteR == b.timeNoteR &&
           sameBits (a.timeMs, b.timeMs) && sameBits (a.feedbackPct, b.feedbackPct) &&
           sameBits (a.mixPct, b.mixPct) && sameBits (a.drivePct, b.drivePct) &&
           sameBits (a.lowCutHz, b.lowCutHz) && sameBits (a.highCutHz, b.highCutHz) &&
           sameBits (a.widthPct, b.widthPct) && sameBits (a.duckPct, b.duckPct) &&
           sameBits (a.motionPct, b.motionPct) && sameBits (a.motionRateHz, b.motionRateHz) &&
           sameBits (a.agePct, b.agePct) && sameBits (a.duckReleaseMs, b.duckReleaseMs) &&
           sameBits (a.lrOffsetPct, b.lrOffsetPct) && a.driveCharacter == b.driveCharacter &&
           a.duckRecoverySync == b.duckRecoverySync && a.duckRecoveryNote == b.duckRecoveryNote &&
           sameBits (a.tiltDb, b.tiltDb);
}
} // namespace

void DelayAudioPath::applyControl (const RawValues& values, double bpm, double sampleRate) noexcept
{
    // Set before the early return, so a skipped update keeps the 32-sample spacing too.
    countdown = 32;
    // The mapping is pure, so the same values give the same settings; with the core at rest and
    // no other call since, taking them again would leave every state as it is.
    if (applied && delayCore.settingsGeneration() == appliedGeneration && delayCore.settingsAtRest() &&
        sameValues (values, appliedValues) && sameBits (bpm, appliedBpm) &&
        sameBits (sampleRate, appliedRate))
        return;
    delayCore.setParameters (toCoreParameters (values, bpm, sampleRate));
    appliedValues = values;
    appliedBpm = bpm;
    appliedRate = sampleRate;
    // Read after setParameters, which raises the count itself; the earlier value would not match
    // next time and no update could be skipped.
    appliedGeneration = delayCore.settingsGeneration();
    applied = true;
}

DelayAudioPath::SampleResult DelayAudioPath::processSample (double inLeft, double inRight, int numInputs,
                                                            int numOutputs) noexcept
{
    --countdown;
    const auto frame =
        delayCore.processFrame (inLeft, numInputs >= 2 ? inRight : inLeft, numInputs, numOutputs);
    SampleResult result;
    result.report = delayCore.report();
    result.left = frame.left;
    result.right = frame.right;
    if (rampPosition > 0)
    {
        // Linear crossfade: position 240 of 960 gives x = 0.25, so 75 % core output and 25 %
        // input.
        const auto x = (double) rampPosition / (double) rampLength;
        result.left = (1.0 - x) * frame.left + x * inLeft;
        result.right = (1.0 - x) * frame.right + x * inRight;
    }
    result.leftFloat = (float) result.left;
    result.rightFloat = (float) result.right;
    return result;
}

void DelayAudioPath::processTwoSamples (const double* inLeft, const double* inRight, int numInputs,
                                        int numOutputs, SampleResult* results) noexcept
{
    // Needs two samples left on the countdown, or a control update would fall between the pair.
    // The ramp must be at 0, as no dry input is mixed in below.
    countdown -= 2;
    const qbdelay_m2::DelayCore::Frame in[2]{{inLeft[0], numInputs >= 2 ? inRight[0] : inLeft[0]},
                                             {inLeft[1], numInputs >= 2 ? inRight[1] : inLeft[1]}};
    qbdelay_m2::DelayCore::Frame out[2];
    qbdelay_m2::DelayCore::FrameReport reports[2];
    delayCore.processTwoFrames (in, numInputs, numOutputs, out, reports);
    for (int i = 0; i < 2; ++i)
    {
        auto& result = results[i];
        result.report = reports[i];
        result.left = out[i].left;
        result.right = out[i].right;
        result.leftFloat = (float) result.left;
        result.rightFloat = (float) result.right;
    }
}

void DelayAudioPath::endBlock (bool isBypassed) noexcept
{
    // A ramp longer than the block leaves the clear to a later one: 960 steps in blocks of 512
    // complete in the second. Only at the dry end does the output no longer contain the lines, so
    // a clear without a fade is not heard.
    if (isBypassed && rampPosition == rampLength && clearPending)
    {
        delayCore.clearSilent();
        idle = true;
        clearPending = false;
    }
}

} // namespace qbdelay_m3
