#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <vector>

namespace qb::image
{
class QuillbrookImageAudioProcessor;
}

namespace qb::image::ui
{
/** One of the 40 logarithmic bands of the stereo field. */
struct FieldBand
{
    float centreHz = 1000.0f;
    float energy = 0.0f;      ///< left plus right power of the band
    float rmsLeft = 0.0f;     ///< square root of the left power
    float rmsRight = 0.0f;    ///< square root of the right power
    float correlation = 1.0f; ///< −1..1

    bool operator== (const FieldBand&) const = default;
};

/** Where the energy of the Image's output sits between left and right, band by band over
    frequency, and how wide the whole image is: what the stereo-field view draws.

    Each update stamps the processor's editor-alive time (so the audio thread keeps feeding its
    stereo tap for the next 500 ms), pumps the tap into the processor's 32768-frame fan-out ring
    and consumes the new frames (at most the newest 32768): a 4096-point Hann-windowed FFT per
    1024 frames (at most three per update, later hops are dropped) feeds smoothed per-bin left,
    right and cross spectra; from them come 40 bands from 35 Hz to topHz (0.45 × the display rate,
    at most 20 kHz), a 96-bin stereo-position histogram (in-phase content from 0.1, fully left,
    through 0.5 to 0.9, fully right; anti-phase content beyond those ends) with smoothed 5 % and
    95 % points, a smoothed level and a count of quiet updates.

    Several analyses may read one processor: each pumps before it reads and keeps its own read
    position. Building one pumps but does not stamp: a view that is never shown never wakes the
    audio thread's display feed.

    Message thread only. All buffers are allocated at construction; update allocates nothing. */
class StereoFieldAnalysis
{
public:
    static constexpr int kBands = 40;
    static constexpr int kFftOrder = 12;
    static constexpr int kFftSize = 1 << kFftOrder;
    static constexpr int kBins = kFftSize / 2;
    static constexpr int kHop = 1024;
    static constexpr int kMaxFramesPerUpdate = 3;
    static constexpr int kRingFrames = 32768;
    static constexpr int kPositionBins = 96;
    /** From this many consecutive quiet updates on there is no signal. */
    static constexpr int kSilentUpdates = 12;
    static constexpr float kLowestHz = 35.0f;

    /** What the last update did (for tests and benchmarks). */
    struct UpdateStats
    {
        int framesConsumed = 0;
        int analysisFrames = 0;
    };

    /** Reads `processor`, which must outlive it (or be replaced through retarget first). Starts
        at the ring's newest frame, reset. */
    explicit StereoFieldAnalysis (QuillbrookImageAudioProcessor& processor);
    ~StereoFieldAnalysis();

    /** One analysis step (one editor tick). */
    void update();
    /** Reads `processor` from now on: stamps it, pumps its tap, skips its backlog and resets. */
    void retarget (QuillbrookImageAudioProcessor& processor);
    /** Clears the spectra, history, bands and histogram; silent until the next audible update. */
    void resetAnalysis();
    /** The band step of update, from the current spectra and analysisRate. */
    void measureBands();

    /** The top of the frequency axis for a stream at `rate` Hz: min (0.45 × rate, 20000). */
    static float topHzFor (float rate) noexcept;
    /** Lower and upper edge (Hz) of `band` on an axis from 35 Hz to `topHz`: 40 equal steps of
        the logarithm. */
    static juce::Range<double> bandEdges (int band, float topHz) noexcept;

    //==============================================================================
    const std::array<FieldBand, kBands>& bands() const noexcept { return fieldBands; }
    const std::array<float, kPositionBins>& fieldBins() const noexcept { return positionBins; }
    /** Smoothed RMS of the consumed frames (linear). */
    float level() const noexcept { return smoothedLevel; }
    /** Smoothed 5 % and 95 % points of the position histogram, 0..1. */
    float spreadLow() const noexcept { return lowPoint; }
    float spreadHigh() const noexcept { return highPoint; }
    /** Consecutive updates without audible signal (rms ≤ 1e-4); 1000 after a reset. */
    int silentUpdates() const noexcept { return quietUpdates; }
    /** True while silentUpdates is below 12. */
    bool hasSignal() const noexcept { return quietUpdates < kSilentUpdates; }
    /** The rate of the analysed stream; the processor's display rate, or the last good one when
        it publishes a rate that is not positive and finite. */
    float analysisRate() const noexcept { return rate; }
    /** Top of the frequency axis: min (0.45 × analysisRate, 20000). */
    float topHz() const noexcept { return top; }
    /** Frames of the processor's ring consumed so far. */
    std::uint64_t readPosition() const noexcept { return readFrames; }
    UpdateStats lastUpdate() const noexcept { return stats; }
    QuillbrookImageAudioProcessor& processor() const noexcept { return *source; }

private:
    void stampAndPump();
    void consume (int n);
    void analyseFrame();
    void updateHistogram (bool silent);
    void updateSpread();

    QuillbrookImageAudioProcessor* source;
    std::uint64_t readFrames = 0;
    float rate = 48000.0f;
    float top = 20000.0f;

    juce::dsp::FFT fft{kFftOrder};
    std::vector<float> window, chunkLeft, chunkRight, historyLeft, historyRight, fftLeft, fftRight;
    std::vector<float> powerLeft, powerRight, crossPower;
    int historyWrite = 0;
    int hopCount = 0;
    /** Trailing frames of the history that are exactly zero on both sides (at most its length):
        a window of digital silence transforms to zeros, so its analysis frame only decays. */
    int silentHistory = 0;

    std::array<FieldBand, kBands> fieldBands{};
    std::array<float, kPositionBins> positionBins{};
    float smoothedLevel = 0.0f;
    float lowPoint = 0.5f, highPoint = 0.5f;
    int quietUpdates = 1000;

    // Per update.
    double sumSquares = 0.0;
    std::int64_t frameCount = 0;
    UpdateStats stats;

    JUCE_DECLARE_NON_COPYABLE (StereoFieldAnalysis)
};

} // namespace qb::image::ui
