#pragma once

#include "modules/eq/Band.h"
#include "modules/eq/Snapshot.h"
#include "modules/eq/TripleBuffer.h"

#include <array>

namespace qb
{
/** The EQ's audio path: 24 bands in series (band 0 first) on one or two channels in place, then
    the output gain. Takes whole parameter snapshots through its inbox, works on a 32-sample design
    grid that continues across calls, glides frequency, gain, Q and shape with a 15 ms time constant,
    redesigns sounding bands at every design block, and fades (25 ms) whenever a band switches on or
    off or changes type, placement or slope. Audio thread only, except `inbox.write` (the processor's
    block start) and `prepare`/`reset` (while no block runs). */
class EqGraph
{
public:
    static constexpr int kNumBands = 24;
    static constexpr int kDesignBlock = 32;

    EqGraph();

    /** Stores the rate and channel count and the 5 ms dynamic-offset smoothing, then resets. */
    void prepare (double sampleRate, int numChannels) noexcept;

    /** Clears filter states, smoothing and the adopted snapshot; the next snapshot is taken over
        without fades or ramps. The inbox, skip mask and sample rate stay. */
    void reset() noexcept;

    /** Processes channel 0 (and 1 when numChannels ≥ 2) in place; further channels are untouched.
        `dynOffsets` are the 24 dynamic gain offsets in dB, or null for none. */
    void process (float* const* channelData, int numChannels, int numSamples,
                  const double* dynOffsets) noexcept;

    /** Snapshot hand-over from the processor (one writer, read here at design-block starts). */
    detail::TripleBuffer<Snapshot> inbox;

    /** Bit b set: band b is not processed (its states freeze). Audio thread only. */
    int skipMask = 0;

    struct Smoothed
    {
        double freq = 1000.0, gain = 0.0, q = 0.7071, shape = 0.5;
    };

    double sampleRate = 48000.0;
    int channels = 2;
    double smoothingMs = 15.0;
    std::array<Band, kNumBands> bands;
    std::array<Smoothed, kNumBands> smoothed{};
    double smoothedOutGainDb = 0.0;
    Snapshot target{};
    bool hasTarget = false;
    int blockPos = 0;
    const double* dynOffsets = nullptr;
    std::array<double, kNumBands> smoothedDynOffsetDb{};
    double dynSmoothCoeff = 1.0;

    /** Copies everything that shapes the sound (bands, smoothing, adopted snapshot, grid position)
        from another graph, leaving this graph's inbox and skip mask alone. */
    void copyProcessingStateFrom (const EqGraph& other) noexcept;

private:
    // Per-design-block smoothing step, recomputed only when its inputs change.
    double smoothingStep = 1.0, hForSmoothingMs = -1.0, hForSampleRate = -1.0;
    // Linear output gain, recomputed only when the smoothed gain in dB moves.
    double outGainLinear = 1.0, outGainForDb = 0.0;

    void adoptTarget (const Snapshot& s) noexcept;
    void advanceDynOffsetSmoothing() noexcept;
    void startDesignBlock() noexcept;
    bool dynOffsetsUnchanged() const noexcept;

    // Every band settled and designed for its current values at the last design block.
    bool quiet = false;
};

} // namespace qb
