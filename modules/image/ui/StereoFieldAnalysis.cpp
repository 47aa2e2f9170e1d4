/*
 * Turns new frames from a processor's ring into smoothed spectra, and those into band levels, a
 * stereo-position histogram and its spread. update drives each step: it pumps and copies frames in
 * chunks, and consume stores them in a circular history and calls analyseFrame at each hop. Only
 * then do measureBands, updateHistogram and updateSpread run, all reading what the steps before
 * them left behind. The left, right and cross spectra are the link between the two halves, so they
 * keep their values when an update brings no new frames.
 */
#include "modules/image/ui/StereoFieldAnalysis.h"

#include "modules/image/QuillbrookImageAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qb::image::ui
{
namespace
{
// About −80 dB; compared with the RMS of one update, not with the smoothed level.
constexpr double kSilenceRms = 1.0e-4;
constexpr double kSpectrumSmoothing = 0.2;
// The two Keep factors weigh the old value, while kSpreadFollow below weighs the new one.
constexpr double kLevelKeep = 0.6;
constexpr double kBinsKeep = 0.55;
// Ten decaying updates leave about 28 % of a bin.
constexpr double kBinsDecay = 0.88;
constexpr double kSpreadFollow = 0.35;
// Keeps the squares finite in float: a windowed 4096-point sum at this limit stays near 2e9, its
// square near 4e18.
constexpr float kSampleLimit = 1.0e6f;

// update masks its indices with kRingFrames − 1, so another ring length would make it read the
// wrong frames.
static_assert (sizeof (QuillbrookImageAudioProcessor::scopeFanOut.left) ==
                   sizeof (float) * StereoFieldAnalysis::kRingFrames,
               "the analysis reads the processor's whole ring");

// The spectra are recursive: one NaN or infinity would stay in them until a reset, so such samples
// become 0.
float sanitised (float x) noexcept
{
    return std::isfinite (x) ? std::clamp (x, -kSampleLimit, kSampleLimit) : 0.0f;
}

/** The histogram bin of a position on the 0..1 scale, truncated and kept inside 0..95. */
int positionBin (double position) noexcept
{
    // Position 0.5 gives bin 48; position 1.0 would give 96 and is held at 95.
    return std::clamp (static_cast<int> (position * StereoFieldAnalysis::kPositionBins), 0,
                       StereoFieldAnalysis::kPositionBins - 1);
}

/** Spreads `amount` evenly over the bins from position `from` to position `to`. */
void spread (std::array<double, StereoFieldAnalysis::kPositionBins>& h, double from, double to, double amount)
{
    // Both end bins get a full share: 0.1 to 0.9 covers bins 9 to 86, so each of the 78 gets
    // amount / 78. At least one bin is always filled, so nothing of the amount is lost.
    const auto lo = positionBin (from);
    const auto hi = std::max (lo, positionBin (to));
    const auto share = amount / (hi - lo + 1);
    for (int i = lo; i <= hi; ++i)
        h[(size_t) i] += share;
}
} // namespace

// The FFT buffers are twice the transform size because JUCE's real-only transform works in place
// and needs room for interleaved complex output.
StereoFieldAnalysis::StereoFieldAnalysis (QuillbrookImageAudioProcessor& processor)
    : source (&processor)
    , window ((size_t) kFftSize)
    , chunkLeft ((size_t) kFftSize)
    , chunkRight ((size_t) kFftSize)
    , historyLeft ((size_t) kFftSize)
    , historyRight ((size_t) kFftSize)
    , fftLeft ((size_t) (2 * kFftSize))
    , fftRight ((size_t) (2 * kFftSize))
    , powerLeft ((size_t) kBins)
    , powerRight ((size_t) kBins)
    , crossPower ((size_t) kBins)
{
    // Periodic Hann: the window of a 75 %-overlapped analysis.
    for (int n = 0; n < kFftSize; ++n)
        window[(size_t) n] =
            0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) n / (float) kFftSize);

    // Frames still waiting in the tap move into the ring first, so the read position starts behind
    // none of them.
    source->scopeFanOut.pump (source->stereoTap);
    readFrames = source->scopeFanOut.writePosition;
    resetAnalysis();
}

StereoFieldAnalysis::~StereoFieldAnalysis() = default;

// The source has to change before the stamp and pump, which act on it. The rate stays that of the
// old processor until the next update reads the new one.
void StereoFieldAnalysis::retarget (QuillbrookImageAudioProcessor& processor)
{
    source = &processor;
    stampAndPump();
    readFrames = source->scopeFanOut.writePosition;
    resetAnalysis();
}

void StereoFieldAnalysis::resetAnalysis()
{
    // The window is constant, and the chunk and FFT buffers are rewritten before each use, so they
    // are left alone.
    for (auto* buffer : {&historyLeft, &historyRight, &powerLeft, &powerRight, &crossPower})
        std::fill (buffer->begin(), buffer->end(), 0.0f);
    historyWrite = 0;
    hopCount = 0;
    // A zeroed history counts as fully silent, which lets analyseFrame skip the transforms at
    // once.
    silentHistory = kFftSize;
    positionBins.fill (0.0f);
    fieldBands.fill (FieldBand{});
    smoothedLevel = 0.0f;
    lowPoint = highPoint = 0.5f;
    // Far above kSilentUpdates, so hasSignal is false right away instead of after 12 updates.
    quietUpdates = 1000;
}

void StereoFieldAnalysis::stampAndPump()
{
    source->editorAliveStamp.store (juce::Time::getMillisecondCounter(), std::memory_order_relaxed);
    source->scopeFanOut.pump (source->stereoTap);
}

void StereoFieldAnalysis::update()
{
    // A preparation at rate 0 publishes 0; the axis keeps the last good rate.
    const auto published = source->displaySampleRate.load (std::memory_order_relaxed);
    if (published > 0.0f && std::isfinite (published))
        rate = published;

    // consume only adds to these totals, so they restart here.
    stats = {};
    sumSquares = 0.0;
    frameCount = 0;

    const auto& ring = source->scopeFanOut;
    // Each pass pumps again and takes at most 4096 frames; the first shorter chunk ends the loop.
    // With 10000 frames waiting the passes take 4096, 4096 and 1808.
    for (;;)
    {
        stampAndPump();
        const auto write = ring.writePosition;
        // The positions are unsigned: a read position ahead of the write position would wrap the
        // difference, so it is pulled back and the pass reads nothing.
        auto start = std::min (readFrames, write);
        // With write at 100000 and the last read at 50000, reading resumes at 67232.
        if (write - start > (std::uint64_t) kRingFrames)
            start = write - (std::uint64_t) kRingFrames; // older frames are already overwritten
        const auto n = (int) std::min<std::uint64_t> (write - start, (std::uint64_t) kFftSize);

        for (int i = 0; i < n; ++i)
        {
            // The mask replaces a modulo because the ring length is a power of two: frame 32770
            // sits in slot 2.
            const auto index = (size_t) ((start + (std::uint64_t) i) & (std::uint64_t) (kRingFrames - 1));
            chunkLeft[(size_t) i] = ring.left[index];
            chunkRight[(size_t) i] = ring.right[index];
        }
        // Counted from start, so skipped frames are passed over for good.
        readFrames = start + (std::uint64_t) n;
        consume (n);

        if (n < kFftSize)
            break;
    }

    // An update without new frames has an RMS of 0: the level falls and the update counts as
    // quiet.
    const auto rms = frameCount > 0 ? std::sqrt (sumSquares / (double) frameCount) : 0.0;
    smoothedLevel = (float) (kLevelKeep * smoothedLevel + (1.0 - kLevelKeep) * rms);

    measureBands();

    auto silent = false;
    if (rms > kSilenceRms)
    {
        quietUpdates = 0;
    }
    else
    {
        // Tested before the count goes up: after sound stops, the first 11 quiet updates still
        // build the histogram and the twelfth only decays it.
        silent = quietUpdates >= kSilentUpdates - 1;
        // Stops at the largest int, since signed overflow is undefined.
        if (quietUpdates < std::numeric_limits<int>::max())
            ++quietUpdates;
    }

    updateHistogram (silent);
    updateSpread();
}

// Takes the first n frames of the chunk buffers, so n may not exceed kFftSize.
void StereoFieldAnalysis::consume (int n)
{
    for (int i = 0; i < n; ++i)
    {
        const auto l = sanitised (chunkLeft[(size_t) i]);
        const auto r = sanitised (chunkRight[(size_t) i]);
        historyLeft[(size_t) historyWrite] = l;
        historyRight[(size_t) historyWrite] = r;
        // After the step this index points at the oldest sample, which is where analyseFrame
        // starts reading.
        historyWrite = (historyWrite + 1) & (kFftSize - 1);
        // One non-zero sample on either side restarts the count; samples replaced by sanitised
        // count as zero.
        silentHistory = l == 0.0f && r == 0.0f ? std::min (silentHistory + 1, kFftSize) : 0;
        // Mean of both sides: 0.5 on left and right adds 0.25, for an RMS of 0.5.
        sumSquares += 0.5 * ((double) l * l + (double) r * r);
        ++frameCount;
        ++stats.framesConsumed;

        // One analysis frame per 1024 frames; a hop due after the third of this update is
        // dropped (its samples are in the history all the same).
        if (hopCount++ >= kHop - 1)
        {
            // Reset even when the hop is dropped, so hops stay 1024 frames apart. An update of
            // 32768 frames meets 32 hops and analyses the first three.
            hopCount = 0;
            if (stats.analysisFrames < kMaxFramesPerUpdate)
            {
                analyseFrame();
                ++stats.analysisFrames;
            }
        }
    }
}

void StereoFieldAnalysis::analyseFrame()
{
    constexpr auto a = (float) kSpectrumSmoothing;
    if (silentHistory >= kFftSize)
    {
        // Every windowed sample is zero, so is every bin: the smoothing only decays the spectra
        // (the same values the transforms would give, without them: an editor on a silent track
        // stays cheap).
        for (size_t k = 1; k < (size_t) kBins; ++k)
        {
            powerLeft[k] += a * (0.0f - powerLeft[k]);
            powerRight[k] += a * (0.0f - powerRight[k]);
            crossPower[k] += a * (0.0f - crossPower[k]);
        }
        return;
    }

    // Oldest sample first, newest last.
    for (int j = 0; j < kFftSize; ++j)
    {
        const auto h = (size_t) ((historyWrite + j) & (kFftSize - 1));
        fftLeft[(size_t) j] = historyLeft[h] * window[(size_t) j];
        fftRight[(size_t) j] = historyRight[h] * window[(size_t) j];
    }
    // The transform runs in place and may have left values of the previous frame in the upper
    // half.
    std::fill (fftLeft.begin() + kFftSize, fftLeft.end(), 0.0f);
    std::fill (fftRight.begin() + kFftSize, fftRight.end(), 0.0f);
    fft.performRealOnlyForwardTransform (fftLeft.data(), true);
    fft.performRealOnlyForwardTransform (fftRight.data(), true);

    // Bin 0 (DC) is never filled, and the later steps start at bin 1 too. The cross term is the
    // real part of left times conjugate right: positive in phase, negative in anti-phase, zero at
    // 90 degrees.
    for (size_t k = 1; k < (size_t) kBins; ++k)
    {
        const auto lr = fftLeft[2 * k], li = fftLeft[2 * k + 1];
        const auto rr = fftRight[2 * k], ri = fftRight[2 * k + 1];
        powerLeft[k] += a * (lr * lr + li * li - powerLeft[k]);
        powerRight[k] += a * (rr * rr + ri * ri - powerRight[k]);
        crossPower[k] += a * (lr * rr + li * ri - crossPower[k]);
    }
}

float StereoFieldAnalysis::topHzFor (float streamRate) noexcept
{
    // Stays below half the rate: 44100 gives 19845 Hz, while 48000 would give 21600 and is capped.
    return (float) std::min (0.45 * (double) streamRate, 20000.0);
}

juce::Range<double> StereoFieldAnalysis::bandEdges (int band, float topHz) noexcept
{
    // With a top of 20 kHz each band's upper edge is about 1.172 times its lower one, so band 0
    // runs from 35 to about 41 Hz.
    const auto ratio = std::pow ((double) topHz / kLowestHz, 1.0 / kBands);
    const auto lo = kLowestHz * std::pow (ratio, band);
    return {lo, lo * ratio};
}

void StereoFieldAnalysis::measureBands()
{
    // Set before the edges are computed, so topHz always matches the bands it is drawn with.
    top = topHzFor (rate);
    const auto binHz = (double) rate / kFftSize;

    for (int i = 0; i < kBands; ++i)
    {
        const auto edges = bandEdges (i, top);
        const auto lo = edges.getStart(), hi = edges.getEnd();
        auto& band = fieldBands[(size_t) i];
        // The geometric mean is the middle of the band on a log axis.
        band.centreHz = (float) std::sqrt (lo * hi);

        // Rounding inwards keeps only bins that lie between the edges. At 48 kHz bins are 11.72 Hz
        // apart: band 0 gets bin 3 alone, while band 2 (about 48.1 to 56.3 Hz) gets b0 = 5 and b1
        // = 4, so none.
        const auto b0 = std::max (1, (int) std::ceil (lo / binHz));
        const auto b1 = std::min (kBins - 1, (int) std::floor (hi / binHz));
        double left = 0.0, right = 0.0, cross = 0.0;
        if (b1 >= b0)
        {
            for (int k = b0; k <= b1; ++k)
            {
                left += powerLeft[(size_t) k];
                right += powerRight[(size_t) k];
                cross += crossPower[(size_t) k];
            }
        }
        else
        {
            // No whole bin inside the band: the nearest bin, scaled to the band's width.
            const auto k = (size_t) std::clamp ((int) std::lround (band.centreHz / binHz), 1, kBins - 1);
            // In that band 2 example, bin 4 is taken with a width of about 0.71 bins.
            const auto widthInBins = (hi - lo) / binHz;
            left = powerLeft[k] * widthInBins;
            right = powerRight[k] * widthInBins;
            cross = crossPower[k] * widthInBins;
        }

        band.energy = (float) (left + right);
        band.rmsLeft = (float) std::sqrt (std::max (left, 0.0));
        band.rmsRight = (float) std::sqrt (std::max (right, 0.0));
        const auto norm = std::sqrt (std::max (left * right, 0.0));
        // A band with next to no power on one side has no usable phase and counts as fully
        // correlated; the clamp absorbs rounding.
        band.correlation = norm > 1.0e-12 ? (float) std::clamp (cross / norm, -1.0, 1.0) : 1.0f;
    }
}

void StereoFieldAnalysis::updateHistogram (bool silent)
{
    if (silent)
    {
        // A silent update only decays the bins: the histogram would go unused, so it is not
        // built (the idle editor's tick stays cheap).
        for (auto& bin : positionBins)
            bin = (float) (kBinsDecay * bin);
        return;
    }

    std::array<double, kPositionBins> h{};
    double total = 0.0;

    for (size_t k = 1; k < (size_t) kBins; ++k)
    {
        const auto pl = (double) powerLeft[k], pr = (double) powerRight[k];
        const auto m = std::sqrt (pl + pr);
        // Also skips a NaN, and keeps a + b above zero for the pan below.
        if (!(m >= 1.0e-5))
            continue;

        const auto a = std::sqrt (pl), b = std::sqrt (pr);
        // A side 60 dB or more below the other counts as in phase: a left-only bin gets pan −1,
        // centre 0.1 and no spread, so it lands in bin 9.
        const auto floor = 0.001 * std::max (a, b);
        // cross / (a·b) written as cross / √(pl·pr): identical channels then give exactly 1.
        const auto c = a > floor && b > floor
                           ? std::clamp ((double) crossPower[k] / std::sqrt (pl * pr), -1.0, 1.0)
                           : 1.0;
        // Correlation 1 gives a point and 0 the full 0.4 to each side; below 0 the range stays
        // full and weight moves to the outer strips instead.
        const auto halfSpread = c < 0.0 ? 0.4 : 0.4 * (1.0 - c);
        // With a = 1 and b = 3 the pan is 0.5 and the centre 0.7.
        const auto pan = (b - a) / (a + b);
        const auto centre = 0.5 + 0.4 * pan;
        const auto anti = c < 0.0 ? -c : 0.0;

        spread (h, std::max (centre - halfSpread, 0.1), std::min (centre + halfSpread, 0.9),
                (1.0 - anti) * m);

        if (anti > 0.0)
        {
            // Anti-phase content lands outside the in-phase range, split by the pan.
            const auto gap = 0.02 + 0.065 * anti;
            // Halved because the two pan weights add up to 2. Both strips together get m × anti,
            // so with the in-phase part the bin adds exactly m, as total assumes.
            const auto half = m * anti / 2.0;
            for (const auto& [at, weight] :
                 {std::pair{0.1 - gap, 1.0 - pan}, std::pair{0.9 + gap, 1.0 + pan}})
                spread (h, at - 0.012, at + 0.012, weight * half);
        }
        total += m;
    }

    // Dividing by total makes the new histogram sum to 1 whatever the loudness; with nothing
    // measurable it decays as in a silent update.
    if (total > 1.0e-6)
        for (size_t i = 0; i < h.size(); ++i)
            positionBins[i] = (float) (kBinsKeep * positionBins[i] + (1.0 - kBinsKeep) * h[i] / total);
    else
        for (auto& bin : positionBins)
            bin = (float) (kBinsDecay * bin);
}

void StereoFieldAnalysis::updateSpread()
{
    double sum = 0.0;
    for (auto bin : positionBins)
        sum += bin;
    // A nearly empty histogram leaves the points where they were. Plain decay scales bins and sum
    // alike, so it does not shift the percentiles before that.
    if (sum < 1.0e-6)
        return;

    double p5 = 0.5, p95 = 0.5, running = 0.0;
    bool found5 = false, found95 = false;
    for (int i = 0; i < kPositionBins; ++i)
    {
        running += positionBins[(size_t) i];
        // The middle of the bin: bin 0 stands for about 0.005, bin 95 for about 0.995.
        const auto position = (i + 0.5) / kPositionBins;
        if (!found5 && running >= 0.05 * sum)
        {
            p5 = position;
            found5 = true;
        }
        if (!found95 && running >= 0.95 * sum)
        {
            p95 = position;
            found95 = true;
        }
    }
    // Moves 35 % of the way per update: from 0.5 towards 0.1 the first step reaches 0.36.
    lowPoint = (float) (lowPoint + kSpreadFollow * (p5 - lowPoint));
    highPoint = (float) (highPoint + kSpreadFollow * (p95 - highPoint));
}

} // namespace qb::image::ui
