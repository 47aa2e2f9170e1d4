#pragma once

#include "modules/color/Parameters.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace qb::color
{
/** What the engine is prepared for. */
struct PrepareSpec
{
    double sampleRate = 0.0;           // host rate, Hz
    std::int32_t maximumBlockSize = 0; // largest block per processing call
    std::int32_t numChannels = 0;      // 1 or 2
};

/** Display feed written by the audio thread after every block it processes while someone watches
    (see ColorEngine::addDisplayViewer) and by reset, read by the editor's timer. Each value is a
    relaxed atomic; `frameCounter` grows by one per publication so a reader can tell that the
    feed stopped. */
struct DisplayBlock
{
    std::atomic<float> inputPeak[2]{};  // held host input peaks, linear
    std::atomic<float> outputPeak[2]{}; // held output peaks, linear
    std::atomic<float> signalLevel{0.0f};
    std::atomic<float> activity{0.0f}; // 0..1
    std::atomic<float> transient{0.0f};
    std::atomic<float> dynamicsGainDb{0.0f};
    std::atomic<float> autoGainDb{0.0f};
    std::atomic<std::uint64_t> frameCounter{0};
};

/** The Color module's saturation engine: input trim, oversampled low cut, saturation model with
    calibration and style crossfade, dynamics, tone/high cut/DC blocker, mix, auto gain, output
    trim and bypass with latency-aligned dry paths.

    Threads: prepareInternal and reset run off the audio thread while nothing processes;
    setParameters and processInternal run on the audio thread and never allocate or lock;
    display() may be read from any thread. */
class ColorEngine
{
public:
    ColorEngine();
    ~ColorEngine();

    ColorEngine (const ColorEngine&) = delete;
    ColorEngine& operator= (const ColorEngine&) = delete;

    /** Prepares for the host rate (32..192 kHz), block size (1..1048576), channel count (1 or 2)
        and oversampling factor (a power of two, 1..32); false leaves the engine unprepared with
        latency 0. Allocates. */
    bool prepareInternal (const PrepareSpec& spec, int factor);

    /** Clears all signal state of a prepared engine; does nothing when unprepared. */
    void reset() noexcept;

    /** Takes the block's values: sanitises them and retargets the 20 ms ramps. */
    void setParameters (const Parameters& p) noexcept;

    /** Processes `numSamples` of the prepared channels in place. Returns at once, leaving the
        samples untouched, when unprepared or given null pointers. */
    void processInternal (float* const* channels, int numSamples) noexcept;

    /** Oversampler latency in host samples (0 when unprepared). */
    int latencySamples() const noexcept;

    bool isPrepared() const noexcept;
    int oversamplingFactor() const noexcept;

    /** The table gain for a style at drive 0..1 and character -1..1, through the per-style
        cache (the engine's calibration look-up; exposed for measurement and tests). */
    float calibration (std::int32_t style, float drive, float character) noexcept;

    /** The drive loudness lift (linear) of the style's last calibration. */
    float driveTrim (std::int32_t style) const noexcept;

    const DisplayBlock& display() const noexcept;

    /** One more viewer of the display block (the Color editor while it shows; anything else that
        reads the block). The display-only work (held peaks, the meters' envelopes, the models'
        linear references and the publication) runs only while at least one viewer watches;
        when the first viewer after none arrives, the published values read 0 and the meters
        start again from rest. The audio output never depends on it. Any thread; lock-free.
        Prefer DisplayWatch, which keeps the calls paired. */
    void addDisplayViewer() noexcept;

    /** One viewer fewer; pairs with an earlier addDisplayViewer. Any thread; lock-free. */
    void removeDisplayViewer() noexcept;

    /** Whether anyone watches the display block. Any thread. */
    bool isDisplayWatched() const noexcept;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

/** One viewer of an engine's display block for as long as it lives (see
    ColorEngine::addDisplayViewer). The engine outlives it. */
class DisplayWatch
{
public:
    explicit DisplayWatch (ColorEngine& watched) noexcept
        : engine (watched)
    {
        engine.addDisplayViewer();
    }
    ~DisplayWatch() { engine.removeDisplayViewer(); }

    DisplayWatch (const DisplayWatch&) = delete;
    DisplayWatch& operator= (const DisplayWatch&) = delete;

private:
    ColorEngine& engine;
};

} // namespace qb::color
