/*
 * Works out the analyzer's grid lines, their labels and the values shown at the pointer. The tick
 * functions choose positions and texts from the visible range alone, and the level ticks share
 * their text format with formatDbLabel. The cursor readout turns a pixel into a frequency through
 * the coordinate map, looks for the closest frame point and names its note. Nothing is kept
 * between calls.
 */
#include "modules/eq/ui/AnalyzerAxes.h"

#include <cmath>

namespace qb::ui::model
{
std::vector<FreqTick> freqTicks (double fmin, double fmax)
{
    static constexpr double kCandidates[] = {10,   20,   50,    100,   200,   500,   1000,
                                             2000, 5000, 10000, 20000, 50000, 100000};
    static constexpr int kPlainHzLabels = 6;

    std::vector<FreqTick> ticks;
    for (int i = 0; i < (int) std::size (kCandidates); ++i)
    {
        const double f = kCandidates[i];
        // The lower limit is exclusive, so a range starting at 10 Hz gets no line on its left
        // edge. Written as a negation, the test also drops every tick when a limit is NaN.
        if (!(fmin < f && f <= fmax))
            continue;

        FreqTick tick;
        tick.hz = f;
        tick.major = f == 100.0 || f == 1000.0 || f == 10000.0 || f == 100000.0;
        // The first six candidates, 10 to 500, are labelled in Hz; index 6 is 1000, the first in
        // kHz.
        if (i < kPlainHzLabels)
        {
            tick.label = juce::String (std::lround (f)) + " Hz";
        }
        else
        {
            const double k = f / 1000.0;
            const bool whole = std::abs (k - std::round (k)) < 1.0e-9;
            tick.label = (whole ? juce::String (std::lround (k)) : juce::String (k, 1)) + " kHz";
        }
        ticks.push_back (tick);
    }
    return ticks;
}

std::vector<DbTick> spectrumDbTicks (float r)
{
    // A range of 120 gives steps of 40 and so lines at -120, -80, -40 and 0.
    const float third = r / 3.0f;
    std::vector<DbTick> ticks;
    for (const float db : {-r, third - r, 2.0f * third - r, 3.0f * third - r})
        ticks.push_back ({db, formatDbLabel (db)});
    return ticks;
}

juce::String formatDbLabel (float v)
{
    // Without this a tiny positive rounding remainder would read "+0 dB".
    if (std::abs (v) < 1.0e-6f)
        return "0 dB";
    return (v > 0.0f ? "+" : "") + juce::String (std::lroundf (v)) + " dB";
}

juce::String noteNameForFreq (double hz)
{
    static const char* const kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    if (!(hz > 0.0))
        return {};
    // Semitones from A4, rounded to the nearest: 10 Hz is -65.5 semitones away and gives -66.
    const long n = std::lround (12.0 * std::log2 (hz / 440.0));
    // The remainder can be as low as -11, so 21 is added: 12 to make it positive and 9 because the
    // names start at C, nine semitones below A. For -66: -6 + 21 = 15, index 3, "D#".
    const long index = ((n % 12) + 21) % 12;
    // Octaves change at C, hence the shift by 9, and floor keeps notes below C4 in the right
    // octave: -57 / 12 rounds down to -5, giving octave -1.
    const long octave = (long) std::floor ((double) (n + 9) / 12.0) + 4;
    return juce::String (kNames[index]) + juce::String (octave);
}

CursorReadout cursorReadoutAt (float x, const qb::analysis::DisplayFrame& frame, int traceIndex,
                               const CoordMap& map)
{
    using Frame = qb::analysis::DisplayFrame;
    const double fc = map.frequencyAtX (x);
    const double target = std::log (fc);

    int best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int i = 0; i < Frame::kPoints; ++i)
    {
        const double f = frame.freqHz[(size_t) i];
        // Points without a positive frequency have no logarithm; infinite distance keeps them from
        // being chosen.
        const double d = f > 0.0 ? std::abs (std::log (f) - target) : std::numeric_limits<double>::infinity();
        if (d < bestDistance)
        {
            bestDistance = d;
            best = i;
        }
    }

    const int trace = juce::jlimit (0, Frame::kMaxTraces - 1, traceIndex);
    CursorReadout readout;
    readout.freqHz = frame.freqHz[(size_t) best];
    readout.note = noteNameForFreq (readout.freqHz);
    readout.levelDb = frame.avgDb[(size_t) trace][(size_t) best];
    return readout;
}

} // namespace qb::ui::model
