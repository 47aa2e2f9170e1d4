#include "modules/limit/LimitEngine.h"

// The 256-bit lanes are only ever inlined into the AVX2 entry point, so the ABI of a 256-bit
// argument without AVX never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "foundation/dsp/Decibels.h"
#include "foundation/dsp/DynamicsLanes.h"
#include "foundation/dsp/FastMath.h"
#include "foundation/dsp/FastMathLanes.h"
#include "foundation/dsp/Finite.h"
#include "foundation/dsp/LaneMath.h"
#include "foundation/dsp/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h> // declares the movmskpd builtins of every instruction set
#endif

namespace qb::limit
{
namespace
{
namespace dyn = qb::dsp::dynamics;

constexpr double kMaxLookaheadMs = 2.5;
// The detector works in single precision: the shared floor and dB per octave, rounded to float.
constexpr float kFloorDb = (float) dyn::kFloorDb;
constexpr float kAmplitudeDbPerLog2 = (float) dyn::kAmplitudeDbPerLog2; // 20 log10 2
// Chunk length (samples): the per-sample scratch stays small whatever the block size.
constexpr int kMaxChunk = 256;
// Window (ms) of the programme followers on the channel mean (crest and RMS).
constexpr float kProgrammeWindowMs = 400.0f;
// The knee's start as a magnitude is lowered by this fraction, so that the rounding of its float
// power never skips a level at the start (those take the full computation, which gives 0 there).
constexpr float kKneeStartMargin = 1.0e-6f;
// Stereo link arrives in percent.
constexpr float kPercent = 100.0f;

const StyleRow kStyles[3] = {
    {1.5f, 0.5f, 0.0f, 0.0f},    // Transparent
    {0.8f, 0.5f, 0.0f, 0.0f},    // Punch
    {2.5f, 1.0f, 220.0f, 0.35f}, // Smooth
};

inline float amplitudeDb (float magnitude) noexcept
{
    return magnitude > 0.0f ? kAmplitudeDbPerLog2 * (float) qb::dsp::fast::log2 ((double) magnitude)
                            : kFloorDb;
}

/** The automatic release coefficient of one sample from the programme followers (see
    dynamics::crestDb): E = max (floor, release x 2^((12 - crest) / 6)), handled as 1 / E, so the
    multiplier of 1 / release is 2^((crest - 12) / 6), bounded, and its lower bound when the crest
    is not finite. */
double releaseCoefficient (double peak, double meanSquare, double inverseFloor,
                           double inverseRelease) noexcept
{
    const double crestDb = dyn::crestDb (peak, meanSquare);
    const double inverseMultiplier = dyn::boundedExp2 (
        (crestDb - dyn::kCrestReferenceDb) / dyn::kCrestDbPerDoubling, dyn::kMinReleaseScale);
    const double inverse = std::min (inverseFloor, inverseRelease * inverseMultiplier);
    return inverse < HUGE_VAL ? qb::dsp::fast::expNegativeSmall (inverse) : 0.0;
}

/** True when every lane of a comparison's mask is set. */
template<typename Bits>
[[gnu::always_inline]] inline bool allLanes (Bits mask) noexcept
{
    // The sign bits at once (movmskpd): the AVX2 form is only ever inlined into the AVX2 pass.
#if QB_WIDE_X86_BUILTINS
    if constexpr (sizeof (Bits) == 32)
        return __builtin_ia32_movmskpd256 ((qb::dsp::lanemath::Wide) mask) == 0xf;
#endif
#if defined(__x86_64__) && defined(__GNUC__)
    if constexpr (sizeof (Bits) == 16)
        return __builtin_ia32_movmskpd ((qb::dsp::lanemath::Lane) mask) == 0x3;
#endif
    for (int k = 0; k < (int) (sizeof (Bits) / sizeof (mask[0])); ++k)
        if (mask[k] == 0)
            return false;
    return true;
}

/** releaseCoefficient for `count` samples (a multiple of 4), as many at once as V holds. A group
    whose peaks, mean squares and their ratios are all positive normal doubles (the usual case)
    takes the crest from one logarithm of the ratio; any other group takes dynamics::lanes'
    general form, or the scalar form where that declines (an argument below the smallest normal
    double). */
template<typename V>
[[gnu::always_inline]] inline void releaseCoefficientLanes (const double* peaks, const double* meanSquares,
                                                            double* out, int count, double inverseFloor,
                                                            double inverseRelease) noexcept
{
    namespace lanes = qb::dsp::fast::lanes;
    constexpr int width = (int) (sizeof (V) / sizeof (double));
    constexpr double kSmallestNormal = 2.2250738585072014e-308;
    // The bounded multiplier is at most kMaxReleaseScale (and positive), so 1 / E is at most this
    // bound for every sample of the block. Within expNegativeSmall's series range (0 .. 0.1) every
    // lane takes the series, and none is infinite: the coefficient is the series itself.
    const bool seriesOnly = std::min (inverseFloor, inverseRelease * dyn::kMaxReleaseScale) <= 0.1;

    for (int i = 0; i < count; i += width)
    {
        V peak, meanSquare, crestDb;
        std::memcpy (&peak, peaks + i, sizeof peak);
        std::memcpy (&meanSquare, meanSquares + i, sizeof meanSquare);
        const V ratio = peak * peak / meanSquare;
        if (allLanes ((peak >= kSmallestNormal) & (meanSquare >= kSmallestNormal) &
                      (ratio >= kSmallestNormal)))
            crestDb = lanes::decibels (ratio, dyn::kPowerDbPerLog2, dyn::kFloorDb); // dyn::crestDb's form
        else if (!dyn::lanes::crestDb (peak, meanSquare, crestDb))
        {
            for (int k = 0; k < width; ++k)
                out[i + k] =
                    releaseCoefficient (peaks[i + k], meanSquares[i + k], inverseFloor, inverseRelease);
            continue;
        }

        const V inverseMultiplier = dyn::lanes::boundedExp2 (
            (crestDb - dyn::kCrestReferenceDb) / dyn::kCrestDbPerDoubling, dyn::kMinReleaseScale);
        const V scaled = inverseRelease * inverseMultiplier;
        const V inverse = lanes::select<V> (scaled < inverseFloor, scaled, V{} + inverseFloor);
        V coeff;
        if (seriesOnly) // fast::lanes::expNegativeSmall's series
            coeff = 1.0 -
                    inverse *
                        (1.0 - inverse * (0.5 - inverse * (1.0 / 6.0 - inverse * (1.0 / 24.0 -
                                                                                  inverse * (1.0 / 120.0)))));
        else
            coeff = lanes::select<V> (inverse < HUGE_VAL, lanes::expNegativeSmall (inverse), V{});
        std::memcpy (out + i, &coeff, sizeof coeff);
    }
}

/** The shared detector's target gains with no RMS blend: 0 below the knee's start, else
    targetGainDb of the loudest channel's level (as the scalar form, lane by lane). */
template<typename V, typename F>
[[gnu::always_inline]] inline void loudestTargetLanes (const float* largest, float* targets, int count,
                                                       float kneeStart, float threshold, float knee) noexcept
{
    namespace lanes = qb::dsp::fast::lanes;
    using FBits = decltype (F{} < F{});
    constexpr int width = (int) (sizeof (V) / sizeof (double));
    const float h = 0.5f * knee;
    const FBits kneeOn = FBits{} + (knee > 0.0f ? -1 : 0); // a whole lane mask, not a bool's 1
    for (int i = 0; i < count; i += width)
    {
        F m;
        std::memcpy (&m, largest + i, sizeof m);
        const FBits above = m >= kneeStart;
        // kneeStart > 0, so every lane that counts holds a positive normal magnitude.
        const V magnitude = __builtin_convertvector(lanes::select<F> (above, m, F{} + 1.0f), V);
        const F d = kAmplitudeDbPerLog2 * __builtin_convertvector(lanes::log2 (magnitude), F);
        const F over = d - threshold;
        const F soft = -(over + h) * (over + h) / (2.0f * knee);
        F g = lanes::select<F> (over <= -h, F{}, lanes::select<F> (kneeOn & (over < h), soft, -over));
        g = lanes::select<F> (above, g, F{});
        std::memcpy (targets + i, &g, sizeof g);
    }
}

/** The gain of each gain reduction in dB: 1 for 0 or a value that is not finite, else
    2^(-v log2 (10) / 20), rounded to single precision and then multiplied by `makeup`. */
template<typename V, typename F>
[[gnu::always_inline]] inline void reductionGainLanes (const double* reductions, float* gains, int count,
                                                       float makeup) noexcept
{
    namespace lanes = qb::dsp::fast::lanes;
    using Bits = qb::dsp::lanemath::BitsOf<V>;
    constexpr int width = (int) (sizeof (V) / sizeof (double));
    for (int i = 0; i < count; i += width)
    {
        V v;
        std::memcpy (&v, reductions + i, sizeof v);
        const Bits unity = (v == 0.0) | !lanes::isFinite (v);
        const V e = lanes::exp2 (-v * dyn::kLog2PerDb);
        const V g = (V) (((Bits) (V{} + 1.0) & unity) | ((Bits) e & ~unity));
        const F out = __builtin_convertvector(g, F) * makeup;
        std::memcpy (gains + i, &out, sizeof out);
    }
}

using Floats2 = float __attribute__ ((vector_size (8)));
using Floats4 = float __attribute__ ((vector_size (16)));

void loudestTargetsBaseline (const float* largest, float* targets, int count, float kneeStart,
                             float threshold, float knee) noexcept
{
    loudestTargetLanes<qb::dsp::lanemath::Lane, Floats2> (largest, targets, count, kneeStart, threshold,
                                                          knee);
}

void reductionGainsBaseline (const double* reductions, float* gains, int count, float makeup) noexcept
{
    reductionGainLanes<qb::dsp::lanemath::Lane, Floats2> (reductions, gains, count, makeup);
}

void autoReleaseBaseline (const double* peaks, const double* meanSquares, double* out, int count,
                          double inverseFloor, double inverseRelease) noexcept
{
    releaseCoefficientLanes<qb::dsp::lanemath::Lane> (peaks, meanSquares, out, count, inverseFloor,
                                                      inverseRelease);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__ ((target ("avx2"))) void autoReleaseAvx2 (const double* peaks, const double* meanSquares,
                                                        double* out, int count, double inverseFloor,
                                                        double inverseRelease) noexcept
{
    releaseCoefficientLanes<qb::dsp::lanemath::Wide> (peaks, meanSquares, out, count, inverseFloor,
                                                      inverseRelease);
}
__attribute__ ((target ("avx2"))) void loudestTargetsAvx2 (const float* largest, float* targets, int count,
                                                           float kneeStart, float threshold,
                                                           float knee) noexcept
{
    loudestTargetLanes<qb::dsp::lanemath::Wide, Floats4> (largest, targets, count, kneeStart, threshold,
                                                          knee);
}
__attribute__ ((target ("avx2"))) void reductionGainsAvx2 (const double* reductions, float* gains, int count,
                                                           float makeup) noexcept
{
    reductionGainLanes<qb::dsp::lanemath::Wide, Floats4> (reductions, gains, count, makeup);
}
using AutoRelease = void (*) (const double*, const double*, double*, int, double, double) noexcept;
using LoudestTargets = void (*) (const float*, float*, int, float, float, float) noexcept;
using ReductionGains = void (*) (const double*, float*, int, float) noexcept;
const bool wide = qb::dsp::hasAvx2();
const AutoRelease autoReleaseCoefficients = wide ? autoReleaseAvx2 : autoReleaseBaseline;
const LoudestTargets loudestTargets = wide ? loudestTargetsAvx2 : loudestTargetsBaseline;
const ReductionGains reductionGains = wide ? reductionGainsAvx2 : reductionGainsBaseline;
#else
const auto autoReleaseCoefficients = autoReleaseBaseline;
const auto loudestTargets = loudestTargetsBaseline;
const auto reductionGains = reductionGainsBaseline;
#endif

// Target gain (dB, 0 or negative): soft knee of width `knee`, infinite ratio (slope 1) above it.
// The detector level is finite here, so the curve's NaN case never arises.
inline float targetGainDb (float over, float knee) noexcept
{
    return dyn::softKneeGainDb (over, knee, 1.0f);
}
} // namespace

const StyleRow& styleRow (int style) noexcept
{
    return dyn::styleRow (kStyles, style);
}

float largestMagnitudeOf (const float* data, int n) noexcept
{
    namespace lm = qb::dsp::lanemath;
    // The larger of each lane pair, b where unordered: one maxps on x86-64. Eight at a time.
    const auto larger = [] (lm::Float4 a, lm::Float4 b) noexcept
    {
#if defined(__x86_64__) && defined(__GNUC__)
        return __builtin_ia32_maxps (a, b);
#else
        return lm::max (a, b);
#endif
    };
    lm::Float4 first{}, second{};
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        lm::Float4 x, y;
        std::memcpy (&x, data + i, sizeof x);
        std::memcpy (&y, data + i + 4, sizeof y);
        first = larger (lm::abs (x), first);
        second = larger (lm::abs (y), second);
    }
    const lm::Float4 both = larger (first, second);
    float magnitude = std::max (std::max (both[0], both[1]), std::max (both[2], both[3]));
    for (; i < n; ++i)
        magnitude = std::max (magnitude, std::abs (data[i]));
    return magnitude;
}

void LimitEngine::prepare (double newSampleRate, int channels, int maximumBlockSize)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    numChannels = std::max (1, channels);
    capacity = (int) std::lround (sampleRate * kMaxLookaheadMs / 1000.0) + 1;

    // Chunks of at most kMaxChunk samples (the engine's states carry over between chunks exactly).
    blockSize = std::min (std::max (1, maximumBlockSize), kMaxChunk);
    // A window is at most `capacity` samples; the histories hold one window and a chunk, with
    // room for a whole last vector.
    const auto historyLength = (size_t) capacity + (size_t) blockSize + 4;
    states.clear();
    states.resize ((size_t) numChannels);
    for (auto& s : states)
    {
        s.targets.assign (historyLength, 0.0f);
        s.minima.assign (historyLength, 0.0f);
        s.release.prepare (sampleRate, 0.0f, 0.0f);
    }
    audioRowLength = capacity - 1 + blockSize;
    audioHistory.assign ((size_t) numChannels * (size_t) audioRowLength, 0.0f);
    gainScratch.assign ((size_t) numChannels * (size_t) blockSize + 4, 1.0f);
    for (auto* v : {&largestMagnitude, &loudestDb})
        v->assign ((size_t) blockSize + 4, 0.0f);
    for (auto* v : {&minimumToEnd, &minimumFromStart})
        v->assign (historyLength, 0.0f);
    for (auto* v :
         {&programmePeak, &programmeMeanSquare, &autoReleaseCoeff, &programmeRmsDb, &reductionScratch})
        v->assign ((size_t) blockSize + 4, 0.0);
    programme.prepare (sampleRate, kProgrammeWindowMs);

    prepared = true;
    window = -1; // force the window set-up
    setParams (params);
    reset();
}

void LimitEngine::reset() noexcept
{
    clearWindows();
    for (auto& s : states)
    {
        s.release.reset();
        s.grDb = 0.0f;
        s.detectorDb = kFloorDb;
    }
    std::fill (audioHistory.begin(), audioHistory.end(), 0.0f);
    programme.reset();
    channelsInSync = true;
}

void LimitEngine::clearWindows() noexcept
{
    for (auto& s : states)
    {
        std::fill (s.targets.begin(), s.targets.end(), 0.0f);
        std::fill (s.minima.begin(), s.minima.end(), 0.0f);
        s.sum = 0.0;
    }
}

void LimitEngine::setParams (const Params& newParams) noexcept
{
    params = newParams;
    if (!std::isfinite (params.releaseMs) || params.releaseMs < 0.0f)
        params.releaseMs = 0.0f;
    const float threshold = qb::dsp::finiteOrZero (params.thresholdDb);
    const float ceiling = qb::dsp::finiteOrZero (params.ceilingDb);
    params.thresholdDb = threshold;
    params.ceilingDb = ceiling;

    ceilingGain = (float) qb::dsp::dbToGain ((double) ceiling);
    const double makeupDb = (double) ceiling - (double) threshold;
    makeupGain = std::isfinite (makeupDb) ? (float) qb::dsp::dbToGain (makeupDb) : 1.0f;

    const auto& row = styleRow (params.style);
    kneeDb = row.kneeDb;
    releaseFloorMs = row.releaseFloorMs;
    rmsBlend = row.rmsBlend;

    const int n = sampleRate > 0.0 ? (int) std::lround ((double) row.lookaheadMs * sampleRate / 1000.0) : 0;
    lookahead = capacity < 2 ? 0 : std::min (n, capacity - 1);
    const int newWindow = std::min (capacity, n + 1);
    if (newWindow != window)
    {
        window = newWindow;
        inverseWindow = 1.0 / (double) std::max (1, window);
        clearWindows();
    }

    const double samplesPerMs = 0.001 * sampleRate;
    inverseReleaseSamples =
        params.releaseMs > 0.0f ? 1.0 / ((double) params.releaseMs * samplesPerMs) : HUGE_VAL;
    inverseFloorSamples = releaseFloorMs > 0.0f ? 1.0 / ((double) releaseFloorMs * samplesPerMs) : HUGE_VAL;
    retimeRelease (std::max ((double) releaseFloorMs, (double) params.releaseMs));
}

float LimitEngine::getEffectiveReleaseMs() const noexcept
{
    return std::max (releaseFloorMs, params.releaseMs);
}

void LimitEngine::retimeRelease (double releaseMs) noexcept
{
    // Once per block (manual release); the automatic release re-times per sample in gainFor.
    const double samples = releaseMs * 0.001 * sampleRate;
    const bool timed = samples > 0.0 && samples < HUGE_VAL;
    const double coeff = timed ? qb::dsp::fast::exp (-1.0 / samples) : 0.0;
    const double step = qb::dsp::EnvelopeFollower::stepFor (releaseMs, sampleRate);
    for (auto& s : states)
        s.release.setReleaseCoefficients (coeff, step);
}

void LimitEngine::process (juce::AudioBuffer<float>& buffer) noexcept
{
    process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void LimitEngine::process (float* const* data, int bufferChannels, int numSamples) noexcept
{
    const int w = std::min (numChannels, bufferChannels);
    if (!prepared || numSamples < 1 || w < 1)
        return;

    for (int j = 0; j < w; ++j)
        states[(size_t) j].detectorDb = kFloorDb;

    float* chunk[64];
    const int usable = std::min (w, 64);
    for (int start = 0; start < numSamples; start += blockSize)
    {
        for (int j = 0; j < usable; ++j)
            chunk[j] = data[j] + start;
        processChunk (chunk, usable, std::min (blockSize, numSamples - start));
    }
}

void LimitEngine::followGainReduction (ChannelState& s, float* gains, float makeup, int numSamples) noexcept
{
    const int n = numSamples;
    const int span = window - 1 + n; // the target history of the chunk's windows

    // Sliding minimum over the window (the sample and the window - 1 before it), by blocks of
    // `window` samples over the history: a window that does not start a block spans the end of
    // one block and the start of the next, so its minimum is the smaller of the running minimum
    // from its first sample to its block's end and the one from the next block's start to its
    // last sample (a window that starts a block is that block: both give its minimum).
    const float* history = s.targets.data();
    float* toEnd = minimumToEnd.data();
    float* fromStart = minimumFromStart.data();
    // (Targets are never -0, so which of two equal values a minimum keeps does not matter; the
    // running minimum as the second argument lets it stay in its register.)
    for (int b = 0; b < span; b += window)
    {
        const int end = std::min (b + window, span);
        float m = history[b];
        fromStart[b] = m;
#pragma GCC unroll 4
        for (int j = b + 1; j < end; ++j)
            fromStart[j] = m = std::min (history[j], m);
    }
    // The blocks of the windows' first samples (0 .. n - 1) lie whole inside the history.
    for (int b = 0; b < n; b += window)
    {
        float m = history[b + window - 1];
        toEnd[b + window - 1] = m;
#pragma GCC unroll 4
        for (int j = b + window - 2; j >= b; --j)
            toEnd[j] = m = std::min (history[j], m);
    }
    float* minima = s.minima.data();
    for (int i = 0; i < n; ++i)
        minima[window + i] = std::min (toEnd[i], fromStart[i + window - 1]);

    // The moving average's steps (the minimum entering the window less the one leaving it), then
    // the serial part: the running sum and the release follower's exponential step (attack
    // coefficient when rising, release when falling). The release time only matters when the
    // reduction falls; with automatic release it follows the programme's crest factor every
    // sample (coefficients worked out beforehand per sample). Targets are finite, so the mean and
    // the reduction always are, and the follower's finiteness test is left out.
    double* reductions = reductionScratch.data();
    for (int i = 0; i < n; ++i)
        reductions[i] = (double) minima[window + i] - (double) minima[i];
    const double attack = s.release.getAttackCoeff();
    double sum = s.sum;
    double value = s.release.getValue();
    const auto follow = [&] (auto releaseAt)
    {
        for (int i = 0; i < n; ++i)
        {
            sum += reductions[i];
            const double reduction = -(double) (float) (sum * inverseWindow);
            const double coeff = reduction >= value ? attack : releaseAt (i);
            value = reduction + (value - reduction) * coeff; // a fall stays above the input
            reductions[i] = value;
        }
    };
    if (params.autoRelease)
        follow ([coeffs = autoReleaseCoeff.data()] (int i) { return coeffs[i]; });
    else
        follow ([manual = s.release.getReleaseCoeff()] (int) { return manual; });
    s.sum = sum;
    s.release.setValue (value);
    s.grDb = (float) std::max (value, 0.0);

    // The histories keep the last window for the next chunk.
    std::memmove (s.targets.data(), history + n, (size_t) (window - 1) * sizeof (float));
    std::memmove (minima, minima + n, (size_t) window * sizeof (float));

    // Whole vectors: the scratch has room for the padding, and the gains past numSamples land in
    // slack or in the next channel's row before that row is written.
    const int padded = (n + 3) & ~3;
    for (int i = n; i < padded; ++i)
        reductions[i] = 0.0;
    reductionGains (reductions, gains, padded, makeup);
}

void LimitEngine::processChunk (float* const* data, int w, int numSamples) noexcept
{
    const float threshold = params.thresholdDb;
    const float knee = kneeDb;
    const float link =
        std::isfinite (params.stereoLink) ? std::clamp (params.stereoLink / kPercent, 0.0f, 1.0f) : 0.0f;
    const float blend = rmsBlend;
    const double invW = 1.0 / (double) w;
    const float makeup = makeupGain;
    const float ceiling = ceilingGain;

    // Full link: every channel detects the same level (the loudest channel's, blended with the
    // programme RMS for Smooth), so one set of windows and followers serves all while they are
    // still identical (see channelsInSync). Without the blend a level below the knee needs no
    // logarithm at all.
    const bool fullLink = link >= 1.0f;
    const bool loudestOnly = fullLink && blend <= 0.0f;
    const bool shared = fullLink && channelsInSync;
    float sharedDetectorDb = kFloorDb;
    if (!shared && channelsInSync)
    {
        for (int j = 1; j < w; ++j)
            states[(size_t) j] = states[0];
        channelsInSync = false;
    }
    // Single precision, as the detector levels it is compared with (not Decibels.h's double form).
    const float kneeStartMagnitude =
        std::pow (10.0f, (threshold - 0.5f * knee) / 20.0f) * (1.0f - kKneeStartMargin);

    // The work is done in passes so that the serial recursions (programme followers, sliding
    // minimum, moving average, release) are not held up by the logarithms and exponentials,
    // which run in their own loops where the samples do not depend on each other.

    // 1. Sanitised input, the channels' largest magnitude and their sum, channel by channel (in
    // channel order, as the mean's sum), then the programme followers of the mean (serial).
    float* largest = largestMagnitude.data();
    double* peaks = programmePeak.data();
    double* meanSquares = programmeMeanSquare.data();
    double* channelSum = meanSquares; // replaced by the mean square sample by sample
    for (int j = 0; j < w; ++j)
    {
        float* x = data[j];
        for (int i = 0; i < numSamples; ++i)
            x[i] = qb::dsp::finiteOrZero (x[i]);
        if (j == 0)
            for (int i = 0; i < numSamples; ++i)
            {
                largest[i] = std::abs (x[i]);
                channelSum[i] = (double) x[i];
            }
        else
            for (int i = 0; i < numSamples; ++i)
            {
                largest[i] = std::max (largest[i], std::abs (x[i]));
                channelSum[i] += (double) x[i];
            }
    }

    // Programme level of the channel mean: crest for the automatic release, RMS for Smooth. The
    // followers' exponential step (EnvelopeFollower::processExponential); the mean is always
    // finite here (sanitised samples), so its finiteness test is left out.
    {
        auto& peak = programme.peak;
        auto& meanSquare = programme.meanSquare;
        const double peakAttack = peak.getAttackCoeff(), peakRelease = peak.getReleaseCoeff();
        const double squareAttack = meanSquare.getAttackCoeff(), squareRelease = meanSquare.getReleaseCoeff();
        double p = peak.getValue(), q = meanSquare.getValue();
        if (peakAttack == 0.0 && squareAttack == squareRelease)
            // The peak rises at once (attack 0: a rise gives the magnitude itself, a fall stays
            // above it, so the step is the larger of the two) and the mean square has one time.
            for (int i = 0; i < numSamples; ++i)
            {
                const double mono = channelSum[i] * invW;
                const double magnitude = std::abs (mono);
                p = std::max (magnitude, magnitude + (p - magnitude) * peakRelease);
                const double square = mono * mono;
                q = square + (q - square) * squareRelease;
                peaks[i] = p;
                meanSquares[i] = q;
            }
        else
            for (int i = 0; i < numSamples; ++i)
            {
                const double mono = channelSum[i] * invW;
                const double magnitude = std::abs (mono);
                p = magnitude + (p - magnitude) * (magnitude >= p ? peakAttack : peakRelease);
                const double square = mono * mono;
                q = square + (q - square) * (square >= q ? squareAttack : squareRelease);
                peaks[i] = p;
                meanSquares[i] = q;
            }
        peak.setValue (p);
        meanSquare.setValue (q);
    }

    // 2. The programme RMS for Smooth and the automatic release coefficient of every sample.
    // crest = peak dB - RMS dB = 10 log10 (peak^2 / meanSquare), each term -200 dB when not
    // positive; E = max (floor, release x 2^((12 - crest) / 6)), handled as 1 / E.
    double* rmsDb = programmeRmsDb.data();
    if (blend > 0.0f)
        for (int i = 0; i < numSamples; ++i)
        {
            const double r = dyn::powerDb (meanSquares[i]);
            rmsDb[i] = std::isfinite (r) ? r : (double) kFloorDb;
        }
    if (params.autoRelease)
    {
        const int padded = (numSamples + 3) & ~3;
        for (int i = numSamples; i < padded; ++i)
            peaks[i] = meanSquares[i] = 0.0;
        autoReleaseCoefficients (peaks, meanSquares, autoReleaseCoeff.data(), padded, inverseFloorSamples,
                                 inverseReleaseSamples);
    }

    float* gains = gainScratch.data();

    if (shared)
    {
        // 3. One detector for all channels, its target gains, then the shared follower.
        float* targets = chunkTargets (states[0]);
        if (blend <= 0.0f)
        {
            const int padded = (numSamples + 3) & ~3;
            for (int i = numSamples; i < padded; ++i)
                largest[i] = 0.0f;
            loudestTargets (largest, targets, padded, kneeStartMagnitude, threshold, knee);
        }
        else
            for (int i = 0; i < numSamples; ++i)
            {
                float g = 0.0f;
                if (blend > 0.0f)
                {
                    float d = (1.0f - blend) * amplitudeDb (largest[i]) + blend * (float) rmsDb[i];
                    sharedDetectorDb = std::max (sharedDetectorDb, d);
                    if (!std::isfinite (d))
                        d = kFloorDb;
                    g = targetGainDb (d - threshold, knee);
                }
                else if (largest[i] >= kneeStartMagnitude)
                {
                    const float d = amplitudeDb (largest[i]);
                    g = targetGainDb (std::isfinite (d) ? d - threshold : kFloorDb - threshold, knee);
                }
                targets[i] = g;
            }
        followGainReduction (states[0], gains, makeup, numSamples);
    }
    else
    {
        // 3. The loudest channel's level, then each channel's detector, target gains and follower.
        float* loudest = loudestDb.data();
        for (int i = 0; i < numSamples; ++i)
            loudest[i] = amplitudeDb (largest[i]);
        for (int j = 0; j < w; ++j)
        {
            auto& s = states[(size_t) j];
            float* targets = chunkTargets (s);
            for (int i = 0; i < numSamples; ++i)
            {
                float d = loudest[i];
                if (!loudestOnly)
                {
                    d = link * loudest[i] + (1.0f - link) * amplitudeDb (std::abs (data[j][i]));
                    if (blend > 0.0f)
                        d = (1.0f - blend) * d + blend * (float) rmsDb[i];
                    s.detectorDb = std::max (s.detectorDb, d);
                }
                if (!std::isfinite (d))
                    d = kFloorDb;
                targets[i] = targetGainDb (d - threshold, knee);
            }
            float* row = gains + (size_t) j * (size_t) blockSize;
            followGainReduction (s, row, makeup, numSamples);
        }
    }

    // Audio delayed by the lookahead (read from the channel's history, which ends with the
    // chunk), then gain and the hard clamp at the ceiling. With no lookahead the audio passes
    // straight through and the history stays as it was.
    const int longest = capacity - 1;
    for (int j = 0; j < w; ++j)
    {
        float* x = data[j];
        float* history = audioHistory.data() + (size_t) j * (size_t) audioRowLength;
        const float* delayed = x;
        if (lookahead > 0)
        {
            std::memcpy (history + longest, x, (size_t) numSamples * sizeof (float));
            delayed = history + longest - lookahead;
        }
        const float* g = shared ? gains : gains + (size_t) j * (size_t) blockSize;
        // Inputs were sanitised and gains are finite, so min/max is a complete clamp here.
        for (int i = 0; i < numSamples; ++i)
            x[i] = std::min (std::max (delayed[i] * g[i], -ceiling), ceiling);
        if (lookahead > 0)
            std::memmove (history, history + numSamples, (size_t) longest * sizeof (float));
    }

    if (shared)
    {
        for (int j = 1; j < w; ++j)
            states[(size_t) j].grDb = states[0].grDb;
        if (blend > 0.0f)
            for (int j = 0; j < w; ++j)
                states[(size_t) j].detectorDb = std::max (states[(size_t) j].detectorDb, sharedDetectorDb);
    }
    if (loudestOnly)
    {
        // Every channel detected the loudest channel: the block's largest level follows from the
        // largest magnitude, since the level is monotonic in it.
        const float level = std::max (amplitudeDb (largestMagnitudeOf (largest, numSamples)), kFloorDb);
        for (int j = 0; j < w; ++j)
            states[(size_t) j].detectorDb = std::max (states[(size_t) j].detectorDb, level);
    }
}

float LimitEngine::lastGrDb (int channel) const noexcept
{
    return channel >= 0 && channel < (int) states.size() ? states[(size_t) channel].grDb : 0.0f;
}

float LimitEngine::lastDetectorDb (int channel) const noexcept
{
    return channel >= 0 && channel < (int) states.size() ? states[(size_t) channel].detectorDb : kFloorDb;
}

} // namespace qb::limit
