/*
 * Works out from recorded telemetry which preview echoes are sounding at a sample position, and
 * how strongly. computeLiveFor builds a new frame: it carries recent input hits forward by each
 * mark's delay, drops the onset echoes that had no wet output when they were due, and sets the
 * input level and halo. addEchoes then appends level echoes by looking back through the input
 * history by each mark's delay. MeasuredDuckGr is separate and tracks the deepest recent duck
 * reduction. The stores are rings whose counts keep running past their size, so every read goes
 * through a modulo.
 */
#include "modules/delay/ui/EchoLive.h"

#include <algorithm>
#include <cmath>

namespace qbdelay_m3::ui
{
namespace
{
// Must equal display::kLiveAgeSeconds: ages leave here as a fraction of this span, and onsetFlash
// turns them back into seconds with that constant.
constexpr double kMaxAgeSeconds = 0.36; // an onset echo stays lit this long after it is due
constexpr double kLevelPeakSeconds = 0.05;
constexpr double kHaloPeakSeconds = 0.1;
// Has to stay above kMarkReach, or a hit could drop out of the search while its furthest mark is
// still due to light.
constexpr double kWindowReach = 1.05; // onsets are looked for this many windows back
constexpr double kMarkReach = 1.02;   // marks count up to this many windows
constexpr std::int64_t kSummaryLength = 256;
constexpr float kAudible = 0.001f; // −60 dB: quieter counts as silent
constexpr double kHistoryReachSeconds = 0.25;
constexpr double kHistoryDecaySeconds = 0.08;

// Lets the templates below treat both mark types alike; every Repeat may light.
bool isGhost (const Repeat&) noexcept
{
    return false;
}
bool isGhost (const SpaceMark& m) noexcept
{
    return m.ghost;
}

/** 0..1 on a 60 dB scale; 0 at or below −60 dB. */
float sixtyDbScale (double linear) noexcept
{
    // The negated test keeps zero and NaN away from the logarithm. A linear 0.1 is −20 dB and
    // gives 0.67.
    if (!(linear > kAudible))
        return 0.0f;
    return (float) std::clamp ((20.0 * std::log10 (linear) + 60.0) / 60.0, 0.0, 1.0);
}

float driveGainOf (float drivePct) noexcept
{
    // Runs from 0.85 at 0 % through 1.0 at 50 % to 1.15 at 100 %. As it can exceed 1, callers must
    // limit the strength after multiplying.
    return drivePct < 0.0f ? 0.85f : std::min (drivePct, 100.0f) * 0.3f / 100.0f + 0.85f;
}

bool usable (double sampleRate, double bpm) noexcept
{
    return sampleRate > 0.0 && bpm > 0.0 && std::isfinite (sampleRate) && std::isfinite (bpm);
}

/** Calls f for each valid record of a store, oldest first. */
template<typename F>
void forEachRecord (const TelemetryRecord* store, std::uint64_t count, int size, F&& f)
{
    if (store == nullptr || size <= 0)
        return;
    // With a size of 4 and a count of 6, records 2 to 5 are still held and are read from slots 2,
    // 3, 0 and 1.
    const auto n = std::min<std::uint64_t> (count, (std::uint64_t) size);
    for (auto k = count - n; k < count; ++k)
        f (store[k % (std::uint64_t) size]);
}

float wetPeak (const TelemetryRecord& r) noexcept
{
    return std::max (r.wetLeft, r.wetRight);
}

/** The onset echoes of one frame, keyed by (lane, index) for constant-time lookup. */
class OnsetStore
{
public:
    explicit OnsetStore (LiveFrame& f) noexcept
        : frame (f)
    {
        // Slot 0 is valid, so −1 marks an absent echo. The frame must hold no onset echoes yet,
        // since the table would not know about them.
        slotOf.fill (-1);
    }

    // Keeps one echo per lane and index: the stronger hit wins, and on equal strength the younger
    // one. When the frame is full, a new echo must be strictly stronger than the weakest to
    // replace it.
    void offer (int lane, int index, double beats, float strength, float age) noexcept
    {
        auto* existing = find (lane, index);
        if (existing != nullptr)
        {
            if (strength > existing->strength || (strength == existing->strength && existing->age > age))
                *existing = {lane, index, beats, strength, age};
            return;
        }
        if (frame.onsetEchoCount < kMaxLiveEchoes)
        {
            remember (lane, index, frame.onsetEchoCount);
            frame.onsetEchoes[(size_t) frame.onsetEchoCount++] = {lane, index, beats, strength, age};
            return;
        }
        int weakest = 0;
        for (int i = 1; i < kMaxLiveEchoes; ++i)
            if (frame.onsetEchoes[(size_t) i].strength < frame.onsetEchoes[(size_t) weakest].strength)
                weakest = i;
        auto& slot = frame.onsetEchoes[(size_t) weakest];
        if (strength > slot.strength)
        {
            // The old key has to be cleared while the slot still holds it; otherwise find would
            // return this slot for the evicted mark.
            forget (slot.lane, slot.index);
            slot = {lane, index, beats, strength, age};
            remember (lane, index, weakest);
        }
    }

private:
    static constexpr int kIndexedMarks = 128;

    static bool indexed (int lane, int index) noexcept
    {
        return lane >= 0 && lane < 2 && index >= 0 && index < kIndexedMarks;
    }

    OnsetEcho* find (int lane, int index) noexcept
    {
        if (indexed (lane, index))
        {
            const auto slot = slotOf[(size_t) (lane * kIndexedMarks + index)];
            return slot < 0 ? nullptr : &frame.onsetEchoes[(size_t) slot];
        }
        // Keys outside the table are still stored in the frame, so they are searched for one by
        // one.
        for (int i = 0; i < frame.onsetEchoCount; ++i)
            if (frame.onsetEchoes[(size_t) i].lane == lane && frame.onsetEchoes[(size_t) i].index == index)
                return &frame.onsetEchoes[(size_t) i];
        return nullptr;
    }

    void remember (int lane, int index, int slot) noexcept
    {
        if (indexed (lane, index))
            slotOf[(size_t) (lane * kIndexedMarks + index)] = (std::int16_t) slot;
    }

    void forget (int lane, int index) noexcept
    {
        if (indexed (lane, index))
            slotOf[(size_t) (lane * kIndexedMarks + index)] = -1;
    }

    LiveFrame& frame;
    std::array<std::int16_t, 2 * kIndexedMarks> slotOf{};
};

/** The marks that can light (not ghosts, within the window's reach) ordered by arrival, so a hit
    visits only the marks due around it; those are visited in list order, as if every mark had
    been tried. Fixed storage: lists longer than it (never made by the preview) are walked whole. */
template<typename Mark>
class MarksByBeats
{
public:
    MarksByBeats (const std::vector<Mark>& list, double reach) noexcept
        : marks (list)
        , reachBeats (reach)
    {
        // Leaves sorted false, which makes forEachArrivingWithin walk the whole list. The list is
        // held by reference and must outlive this object.
        if (list.size() > kSorted)
            return;
        // Only finite arrivals get in, because a NaN would break the order that the sort and the
        // binary search rely on.
        for (size_t i = 0; i < list.size(); ++i)
            if (!isGhost (list[i]) && list[i].beats <= reach && std::isfinite (list[i].beats))
                byBeats[(size_t) count++] = (std::uint16_t) i;
        std::sort (byBeats.begin(), byBeats.begin() + count,
                   [&] (std::uint16_t a, std::uint16_t b) { return list[a].beats < list[b].beats; });
        sorted = true;
    }

    /** Calls f (mark) for the marks arriving after `fromBeats` and up to `toBeats` (give or take
        rounding: the caller checks each one exactly), in list order. */
    template<typename F>
    void forEachArrivingWithin (double fromBeats, double toBeats, F&& f) const
    {
        if (!sorted)
        {
            for (const auto& m : marks)
                if (!isGhost (m) && m.beats <= reachBeats)
                    f (m);
            return;
        }
        // The bounds come from a division while the caller's exact test multiplies, so rounding
        // could lose a mark right at the edge.
        constexpr double kSlack = 1e-9;
        const auto first = std::lower_bound (byBeats.begin(), byBeats.begin() + count, fromBeats - kSlack,
                                             [&] (std::uint16_t i, double b) { return marks[i].beats < b; });
        std::array<std::uint16_t, kSorted> hit;
        int n = 0;
        for (auto it = first; it != byBeats.begin() + count && marks[*it].beats <= toBeats + kSlack; ++it)
            hit[(size_t) n++] = *it;
        // Back to list order: once the frame is full, the order of offers can decide which echoes
        // stay.
        std::sort (hit.begin(), hit.begin() + n);
        for (int k = 0; k < n; ++k)
            f (marks[hit[(size_t) k]]);
    }

private:
    static constexpr size_t kSorted = 512;

    const std::vector<Mark>& marks;
    double reachBeats;
    std::array<std::uint16_t, kSorted> byBeats{};
    int count = 0;
    bool sorted = false;
};

template<typename Mark>
LiveFrame liveFor (const TelemetryView& t, const std::vector<Mark>& marks, double windowBeats,
                   std::int64_t now, double sampleRate, double bpm, float drivePct)
{
    LiveFrame frame{};
    if (!usable (sampleRate, bpm))
        return frame;

    // Samples per beat: 24000 at 120 BPM and 48 kHz.
    const auto spb = 60.0 / bpm * sampleRate;
    const auto maxAge = kMaxAgeSeconds * sampleRate;
    const auto windowStart = now - (std::int64_t) (windowBeats * kWindowReach * spb + maxAge);
    const auto driveGain = driveGainOf (drivePct);
    const auto markReach = kMarkReach * windowBeats;

    double levelPeak = 0.0, haloPeak = 0.0;
    const auto takePeaks = [&] (const TelemetryRecord& r)
    {
        const auto d = (double) (now - r.position);
        if (d <= kLevelPeakSeconds * sampleRate)
            levelPeak = std::max (levelPeak, (double) r.level);
        if (d <= kHaloPeakSeconds * sampleRate)
            haloPeak = std::max (haloPeak, (double) r.level);
    };

    // The marks that can light, by arrival: a hit only reaches those due in the last 0.36 s,
    // found by binary search instead of a pass over every mark.
    MarksByBeats<Mark> due (marks, markReach);

    OnsetStore store (frame);
    // Hits from before clearMark light nothing, even when they lie inside the window.
    const auto hitsFrom = std::max (windowStart, t.clearMark);
    forEachRecord (t.hits, t.hitCount, t.storeSize,
                   [&] (const TelemetryRecord& r)
                   {
                       if (r.position < hitsFrom)
                           return;
                       takePeaks (r);
                       // The floor of 1e-6 is −120 dB and keeps the logarithm finite for a hit of
                       // strength 0.
                       const auto hitDb = 20.0 * std::log10 (std::max (1e-6, (double) r.strength));
                       const auto elapsed = (double) (now - r.position);
                       // At 120 BPM and 48 kHz, a hit one beat old reaches the marks between
                       // (24000 − 17280) / 24000 = 0.28 and 1 beat. A mark at 0.75 beats was due
                       // 6000 samples ago, so its age is 0.35.
                       due.forEachArrivingWithin (
                           (elapsed - maxAge) / spb, elapsed / spb,
                           [&] (const Mark& m)
                           {
                               const auto age = (double) now - ((double) r.position + spb * m.beats);
                               if (age < 0.0 || age >= maxAge)
                                   return;
                               // Ducking is subtracted as a positive amount. A start of −6 dB, 3
                               // dB of ducking and a hit at −12 dB give −21 dB, which is 0.65 on
                               // the 60 dB scale before the drive gain.
                               const auto e = std::pow (10.0, ((double) m.startDb - m.duckDb + hitDb) / 20.0);
                               const auto s = sixtyDbScale (e) * driveGain;
                               if (!(s > 0.0f))
                                   return;
                               store.offer (m.lane, m.index, m.beats, std::min (s, 1.0f),
                                            (float) (age / maxAge));
                           });
                   });
    forEachRecord (t.summaries, t.summaryCount, t.storeSize,
                   [&] (const TelemetryRecord& r)
                   {
                       if (r.position >= windowStart)
                           takePeaks (r);
                   });

    // Keep an onset echo only while the wet output sounded at the moment it was due. Only the
    // summaries of the last 0.36 s can hold that moment: gather their positions once.
    std::array<std::int64_t, DelayProcessor::kStoreSize> wetEnds{};
    int wetCount = 0;
    // Reaches one summary length further back than the oldest echo, as the test below accepts a
    // summary up to that much before the due moment.
    const auto earliest = now - (std::int64_t) maxAge - kSummaryLength;
    forEachRecord (t.summaries, t.summaryCount, t.storeSize,
                   [&] (const TelemetryRecord& r)
                   {
                       if (r.position >= earliest && r.position <= now && wetPeak (r) > kAudible &&
                           wetCount < (int) wetEnds.size())
                           wetEnds[(size_t) wetCount++] = r.position;
                   });
    // Survivors move down in place and keep their order. The lookup table in store no longer
    // matches the slots after this, so nothing may be offered to it again.
    int kept = 0;
    for (int i = 0; i < frame.onsetEchoCount; ++i)
    {
        const auto& echo = frame.onsetEchoes[(size_t) i];
        const auto origin = now - (std::int64_t) ((double) echo.age * maxAge);
        const auto sounding =
            std::any_of (wetEnds.begin(), wetEnds.begin() + wetCount,
                         [origin] (std::int64_t p) { return p > origin - kSummaryLength && p <= origin; });
        if (sounding)
            frame.onsetEchoes[(size_t) kept++] = echo;
    }
    // Clears the slots behind the new count so that no dropped echo lingers in the frame.
    for (int i = kept; i < frame.onsetEchoCount; ++i)
        frame.onsetEchoes[(size_t) i] = {};
    frame.onsetEchoCount = kept;

    frame.inputLevel = sixtyDbScale (levelPeak);
    // The halo is at most 0.5 and uses the peak of the last 0.1 s, twice the span of the input
    // level.
    frame.inputHalo = 0.5f * sixtyDbScale (haloPeak);
    return frame;
}

template<typename Mark>
void echoesFor (LiveFrame& frame, const TelemetryView& t, const std::vector<Mark>& marks,
                std::int64_t position, double sampleRate, double bpm, float drivePct)
{
    if (!usable (sampleRate, bpm))
        return;

    // No mark gets a level echo unless a recent summary has audible wet output, however loud the
    // recorded input was.
    const auto recentFrom = position - (std::int64_t) (kLevelPeakSeconds * sampleRate) - kSummaryLength;
    bool sounding = false;
    forEachRecord (t.summaries, t.summaryCount, t.storeSize,
                   [&] (const TelemetryRecord& r) {
                       sounding = sounding || (r.position >= recentFrom && r.position <= position &&
                                               wetPeak (r) > kAudible);
                   });
    if (!sounding || t.historyCount == 0 || t.historySize <= 0 || t.historyPositions == nullptr)
        return;

    const auto spb = 60.0 / bpm * sampleRate;
    const auto driveGain = driveGainOf (drivePct);
    const auto size = (std::uint64_t) t.historySize;
    const auto n = std::min<std::uint64_t> (t.historyCount, size);
    const auto first = t.historyCount - n; // running index of the oldest valid entry
    const auto positionAt = [&] (std::uint64_t k) { return t.historyPositions[k % size]; };
    const auto reach = (std::int64_t) (kHistoryReachSeconds * sampleRate);
    const auto decay = kHistoryDecaySeconds * sampleRate;

    for (const auto& m : marks)
    {
        // When the frame is full, marks earlier in the list keep their places; unlike onset
        // echoes, none is replaced by a stronger one.
        if (frame.levelEchoCount >= kMaxLiveEchoes)
            break;
        if (isGhost (m))
            continue;
        // The input position heard through this mark now: a mark at half a beat looks 12000
        // samples back when a beat has 24000.
        const auto target = position - (std::int64_t) (m.beats * spb);

        // The last entry at or before the target (positions strictly increase).
        std::uint64_t lo = first, hi = t.historyCount;
        while (lo < hi)
        {
            const auto mid = lo + (hi - lo) / 2;
            if (positionAt (mid) <= target)
                lo = mid + 1;
            else
                hi = mid;
        }
        // The search ends on the first entry after the target. If that is the oldest one held, the
        // history does not reach back far enough.
        if (lo == first)
            continue;
        const auto k = lo - 1;
        const auto found = positionAt (k);
        // An entry a full summary length or more before the target means a gap in the history, and
        // one before clearMark no longer counts.
        if (found < t.clearMark || found <= target - kSummaryLength)
            continue;

        // The input around the target, weighted by how long before it each block ended.
        const auto from = std::max (target - reach, t.clearMark);
        float h = 0.0f;
        // The test compares before it decrements, so the unsigned index visits k down to first and
        // cannot wrap below 0.
        for (auto j = k + 1; j-- > first;)
        {
            const auto p = positionAt (j);
            if (p < from)
                break;
            // An entry 0.08 s before the target counts for 37 % of its level. The largest weighted
            // value is kept, not a sum.
            h = std::max (h, (float) std::exp (-(double) (target - p) / decay) * t.historyLevels[j % size]);
        }
        if (!(h > 0.0f))
            continue;

        const auto x = (double) h * std::pow (10.0, ((double) m.startDb - m.duckDb) / 20.0);
        const auto s = std::clamp (sixtyDbScale (x) * driveGain, 0.0f, 1.0f);
        if (s > 0.0f)
            frame.levelEchoes[(size_t) frame.levelEchoCount++] = {m.lane, m.index, s};
    }
}
} // namespace

LiveFrame computeLiveFor (const TelemetryView& t, const std::vector<SpaceMark>& marks, double windowBeats,
                          std::int64_t now, double sampleRate, double bpm, float drivePct)
{
    return liveFor (t, marks, windowBeats, now, sampleRate, bpm, drivePct);
}

LiveFrame computeLiveFor (const TelemetryView& t, const std::vector<Repeat>& marks, double windowBeats,
                          std::int64_t now, double sampleRate, double bpm, float drivePct)
{
    return liveFor (t, marks, windowBeats, now, sampleRate, bpm, drivePct);
}

// Appends without clearing, so the frame should carry no level echoes from an earlier call. Onset
// echoes and input values stay untouched.
void addEchoes (LiveFrame& frame, const TelemetryView& t, const std::vector<SpaceMark>& marks,
                std::int64_t position, double sampleRate, double bpm, float drivePct)
{
    echoesFor (frame, t, marks, position, sampleRate, bpm, drivePct);
}

void addEchoes (LiveFrame& frame, const TelemetryView& t, const std::vector<Repeat>& marks,
                std::int64_t position, double sampleRate, double bpm, float drivePct)
{
    echoesFor (frame, t, marks, position, sampleRate, bpm, drivePct);
}

//==============================================================================
void MeasuredDuckGr::rest() noexcept
{
    measured = 0.0f;
    hold.reset();
}

// Returns true when the readout needs repainting, which is why the old values are saved before
// anything changes. Switching between measuring and idle counts even if the number stays the same.
bool MeasuredDuckGr::update (const Inputs& in, const TelemetryView& t) noexcept
{
    constexpr double kStaleMs = 200.0;
    constexpr double kSpanSeconds = 0.15;
    constexpr float kDuckOffBelowPct = 0.5f;
    constexpr float kMovedDb = 0.05f;

    const auto wasMeasuring = isMeasuring;
    const auto wasMeasured = measured;
    const auto wasDisplayed = hold.shown;

    // Kept apart from minimum, since 0 dB is a valid measurement while no recent summary means
    // there is nothing to show.
    bool found = false;
    float minimum = 0.0f;
    if (in.sampleRate > 0.0 && !in.bypassed && in.processingShown &&
        in.nowMs - in.publishedTimeMs <= kStaleMs)
    {
        const auto from = in.publishedPosition - (std::int64_t) (kSpanSeconds * in.sampleRate);
        forEachRecord (t.summaries, t.summaryCount, t.storeSize,
                       [&] (const TelemetryRecord& r)
                       {
                           if (r.position >= from)
                           {
                               found = true;
                               // Reductions are negative, so −3 and −5 dB give −5; starting from 0
                               // means the result is never positive.
                               minimum = std::min (minimum, r.duckDb);
                           }
                       });
    }

    if (!found)
    {
        isMeasuring = false;
        rest();
    }
    else if (in.duckPct < kDuckOffBelowPct)
    {
        isMeasuring = true;
        // With the duck setting off there is no peak to hold, but the measured value is still
        // passed on.
        hold.reset();
        measured = minimum;
    }
    else
    {
        isMeasuring = true;
        measured = minimum;
        // The hold works on positive amounts: a minimum of −5 dB goes in as 5.
        hold.update (-minimum, in.nowMs);
    }

    return isMeasuring != wasMeasuring || std::abs (measured - wasMeasured) > kMovedDb ||
           std::abs (hold.shown - wasDisplayed) > kMovedDb;
}

} // namespace qbdelay_m3::ui
