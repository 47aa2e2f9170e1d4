#include "modules/deess/DeEssEngine.h"

#include <algorithm>
#include <cmath>

namespace deess::dsp
{
namespace
{
constexpr double kInvSqrt2Denominator = 1.41421356; // Butterworth Q of 0.70710678
constexpr double kSlowRiseSeconds = 0.18;
constexpr double kSlowFallFactor = 4.0;
constexpr double kCrossfadeSeconds = 0.006;

double onePole (double seconds, double sampleRate) noexcept
{
    const auto samples = seconds * sampleRate;
    return samples > 0.0 ? 1.0 - std::exp (-1.0 / samples) : 1.0;
}

/** Band edges at or above Nyquist make the sections unstable, so they are kept inside the
    range the sidechain filter uses. */
double designableHz (double hz, double sampleRate) noexcept
{
    if (! std::isfinite (hz))
        hz = 1.0;
    return std::clamp (hz, 1.0, 0.49 * sampleRate);
}

float sanitise (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }
} // namespace

DeEssEngine::DeEssEngine()
{
    lines[0].assign (1, 0.0f);
    lines[1].assign (1, 0.0f);
}

int DeEssEngine::lookaheadMsToSamples (double ms, double sampleRate) noexcept
{
    if (! (ms > 0.0) || ! (sampleRate > 0.0))
        return 0;
    return (int) std::lround (std::min (ms, 1.0e6) * sampleRate / 1000.0);
}

void DeEssEngine::prepare (double sampleRate, int maximumBlockSize)
{
    rate = sampleRate;
    sibilance.prepare (sampleRate, maximumBlockSize);

    isDesigned = false;
    designBandSplitIfNeeded();
    computeCoefficients();

    const auto length =
        sampleRate > 0.0 ? (size_t) std::lround (model::kMaxLookaheadMs * sampleRate / 1000.0) + 1 : (size_t) 1;
    for (auto& line : lines)
        line.assign (length, 0.0f);
    writeIndex = 0;
    setLookaheadSamples (lookaheadMsToSamples (params.lookaheadMs, rate));

    for (auto* chain : { &chainA, &chainB, &chainC })
        for (auto& s : *chain)
            s.z1 = s.z2 = 0.0;
    sibilance.clearSignalState();
    fastEnvelope = slowEnvelope = 0.0;
    blockPeak = 0.0;
    removedWeight = bandWeight = 0.0;
}

void DeEssEngine::setLookaheadSamples (int samples) noexcept
{
    lookaheadLength = std::clamp (samples, 0, lookaheadCapacity() - 1);
}

void DeEssEngine::designBandSplitIfNeeded() noexcept
{
    if (isDesigned && params.bandLowHz == designed.bandLowHz && params.bandHighHz == designed.bandHighHz)
        return;
    designed = params;
    isDesigned = true;
    if (! (rate > 0.0))
        return;

    auto design = [this] (double hz, bool highPass)
    {
        const auto w = 2.0 * juce::MathConstants<double>::pi * designableHz (hz, rate) / rate;
        const auto c = std::cos (w);
        const auto alpha = std::sin (w) / kInvSqrt2Denominator;
        const auto a0 = 1.0 + alpha;
        Section s;
        if (highPass)
        {
            s.b0 = s.b2 = (1.0 + c) / 2.0 / a0;
            s.b1 = -(1.0 + c) / a0;
        }
        else
        {
            s.b0 = s.b2 = (1.0 - c) / 2.0 / a0;
            s.b1 = (1.0 - c) / a0;
        }
        s.a1 = -2.0 * c / a0;
        s.a2 = (1.0 - alpha) / a0;
        return s;
    };

    const auto hp = design (params.bandLowHz, true);
    const auto lp = design (params.bandHighHz, false);
    for (auto* chain : { &chainA, &chainB, &chainC })
    {
        for (size_t i = 0; i < 4; ++i)
        {
            auto& s = (*chain)[i];
            const auto& d = i < 2 ? hp : lp;
            s.b0 = d.b0;
            s.b1 = d.b1;
            s.b2 = d.b2;
            s.a1 = d.a1;
            s.a2 = d.a2;
        }
    }
}

void DeEssEngine::computeCoefficients() noexcept
{
    const auto attackS = (double) params.attackMs / 1000.0;
    const auto releaseS = (double) params.releaseMs / 1000.0;
    attackCoeff = onePole (attackS, rate);
    slowRiseCoeff = onePole (kSlowRiseSeconds, rate);
    releaseCoeff = onePole (releaseS, rate);
    slowFallCoeff = onePole (kSlowFallFactor * releaseS, rate);
    crossfadeCoeff = onePole (kCrossfadeSeconds, rate);
}

float DeEssEngine::runChain (Chain& chain, float x) noexcept
{
    for (auto& s : chain)
    {
        const auto in = (double) x;
        const auto y = s.b0 * in + s.z1;
        s.z1 = s.b1 * in - s.a1 * y + s.z2;
        s.z2 = s.b2 * in - s.a2 * y;
        x = (float) y;
    }
    return x;
}

void DeEssEngine::process (juce::AudioBuffer<float>& buffer) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    designBandSplitIfNeeded();
    if (! (sibilance.rememberedParams() == params))
        sibilance.setParams (params);

    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();
    if (numChannels <= 0 || numSamples <= 0)
        return;

    computeCoefficients();

    const bool stereo = numChannels >= 2;
    const bool midSide = params.channelMode == 1 && stereo;
    const bool split = params.bandMode != 1;
    const auto rangeDb = std::isfinite (params.rangeDb) ? std::clamp ((double) params.rangeDb, 0.0, 24.0) : 0.0;
    const auto outGain = std::pow (10.0, (double) params.outputDb / 20.0);
    const auto mix = std::isfinite (params.mix) ? std::clamp ((double) params.mix, 0.0, 1.0) : 1.0;
    const auto selector = auditionBand();
    const auto removedTarget = selector == 0 ? 1.0 : 0.0;
    const auto bandTarget = selector == 1 ? 1.0 : 0.0;
    blockPeak = 0.0;

    auto* left = buffer.getWritePointer (0);
    auto* right = stereo ? buffer.getWritePointer (1) : nullptr;
    const auto capacity = lookaheadCapacity();
    auto* line0 = lines[0].data();
    auto* line1 = lines[1].data();

    for (int i = 0; i < numSamples; ++i)
    {
        // One non-finite sample would otherwise poison every filter and envelope for good.
        const auto l = sanitise (left[i]);
        const auto r = stereo ? sanitise (right[i]) : 0.0f;

        const auto x = stereo ? (l + r) * 0.5f : l;
        const auto band = runChain (chainC, x);

        const auto ch0 = midSide ? (l + r) * 0.5f : l;
        const auto ch1 = midSide ? (l - r) * 0.5f : r;

        const auto verdict = std::clamp ((double) sibilance.process (x, band), 0.0, 1.0);
        const auto target = verdict * rangeDb;

        fastEnvelope += (target > fastEnvelope ? attackCoeff : releaseCoeff) * (target - fastEnvelope);
        slowEnvelope += (target > slowEnvelope ? slowRiseCoeff : slowFallCoeff) * (target - slowEnvelope);
        const auto reduction = std::max (fastEnvelope, slowEnvelope);
        blockPeak = std::max (blockPeak, reduction);

        line0[writeIndex] = ch0;
        line1[writeIndex] = ch1;
        auto readIndex = writeIndex - lookaheadLength;
        if (readIndex < 0)
            readIndex += capacity;
        const auto d0 = (double) line0[readIndex];
        const auto d1 = (double) line1[readIndex];
        if (++writeIndex >= capacity)
            writeIndex = 0;

        const auto band0 = (double) runChain (chainA, (float) d0);
        const auto band1 = (double) runChain (chainB, (float) d1);

        const auto g = reduction > 0.0 ? std::pow (10.0, -reduction / 20.0) : 1.0;
        const auto w0 = split ? d0 - (1.0 - g) * band0 : d0 * g;
        const auto w1 = split ? d1 - (1.0 - g) * band1 : d1 * g;

        double wetL = w0, wetR = w1, dryL = d0, dryR = d1, bandL = band0, bandR = band1;
        if (midSide)
        {
            wetL = w0 + w1;
            wetR = w0 - w1;
            dryL = d0 + d1;
            dryR = d0 - d1;
            bandL = band0 + band1;
            bandR = band0 - band1;
        }

        removedWeight += crossfadeCoeff * (removedTarget - removedWeight);
        bandWeight += crossfadeCoeff * (bandTarget - bandWeight);
        const auto normalWeight = std::max (0.0, 1.0 - removedWeight - bandWeight);

        auto render = [&] (double wet, double dry, double bandSignal)
        {
            const auto out = (mix * wet + (1.0 - mix) * dry) * outGain;
            return (float) (normalWeight * out + removedWeight * (dry - out) + bandWeight * bandSignal);
        };

        left[i] = render (wetL, dryL, bandL);
        if (stereo)
            right[i] = render (wetR, dryR, bandR);
    }
}
} // namespace deess::dsp
