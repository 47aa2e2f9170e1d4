/*
 * Sets up and clears the state of the colour engine and answers questions about it.
 * prepareInternal checks the spec, sizes the buffers for one block plus the oversampler's latency,
 * derives rate-dependent lengths and coefficients, then ends in reset(). The reset clears filters,
 * histories and meters and applies the current parameters again. Published meter values and the
 * viewer count are atomics, so display code can use them beside the audio thread. Preparation must
 * succeed before reset() has any effect.
 */
#include "modules/color/ColorEngine.h"

#include "modules/color/ColorEngine_Impl.h"

#include <cmath>

namespace qb::color
{
namespace
{
// What prepareInternal accepts (see ColorEngine.h).
constexpr int kLargestFactor = 32;
constexpr double kLowestRate = 32000.0; // Hz
constexpr double kHighestRate = 192000.0;
constexpr int kLargestBlock = 1048576;

// Times, in seconds (written as such: the products below are the ones the sound was tuned with).
constexpr double kRampSeconds = 0.02;            // every parameter ramp
constexpr double kPeakHoldSeconds = 0.15;        // the meters' held peaks
constexpr double kStyleWarmUpSeconds = 0.05;     // an incoming style runs silently first
constexpr double kCrossfadeSeconds = 0.02;       // then fades in over this
constexpr double kEnvelopeAttackSeconds = 0.005; // the display envelopes
constexpr double kEnvelopeReleaseSeconds = 0.1;

int nint (double x) noexcept
{
    return (int) std::lround (x);
}

bool isPowerOfTwo (int f) noexcept
{
    // f & (f - 1) clears the lowest set bit, so only a single-bit number gives 0: 8 & 7 is 0,
    // while 6 & 5 is 4.
    return f > 0 && (f & (f - 1)) == 0;
}

std::vector<qb::dsp::TwoChannelOversampler::Stage> oversamplerStages (int factor, double sampleRate)
{
    using Os = qb::dsp::TwoChannelOversampler;
    // The factor is already known to be a power of two, so the logarithm is whole: 8 gives 3
    // stages, and 1 gives none.
    const auto stages = (int) std::log2 ((double) factor);

    if (factor <= 16 && sampleRate >= 44100.0)
        return Os::maximumQualityStages (stages);

    // Below 44.1 kHz the first down-sampling stage gets a much steeper transition so that the
    // band just under the low host Nyquist is kept clean.
    std::vector<Os::Stage> ladder;
    for (int i = 0; i < stages; ++i)
    {
        // Each later stage relaxes both decibel figures by 10: stage 1 uses -80 and -65, stage 2
        // uses -70 and -55.
        if (i == 0)
            ladder.push_back ({0.05f, -90.0f, sampleRate >= 44100.0 ? 0.06f : 0.0001f, -75.0f});
        else
            ladder.push_back ({0.1f, -90.0f + 10.0f * (float) i, 0.12f, -75.0f + 10.0f * (float) i});
    }
    return ladder;
}
} // namespace

ColorEngine::ColorEngine()
    : impl (std::make_unique<Impl>())
{
}

// Defined here, where Impl is a complete type, because unique_ptr needs that to delete it.
ColorEngine::~ColorEngine() = default;

bool ColorEngine::prepareInternal (const PrepareSpec& newSpec, int newFactor)
{
    auto& s = *impl;
    // Cleared before the checks, so a rejected spec leaves the engine unprepared with latency 0,
    // while the earlier spec, factor and buffers stay as they were.
    s.prepared = false;
    s.latency = 0;

    if (newFactor < 1 || newFactor > kLargestFactor || !isPowerOfTwo (newFactor))
        return false;
    // The finite test is needed beside the range tests because every comparison with NaN is false
    // and would let it through.
    if (!std::isfinite (newSpec.sampleRate) || newSpec.sampleRate < kLowestRate ||
        newSpec.sampleRate > kHighestRate)
        return false;
    if (newSpec.maximumBlockSize < 1 || newSpec.maximumBlockSize > kLargestBlock)
        return false;
    if (newSpec.numChannels != 1 && newSpec.numChannels != 2)
        return false;

    s.spec = newSpec;
    s.peakHoldLength = std::max (1, (int) std::ceil (kPeakHoldSeconds * newSpec.sampleRate));
    s.factor = newFactor;

    const int channels = newSpec.numChannels;
    const int block = newSpec.maximumBlockSize;

    // The oversampler comes first because its latency, rounded to whole samples, sets the length
    // of the histories below.
    s.oversampler.prepare (oversamplerStages (newFactor, newSpec.sampleRate), channels, block, true);
    const int newLatency = (int) std::lroundf (s.oversampler.latencyInSamples());

    if (s.trimBuffer.getNumChannels() != channels || s.trimBuffer.getNumSamples() != block)
        s.trimBuffer.setSize (channels, block);

    const double fo = (double) newFactor * newSpec.sampleRate;
    // Both channels are set up even for mono, so the loops over two channels in resetState always
    // find valid buffers.
    for (int c = 0; c < 2; ++c)
    {
        s.rawHistory[c].assign ((size_t) newLatency + (size_t) block, 0.0f);
        s.trimHistory[c].assign ((size_t) newLatency + (size_t) block, 0.0f);
        s.nonFinite[c].resize ((size_t) block);
        s.wetFilters[c].prepare (fo);
    }
    s.inputGains.resize ((size_t) block);
    s.outputGains.resize ((size_t) block);
    s.bypassValues.resize ((size_t) block);
    s.autoGains.resize ((size_t) block);

    const double fm = (std::isfinite (fo) && fo >= 32000.0) ? fo : 48000.0;
    for (int c = 0; c < 2; ++c)
    {
        s.models.preamp[c].prepare (fm);
        s.models.tube[c].prepare (fm);
        s.models.tape[c].prepare (fm);
    }

    // The dynamics are prepared for the oversampled rate but the auto gain for the host rate;
    // exchanging the two would scale their times by the factor.
    s.dynamics.prepare (fo, channels);
    s.autoGain.prepare (newSpec.sampleRate, channels);

    // Counted in oversampled samples: at 48 kHz and factor 4 the warm-up is 9600 and the crossfade
    // 3840.
    s.styleWarmUpLength = (int) (kStyleWarmUpSeconds * fo);
    s.crossfadeLength = std::max (1, (int) (kCrossfadeSeconds * fo));
    // Per-sample decay factors at the host rate: at 48 kHz the attack is exp(-1/240), about
    // 0.9958, which falls to 1/e after 5 ms.
    s.envelopeAttack = std::exp (-1.0 / (kEnvelopeAttackSeconds * newSpec.sampleRate));
    s.envelopeRelease = std::exp (-1.0 / (kEnvelopeReleaseSeconds * newSpec.sampleRate));

    s.latency = newLatency;
    // Must be set before reset(), which returns at once on an unprepared engine.
    s.prepared = true;
    reset();
    return true;
}

void ColorEngine::reset() noexcept
{
    auto& s = *impl;
    if (!s.prepared)
        return;
    s.resetState();
}

void ColorEngine::Impl::resetState() noexcept
{
    oversampler.reset();

    for (int c = 0; c < 2; ++c)
    {
        models.preamp[c].reset();
        models.tube[c].reset();
        models.tape[c].reset();
    }

    dynamics.reset();
    autoGain.reset();

    // Applied after dynamics.reset() so that the reset can't undo it. A non-finite amount is
    // skipped, since std::clamp would pass NaN on.
    if (std::isfinite (params.dynamics))
        dynamics.setAmount (std::clamp ((double) params.dynamics, -1.0, 1.0));
    if (params.dynamicsOn)
        dynamics.setEnable (1.0);

    // autoGain.reset() has just ended any warm-up and set the blend to 0, so both are started
    // again here; the gain then fades in over 20 ms instead of jumping.
    if (params.autoGain && params.mix > 0.0f && !params.bypass)
    {
        autoGain.rearm();
        autoGain.switchOn (true);
    }

    for (auto& w : wetFilters)
        w.clearStates();

    for (int c = 0; c < 2; ++c)
    {
        std::fill (rawHistory[c].begin(), rawHistory[c].end(), 0.0f);
        std::fill (trimHistory[c].begin(), trimHistory[c].end(), 0.0f);
        inputHold[c] = {};
        outputHold[c] = {};
    }
    inputNonFinite = false;

    // With both styles equal and no crossfade remaining, a style change that was under way is
    // dropped.
    currentStyle = targetStyle = params.style;
    crossfadeRemaining = 0;
    signalEnvelope = activityEnvelope = 0.0;
    displayInputPeak = displayActivityPeak = 0.0f;
    displayPhase = 0;

    // At 48 kHz and factor 4 the same 20 ms is 3840 oversampled samples, against 960 host samples
    // below.
    oversampledRampLength =
        (std::uint64_t) std::max (1, nint ((double) factor * spec.sampleRate * kRampSeconds));
    hostRampLength = (std::uint64_t) std::max (1, nint (spec.sampleRate * kRampSeconds));
    forEachRamp (params, [] (qb::dsp::LinearRamp& r, double v, bool) { r.set (v, 0, true); });

    clearPublishedValues();
    // Comes after the relaxed stores and orders them: a reader that acquires the new count also
    // sees the cleared values.
    display.frameCounter.fetch_add (1);
}

// Each value is stored on its own, so a concurrent reader may briefly see some cleared and others
// not.
void ColorEngine::Impl::clearPublishedValues() noexcept
{
    for (auto& v : display.inputPeak)
        v.store (0.0f, std::memory_order_relaxed);
    for (auto& v : display.outputPeak)
        v.store (0.0f, std::memory_order_relaxed);
    display.signalLevel.store (0.0f, std::memory_order_relaxed);
    display.activity.store (0.0f, std::memory_order_relaxed);
    display.transient.store (0.0f, std::memory_order_relaxed);
    display.dynamicsGainDb.store (0.0f, std::memory_order_relaxed);
    display.autoGainDb.store (0.0f, std::memory_order_relaxed);
}

void ColorEngine::addDisplayViewer() noexcept
{
    auto& viewers = impl->displayViewers;
    auto word = viewers.load (std::memory_order_relaxed);
    std::uint64_t next = 0;
    do
    {
        // Recomputed on each retry, because a failed exchange reloads word. The first viewer also
        // advances the word by kViewingStep, which marks a new viewing. After success word still
        // holds the old value, which the test below relies on.
        const bool first = (word & Impl::kViewerCountMask) == 0;
        next = first ? word + Impl::kViewingStep + 1 : word + 1;
    } while (
        !viewers.compare_exchange_weak (word, next, std::memory_order_acq_rel, std::memory_order_relaxed));

    // A new viewing shows nothing of an earlier one; the audio thread publishes fresh values
    // from its next block on.
    if ((word & Impl::kViewerCountMask) == 0)
        impl->clearPublishedValues();
}

void ColorEngine::removeDisplayViewer() noexcept
{
    auto& viewers = impl->displayViewers;
    auto word = viewers.load (std::memory_order_relaxed);
    // Stopping at a count of 0 keeps a surplus removal from borrowing out of the bits above the
    // count.
    while (
        (word & Impl::kViewerCountMask) != 0 &&
        !viewers.compare_exchange_weak (word, word - 1, std::memory_order_acq_rel, std::memory_order_relaxed))
    {
    }
}

bool ColorEngine::isDisplayWatched() const noexcept
{
    return (impl->displayViewers.load (std::memory_order_acquire) & Impl::kViewerCountMask) != 0;
}

int ColorEngine::latencySamples() const noexcept
{
    return impl->latency;
}

bool ColorEngine::isPrepared() const noexcept
{
    return impl->prepared;
}

int ColorEngine::oversamplingFactor() const noexcept
{
    return impl->factor;
}

float ColorEngine::calibration (std::int32_t style, float drive, float character) noexcept
{
    // An out-of-range style takes the nearest valid one: -1 becomes 0 and 7 becomes 2.
    return impl->calibration (std::clamp (style, 0, 2), drive, character);
}

float ColorEngine::driveTrim (std::int32_t style) const noexcept
{
    return impl->driveTrim[std::clamp (style, 0, 2)];
}

const DisplayBlock& ColorEngine::display() const noexcept
{
    // A reference to the live block inside Impl, not a snapshot; it must not be used after the
    // engine is destroyed.
    return impl->display;
}

} // namespace qb::color
