// The Attack meter path: the audio thread raises per-band extremes and the output peak; each
// pull by the editor first turns them into at most one frame per 30 ms, then reads new frames.
// Everything here runs on the message thread.

#include "modules/attack/QuillbrookAttackAudioProcessor.h"

#include <algorithm>

namespace qb::attack
{
namespace
{
constexpr std::uint32_t kPumpIntervalMs = 30;
constexpr int kRingSize = 256;
} // namespace

void QuillbrookAttackAudioProcessor::pumpMeters (std::uint32_t nowMs)
{
    if (hasPumped && nowMs - lastPumpMs < kPumpIntervalMs)
        return;

    auto& frame = meterRing.frames[(size_t) (meterRing.written % (std::uint64_t) kRingSize)];
    for (size_t j = 0; j < 4; ++j)
    {
        auto& slots = engine.meters[j];
        const auto level = slots.levelPeak.exchange (0.0f);
        const auto gainMax = slots.gainMax.exchange (0.0f);
        const auto gainMin = slots.gainMin.exchange (AttackEngine::kEmptyGainMin);
        const auto valid = gainMax > 0.0f && gainMin < AttackEngine::kEmptyGainMin;

        frame.level[j] = level;
        frame.valid[j] = valid ? 1 : 0;
        frame.gainMin[j] = valid ? gainMin : 1.0f;
        frame.gainMax[j] = valid ? gainMax : 1.0f;
    }
    frame.outputPeak = outputPeak.exchange (0.0f);

    ++meterRing.written;
    lastPumpMs = nowMs;
    hasPumped = true;
}

std::uint64_t QuillbrookAttackAudioProcessor::meterCursorAt (std::uint32_t nowMs)
{
    pumpMeters (nowMs);
    return meterRing.written;
}

int QuillbrookAttackAudioProcessor::pullMetersAt (std::uint32_t nowMs, MeterRing::Cursor& cursor,
                                                  MeterFrame* out, int maxFrames)
{
    pumpMeters (nowMs);

    const auto written = meterRing.written;
    if (cursor.position > written)
        cursor.position = written;
    if (written - cursor.position > (std::uint64_t) kRingSize)
        cursor.position = written - (std::uint64_t) kRingSize; // the oldest frame still kept

    const auto available = (int) (written - cursor.position);
    const auto count = out != nullptr ? std::min ({available, std::max (maxFrames, 0), kRingSize}) : 0;
    for (int i = 0; i < count; ++i)
        out[i] =
            meterRing.frames[(size_t) ((cursor.position + (std::uint64_t) i) % (std::uint64_t) kRingSize)];
    cursor.position += (std::uint64_t) count;
    return count;
}

} // namespace qb::attack
