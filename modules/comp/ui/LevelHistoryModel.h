#pragma once

#include "foundation/ui/ColumnHistory.h"
#include "foundation/ui/Theme.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>

namespace qb::comp
{
class QuillbrookCompAudioProcessor;
}

/** The level history view's logic apart from painting: its display columns, how it drains the
    processor's history ring, its plot geometry and the transfer curve it draws. Message thread. */
namespace qb::comp::ui::model
{
/** One display column: the four levels of the processor's history records merged into it. */
struct HistorySnapshot
{
    float inputDb = -100.0f;
    float outputDb = -100.0f;
    float grDb = 0.0f; ///< positive dB of reduction
    float detectorDb = -100.0f;

    /** The maximum of each value. */
    void merge (const HistorySnapshot& other) noexcept
    {
        inputDb = std::max (inputDb, other.inputDb);
        outputDb = std::max (outputDb, other.outputDb);
        grDb = std::max (grDb, other.grDb);
        detectorDb = std::max (detectorDb, other.detectorDb);
    }

    /** Draws like the idle column: every level at or below the −60 dB floor, and no reduction a
        pixel could show (a release decays towards 0 dB for minutes without reaching it). */
    bool isBlank() const noexcept
    {
        return inputDb <= kFloorDb && outputDb <= kFloorDb && grDb < kInvisibleGrDb && detectorDb <= kFloorDb;
    }

    bool operator== (const HistorySnapshot&) const = default;

    static constexpr float kFloorDb = -60.0f;
    static constexpr float kInvisibleGrDb = 0.001f;
};

/** The display columns: four seconds across the plot, one column per pixel. */
using HistoryColumns = qb::ui::ColumnHistory<HistorySnapshot>;

inline constexpr double kHistorySeconds = 4.0;
inline constexpr int kInitialColumns = 240;
inline constexpr int kMinColumns = 60;
inline constexpr int kMaxColumns = 2000;
/** Records copied per batch, and batches per tick at most. */
inline constexpr int kBatchRecords = 64;
inline constexpr int kMaxBatchesPerTick = 256;

/** What one drain of the ring did. */
struct PullResult
{
    int batches = 0; ///< batches copied (the read position advanced past each)
    int merged = 0;  ///< records merged into the columns
};

/** Drains the records written since the last pull from `processor`'s history ring into
    `columns`, advancing its read position; nothing while the processor was never prepared.

    The view is the ring's single reader. A reader more than a whole ring behind restarts at the
    oldest record still stored (write count − 8192). Each batch of at most 64 records is
    copied, then the write count is loaded again and every record the writer may have overwritten
    meanwhile (index at or below the new write count − 8192: that slot is refilled by the record
    being written now) is dropped, so no half-overwritten record reaches the display. At most
    256 batches per call; the 256th is read but not merged. Allocation-free. */
PullResult pullHistory (QuillbrookCompAudioProcessor& processor, HistoryColumns& columns);

/** The opaque colours of the traces (each drawn with its own alphas): the input area, the output
    trace and area (the theme's accent) and the detector trace and area, kept distinguishable from
    the output in every theme. */
struct TraceColours
{
    juce::Colour input, output, detector;
};
TraceColours traceColours (const qb::ui::Theme& theme);

/** The plot inside a view of `bounds`: 6 px margins left, top and bottom, 34 px on the right for
    the scale labels; never negative. */
juce::Rectangle<float> plotAreaFor (juce::Rectangle<int> bounds);

/** Columns for a plot `plotWidth` px wide: one per whole pixel, 60 … 2000. */
int columnCountFor (float plotWidth) noexcept;

/** The plot's mappings. */
struct PlotMapping
{
    juce::Rectangle<float> plot;

    /** Level (dB, −60 … 0) to y, clamped to the plot. */
    float yOf (double db) const noexcept;
    /** Gain reduction (positive dB) to y: 0 dB at the top, 24 dB at the bottom. */
    float grY (float grDb) const noexcept;
    /** Transfer-curve input (dB) to x over the left 45 % of the plot. */
    float curveX (float db) const noexcept;
    /** The threshold a drag to `y` sets: −60 … 0 dB over the plot's height (−60 without height). */
    float thresholdAt (float y) const noexcept;
};

/** The curve's share of the plot width. */
inline constexpr float kCurveWidthShare = 0.45f;

/** The compressor's static curve as the view draws it: the gain (0 or negative dB) for an input
    level x, with threshold T, ratio R, knee K and range G. Non-finite x or T count as −200 dB; K
    counts as 0 unless finite and positive; slope 1 − 1/R for a finite R above 1, else 0; the
    reduction never exceeds a finite positive G (a range of 0 or less allows none). */
float curveGainDb (float x, float thresholdDb, float ratio, float kneeDb, float rangeDb) noexcept;

} // namespace qb::comp::ui::model
