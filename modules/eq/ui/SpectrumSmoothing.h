#pragma once

#include "modules/eq/AnalysisEngine.h"

#include <array>

/** How the analyzer view turns published frames into the traces it draws: a triangular
    smoothing across frequency when a frame arrives, then per-point ballistics in time on every
    tick. Allocation-free; message thread. */
namespace qb::ui::model
{
using SpectrumRow = std::array<float, qb::analysis::DisplayFrame::kPoints>;

/** Points per octave of a frame's log-spaced grid (1 for a degenerate grid). */
double pointsPerOctave (const qb::analysis::DisplayFrame& frame) noexcept;

/** Half-width in points of a smoothing window `octaves` wide: lround (octaves × ppo / 2), at least 1. */
int smoothingHalfWidth (double octaves, double pointsPerOctave) noexcept;

/** `in` smoothed into `out` with a triangular window of half-width h (weights h + 1 − |l − k|),
    cut at the grid's ends. */
void smoothTriangular (const SpectrumRow& in, SpectrumRow& out, int halfWidth) noexcept;

/** One trace's displayed values: rising towards the target with a 15 ms time constant and
    falling with 180 ms. */
struct TraceBallistics
{
    /** A step whose every value lies within this many dB of its target is settled. */
    static constexpr float kSettledDb = 0.01f;

    SpectrumRow values{};
    double attackSeconds = 0.015;
    double releaseSeconds = 0.18;
    bool primed = false;

    /** Moves the values `dtSeconds` towards `target` (a first step copies it). Returns true when
        the values were already settled before the step; a priming step is never settled. */
    bool step (const SpectrumRow& target, double dtSeconds) noexcept;

    /** Back to zero and unprimed. */
    void clear() noexcept;
};

} // namespace qb::ui::model
