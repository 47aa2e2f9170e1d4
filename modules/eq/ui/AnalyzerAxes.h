#pragma once

#include "modules/eq/AnalysisEngine.h"
#include "modules/eq/ui/CoordMap.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The analyzer's axes and cursor readout: which frequency and level lines it draws with which
    labels, and what the curve view shows under the pointer. Pure functions; message thread. */
namespace qb::ui::model
{
/** A labelled frequency line; major lines (100 Hz, 1 kHz, 10 kHz, 100 kHz) are drawn stronger. */
struct FreqTick
{
    double hz = 0.0;
    juce::String label;
    bool major = false;
};

/** A labelled level line. */
struct DbTick
{
    float db = 0.0f;
    juce::String label;
};

/** What lies under the pointer: the analyzer point's frequency, its note name and its level. */
struct CursorReadout
{
    double freqHz = 0.0;
    juce::String note;
    float levelDb = 0.0f;
};

/** The 1-2-5 frequency lines from 10 Hz to 100 kHz with fmin < f ≤ fmax ("20 Hz", "1 kHz"). */
std::vector<FreqTick> freqTicks (double fminHz, double fmaxHz);

/** Four level lines: −r, −2r/3, −r/3 and 0 dB, labelled with formatDbLabel. */
std::vector<DbTick> spectrumDbTicks (float rangeDb);

/** "0 dB" near zero, else the rounded value with "+" for positive values ("-40 dB", "+6 dB"). */
juce::String formatDbLabel (float db);

/** The nearest equal-tempered note with sharps and octave (A4 for 440 Hz, D#-1 for 10 Hz);
    empty for 0 Hz and below. */
juce::String noteNameForFreq (double hz);

/** The readout at pointer x: the frame point nearest the pointer's frequency on a log axis
    (the lower index on a tie), with trace `traceIndex`'s unsmoothed average level. */
CursorReadout cursorReadoutAt (float x, const qb::analysis::DisplayFrame& frame, int traceIndex,
                               const CoordMap& map);

} // namespace qb::ui::model
