/*
 * Turns raw control values into one core parameter record: percentages become fractions,
 * milliseconds become seconds, and note choices become seconds at the tempo. The left time starts
 * from the millisecond control and is replaced only when a note applies and resolves.
 */
#include "modules/delay/ControlMapping.h"

#include "modules/delay/DelayTiming.h"

#include <algorithm>

namespace qbdelay_m3
{
qbdelay_m2::Parameters toCoreParameters (const RawValues& v, double bpm, double sampleRate) noexcept
{
    qbdelay_m2::Parameters p;
    p.voice = std::clamp (v.voice, 0, 2);
    // Limited to 2, so the raw choice cannot select dual; only the dual switch below sets 3.
    auto mode = std::clamp (v.stereoMode, 0, 2);
    p.timeSeconds = (double) v.timeMs / 1000.0;
    p.rightTimeSeconds = 0.25;

    const auto noteTime = [&] (int note)
    {
        return qbdelay_m2::resolveTempoTime (bpm, kNoteQuarters[(size_t) clampNote (note)], sampleRate,
                                             kMaxDelaySeconds);
    };

    if (v.dual)
    {
        // Dual takes both sides from their notes, even with sync off.
        mode = 3;
        const auto left = noteTime (v.timeNote);
        const auto right = noteTime (v.timeNoteR);
        if (left.valid)
            p.timeSeconds = left.seconds;
        // Runs after the left time is settled, because an unusable right note copies it: with bpm
        // 0 both sides get the millisecond time.
        p.rightTimeSeconds = right.valid ? right.seconds : p.timeSeconds;
    }
    else if (v.sync)
    {
        const auto left = noteTime (v.timeNote);
        if (left.valid)
            p.timeSeconds = left.seconds;
    }
    p.mode = (qbdelay_m2::Mode) mode;

    // 100 % maps to 0.98, the top of the core's range, so 50 % gives 0.49.
    p.feedback = (double) v.feedbackPct / 100.0 * 0.98;
    p.mix = (double) v.mixPct / 100.0;
    p.drive = (double) v.drivePct / 100.0;
    p.motion = (double) v.motionPct / 100.0;
    p.age = (double) v.agePct / 100.0;
    p.width = (double) v.widthPct / 100.0;
    p.duck = (double) v.duckPct / 100.0;
    p.stereoOffset = (double) v.lrOffsetPct / 100.0;
    p.motionRateHz = (double) v.motionRateHz;
    p.tiltDb = (double) v.tiltDb;

    // The core reads 0 as off.
    p.highCutHz = highCutIsOff (v.highCutHz) ? 0.0 : (double) v.highCutHz;
    p.lowCutHz = lowCutIsOff (v.lowCutHz) ? 0.0 : (double) v.lowCutHz;
    p.duckRecoverySeconds = duckRecoveryMs (v, bpm) / 1000.0;
    p.grit = v.driveCharacter == 1;

    p.equalPowerMix = p.pingPongGainStaging = p.stagedDrive = p.driveFollow = p.duckRelative = true;
    p.driveTrim = 1.5;
    p.warmAaThreshold = p.gritAaThreshold = 0.0;
    p.characterAt2x = sampleRate >= 88200.0;
    p.driveAntiAlias = driveAntiAliasFor (sampleRate);
    return p;
}

} // namespace qbdelay_m3
