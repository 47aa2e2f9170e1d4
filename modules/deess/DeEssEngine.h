#pragma once

#include "modules/deess/DeEssParams.h"
#include "modules/deess/SibilanceDetector.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <vector>

namespace deess::dsp
{
/** The De-Ess signal core. Detection runs on the mono sum through a band-pass (two high-pass
    sections at the low edge, two low-pass at the high edge) into the sibilance detector; its
    0..1 verdict times the range is the target reduction, smoothed by a fast and a slow envelope
    and applied after a lookahead of up to 15 ms to the band only ("Split") or to the whole
    signal ("Wide"), on left/right or mid/side. Mix, output gain and a 6 ms crossfade to one of two
    audition outputs (what is removed, or the detection band) follow. At most two channels.

    Threads: the processor writes the snapshot and lookahead length and calls `process` on the
    audio thread; `prepare` allocates and runs while the module is not processing; the audition
    selector may be written from the message thread at any time. */
class DeEssEngine
{
public:
    DeEssEngine();

    /** Sizes the lookahead lines for 15 ms at `sampleRate`, designs the band, clears every signal
        state. The block size is not used. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Redesigns the three band-pass chains when a band edge moved since the last design (or
        nothing was designed since prepare). Section states survive a redesign. */
    void designBandSplitIfNeeded() noexcept;

    /** Processes channels 0 and 1 in place; further channels are left untouched. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** The parameter snapshot for the next block (audio thread, before `process`). */
    void setParams (const model::DeEssParams& p) noexcept { params = p; }
    const model::DeEssParams& currentParams() const noexcept { return params; }

    /** Lookahead in samples, clamped to 0 .. lookaheadCapacity() − 1. */
    void setLookaheadSamples (int samples) noexcept;
    int lookaheadSamples() const noexcept { return lookaheadLength; }
    int lookaheadCapacity() const noexcept { return (int) lines[0].size(); }

    /** −1 normal output, 0 what the de-esser removes, 1 the detection band. Any thread. */
    void setAuditionBand (int selector) noexcept { audition.store (selector, std::memory_order_relaxed); }
    int auditionBand() const noexcept { return audition.load (std::memory_order_relaxed); }

    double sampleRate() const noexcept { return rate; }

    /** Largest gain reduction of the last call, dB, positive = reduction. */
    double blockPeakReductionDb() const noexcept { return blockPeak; }

    const SibilanceDetector& detector() const noexcept { return sibilance; }

private:
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double z1 = 0.0, z2 = 0.0;
    };
    using Chain = std::array<Section, 4>;

    static float runChain (Chain& chain, float x) noexcept;
    void computeCoefficients() noexcept;

    double rate = 48000.0;
    model::DeEssParams params;
    model::DeEssParams designed;
    bool isDesigned = false;

    std::array<std::vector<float>, 2> lines;
    int writeIndex = 0;
    int lookaheadLength = 0;

    Chain chainA, chainB, chainC; // lookahead channel 0, channel 1, detection input

    SibilanceDetector sibilance;

    double fastEnvelope = 0.0, slowEnvelope = 0.0; // dB of reduction
    double attackCoeff = 1.0, slowRiseCoeff = 1.0, releaseCoeff = 1.0, slowFallCoeff = 1.0;
    double blockPeak = 0.0;

    std::atomic<int> audition{-1};
    double removedWeight = 0.0, bandWeight = 0.0, crossfadeCoeff = 1.0;
};
} // namespace deess::dsp
