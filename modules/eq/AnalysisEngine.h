#pragma once

#include "modules/eq/AnalyzerSettings.h"

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace qb::analysis
{
/** One published analyzer frame: up to four traces of 512 logarithmically spaced points. A plain
    value copied whole. */
struct DisplayFrame
{
    static constexpr int kPoints = 512;
    static constexpr int kMaxTraces = 4;

    struct Trace
    {
        int source = Source::Pre; ///< a `qb::analysis::Source`
        int channel = 0;          ///< 0 left / mid / combined, 1 right / side
    };

    std::uint64_t sequence = 0;
    double sampleRate = 0.0;
    AnalyzerSettings settings{};
    int traceCount = 0;
    std::array<Trace, kMaxTraces> traces{};
    std::array<float, kPoints> freqHz{};
    std::array<std::array<float, kPoints>, kMaxTraces> avgDb{};
    std::array<std::array<float, kPoints>, kMaxTraces> peakDb{};
};

/** Lock-free single-producer, single-consumer FIFO of two channels. */
class CaptureFifo
{
public:
    static constexpr int kChannels = 2;
    /** The largest capacity, in samples per channel. */
    static constexpr int kCapacity = 131072;

    /** Allocates room for `capacity` samples per channel (at most kCapacity) and empties; never
        while the producer or consumer runs. */
    void prepare (int capacity = kCapacity);

    /** Audio thread: appends the block when it fits whole, otherwise drops it. A single channel is
        written to both channels. */
    void push (const float* const* channels, int numChannels, int numSamples) noexcept;

    /** Consumer: moves up to `maxSamples` into the two destinations; returns how many. */
    int pull (float* ch0, float* ch1, int maxSamples) noexcept;

    int numReady() const noexcept { return fifo != nullptr ? fifo->getNumReady() : 0; }

private:
    std::unique_ptr<juce::AbstractFifo> fifo;
    std::array<std::vector<float>, kChannels> data;
};

/** The EQ's spectrum analyzer. The audio thread pushes "Pre", "Post" and "Delta" blocks while a
    capture is switched on; the message thread drains them into history rings, runs overlapping
    Hann-windowed FFTs, keeps smoothed and peak-hold power spectra and publishes display frames.

    Threads: a host prepares on a thread of its own (its audio thread stopped meanwhile) while the
    message thread may be draining, so prepare() touches nothing the message thread reads: it
    leaves the rate and block size as a request, which the message thread takes at the start of
    its next call and for which it rebuilds the buffers itself. The rebuilt buffers are whole
    before the audio thread is handed them; the old ones are freed by the message thread once no
    push can still be writing into them. Until then the audio thread pushes into the old ones
    (what it pushes there is dropped with them).

    Memory: the capture FIFOs and histories (about 1.6 MB at 48 kHz) exist only while capture is
    on. Switching it on (message thread) allocates them for the prepared rate; switching it off
    frees them (after waiting out a push the audio thread may be in the middle of, which takes
    microseconds). So an EQ that nothing reads costs only its settings and last published frame;
    the analysis starts afresh each time capture comes on. Each FIFO holds half a second at the
    prepared rate (at least one history, kHistory, and one block): what the message thread
    drains at 60 Hz, with room for a stalled tick or two. The spectra, FFTs and windows are made
    by the message thread as the settings first use them (only the traces and the resolution
    shown, about 0.5 MB at the default settings), not all twelve spectra and three sizes up
    front. The audio thread never allocates. */
class AnalysisEngine
{
public:
    enum Content : int
    {
        Left = 0,
        Right = 1,
        Mid = 2,
        Side = 3,
    };

    static constexpr int kHistory = 32768;
    static constexpr int kMaxBins = 16385;
    static constexpr int kAutoGainFft = 4096;
    /** How much audio each capture FIFO holds, at the prepared rate. */
    static constexpr double kFifoSeconds = 0.5;

    AnalysisEngine();
    ~AnalysisEngine();

    /** Any thread, not while the audio thread pushes: clears the published frame and leaves the
        rate and block size for the message thread, whose next call takes them and starts the
        analysis afresh (new FIFOs, histories and spectra while capture is on); the settings stay.
        Touches no buffer. */
    void prepare (double sampleRate, int blockSize);

    /** Audio thread: pushes a block of one source while capture is on. At most two channels; a mono
        block is captured on both. */
    void pushBlock (Source source, const float* const* channels, int numChannels, int numSamples) noexcept;

    /** Capture switch (the processor's reference count drives it). Message thread (or a thread
        that owns the engine while nothing processes): switching on allocates the analysis
        buffers, switching off frees them. */
    void setCaptureEnabled (bool on);
    bool isCaptureEnabled() const noexcept { return captureOn.load (std::memory_order_relaxed); }

    /** Whether the analysis buffers exist (capture is on); for tests and memory checks. */
    bool hasBuffers() const noexcept { return buffers != nullptr; }

    /** Message thread: the capacity of each capture FIFO (samples per channel) for the rate and
        block it took last. */
    int fifoCapacity() const noexcept;

    void setSettings (const AnalyzerSettings& s);
    AnalyzerSettings settings() const;

    /** Message thread: takes in what the FIFOs held when it began, analyses at most `maxHops`
        steps and publishes a frame. Returns the number of samples taken in (per channel, all
        sources together). */
    int processPending (int maxHops);

    /** Message thread: takes `seconds` of silence into every source's history, as if the audio
        thread had pushed it (at most a history's length; nothing while capture is off). For a host
        that stopped calling: the next processPending analyses the silence, so the spectra fall as
        they do when silence plays. */
    void addSilence (double seconds);

    /** Copies the published frame; false (and `out` unchanged) before the first one. */
    bool getLatestFrame (DisplayFrame& out) const;

    /** The latest 4096 "Pre" samples, left and right averaged, as power per bin (2049 bins) with
        their frequencies. False with count 0 when not prepared or not enough was captured. */
    bool computeAutoGainSpectrum (double* freqs, double* powers, int& count);

private:
    struct History
    {
        std::vector<float> ring;
        int writePos = 0;
        int filled = 0;
        int pending = 0;
    };

    struct Spectrum
    {
        std::vector<float> avg, peak;
        int fftSize = 0;
        bool valid = false;
        bool primed = false;
    };

    /** Everything that exists only while capture is on. The spectra, FFTs and windows start
        empty and are sized where first used (message thread). */
    struct Buffers
    {
        explicit Buffers (int fifoCapacity);

        std::array<CaptureFifo, 3> fifos;
        std::array<std::array<History, 2>, 3> history;
        std::array<std::array<Spectrum, 4>, 3> spectra;
        std::array<std::unique_ptr<juce::dsp::FFT>, 3> ffts;
        std::array<std::vector<float>, 3> windows;
        std::vector<float> fftBuffer, scratch0, scratch1, pullBuffer0, pullBuffer1;
    };

    /** Message thread, first thing in each of its calls: takes a preparation the host left and
        rebuilds the buffers for it (see the class comment). */
    void takePreparation();
    /** Message thread: hands the audio thread `next` (may be null), waits out a push into the old
        buffers and frees them. */
    void replaceBuffers (std::unique_ptr<Buffers> next);
    int drain (int source);
    void doHop (int source, int content, int fftSize, double avgSeconds, double hopSeconds,
                double releaseRangeDb);
    void buildAndPublishFrame();
    void latestSamples (const History& h, float* dest, int n) const;
    /** The FFT and the Hann window of a size, made on first use (message thread). */
    juce::dsp::FFT* fftFor (int fftSize);
    const std::vector<float>& windowFor (int fftSize);

    // The rate and block size the message thread took last (message thread only).
    double sampleRate = 0.0;
    int blockSize = 0;
    std::uint64_t preparationsTaken = 0;

    // What the last prepare() left, under `preparationMutex`; `preparations` counts them, so the
    // message thread looks without the lock whether one is new.
    struct Preparation
    {
        double sampleRate = 0.0;
        int blockSize = 0;
    };
    std::mutex preparationMutex;
    Preparation preparation;
    std::atomic<std::uint64_t> preparations{0};

    std::atomic<bool> captureOn{false};

    // Owned by the message thread; the audio thread pushes into what `captureTarget` points to,
    // with `pushing` raised for the duration so that switching off can wait it out.
    std::unique_ptr<Buffers> buffers;
    std::atomic<Buffers*> captureTarget{nullptr};
    std::atomic<bool> pushing{false};

    mutable std::mutex settingsMutex;
    AnalyzerSettings currentSettings;

    mutable std::mutex frameMutex;
    DisplayFrame published;
    bool hasPublished = false;
    std::uint64_t publicationCount = 0;
    DisplayFrame building;
};

} // namespace qb::analysis
