/*
 * Turns audio captured at three taps into smoothed, log-spaced spectrum frames for display, and
 * into a single spectrum for auto gain. pushBlock copies samples into one lock-free FIFO per tap;
 * processPending later moves them into ring histories, runs windowed FFTs hop by hop, updates
 * averages and peaks, and publishes a frame that getLatestFrame copies out under a mutex. prepare
 * merely leaves a request, which the analysis side picks up through takePreparation before it
 * touches the buffers. The calls that use those buffers (setCaptureEnabled, addSilence,
 * processPending, computeAutoGainSpectrum) hold no lock on them, so they must not overlap.
 */
#include "modules/eq/AnalysisEngine.h"

#include "foundation/dsp/Decibels.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <thread>

namespace qb::analysis
{
namespace
{
constexpr double kPi = juce::MathConstants<double>::pi;
constexpr int kMaxPending = 40000000;
/** Samples moved from a FIFO into the histories per copy. */
constexpr int kPullChunk = 4096;

// Slot of a size in the FFT and window caches; any size other than 4096 and 16384 shares the third
// slot.
int sizeIndex (int fftSize) noexcept
{
    return fftSize == 4096 ? 0 : (fftSize == 16384 ? 1 : 2);
}

int fftSizeForProfile (int profile) noexcept
{
    switch (profile)
    {
        case 0:
            return 4096;
        case 2:
            return 32768;
        case 1:
        default:
            return 16384;
    }
}

/** Power in dB with a floor at -180 dB (a silent bin). */
double powerDb (double p) noexcept
{
    return qb::dsp::ratioToPowerDb (std::max (1.0e-18, p));
}

// Replaces each unusable field by its default and leaves the others as given. A release range of 0
// is accepted and means that the averages do not fall.
AnalyzerSettings sanitised (AnalyzerSettings s) noexcept
{
    const AnalyzerSettings defaults;
    if (s.profile < 0 || s.profile > 2)
        s.profile = defaults.profile;
    // doHop divides by avgSeconds, so zero, negative and non-finite values must be stopped here.
    if (!std::isfinite (s.avgSeconds) || s.avgSeconds <= 0.0)
        s.avgSeconds = defaults.avgSeconds;
    if (!std::isfinite (s.releaseRangeDb) || s.releaseRangeDb < 0.0)
        s.releaseRangeDb = defaults.releaseRangeDb;
    return s;
}

/** The taps the analyser's source setting shows, −1 for none: 0 Pre, 2 Pre and Post, 3 Delta,
    anything else Post. */
std::array<int, 2> tapsShown (int sourceSetting) noexcept
{
    switch (sourceSetting)
    {
        case 0:
            return {Source::Pre, -1};
        case 2:
            return {Source::Pre, Source::Post};
        case 3:
            return {Source::Delta, -1};
        default:
            return {Source::Post, -1};
    }
}
} // namespace

//==============================================================================
void CaptureFifo::prepare (int capacity)
{
    capacity = std::clamp (capacity, 1, kCapacity);
    // AbstractFifo keeps one slot empty to tell full from empty, hence the extra slot here and in
    // the channel data.
    fifo = std::make_unique<juce::AbstractFifo> (capacity + 1);
    // A fresh vector, not assign: a FIFO made smaller gives its memory back.
    for (auto& channel : data)
        std::vector<float> ((size_t) capacity + 1, 0.0f).swap (channel);
}

void CaptureFifo::push (const float* const* channels, int numChannels, int numSamples) noexcept
{
    // A block that does not fit is dropped whole rather than cut, so the samples already waiting
    // stay untouched and both channels stay aligned.
    if (fifo == nullptr || numSamples <= 0 || numChannels <= 0 || fifo->getFreeSpace() < numSamples)
        return;

    int start1, size1, start2, size2;
    fifo->prepareToWrite (numSamples, start1, size1, start2, size2);
    for (int c = 0; c < kChannels; ++c)
    {
        // A mono block is captured on both channels so the second never holds stale samples.
        const float* src = channels[std::min (c, numChannels - 1)];
        auto* dest = data[(size_t) c].data();
        std::copy (src, src + size1, dest + start1);
        std::copy (src + size1, src + size1 + size2, dest + start2);
    }
    fifo->finishedWrite (size1 + size2);
}

// Moves up to maxSamples per channel into ch0 and ch1 and returns how many there were, 0 when
// nothing waits. The second region is the part that wrapped to the start of the storage, so it is
// appended after the first.
int CaptureFifo::pull (float* ch0, float* ch1, int maxSamples) noexcept
{
    if (fifo == nullptr || maxSamples <= 0)
        return 0;
    int start1, size1, start2, size2;
    fifo->prepareToRead (maxSamples, start1, size1, start2, size2);
    float* dests[kChannels] = {ch0, ch1};
    for (int c = 0; c < kChannels; ++c)
    {
        const auto* src = data[(size_t) c].data();
        std::copy (src + start1, src + start1 + size1, dests[c]);
        std::copy (src + start2, src + start2 + size2, dests[c] + size1);
    }
    fifo->finishedRead (size1 + size2);
    return size1 + size2;
}

//==============================================================================
AnalysisEngine::Buffers::Buffers (int fifoCapacity)
{
    for (auto& source : history)
        for (auto& h : source)
            h.ring.assign ((size_t) kHistory, 0.0f);
    // The JUCE transform works in place and needs twice the FFT size, here for the longest window
    // a history can supply.
    fftBuffer.assign (2 * (size_t) kHistory, 0.0f);
    scratch0.assign ((size_t) kHistory, 0.0f);
    scratch1.assign ((size_t) kHistory, 0.0f);
    pullBuffer0.assign ((size_t) kPullChunk, 0.0f);
    pullBuffer1.assign ((size_t) kPullChunk, 0.0f);
    for (auto& f : fifos)
        f.prepare (fifoCapacity);
}

AnalysisEngine::AnalysisEngine() = default;

AnalysisEngine::~AnalysisEngine() = default;

// Records the new format without touching the buffers, which a running analysis may be using, and
// clears the published frame at once so no frame of the old rate is handed out meanwhile.
void AnalysisEngine::prepare (double newSampleRate, int newBlockSize)
{
    {
        const std::lock_guard<std::mutex> lock (preparationMutex);
        preparation = {newSampleRate, newBlockSize};
        // Counted inside the lock, so takePreparation reads a format and a count that belong
        // together. Several calls before the next take collapse into the last one.
        preparations.fetch_add (1);
    }
    const std::lock_guard<std::mutex> lock (frameMutex);
    published = DisplayFrame{};
    hasPublished = false;
    publicationCount = 0;
}

// Adopts the latest request of prepare. The methods that use the buffers call it first, so their
// sample rate and their histories agree.
void AnalysisEngine::takePreparation()
{
    // The usual case, nothing new, costs one atomic load and no lock.
    if (preparations.load() == preparationsTaken)
        return;
    {
        const std::lock_guard<std::mutex> lock (preparationMutex);
        sampleRate = preparation.sampleRate;
        blockSize = preparation.blockSize;
        preparationsTaken = preparations.load();
    }
    // Afresh at the new rate: new FIFOs and histories, spectra made again as they are used.
    if (buffers != nullptr)
        replaceBuffers (std::make_unique<Buffers> (fifoCapacity()));

    // A frame this thread published from the old buffers after the preparation cleared it.
    const std::lock_guard<std::mutex> lock (frameMutex);
    published = DisplayFrame{};
    hasPublished = false;
    publicationCount = 0;
}

// Swaps the buffers under a possibly running pushBlock; null switches capture off. The order
// matters: publish the new target, wait for the push in progress, and only then free the old set.
void AnalysisEngine::replaceBuffers (std::unique_ptr<Buffers> next)
{
    if (next == nullptr)
        captureOn.store (false);
    captureTarget.store (next.get());
    // A push that read the old target may still run: wait it out (sequentially consistent
    // operations: once `pushing` reads false here, any later push reads the new target).
    while (pushing.load())
        std::this_thread::yield();
    buffers = std::move (next);
}

// Enabling while already enabled keeps the histories and spectra. Disabling frees all of them,
// while the last published frame stays readable.
void AnalysisEngine::setCaptureEnabled (bool on)
{
    takePreparation();
    if (on)
    {
        if (buffers == nullptr)
            replaceBuffers (std::make_unique<Buffers> (fifoCapacity()));
        captureOn.store (true);
        return;
    }
    replaceBuffers (nullptr);
}

// Runs on the capturing thread and neither locks nor allocates. The single `pushing` flag serves
// all three taps, so calls must not overlap, not even for different taps.
void AnalysisEngine::pushBlock (Source source, const float* const* channels, int numChannels,
                                int numSamples) noexcept
{
    if (!captureOn.load (std::memory_order_relaxed) || source < 0 || source > 2)
        return;
    // Must be raised before the target is read: replaceBuffers first changes the target and then
    // looks at this flag, so one side is sure to notice the other.
    pushing.store (true);
    // The relaxed check above may have seen an outdated true, so the target can already be null
    // here.
    if (auto* target = captureTarget.load())
        target->fifos[(size_t) source].push (channels, std::min (numChannels, 2), numSamples);
    pushing.store (false);
}

void AnalysisEngine::setSettings (const AnalyzerSettings& s)
{
    const std::lock_guard<std::mutex> lock (settingsMutex);
    currentSettings = sanitised (s);
}

AnalyzerSettings AnalysisEngine::settings() const
{
    const std::lock_guard<std::mutex> lock (settingsMutex);
    return currentSettings;
}

// Leaves `out` untouched and returns false until a first frame exists after a prepare.
bool AnalysisEngine::getLatestFrame (DisplayFrame& out) const
{
    const std::lock_guard<std::mutex> lock (frameMutex);
    if (!hasPublished)
        return false;
    out = published;
    return true;
}

// Room for kFifoSeconds of audio, but at least a full history and one host block, because push
// drops a block larger than the free space. An unusable sample rate counts as 0, which leaves the
// other two lower limits in charge.
int AnalysisEngine::fifoCapacity() const noexcept
{
    const auto rate = std::isfinite (sampleRate) ? std::max (0.0, sampleRate) : 0.0;
    const auto half = (int) std::min ((double) CaptureFifo::kCapacity, std::ceil (rate * kFifoSeconds));
    return std::clamp (std::max ({half, kHistory, blockSize}), 1, CaptureFifo::kCapacity);
}

// Makes the transform on first use and keeps it with the buffers. JUCE takes the size as a power
// of two: 4096 gives order 12, 16384 gives 14.
juce::dsp::FFT* AnalysisEngine::fftFor (int fftSize)
{
    auto& fft = buffers->ffts[(size_t) sizeIndex (fftSize)];
    if (fft == nullptr)
        fft = std::make_unique<juce::dsp::FFT> (juce::roundToInt (std::log2 (fftSize)));
    return fft.get();
}

// Hann window, computed when its slot does not yet hold this length. It is 0 at both ends and
// averages about one half, which the factor 4 / N applied to the magnitudes makes up for.
const std::vector<float>& AnalysisEngine::windowFor (int fftSize)
{
    auto& window = buffers->windows[(size_t) sizeIndex (fftSize)];
    if ((int) window.size() != fftSize)
    {
        window.resize ((size_t) fftSize);
        for (int k = 0; k < fftSize; ++k)
            window[(size_t) k] = (float) (0.5 * (1.0 - std::cos (2.0 * kPi * k / (fftSize - 1))));
    }
    return window;
}

// Moves the waiting samples of one tap into its two ring histories and returns how many there were
// per channel. It must run on the FIFO's one reading thread.
int AnalysisEngine::drain (int source)
{
    auto& b = *buffers;
    auto& fifo = b.fifos[(size_t) source];
    auto& hs = b.history[(size_t) source];
    auto& pullBuffer0 = b.pullBuffer0;
    auto& pullBuffer1 = b.pullBuffer1;
    // Only what was waiting when the tick began: the audio thread may push faster than this
    // copies, and what it pushes meanwhile waits for the next tick.
    int left = fifo.numReady();
    int taken = 0;
    while (left > 0)
    {
        const int n = fifo.pull (pullBuffer0.data(), pullBuffer1.data(), std::min (left, kPullChunk));
        if (n <= 0)
            break;
        left -= n;
        taken += n;
        const float* src[2] = {pullBuffer0.data(), pullBuffer1.data()};
        for (size_t c = 0; c < 2; ++c)
        {
            auto& h = hs[c];
            // n ≤ kPullChunk < kHistory: at most two block copies, up to the ring's end and from its start.
            const int first = std::min (n, kHistory - h.writePos);
            std::copy (src[c], src[c] + first, h.ring.begin() + h.writePos);
            std::copy (src[c] + first, src[c] + n, h.ring.begin());
            h.writePos = (h.writePos + n) % kHistory;
            h.filled = std::min (h.filled + n, kHistory);
            // Samples not yet covered by a hop. They pile up while the display is frozen or the
            // tap is not shown, so the count is capped, and summed in 64 bits to keep the addition
            // from overflowing.
            h.pending = (int) std::min ((long long) h.pending + n, (long long) kMaxPending);
        }
    }
    return taken;
}

// Writes zeros into every tap's history as if they had been captured, so later hops see the signal
// end and the averages fall. At 48 kHz, 0.02 s adds 960 zeros; more than a whole history is cut to
// kHistory.
void AnalysisEngine::addSilence (double seconds)
{
    takePreparation();
    // The negated comparisons also turn away NaN.
    if (buffers == nullptr || !(sampleRate > 0.0) || !(seconds > 0.0))
        return;
    const int n = (int) std::min ((double) kHistory, std::round (seconds * sampleRate));
    for (auto& hs : buffers->history)
        for (auto& h : hs)
        {
            const int first = std::min (n, kHistory - h.writePos);
            std::fill (h.ring.begin() + h.writePos, h.ring.begin() + h.writePos + first, 0.0f);
            std::fill (h.ring.begin(), h.ring.begin() + (n - first), 0.0f);
            h.writePos = (h.writePos + n) % kHistory;
            h.filled = std::min (h.filled + n, kHistory);
            h.pending = (int) std::min ((long long) h.pending + n, (long long) kMaxPending);
        }
}

// Copies the newest n samples in time order; the caller checks `filled` first. With writePos 100
// and n 4096, 3996 samples come from the end of the ring and the last 100 from its start.
void AnalysisEngine::latestSamples (const History& h, float* dest, int n) const
{
    // n ≤ kHistory: the samples before writePos, in two block copies when they wrap.
    const int start = (h.writePos - n + kHistory) % kHistory;
    const int first = std::min (n, kHistory - start);
    std::copy (h.ring.begin() + start, h.ring.begin() + start + first, dest);
    std::copy (h.ring.begin(), h.ring.begin() + (n - first), dest + first);
}

// One analysis tick: empties the FIFOs, runs at most maxHops hops over the shown taps together,
// and publishes a frame if any spectrum changed. Returns the samples taken per channel, summed
// over the taps.
int AnalysisEngine::processPending (int maxHops)
{
    takePreparation();
    if (!(sampleRate > 0.0) || buffers == nullptr)
        return 0;
    auto& history = buffers->history;

    const auto s = settings();
    int taken = 0;
    // Taps that are not shown are drained too, and so is a frozen display; otherwise their FIFOs
    // would fill up and refuse newer audio.
    for (int source = 0; source < 3; ++source)
        taken += drain (source);
    if (s.frozen)
        return taken;

    const int N = fftSizeForProfile (s.profile);
    // Windows overlap by three quarters. At 48 kHz, N = 16384 gives a hop of 4096 samples, about
    // 85 ms.
    const int hop = N / 4;
    const double hopSeconds = hop / sampleRate;

    const auto sources = tapsShown (s.source);
    const int contents[2] = {s.channelMode == 2 ? Content::Mid : Content::Left,
                             s.channelMode == 2 ? Content::Side : Content::Right};

    // Shared by the shown taps in order, so with Pre and Post the first can use it up. A tap that
    // gets no hop keeps its pending count for the next call.
    int budget = maxHops;
    bool analysed = false;
    for (int source : sources)
    {
        if (source < 0)
            continue;
        // drain and addSilence advance both channels alike, so the counters of channel 0 speak for
        // both.
        auto& h = history[(size_t) source][0];
        int steps = 0;
        while (h.pending >= hop && budget > 0)
        {
            // Until a full window has been collected, hops are used up without a spectrum.
            if (h.filled >= N)
            {
                // Each step reads the newest N samples, so several steps in one call see the same
                // window and mainly carry the averaging forward by the time that passed.
                for (int content : contents)
                    doHop (source, content, N, s.avgSeconds, hopSeconds, s.releaseRangeDb);
                analysed = true;
            }
            h.pending -= hop;
            --budget;
            ++steps;
        }
        // Drops the whole hops the budget did not reach, so the display catches up instead of
        // lagging. With hop 4096, 20000 pending and two steps, 11808 remain and become 3616.
        if (steps > 0)
            h.pending %= hop;
    }

    if (analysed)
        buildAndPublishFrame();
    return taken;
}

// Analyses the newest N samples of one content and folds the result into its running average and
// peak hold. The caller ensures that the history holds N samples.
void AnalysisEngine::doHop (int source, int content, int N, double avgSeconds, double hopSeconds,
                            double releaseRangeDb)
{
    auto& b = *buffers;
    const auto& hs = b.history[(size_t) source];
    auto& scratch0 = b.scratch0;
    auto& scratch1 = b.scratch1;
    float* x = b.fftBuffer.data();
    switch (content)
    {
        case Content::Left:
            latestSamples (hs[0], x, N);
            break;
        case Content::Right:
            latestSamples (hs[1], x, N);
            break;
        default:
            // Halving keeps the level: two identical channels give a mid equal to either of them
            // and a silent side.
            latestSamples (hs[0], scratch0.data(), N);
            latestSamples (hs[1], scratch1.data(), N);
            for (int i = 0; i < N; ++i)
                x[i] = content == Content::Mid ? (scratch0[(size_t) i] + scratch1[(size_t) i]) / 2.0f
                                               : (scratch0[(size_t) i] - scratch1[(size_t) i]) / 2.0f;
            break;
    }
    const auto& window = windowFor (N);
    for (int i = 0; i < N; ++i)
        x[i] *= window[(size_t) i];
    std::fill (x + N, x + 2 * N, 0.0f);
    // The flag limits the result to bins 0 to N / 2, the ones read below.
    fftFor (N)->performFrequencyOnlyForwardTransform (x, true);

    auto& acc = b.spectra[(size_t) source][(size_t) content];
    // Bins of another FFT size lie at other frequencies: start the average and peak hold afresh,
    // in room for this size's bins.
    if (acc.fftSize != N)
    {
        acc.primed = false;
        if (acc.avg.size() != (size_t) (N / 2 + 1))
        {
            std::vector<float> ((size_t) (N / 2 + 1), 0.0f).swap (acc.avg);
            std::vector<float> ((size_t) (N / 2 + 1), 0.0f).swap (acc.peak);
        }
    }

    // Rises use a time constant of at most 10 ms. A 1024-sample hop at 48 kHz (21.3 ms) gives
    // about 0.12, so one hop covers some 88 % of a rise.
    const double attack = std::exp (-hopSeconds / std::min (0.01, avgSeconds));
    // The average falls by releaseRangeDb in 3.6 × avgSeconds. With 90 dB and 0.5 s that is 50 dB
    // per second, or about 1.07 dB for a 1024-sample hop at 48 kHz.
    const double fallDb = hopSeconds * releaseRangeDb / (4.0 * 0.9 * avgSeconds);
    for (int k = 0; k <= N / 2; ++k)
    {
        // The unscaled transform of a Hann-windowed sine of amplitude 1 peaks near N / 4, so this
        // factor brings it to 1, which is 0 dB.
        const double magnitude = (double) x[k] * 4.0 / N;
        const double m = std::max (1.0e-9, magnitude);
        const double p = m * m;
        auto& avg = acc.avg[(size_t) k];
        auto& peak = acc.peak[(size_t) k];
        if (acc.primed)
        {
            // Rises are smoothed in linear power, falls run at a steady rate in dB and stop at the
            // current power.
            if (p > avg)
                avg = (float) (avg + (p - avg) * (1.0 - attack));
            else
                avg = (float) qb::dsp::powerDbToRatio (std::max (powerDb (avg) - fallDb, powerDb (p)));
        }
        else
        {
            // The first hop is taken over as it is, which avoids a slow climb from zero.
            avg = (float) p;
            peak = (float) p;
        }
        // The peak does not decay; it starts again when the FFT size changes or the buffers are
        // replaced.
        peak = (float) std::max (p, (double) peak);
    }
    acc.fftSize = N;
    acc.valid = acc.primed = true;
}

// Resamples the stored bin spectra onto a logarithmic frequency axis, one trace per shown tap and
// content, and publishes the result.
void AnalysisEngine::buildAndPublishFrame()
{
    const auto s = settings();
    auto& f = building;
    f.sampleRate = sampleRate;
    f.settings = s;
    f.traceCount = 0;

    const auto& spectra = buffers->spectra;
    const auto sources = tapsShown (s.source);
    const bool combined = s.channelMode == 0;
    const int contents[2] = {s.channelMode == 2 ? Content::Mid : Content::Left,
                             s.channelMode == 2 ? Content::Side : Content::Right};

    // The axis runs from 10 Hz to just below half the sample rate, 30 kHz at most: 22800 Hz at 48
    // kHz, 30000 Hz at 96 kHz. Point 511 lies exactly on fmax.
    const double fmax = std::min (0.475 * sampleRate, 30000.0);
    for (int i = 0; i < DisplayFrame::kPoints; ++i)
        f.freqHz[(size_t) i] = (float) (10.0 * std::pow (fmax / 10.0, i / 511.0));

    // Display tilt in dB per octave; other setting values leave the spectrum untilted.
    double slope = 0.0;
    if (s.slopeComp == 1)
        slope = 3.0;
    else if (s.slopeComp == 2)
        slope = 4.5;
    else if (s.slopeComp == 3)
        slope = 6.0;

    for (int source : sources)
    {
        if (source < 0)
            continue;
        for (int ci = 0; ci < (combined ? 1 : 2); ++ci)
        {
            if (f.traceCount >= DisplayFrame::kMaxTraces)
                break;
            const auto& a = spectra[(size_t) source][(size_t) contents[ci]];
            if (!a.valid)
                continue;
            const auto& b = spectra[(size_t) source][(size_t) contents[1]];
            // Channel mode 0 draws one trace, the mean power of left and right. Bin k means the
            // same frequency in both only at equal FFT sizes; otherwise the left one stands alone.
            const bool average = combined && b.valid && b.fftSize == a.fftSize;

            const int N = a.fftSize;
            const double binHz = sampleRate / N;
            const int last = N / 2;
            const auto avgAt = [&] (int k) {
                return average ? ((double) a.avg[(size_t) k] + b.avg[(size_t) k]) / 2.0
                               : (double) a.avg[(size_t) k];
            };
            const auto peakAt = [&] (int k) {
                return average ? ((double) a.peak[(size_t) k] + b.peak[(size_t) k]) / 2.0
                               : (double) a.peak[(size_t) k];
            };

            const auto t = (size_t) f.traceCount;
            for (int i = 0; i < DisplayFrame::kPoints; ++i)
            {
                const double fr = f.freqHz[(size_t) i];
                // A point covers the span up to the geometric middle between it and its
                // neighbours, so adjacent spans meet without a gap.
                const double lo = i == 0 ? fr : std::sqrt ((double) f.freqHz[(size_t) i - 1] * fr);
                const double hi =
                    i == DisplayFrame::kPoints - 1 ? fr : std::sqrt (fr * f.freqHz[(size_t) i + 1]);
                const int first = std::clamp ((int) std::ceil (lo / binHz), 0, last);
                // Stepping just below the upper edge makes it exclusive: a bin exactly on the
                // border counts for the higher point alone.
                const int lastBin =
                    std::clamp ((int) std::floor (std::nextafter ((float) hi, 0.0f) / binHz), 0, last);

                double av, pk;
                if (first <= lastBin)
                {
                    // Where several bins share a point the loudest wins, so a narrow tone is not
                    // thinned out at high frequencies.
                    av = pk = 0.0;
                    for (int k = first; k <= lastBin; ++k)
                    {
                        av = std::max (av, avgAt (k));
                        pk = std::max (pk, peakAt (k));
                    }
                }
                else
                {
                    // At low frequencies points lie closer than bins. At 48 kHz with N = 16384 a
                    // bin is 2.93 Hz wide, so the 10 Hz point falls at 3.41 and is interpolated in
                    // dB between bins 3 and 4.
                    const int k0 = std::clamp ((int) std::floor (fr / binHz), 0, last);
                    const int k1 = std::min (k0 + 1, last);
                    if (k1 == k0)
                    {
                        av = avgAt (k0);
                        pk = peakAt (k0);
                    }
                    else
                    {
                        const double frac = std::clamp (fr / binHz - k0, 0.0, 1.0);
                        const auto interp = [frac] (double v0, double v1) {
                            return qb::dsp::powerDbToRatio (powerDb (v0) +
                                                            (powerDb (v1) - powerDb (v0)) * frac);
                        };
                        av = interp (avgAt (k0), avgAt (k1));
                        pk = interp (peakAt (k0), peakAt (k1));
                    }
                }

                // Pivots at 1 kHz, which stays unchanged: with a slope of 3, 4 kHz gains 6 dB and
                // 500 Hz loses 3 dB.
                const double tilt =
                    slope > 0.0 ? (std::log2 (std::max (1.0, fr)) - std::log2 (1000.0)) * slope : 0.0;
                f.avgDb[t][(size_t) i] = (float) (powerDb (av) + tilt);
                f.peakDb[t][(size_t) i] = (float) (powerDb (pk) + tilt);
            }
            // Stores the position 0 or 1 within the content pair, not the Content value itself.
            f.traces[t] = {source, ci};
            ++f.traceCount;
        }
    }

    // Without a usable spectrum the previously published frame stays in place.
    if (f.traceCount == 0)
        return;

    // The frame is built outside the lock, which covers just the copy and the counter that prepare
    // resets. The first frame after a reset has sequence 1.
    const std::lock_guard<std::mutex> lock (frameMutex);
    f.sequence = ++publicationCount;
    published = f;
    hasPublished = true;
}

// Fills freqs and powers, which need room for kAutoGainFft / 2 + 1 values, from the newest window
// of the Pre tap mixed to mono, without smoothing over time. It does not drain the FIFO, so it
// sees what processPending has already moved. On false, count is 0 and the arrays are untouched.
bool AnalysisEngine::computeAutoGainSpectrum (double* freqs, double* powers, int& count)
{
    count = 0;
    takePreparation();
    if (buffers == nullptr)
        return false;
    auto& b = *buffers;
    const auto& pre = b.history[(size_t) Source::Pre];
    if (!(sampleRate > 0.0) || pre[0].filled < kAutoGainFft || pre[1].filled < kAutoGainFft)
        return false;

    constexpr int N = kAutoGainFft;
    auto& scratch0 = b.scratch0;
    auto& scratch1 = b.scratch1;
    latestSamples (pre[0], scratch0.data(), N);
    latestSamples (pre[1], scratch1.data(), N);
    float* x = b.fftBuffer.data();
    const auto& window = windowFor (N);
    for (int i = 0; i < N; ++i)
        x[i] = (scratch0[(size_t) i] + scratch1[(size_t) i]) / 2.0f * window[(size_t) i];
    std::fill (x + N, x + 2 * N, 0.0f);
    fftFor (N)->performFrequencyOnlyForwardTransform (x, true);

    for (int k = 0; k <= N / 2; ++k)
    {
        freqs[k] = k * sampleRate / N;
        // Same scale and floor as in doHop, so a silent bin yields a power of 1e-18 rather than
        // zero.
        const double m = std::max (1.0e-9, (double) x[k] * 4.0 / N);
        powers[k] = m * m;
    }
    count = N / 2 + 1;
    return true;
}

} // namespace qb::analysis
