/*
 * Stateless time arithmetic for the delay lines: a note's length, the right line's time and the
 * length of the decaying tail.
 */
#include "modules/delay/CoreParameters.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qbdelay_m2
{
TempoTime resolveTempoTime (double bpm, double quarters, double sampleRate, double maxSeconds) noexcept
{
    // The last test keeps the clamp's lower bound from passing its upper one, which std::clamp
    // does not allow.
    const bool usable = std::isfinite (bpm) && bpm > 0.0 && std::isfinite (quarters) && quarters > 0.0 &&
                        std::isfinite (sampleRate) && std::isfinite (maxSeconds) && sampleRate >= 3.0 &&
                        1.0 / sampleRate <= maxSeconds;
    if (!usable)
        return {};
    const auto raw = quarters * 60.0 / bpm;
    const auto seconds = std::clamp (raw, 1.0 / sampleRate, maxSeconds);
    return {true, seconds != raw, seconds};
}

double rightLaneSeconds (const Parameters& p) noexcept
{
    switch (p.mode)
    {
        case Mode::dual:
            return p.rightTimeSeconds;
        case Mode::stereo:
            // An offset of 0.5 turns 0.25 s into 0.375 s.
            return p.timeSeconds * (1.0 + p.stereoOffset);
        case Mode::mono:
        case Mode::pingPong:
            break;
    }
    return p.timeSeconds;
}

double estimateUnfilteredDecayAfterFirstEcho (double timeSeconds, double feedback, double decayDb) noexcept
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    if (!(std::isfinite (timeSeconds) && timeSeconds > 0.0 && std::isfinite (decayDb) && decayDb > 0.0))
        return nan;
    if (!std::isfinite (feedback) || feedback < 0.0 || feedback >= 1.0)
        return nan;
    if (feedback == 0.0)
        return 0.0;
    // Each repeat scales the level by feedback, so the repeat count is the decay in nepers over
    // -ln (feedback): 60 dB at 0.5 takes 6.908 / 0.693, about 9.97 repeats.
    return timeSeconds * (decayDb * std::log (10.0) / 20.0) / (-std::log (feedback));
}

} // namespace qbdelay_m2
