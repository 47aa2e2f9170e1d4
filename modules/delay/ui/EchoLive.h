#pragma once

#include "foundation/ui/PeakHold.h"
#include "modules/delay/DelayProcessor.h"
#include "modules/delay/ui/EchoPreview.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qbdelay_m3::ui
{
/** Entries of each kind a live frame holds. */
inline constexpr int kMaxLiveEchoes = 160;

/** An echo of a detected input onset that is in flight now. */
struct OnsetEcho
{
    std::int32_t lane = 0;
    std::int32_t index = 0;
    double beats = 0.0;
    float strength = 0.0f; ///< 0..1
    float age = 0.0f;      ///< 0..1 of the 0.36 s since the echo was due
};

/** An echo lit by the recent input level (the steady glow of sustained input). */
struct LevelEcho
{
    std::int32_t lane = 0;
    std::int32_t index = 0;
    float strength = 0.0f; ///< 0..1
};

/** What the echo display lights up now. A fixed-size block (no allocation); all zero means that
    nothing is live. */
struct LiveFrame
{
    std::array<OnsetEcho, kMaxLiveEchoes> onsetEchoes{};
    std::int32_t onsetEchoCount = 0;
    std::array<LevelEcho, kMaxLiveEchoes> levelEchoes{};
    std::int32_t levelEchoCount = 0;
    float inputLevel = 0.0f; ///< 0..1: the input peak of the last 50 ms, −60..0 dB
    float inputHalo = 0.0f;  ///< 0..0.5: half the same map of the peak of the last 100 ms
};

/** Read-only access to the telemetry the processor's reader keeps on the message thread: the hit
    and summary stores (ring order, entry i at i mod storeSize, the last min(count, storeSize)
    valid) and the level history (positions strictly increasing, entry i at i mod historySize). */
struct TelemetryView
{
    const TelemetryRecord* hits = nullptr;
    std::uint64_t hitCount = 0;
    const TelemetryRecord* summaries = nullptr;
    std::uint64_t summaryCount = 0;
    int storeSize = 0;
    const std::int64_t* historyPositions = nullptr;
    const float* historyLevels = nullptr;
    std::uint64_t historyCount = 0;
    int historySize = 0;
    std::int64_t clearMark = 0; ///< nothing before this position belongs to the current lines
};

/** The view of any owner shaped like the processor's reader (the processor itself, or a
    synthetic one in tests). */
template<typename Owner>
TelemetryView telemetryOf (const Owner& owner)
{
    TelemetryView v;
    v.hits = owner.hitRing().data();
    v.hitCount = owner.hitCount();
    v.summaries = owner.summaryRing().data();
    v.summaryCount = owner.summaryCount();
    v.storeSize = (int) owner.hitRing().size();
    v.historyPositions = owner.levelHistoryPositions().data();
    v.historyLevels = owner.levelHistoryLevels().data();
    v.historyCount = owner.levelHistoryCount();
    v.historySize = (int) owner.levelHistoryPositions().size();
    v.clearMark = owner.clearMark();
    return v;
}

//==============================================================================
// Live models. Message thread; no allocation (the frame is a fixed block). Each telemetry store
// is scanned once per call, over at most its size.

/** The echoes of recent input onsets in flight at `now` (a sample position, possibly
    extrapolated past the last block), over `marks` (ghost marks skipped) whose arrival lies within
    1.02 windows; with the input meters. An all-zero frame for a rate or tempo that is not
    positive. */
LiveFrame computeLiveFor (const TelemetryView& telemetry, const std::vector<SpaceMark>& marks,
                          double windowBeats, std::int64_t now, double sampleRate, double bpm,
                          float drivePct);
LiveFrame computeLiveFor (const TelemetryView& telemetry, const std::vector<Repeat>& marks,
                          double windowBeats, std::int64_t now, double sampleRate, double bpm,
                          float drivePct);

/** Adds the echoes lit by the input level history at `position` (the last block's end, not
    extrapolated), while the wet output is sounding; at most 160. */
void addEchoes (LiveFrame& frame, const TelemetryView& telemetry, const std::vector<SpaceMark>& marks,
                std::int64_t position, double sampleRate, double bpm, float drivePct);
void addEchoes (LiveFrame& frame, const TelemetryView& telemetry, const std::vector<Repeat>& marks,
                std::int64_t position, double sampleRate, double bpm, float drivePct);

template<typename Owner, typename Mark>
LiveFrame computeLiveFor (const Owner& owner, const std::vector<Mark>& marks, double windowBeats,
                          std::int64_t now, double sampleRate, double bpm, float drivePct)
{
    return computeLiveFor (telemetryOf (owner), marks, windowBeats, now, sampleRate, bpm, drivePct);
}

template<typename Owner, typename Mark>
void addEchoes (LiveFrame& frame, const Owner& owner, const std::vector<Mark>& marks, std::int64_t position,
                double sampleRate, double bpm, float drivePct)
{
    addEchoes (frame, telemetryOf (owner), marks, position, sampleRate, bpm, drivePct);
}

//==============================================================================
/** The ducking gain reduction shown beside the Duck control, measured from the summary
    telemetry and held: a new peak shows at once, stays 1.5 s, then falls 20 dB per second
    (whatever the tick rate). Message thread; the panel ticks it at 30 Hz. */
class MeasuredDuckGr
{
public:
    /** What one tick reads. */
    struct Inputs
    {
        double sampleRate = 0.0; ///< the telemetry's rate; not positive: nothing measured
        bool bypassed = false;
        bool processingShown = true;  ///< the processing-display property of the editor
        double nowMs = 0.0;           ///< the high-resolution millisecond counter
        double publishedTimeMs = 0.0; ///< when the last block was published
        std::int64_t publishedPosition = 0;
        float duckPct = 0.0f;
    };

    /** Takes one tick. True when what the strip shows moved (flag, or more than 0.05 dB). */
    bool update (const Inputs& in, const TelemetryView& telemetry) noexcept;

    /** Ducking is being measured (audio flows and the telemetry is fresh). */
    bool measuring() const noexcept { return isMeasuring; }
    /** The smallest duck gain of the last 150 ms, in dB (≤ 0; 0 while not measuring). */
    float measuredDb() const noexcept { return measured; }
    /** The held gain reduction shown by the marker, in dB (−100 at rest). */
    float displayedDb() const noexcept { return hold.shown; }

private:
    void rest() noexcept;

    bool isMeasuring = false;
    float measured = 0.0f;
    qb::ui::meter::PeakHold hold;
};

} // namespace qbdelay_m3::ui
