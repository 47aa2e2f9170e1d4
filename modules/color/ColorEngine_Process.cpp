#include "modules/color/ColorEngine.h"

#include "modules/color/ColorEngine_Impl.h"

#include "foundation/dsp/Decibels.h"
#include "foundation/dsp/Finite.h"
#include "foundation/dsp/LaneMath.h"
#include "foundation/dsp/VectorMath.h"

#include <cmath>
#include <cstring>

namespace qb::color
{
namespace
{
// The input trim's operand is clamped to this, so that a wild but finite host sample cannot
// overflow the stages after it.
constexpr float kLargestInput = 1000000.0f;

// Display envelopes: below this they rest at exactly 0 (no denormal tail).
constexpr double kEnvelopeFloor = 1.0e-9;
// The activity meter reads the activity against the signal level plus this (so near-silence
// does not read as full activity), faded out below 1 / kActivityGateScale (−80 dB) of signal.
constexpr double kActivityLevelOffset = 0.03;
constexpr double kActivityGateScale = 10000.0;
// The published signal level is capped here (+120 dB), finite for the editor.
constexpr double kLargestDisplayLevel = 1000000.0;

/** The ramp's value after each of the next `count` steps (advancing it), as `T`, into `out`
    (room for `capacity`). The steps are LinearRamp::next's: current + step, the last one landing
    on the target. An idle ramp's value fills the whole array once; while it stays idle at that
    value, `fill` says the array already holds it and nothing is written. */
template<typename T>
void rampValues (qb::dsp::LinearRamp& ramp, T* out, int count, int capacity,
                 ColorEngine::Impl::HeldFill& fill) noexcept
{
    if (ramp.remaining == 0)
    {
        if (fill.count < count || std::memcmp (&fill.value, &ramp.current, sizeof (double)) != 0)
        {
            std::fill (out, out + capacity, (T) ramp.current);
            fill = {ramp.current, capacity};
        }
        return;
    }
    fill.count = 0;
    const int active = (int) std::min<std::uint64_t> ((std::uint64_t) count, ramp.remaining);
    const bool lands = (std::uint64_t) active == ramp.remaining;
    const int stepped = lands ? active - 1 : active;
    double current = ramp.current;
    const double step = ramp.step;
#pragma GCC unroll 4
    for (int i = 0; i < stepped; ++i)
    {
        current = current + step;
        out[i] = (T) current;
    }
    if (lands)
    {
        current = ramp.target;
        out[active - 1] = (T) current;
    }
    ramp.current = current;
    ramp.remaining -= (std::uint64_t) active;
    std::fill (out + active, out + count, (T) current);
}

double follow (double envelope, double input, double attack, double release) noexcept
{
    const double r = envelope < input ? attack : release;
    const double next = r * envelope + (1.0 - r) * input;
    return next < kEnvelopeFloor ? 0.0 : next;
}

/** The output trim and the bypass crossfade against the latency-aligned raw input; a full
    bypass gives the raw input exactly. */
[[gnu::always_inline]] inline float blendBypass (float y, float raw, float outputGain, float bypass) noexcept
{
    if (bypass == 1.0f)
        return raw;
    y *= outputGain;
    if (bypass != 0.0f)
        y = y + bypass * (raw - y);
    return y;
}

namespace lm = qb::dsp::lanemath;
using Float4 = lm::Float4;

[[gnu::always_inline]] inline Float4 load4 (const float* p) noexcept
{
    Float4 v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void store4 (float* p, Float4 v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

/** The value itself, or `b[i]` of an array. */
[[gnu::always_inline]] inline Float4 load4 (float v, int) noexcept
{
    return lm::splat<Float4> (v);
}

[[gnu::always_inline]] inline Float4 load4 (const float* b, int i) noexcept
{
    return load4 (b + i);
}

[[gnu::always_inline]] inline float valueAt (float v, int) noexcept
{
    return v;
}

[[gnu::always_inline]] inline float valueAt (const float* b, int i) noexcept
{
    return b[i];
}

/** `out` = the input with every non-finite sample 0; whether there was one. Four samples at once:
    x - x == 0 holds exactly for a finite x. */
bool sanitise (const float* in, float* out, int n) noexcept
{
    lm::BitsOf<Float4> bad{};
    int j = 0;
    for (; j + 4 <= n; j += 4)
    {
        const Float4 x = load4 (in + j);
        const auto finite = x - x == 0.0f;
        bad |= ~finite;
        store4 (out + j, lm::select (finite, x, Float4{}));
    }
    bool any = !lm::allSet (bad == 0);
    for (; j < n; ++j)
    {
        const bool finite = std::isfinite (in[j]);
        any = any || !finite;
        out[j] = finite ? in[j] : 0.0f;
    }
    return any;
}

/** The input trim: each (finite) sample clamped to ±kLargestInput, times its gain (one value, or
    one per sample). lanemath's max (a, b) is std::max (b, a), so min (hi, max (lo, x)) is
    std::clamp (x, lo, hi) lane by lane. */
template<typename Gain>
void trimInput (const float* x, Gain gain, float* out, int n) noexcept
{
    const Float4 lo = lm::splat<Float4> (-kLargestInput), hi = lm::splat<Float4> (kLargestInput);
    int j = 0;
    for (; j + 4 <= n; j += 4)
        store4 (out + j, lm::min (hi, lm::max (lo, load4 (x + j))) * load4 (gain, j));
    for (; j < n; ++j)
        out[j] = std::clamp (x[j], -kLargestInput, kLargestInput) * valueAt (gain, j);
}

/** One channel's output: the auto gain (`gains` null when every gain is 1), then blendBypass
    against the aligned raw input and a non-finite result to 0, four samples at once with the
    scalar form's operations (both sides of each test worked out, the right one kept). */
template<typename Value>
void blendOutput (const float* processed, const float* gains, const float* raw, Value outputGain,
                  Value bypass, float* out, int n) noexcept
{
    int j = 0;
    for (; j + 4 <= n; j += 4)
    {
        Float4 y = load4 (processed + j);
        if (gains != nullptr)
        {
            const Float4 a = load4 (gains + j);
            y = lm::select (a != 1.0f, y * a, y);
        }
        const Float4 r = load4 (raw + j), b = load4 (bypass, j);
        Float4 t = y * load4 (outputGain, j);
        t = lm::select (b != 0.0f, t + b * (r - t), t);
        t = lm::select (b == 1.0f, r, t);
        store4 (out + j, lm::select (t - t == 0.0f, t, Float4{}));
    }
    for (; j < n; ++j)
    {
        float y = processed[j];
        if (gains != nullptr && gains[j] != 1.0f)
            y *= gains[j];
        out[j] =
            qb::dsp::finiteOrZero (blendBypass (y, raw[j], valueAt (outputGain, j), valueAt (bypass, j)));
    }
}

/** Every sample times one gain, and the mix of `wet` over `dry` with one amount: element by
    element, so the compiler runs them as wide as the processor goes (AVX2 when it has it, chosen
    at load time; the same float operations either way). */
[[gnu::always_inline]] inline void scaleLoop (float* __restrict x, float gain, int n) noexcept
{
    for (int j = 0; j < n; ++j)
        x[j] *= gain;
}

[[gnu::always_inline]] inline void mixLoop (float* __restrict dry, const float* __restrict wet, float mix,
                                            int n) noexcept
{
    for (int j = 0; j < n; ++j)
        dry[j] = dry[j] + mix * (wet[j] - dry[j]);
}

void scaleBaseline (float* x, float gain, int n) noexcept
{
    scaleLoop (x, gain, n);
}

void mixBaseline (float* dry, const float* wet, float mix, int n) noexcept
{
    mixLoop (dry, wet, mix, n);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__ ((target ("avx2"))) void scaleAvx2 (float* x, float gain, int n) noexcept
{
    scaleLoop (x, gain, n);
}

__attribute__ ((target ("avx2"))) void mixAvx2 (float* dry, const float* wet, float mix, int n) noexcept
{
    mixLoop (dry, wet, mix, n);
}

const auto scaleAll = qb::dsp::hasAvx2() ? scaleAvx2 : scaleBaseline;
const auto mixAll = qb::dsp::hasAvx2() ? mixAvx2 : mixBaseline;
#else
const auto scaleAll = scaleBaseline;
const auto mixAll = mixBaseline;
#endif

/** Interleaved frames times one gain per frame (both lanes), four frames at once. */
void scaleFrames (float* frames, const float* gains, int len) noexcept
{
    int i = 0;
    for (; i + 4 <= len; i += 4)
    {
        const Float4 g = load4 (gains + i);
        store4 (frames + 2 * i, load4 (frames + 2 * i) * __builtin_shufflevector (g, g, 0, 0, 1, 1));
        store4 (frames + 2 * i + 4, load4 (frames + 2 * i + 4) * __builtin_shufflevector (g, g, 2, 2, 3, 3));
    }
    for (; i < len; ++i)
    {
        frames[2 * i] *= gains[i];
        frames[2 * i + 1] *= gains[i];
    }
}

/** How much a style's output differs from its linear reference: the activity meter's input. */
void activityOf (const float* wet, const float* reference, float* activity, int len) noexcept
{
    for (int j = 0; j < 2 * len; ++j)
        activity[j] = std::abs (wet[j] - reference[j]);
}
} // namespace

void HeldPeak::updateAll (const float* x, int n, std::int32_t holdLength) noexcept
{
    if (n <= 0)
        return;
    if (remaining <= n || holdLength < n)
    {
        for (int j = 0; j < n; ++j)
            update (std::abs (x[j]), holdLength);
        return;
    }
    Float4 best = lm::splat<Float4> (0.0f);
    int j = 0;
    for (; j + 4 <= n; j += 4)
        best = lm::max (lm::abs (load4 (x + j)), best);
    float largest = std::max (std::max (best[0], best[1]), std::max (best[2], best[3]));
    for (; j < n; ++j)
        largest = std::max (largest, std::abs (x[j]));
    if (largest >= peak)
    {
        int last = n - 1;
        while (std::abs (x[last]) != largest)
            --last;
        peak = largest;
        remaining = holdLength - (n - 1 - last);
    }
    else
    {
        remaining -= n;
    }
}

void ColorEngine::processInternal (float* const* channels, int numSamples) noexcept
{
    auto& s = *impl;
    if (channels == nullptr || numSamples <= 0 || !s.prepared)
        return;
    for (int c = 0; c < s.spec.numChannels; ++c)
        if (channels[c] == nullptr)
            return;

    juce::ScopedNoDenormals noDenormals;
    s.takeDisplayViewers();

    // While the colour parameters ramp, a chunk ends where the longest ramp does, so that the
    // rest of the block runs the cheaper held path.
    for (int start = 0; start < numSamples;)
    {
        int n = std::min (numSamples - start, s.spec.maximumBlockSize);
        const int largest = s.longestOversampledRamp();
        if (largest > 0)
            n = std::min (n, (largest + s.factor - 1) / s.factor);

        s.processChunk (channels, start, n);
        start += n;
    }

    if (s.displayOn)
        s.publishDisplay();
}

void ColorEngine::Impl::takeDisplayViewers() noexcept
{
    const auto word = displayViewers.load (std::memory_order_acquire);
    displayOn = (word & kViewerCountMask) != 0;
    const auto viewing = word >> 32;
    if (displayOn && viewing != viewingSeen)
    {
        viewingSeen = viewing;
        restartDisplay();
    }
}

void ColorEngine::Impl::restartDisplay() noexcept
{
    // A new viewing: the meters start from rest and the models' references (left behind while
    // nobody watched) start again on the current input history.
    for (int c = 0; c < 2; ++c)
        inputHold[c] = outputHold[c] = {};
    signalEnvelope = activityEnvelope = 0.0;
    displayInputPeak = displayActivityPeak = 0.0f;
    displayPhase = 0;
    models.restartReferences();
}

int ColorEngine::Impl::longestOversampledRamp() const noexcept
{
    int largest = 0;
    for (const auto* r : {&driveRamp, &characterRamp, &toneRamp, &mixRamp, &lowCutHzRamp, &highCutHzRamp,
                          &lowCutOnRamp, &highCutOnRamp, &compensateRamp})
        largest = std::max (largest, (int) r->remaining);
    return largest;
}

void ColorEngine::Impl::processChunk (float* const* channels, int offset, int n) noexcept
{
    const bool hostRamps =
        inputDbRamp.remaining > 0 || outputDbRamp.remaining > 0 || bypassRamp.remaining > 0;
    if (!hostRamps)
        refreshTrimGains();

    takeInput (channels, offset, n, hostRamps);

    // Oversampled colour stages, on interleaved frames.
    const float* trimmed[2] = {trimHistory[0].data() + latency, trimHistory[1].data() + latency};
    float* os = oversampler.processUp (trimmed, n);
    processOversampled (os, n * factor, n, longestOversampledRamp() > 0);
    oversampler.processDown (trimBuffer.getArrayOfWritePointers(), n);

    writeOutput (channels, offset, n, hostRamps);
}

void ColorEngine::Impl::refreshTrimGains() noexcept
{
    if (inputDbRamp.current != lastInputDb)
    {
        lastInputDb = inputDbRamp.current;
        inputGain = (float) qb::dsp::dbToGain (lastInputDb);
    }
    if (outputDbRamp.current != lastOutputDb)
    {
        lastOutputDb = outputDbRamp.current;
        outputGain = (float) qb::dsp::dbToGain (lastOutputDb);
    }
}

void ColorEngine::Impl::takeInput (float* const* channels, int offset, int n, bool hostRamps) noexcept
{
    // Host-rate input: sanitise, held peaks, input trim, into the histories after their last
    // `latency` samples (so that the latency-aligned dry paths read them from the start). With
    // `hostRamps`, the trims and the bypass step once per sample and their values wait in
    // arrays (the output trim's and the bypass's for writeOutput).
    const int numChannels = spec.numChannels;
    if (hostRamps)
        for (int j = 0; j < n; ++j)
        {
            inputDbRamp.next();
            outputDbRamp.next();
            refreshTrimGains();
            inputGains[(size_t) j] = inputGain;
            outputGains[(size_t) j] = outputGain;
            bypassValues[(size_t) j] = (float) bypassRamp.next();
        }

    bool anyNonFinite = false;
    for (int c = 0; c < numChannels; ++c)
    {
        const float* in = channels[c] + offset;
        float* raw = rawHistory[c].data() + latency;
        float* trimmed = trimHistory[c].data() + latency;
        anyNonFinite |= sanitise (in, raw, n);
        if (hostRamps)
            trimInput (raw, inputGains.data(), trimmed, n);
        else
            trimInput (raw, inputGain, trimmed, n);
        if (displayOn)
            inputHold[c].updateAll (raw, n, peakHoldLength);
    }

    // Which samples were not finite, only when some were (nextNonFinite reads this).
    inputNonFinite = anyNonFinite;
    if (anyNonFinite)
        for (int c = 0; c < numChannels; ++c)
            for (int j = 0; j < n; ++j)
                nonFinite[c][(size_t) j] = std::isfinite (channels[c][offset + j]) ? 0 : 1;
}

void ColorEngine::Impl::writeOutput (float* const* channels, int offset, int n, bool hostRamps) noexcept
{
    // Host-rate output: auto gain, output trim, bypass blend against the aligned raw input. The
    // auto gain measures in batches ahead of the samples that take its gain.
    const int numChannels = spec.numChannels;
    const bool stereo = numChannels > 1;
    const float* processed[2] = {trimBuffer.getReadPointer (0),
                                 stereo ? trimBuffer.getReadPointer (1) : nullptr};
    bool unity = true;
    for (int j = 0; j < n; j += AutoGainStage::kBlock)
    {
        const int count = std::min (AutoGainStage::kBlock, n - j);
        autoGain.measure (trimHistory[0].data() + j, stereo ? trimHistory[1].data() + j : nullptr,
                          processed[0] + j, stereo ? processed[1] + j : nullptr, count);
        unity = autoGain.measuredGains (autoGains.data() + j, count) && unity;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        float* out = channels[c] + offset;
        const float* raw = rawHistory[c].data();
        const float* gains = unity ? nullptr : autoGains.data();
        if (hostRamps)
            blendOutput (processed[c], gains, raw, outputGains.data(), bypassValues.data(), out, n);
        else
            blendOutput (processed[c], gains, raw, outputGain, (float) bypassRamp.current, out, n);
        if (displayOn)
            outputHold[c].updateAll (out, n, peakHoldLength);
    }

    // The histories keep their last `latency` samples for the next call.
    for (int c = 0; c < numChannels; ++c)
    {
        std::memmove (rawHistory[c].data(), rawHistory[c].data() + n, (size_t) latency * sizeof (float));
        std::memmove (trimHistory[c].data(), trimHistory[c].data() + n, (size_t) latency * sizeof (float));
    }
}

void ColorEngine::Impl::clearStyleHistory (std::int32_t style) noexcept
{
    models.clearHistory (style, 0);
    models.clearHistory (style, 1);
}

void ColorEngine::Impl::clearChannelHistory (int channel) noexcept
{
    for (std::int32_t style = 0; style < 3; ++style)
        models.clearHistory (style, channel);
    wetFilters[channel].clearStates();
}

void ColorEngine::Impl::followDisplay (const float* frames, const float* activity, int len) noexcept
{
    // Display only: the meters' envelopes follow once per host sample, from the largest input
    // and activity of either channel over its oversampled samples.
    const bool stereo = spec.numChannels > 1;
    for (int i = 0; i < len;)
    {
        const int take = std::min (factor - displayPhase, len - i);
        float x = displayInputPeak, a = displayActivityPeak;
        for (int k = i; k < i + take; ++k)
        {
            x = std::max (x, std::abs (frames[2 * k]));
            a = std::max (a, activity[2 * k]);
            if (stereo)
            {
                x = std::max (x, std::abs (frames[2 * k + 1]));
                a = std::max (a, activity[2 * k + 1]);
            }
        }
        displayInputPeak = x;
        displayActivityPeak = a;
        i += take;
        displayPhase += take;
        if (displayPhase < factor)
            continue;

        signalEnvelope = follow (signalEnvelope, (double) displayInputPeak, envelopeAttack, envelopeRelease);
        const double b =
            std::clamp ((double) displayActivityPeak / (signalEnvelope + kActivityLevelOffset), 0.0, 1.0) *
            std::clamp (signalEnvelope * kActivityGateScale, 0.0, 1.0);
        activityEnvelope = follow (activityEnvelope, b, envelopeAttack, envelopeRelease);
        displayInputPeak = displayActivityPeak = 0.0f;
        displayPhase = 0;
    }
}

void ColorEngine::Impl::runStyle (std::int32_t style, float* wet, float* activity, int len) noexcept
{
    // The reference and the activity only feed the display.
    models.processStereoPrepared (style, preBuffer, wet, displayOn ? referenceBuffer : nullptr, modelScratch,
                                  len);
    if (displayOn)
        activityOf (wet, referenceBuffer, activity, len);
}

void ColorEngine::Impl::runStyleRamped (std::int32_t style, float* wet, float* activity, float* gains,
                                        int len) noexcept
{
    models.processStereoRamped (style, modelRamp, preBuffer, wet, displayOn ? referenceBuffer : nullptr,
                                modelScratch, len);
    if (displayOn)
        activityOf (wet, referenceBuffer, activity, len);
    styleGainsRamped (style, modelRamp.drive, modelRamp.character, rampCompensate, gains, len,
                      rampFills[1].count >= len, rampFills[7].count >= len);
}

void ColorEngine::Impl::processOversampled (float* os, int numOs, int hostSamples, bool ramped) noexcept
{
    // Both channels as two lanes throughout, in sub-blocks of at most kWork oversampled samples.
    // With `ramped`, every oversampled sample takes its own parameter values: the ramps advance
    // sample by sample into arrays and the coefficients that follow from them are worked out in
    // batches; otherwise the held values serve the whole call. The same kernels run either way.
    HeldValues held;
    if (!ramped)
        held = holdValues();

    int nextBad = nextNonFinite (0, hostSamples, numOs);
    for (int pos = 0; pos < numOs;)
    {
        // A sub-block ends before the next non-finite host sample (which restarts its channel's
        // history) and where a crossfade ends.
        if (pos == nextBad)
        {
            clearNonFiniteChannels (pos / factor);
            nextBad = nextNonFinite (pos / factor + 1, hostSamples, numOs);
        }
        startCrossfadeOnStyleChange();

        int len = std::min (kWork, numOs - pos);
        if (crossfadeRemaining > 0)
            len = std::min (len, (int) crossfadeRemaining);
        len = std::min (len, nextBad - pos);

        float* frames = os + 2 * pos;
        const bool crossfading = crossfadeRemaining > 0;

        // 1. Low cut, then the current style (and the incoming one during a crossfade), each
        //    style's gain per sample.
        if (ramped)
            runStylesRamped (frames, len, crossfading);
        else
            runStylesHeld (frames, len, crossfading, held);
        if (crossfading)
            blendStyles (len);
        else if (ramped)
            applyStyleGain (len);
        else
            scaleAll (wetBuffer, held.styleGain[currentStyle], 2 * len);

        // 2. Dynamics, post filters (after the dynamics gain), the meters' largest input and
        //    activity, then the mix over the input.
        const bool unityGain = dynamics.processBlock (preBuffer, wetBuffer, gainBuffer, len);
        postFilters (len, ramped, held, unityGain);
        if (displayOn)
            followDisplay (frames, activityBuffer, len);
        if (mixFill.count >= len)
            mixAll (frames, wetBuffer, (float) mixFill.value, 2 * len);
        else
            mixIntoFrames (frames, len);

        if (crossfading)
        {
            crossfadeRemaining -= len;
            if (crossfadeRemaining == 0)
                currentStyle = targetStyle;
        }

        pos += len;
    }
}

ColorEngine::Impl::HeldValues ColorEngine::Impl::holdValues() noexcept
{
    // The colour parameters' current values for a whole call: the models' settings, each style's
    // gain (updating the calibration cache) and the mix for every sample of a sub-block.
    HeldValues held;
    const auto d = (float) driveRamp.current;
    const auto ch = (float) characterRamp.current;
    const double cp = compensateRamp.current;
    held.tone = toneRamp.current;
    held.highCutHz = highCutHzRamp.current;
    held.highCutOn = highCutOnRamp.current;
    held.lowCutOn = lowCutOnRamp.current;

    models.updateAll (d, ch);
    for (std::int32_t style = 0; style < kStyles; ++style)
        held.styleGain[style] = (float) ((double) calibration (style, d, ch) *
                                         (1.0 + ((double) driveTrim[style] - 1.0) * (1.0 - cp)));
    if (mixFill.count < kWork || std::memcmp (&mixFill.value, &mixRamp.current, sizeof (double)) != 0)
    {
        std::fill (rampMix, rampMix + kWork, (float) mixRamp.current);
        mixFill = {mixRamp.current, kWork};
    }
    return held;
}

int ColorEngine::Impl::nextNonFinite (int fromHost, int hostSamples, int numOs) const noexcept
{
    // The next host sample at or after `fromHost` whose input was not finite, in oversampled
    // samples (numOs when there is none).
    if (!inputNonFinite)
        return numOs;
    for (int j = fromHost; j < hostSamples; ++j)
        for (int c = 0; c < spec.numChannels; ++c)
            if (nonFinite[c][(size_t) j] != 0)
                return j * factor;
    return numOs;
}

void ColorEngine::Impl::clearNonFiniteChannels (int hostSample) noexcept
{
    // A channel whose input was not finite restarts every recursion it feeds.
    for (int c = 0; c < spec.numChannels; ++c)
        if (nonFinite[c][(size_t) hostSample] != 0)
            clearChannelHistory (c);
}

void ColorEngine::Impl::startCrossfadeOnStyleChange() noexcept
{
    // The incoming style starts from clean history and warms up before its crossfade.
    if (crossfadeRemaining == 0 && params.style != currentStyle)
    {
        targetStyle = params.style;
        clearStyleHistory (targetStyle);
        crossfadeRemaining = crossfadeLength + styleWarmUpLength;
    }
}

void ColorEngine::Impl::runStylesRamped (const float* frames, int len, bool crossfading) noexcept
{
    rampValues (driveRamp, modelRamp.drive, len, kWork, rampFills[0]);
    rampValues (characterRamp, modelRamp.character, len, kWork, rampFills[1]);
    rampValues (toneRamp, rampTone, len, kWork, rampFills[2]);
    rampValues (mixRamp, rampMix, len, kWork, mixFill);
    rampValues (lowCutHzRamp, rampLowCutHz, len, kWork, rampFills[3]);
    rampValues (highCutHzRamp, rampHighCutHz, len, kWork, rampFills[4]);
    rampValues (lowCutOnRamp, rampLowCutOn, len, kWork, rampFills[5]);
    rampValues (highCutOnRamp, rampHighCutOn, len, kWork, rampFills[6]);
    rampValues (compensateRamp, rampCompensate, len, kWork, rampFills[7]);

    WetFilters::lowCutStereoRamped (wetFilters[0], wetFilters[1], frames, preBuffer, rampLowCutHz,
                                    rampLowCutOn, len);
    runStyleRamped (currentStyle, wetBuffer, activityBuffer, styleGainCurrent, len);
    if (crossfading)
        runStyleRamped (targetStyle, nextWetBuffer, nextActivityBuffer, styleGainTarget, len);
}

void ColorEngine::Impl::runStylesHeld (const float* frames, int len, bool crossfading,
                                       const HeldValues& held) noexcept
{
    for (auto& f : wetFilters)
        f.setLowCut (lowCutHzRamp.current);
    lowCutInPost = WetFilters::lowCutPasses (wetFilters[0], wetFilters[1], held.lowCutOn);
    if (lowCutInPost)
        std::memcpy (preBuffer, frames, sizeof (float) * 2 * (size_t) len);
    else
        WetFilters::lowCutStereo (wetFilters[0], wetFilters[1], frames, preBuffer, len, held.lowCutOn);
    runStyle (currentStyle, wetBuffer, activityBuffer, len);
    if (crossfading)
    {
        // Only the crossfade reads the gains per sample; otherwise the held gain applies whole.
        std::fill (styleGainCurrent, styleGainCurrent + len, held.styleGain[currentStyle]);
        runStyle (targetStyle, nextWetBuffer, nextActivityBuffer, len);
        std::fill (styleGainTarget, styleGainTarget + len, held.styleGain[targetStyle]);
    }
}

void ColorEngine::Impl::blendStyles (int len) noexcept
{
    // Linear crossfade from the current style to the target over crossfadeLength samples, after
    // the target's warm-up (q stays 0 while it warms up); the activity follows the same way.
    for (int i = 0; i < len; ++i)
    {
        const int remaining = crossfadeRemaining - i;
        const float q = remaining > crossfadeLength
                            ? 0.0f
                            : (float) (crossfadeLength - remaining + 1) / (float) crossfadeLength;
        for (int c = 0; c < 2; ++c)
        {
            const int j = 2 * i + c;
            const float wc = styleGainCurrent[i] * wetBuffer[j];
            const float wt = styleGainTarget[i] * nextWetBuffer[j];
            wetBuffer[j] = wc + q * (wt - wc);
            if (displayOn)
                activityBuffer[j] += q * (nextActivityBuffer[j] - activityBuffer[j]);
        }
    }
}

void ColorEngine::Impl::applyStyleGain (int len) noexcept
{
    scaleFrames (wetBuffer, styleGainCurrent, len);
}

void ColorEngine::Impl::postFilters (int len, bool ramped, const HeldValues& held, bool unityGain) noexcept
{
    // Tone, high cut and DC blocker, after the dynamics gain in gainBuffer (skipped with
    // `unityGain`: every gain is 1).
    if (ramped)
        WetFilters::postStereoRamped (wetFilters[0], wetFilters[1], wetBuffer, gainBuffer, wetBuffer,
                                      rampTone, rampHighCutHz, rampHighCutOn, len);
    else
        WetFilters::postStereo (wetFilters[0], wetFilters[1], wetBuffer, unityGain ? nullptr : gainBuffer,
                                wetBuffer, len, held.tone, held.highCutHz, held.highCutOn,
                                lowCutInPost ? preBuffer : nullptr);
}

void ColorEngine::Impl::mixIntoFrames (float* frames, int len) noexcept
{
    // Four frames at once: each frame's mix in both of its lanes.
    int i = 0;
    for (; i + 4 <= len; i += 4)
    {
        const Float4 m = load4 (rampMix + i);
        const Float4 halves[2] = {__builtin_shufflevector (m, m, 0, 0, 1, 1),
                                  __builtin_shufflevector (m, m, 2, 2, 3, 3)};
        for (int h = 0; h < 2; ++h)
        {
            float* f = frames + 2 * i + 4 * h;
            const Float4 x = load4 (f);
            store4 (f, x + halves[h] * (load4 (wetBuffer + 2 * i + 4 * h) - x));
        }
    }
    for (; i < len; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const int j = 2 * i + c;
            frames[j] = frames[j] + rampMix[i] * (wetBuffer[j] - frames[j]);
        }
}

void ColorEngine::Impl::publishDisplay() noexcept
{
    const int numChannels = spec.numChannels;
    for (int c = 0; c < 2; ++c)
    {
        display.inputPeak[c].store (c < numChannels ? inputHold[c].peak : 0.0f, std::memory_order_relaxed);
        display.outputPeak[c].store (c < numChannels ? outputHold[c].peak : 0.0f, std::memory_order_relaxed);
    }
    display.signalLevel.store ((float) std::min (signalEnvelope, kLargestDisplayLevel),
                               std::memory_order_relaxed);
    const double activity = (1.0 - bypassRamp.current) * activityEnvelope * mixRamp.current;
    display.activity.store ((float) std::clamp (activity, 0.0, 1.0), std::memory_order_relaxed);
    display.transient.store ((float) dynamics.transient, std::memory_order_relaxed);
    // Both gains stay far above JUCE's −100 dB floor (Soften's within 0.5..2, the auto gain's
    // within 0.25..4), so this is the plain float 20 log10 (0 dB for a gain of exactly 1).
    display.dynamicsGainDb.store (dynamics.softenActive
                                      ? juce::Decibels::gainToDecibels (dynamics.lastSoftenGain)
                                      : dynamics.lastGainDb,
                                  std::memory_order_relaxed);
    display.autoGainDb.store (juce::Decibels::gainToDecibels (autoGain.lastGain), std::memory_order_relaxed);
    display.frameCounter.fetch_add (1);
}

} // namespace qb::color
