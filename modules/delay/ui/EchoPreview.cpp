/*
 * Turns the plain settings and a tempo into the echoes a display draws and the short texts beside
 * it. computePreview fills the Preview in a fixed order: routing, voice and lane times, then the
 * level step per repeat, then the count, and the repeats last, because echoStartDb reads the
 * earlier fields while the object is still being filled. spaceMarks and the text functions take
 * the finished Preview. Apart from constant tables nothing is shared between calls.
 */
#include "modules/delay/ui/EchoPreview.h"

#include "modules/delay/DelayTiming.h"

#include <algorithm>
#include <cmath>

namespace qbdelay_m3::ui
{
namespace
{
constexpr double kFloorDb = -60.0;     // repeats are counted down to this level
constexpr float kNoFeedbackDb = -1e9f; // repeatDb without feedback: one echo only
constexpr double kWindowSlack = 1.15;  // repeats are kept up to this many windows
constexpr double kFullDuckBeats = 0.5; // echoes within half a beat get the full ducking
constexpr float kDuckRangeDb = 18.0f;  // ducking depth at duck 100 %

int voiceOf (const RawValues& v)
{
    // The clamp keeps the result usable as an index into the three entries of kVoiceLossDb.
    return std::clamp ((int) v.voice, 0, 2);
}

/** Feedback in 0..100; anything not finite counts as no feedback. */
double feedbackPercent (const RawValues& v)
{
    // The finite test has to come before the clamp, since a NaN fails both comparisons in
    // std::clamp and would pass through.
    return std::isfinite (v.feedbackPct) ? std::clamp ((double) v.feedbackPct, 0.0, 100.0) : 0.0;
}

double noteBeats (int note)
{
    return kNoteQuarters[(size_t) clampNote (note)];
}

/** Repeats down to −60 dB in ping-pong: the first n whose following echo falls below. */
int pingPongCount (const Preview& p)
{
    // Without feedback this still gives 2: echo 2 multiplies repeatDb by zero and stays near 0 dB,
    // while echo 3 falls far below the floor.
    for (int n = 1; n < kMaxRepeatCount; ++n)
        if (echoStartDb (p, n + 1) < kFloorDb)
            return n;
    return kMaxRepeatCount;
}

void addRepeat (Preview& p, const RawValues& values, double bpm, int index, int lane, double beats)
{
    // With an 8-beat window, echoes after beat 9.2 are dropped from the list only; repeatCount and
    // tailSeconds still include them.
    if (beats > kWindowSlack * p.windowBeats)
        return;
    Repeat r;
    r.index = index;
    r.lane = lane;
    r.beats = beats;
    r.startDb = echoStartDb (p, index);
    r.levelDb = r.startDb + p.repeatDb;
    r.duckDb = duckDbAt (values, bpm, beats);
    r.duckedDb = r.levelDb - r.duckDb;
    p.repeats.push_back (r);
}

void addMark (std::vector<SpaceMark>& marks, const Preview& p, const RawValues& values, double bpm, int index,
              int lane, double beats, int audible)
{
    SpaceMark m;
    m.index = index;
    m.lane = lane;
    m.beats = beats;
    // centreSeconds starts as the mark's own time; spaceMarks replaces it for two-lane pairs.
    m.seconds = m.centreSeconds = beats * 60.0 / bpm;
    m.startDb = m.levelDb = echoStartDb (p, index);
    m.duckDb = duckDbAt (values, bpm, beats);
    m.duckedDb = m.levelDb - m.duckDb;
    m.ghost = index > audible;
    // With 10 audible repeats, index 11 becomes ghost 0 and index 15 ghost 4.
    m.ghostIndex = m.ghost ? index - audible - 1 : -1;
    marks.push_back (m);
}

} // namespace

juce::String secondsText (double seconds)
{
    // From 99.95 on, one decimal would round to "100.0", so whole seconds take over there.
    if (seconds < 99.95)
        return juce::String (seconds, 1);
    return juce::String (juce::roundToInt (seconds));
}

float echoStartDb (const Preview& p, int index)
{
    // Echo 2 has a factor of zero, so it loses only the cross-feed step and the voice loss; echo 4
    // adds two full repeat steps to that.
    if (p.routing == 2 && index % 2 == 0)
        return (float) (index - 2) * p.repeatDb - kCrossFeedStepDb -
               kVoiceLossDb[(size_t) std::clamp (p.voice, 0, 2)];
    return (float) (index - 1) * p.repeatDb;
}

float duckDbAt (const RawValues& values, double bpm, double beats)
{
    // Duck 50 % gives 18 × 0.5^1.5, about 6.4 dB.
    const auto depth = (float) (kDuckRangeDb * std::pow ((double) values.duckPct / 100.0, 1.5));
    if (beats < kFullDuckBeats)
        return depth;
    const auto recoveryBeats = bpm * duckRecoveryMs (values, bpm) / 1000.0 / 60.0;
    // The exponent is zero at half a beat, so the curve joins the full depth without a jump. One
    // recovery time later 6.4 dB has become about 2.3 dB. The lower limit prevents a division by
    // zero when the recovery time is zero.
    return (float) (depth * std::exp (-(beats - kFullDuckBeats) / std::max (recoveryBeats, 1e-6)));
}

Preview computePreview (const RawValues& values, double bpm, double windowBeats)
{
    Preview p;
    p.voice = voiceOf (values);
    // Dual overrides the stereo mode, so routing 3 can only come from the dual switch.
    p.routing = values.dual ? 3 : std::clamp ((int) values.stereoMode, 0, 2);
    p.windowBeats = windowBeats;

    // Lane times: notes are limited to the 6 s of the lines, free time is shown as set.
    const auto maxBeats = kMaxDelaySeconds * bpm / 60.0;
    // Dual reads the note even when sync is off.
    p.leftBeats = values.dual || values.sync ? std::min (maxBeats, noteBeats (values.timeNote))
                                             : (double) values.timeMs / 1000.0 * bpm / 60.0;
    if (p.routing == 3)
        p.rightBeats = std::min (maxBeats, noteBeats (values.timeNoteR));
    else if (p.routing == 1)
    {
        // The offset scales the left time: 1 beat at +10 % puts the right lane at 1.1 beats. The
        // right lane is limited even when a free left time is not.
        const auto offset = p.leftBeats * (1.0 + (double) values.lrOffsetPct / 100.0);
        p.rightBeats = std::min (maxBeats, offset);
        // The small tolerance keeps rounding from reporting a limit when the offset lands exactly
        // on the ceiling.
        p.offsetLimited = offset > maxBeats + 1e-9;
    }
    else
        p.rightBeats = p.leftBeats;

    // Repeat count: how many repeats stay at or above −60 dB.
    const auto g = feedbackPercent (values) / 100.0 * 0.98;
    if (g > 0.0)
    {
        // The factor 0.98 in g keeps this below zero even at 100 % feedback, so the division below
        // has a negative divisor.
        p.repeatDb = (float) (20.0 * std::log10 (g)) - kVoiceLossDb[(size_t) p.voice];
        p.repeatCount = 1;
        // The added one is the first echo, which sits at 0 dB. At 50 % feedback with voice 0, a
        // step is about −6.2 dB, 60 / 6.2 rounds down to 9, and the count is 10.
        if (p.repeatDb > -1e8f)
            p.repeatCount = (int) std::min (std::floor (kFloorDb / (double) p.repeatDb), 399.0) + 1;
    }
    else
    {
        p.repeatDb = kNoFeedbackDb;
        p.repeatCount = 1;
    }
    // Ping-pong levels don't fall in equal steps, so its count is searched echo by echo; repeatDb
    // must be set by now.
    if (p.routing == 2)
        p.repeatCount = pingPongCount (p);

    p.veryLongTail = p.repeatCount >= kMaxRepeatCount;
    // The longer lane decides: 10 repeats of 1 beat at 120 bpm last 5 s.
    p.tailSeconds = std::max (p.leftBeats, p.rightBeats) * p.repeatCount * 60.0 / bpm;

    if (p.routing == 0)
        p.widthSpread = 0.0f;
    else
    {
        // Both branches meet at 1.0 for 100 %; 50 % gives 0.56 and 150 % gives 1.44.
        const auto w = values.widthPct / 100.0f;
        p.widthSpread = w <= 1.0f ? 0.12f + 0.88f * w : 1.0f + 0.88f * (w - 1.0f);
    }

    const auto n = std::min ((int) p.repeatCount, kMaxPreviewRepeats);
    p.repeats.reserve ((size_t) n * 2);
    for (int i = 1; i <= n; ++i)
    {
        const auto t = i * p.leftBeats;
        switch (p.routing)
        {
            case 0:
                addRepeat (p, values, bpm, i, 0, t);
                break;
            case 2:
                // Odd echoes go left and even ones right, all timed by the left lane.
                addRepeat (p, values, bpm, i, i % 2 == 1 ? 0 : 1, t);
                break;
            default:
                addRepeat (p, values, bpm, i, 0, t);
                addRepeat (p, values, bpm, i, 1, i * p.rightBeats);
                break;
        }
    }
    return p;
}

std::vector<SpaceMark> spaceMarks (const Preview& p, const RawValues& values, double bpm)
{
    const auto audible = std::min ((int) p.repeatCount, kMaxPreviewRepeats);
    // Ghosts follow only a list that the 64-repeat limit did not cut short; exactly 64 repeats
    // still get them.
    const auto steps = p.repeatCount > kMaxPreviewRepeats || p.veryLongTail ? audible : audible + kGhostMarks;

    std::vector<SpaceMark> marks;
    marks.reserve ((size_t) steps * 2);
    for (int i = 1; i <= steps; ++i)
    {
        const auto t = i * p.leftBeats;
        switch (p.routing)
        {
            case 0:
                addMark (marks, p, values, bpm, i, 0, t, audible);
                break;
            case 2:
                addMark (marks, p, values, bpm, i, i % 2 == 1 ? 0 : 1, t, audible);
                break;
            default:
            {
                addMark (marks, p, values, bpm, i, 0, t, audible);
                addMark (marks, p, values, bpm, i, 1, i * p.rightBeats, audible);
                // The pair is found by position, which works because addMark appends on every
                // call, unlike addRepeat.
                auto& left = marks[marks.size() - 2];
                auto& right = marks.back();
                // Arrivals at 0.5 s and 0.7 s are both drawn at 0.6 s.
                left.centreSeconds = right.centreSeconds = 0.5 * (left.seconds + right.seconds);
                break;
            }
        }
    }
    return marks;
}

juce::String repeatsText (const Preview& p)
{
    if (p.veryLongTail)
        return "very long tail";
    if (p.repeatCount == 1)
        return "1 repeat";
    // The escaped bytes are UTF-8 and need CharPointer_UTF8, as juce::String's plain char
    // constructor expects ASCII.
    return juce::String (juce::CharPointer_UTF8 ("\xe2\x89\x88 ")) + juce::String (p.repeatCount) +
           " repeats";
}

juce::String previewLine (const Preview& p, const RawValues& values, double bpm)
{
    const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    const auto name = [] (int note) { return juce::String (kNoteNames[(size_t) clampNote (note)]); };
    const auto leftMs = juce::String (juce::roundToInt (p.leftBeats * 60000.0 / bpm)) + " ms";

    juce::String line;
    // Dual is tested before sync, matching how computePreview picks the lane times.
    if (values.dual)
        line = "L " + name (values.timeNote) + dot + "R " + name (values.timeNoteR);
    else if (values.sync)
        line = name (values.timeNote) + dot + (dualSideClamped (values.timeNote, bpm) ? "6.0 s max" : leftMs);
    else
        line = leftMs;

    line += dot;
    if (p.veryLongTail)
        return line + "very long tail";
    return line + repeatsText (p) + dot + secondsText (p.tailSeconds) + " s tail";
}

} // namespace qbdelay_m3::ui
