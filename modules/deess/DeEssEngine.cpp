/*
 * Lowers the level of a detected band sample by sample. The undelayed mono sum drives the detector
 * and two envelopes, and the gain they give is applied to the delayed channels, so reduction can
 * begin before the sound that caused it comes out. prepare must run before audio, because it sizes
 * the delay lines and sets the rate that the coefficients depend on. process works from the last
 * snapshot given to setParams and keeps filter, envelope and delay state between calls, so
 * consecutive blocks join without a break.
 */
#include "modules/deess/DeEssEngine.h"

#include "foundation/dsp/Decibels.h"
#include "foundation/dsp/Finite.h"
#include "foundation/dsp/LaneMath.h"
#include "foundation/dsp/LookaheadDelay.h"

#include <algorithm>
#include <cmath>

namespace deess::dsp
{
namespace
{
// This is 2Q, the divisor in alpha = sin(w) / (2Q).
constexpr double kInvSqrt2Denominator = 1.41421356; // Butterworth Q of 0.70710678
constexpr double kSlowRiseSeconds = 0.18;
constexpr double kSlowFallFactor = 4.0;
constexpr double kCrossfadeSeconds = 0.006;
// The largest reduction the range allows, dB.
constexpr double kMaxRangeDb = 24.0;
// Audition weights below this (−240 dB) count as settled at 0.
constexpr double kSettledWeight = 1.0e-12;

// Step size of a one-pole follower that covers about 63 % of a jump in the given time: 1 ms at 48
// kHz is 48 samples and gives about 0.0206. A zero, negative or NaN time gives 1, so the follower
// lands on its target at once.
double onePole (double seconds, double sampleRate) noexcept
{
    const auto samples = seconds * sampleRate;
    return samples > 0.0 ? 1.0 - std::exp (-1.0 / samples) : 1.0;
}

/** Band edges at or above Nyquist make the sections unstable, so they are kept inside the
    range the sidechain filter uses. */
double designableHz (double hz, double sampleRate) noexcept
{
    // std::clamp would let NaN through, so it is replaced first; infinity also becomes 1 Hz rather
    // than the upper limit.
    if (!std::isfinite (hz))
        hz = 1.0;
    return std::clamp (hz, 1.0, 0.49 * sampleRate);
}

// The two lookahead channels run through identical band chains, so they share one two-lane
// pass; both lanes round to single precision between the sections of every band chain.
using qb::dsp::lanemath::Lane;
using qb::dsp::lanemath::roundedToFloat;

constexpr double kDbPerNeper = 8.685889638065035; // 20 / ln 10

/** 10^(−dB / 20) through exp, which is markedly cheaper than pow per sample (so not Decibels.h's
    dbToGain, whose pow rounds differently). */
double reductionToGain (double reductionDb) noexcept
{
    // For example, 6 dB gives about 0.501.
    return std::exp (-reductionDb / kDbPerNeper);
}
} // namespace

DeEssEngine::DeEssEngine()
{
    // One sample per line keeps the capacity at 1 before prepare, so the clamp in
    // setLookaheadSamples has a valid range.
    lines[0].assign (1, 0.0f);
    lines[1].assign (1, 0.0f);
}

void DeEssEngine::prepare (double sampleRate, int maximumBlockSize)
{
    rate = sampleRate;
    sibilance.prepare (sampleRate, maximumBlockSize);

    // The design check compares band edges only, so a new sample rate has to force the redesign
    // here.
    isDesigned = false;
    designBandSplitIfNeeded();
    computeCoefficients();

    // The extra sample lets the longest delay fit: 15 ms at 48 kHz is 720 samples in a line of
    // 721. A delay equal to the line length would read back the sample just written.
    const auto length = sampleRate > 0.0
                            ? (size_t) std::lround (model::kMaxLookaheadMs * sampleRate / 1000.0) + 1
                            : (size_t) 1;
    for (auto& line : lines)
        line.assign (length, 0.0f);
    writeIndex = 0;
    setLookaheadSamples (qb::dsp::lookaheadMsToSamples (params.lookaheadMs, rate));

    for (auto* chain : {&chainA, &chainB, &chainC})
        for (auto& s : *chain)
            s.z1 = s.z2 = 0.0;
    sibilance.clearSignalState();
    fastEnvelope = slowEnvelope = 0.0;
    blockPeak = 0.0;
    removedWeight = bandWeight = 0.0;
}

void DeEssEngine::setLookaheadSamples (int samples) noexcept
{
    // Staying below the capacity means that process needs at most one wrap to bring its read index
    // back into the line.
    lookaheadLength = std::clamp (samples, 0, lookaheadCapacity() - 1);
}

void DeEssEngine::designBandSplitIfNeeded() noexcept
{
    // A NaN edge never equals itself, so it causes a redesign on every call.
    if (isDesigned && params.bandLowHz == designed.bandLowHz && params.bandHighHz == designed.bandHighHz)
        return;
    designed = params;
    isDesigned = true;
    // The negated test also catches a NaN rate. The existing coefficients then stay in place until
    // prepare clears isDesigned.
    if (!(rate > 0.0))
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
        // Everything is divided by a0, so the filter loops need no division; they subtract the a
        // terms.
        s.a1 = -2.0 * c / a0;
        s.a2 = (1.0 - alpha) / a0;
        return s;
    };

    const auto hp = design (params.bandLowHz, true);
    const auto lp = design (params.bandHighHz, false);
    for (auto* chain : {&chainA, &chainB, &chainC})
    {
        for (size_t i = 0; i < 4; ++i)
        {
            auto& s = (*chain)[i];
            // Each section is 3 dB down at its edge, so the pair is 6 dB down there.
            const auto& d = i < 2 ? hp : lp;
            // Coefficients are copied one by one because assigning the whole Section would also
            // zero z1 and z2 and interrupt the running signal.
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
    // A release of 100 ms makes the slow envelope fall with a time constant of 400 ms.
    slowFallCoeff = onePole (kSlowFallFactor * releaseS, rate);
    crossfadeCoeff = onePole (kCrossfadeSeconds, rate);
}

// Runs one sample through the four sections in series. process repeats the same arithmetic in two
// lanes for the delayed channels, so a change to one affects whether the bands still match.
forcedinline float DeEssEngine::runChain (Chain& chain, float x) noexcept
{
    for (auto& s : chain)
    {
        const auto in = (double) x;
        const auto y = s.b0 * in + s.z1;
        // z1 takes the old z2, so it must be updated before z2 is overwritten.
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
    if (!(sibilance.rememberedParams() == params))
        sibilance.setParams (params);

    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();
    // An empty block leaves the signal state and blockPeak as the previous block set them.
    if (numChannels <= 0 || numSamples <= 0)
        return;

    computeCoefficients();

    const bool stereo = numChannels >= 2;
    const bool midSide = params.channelMode == 1 && stereo;
    const bool split = params.bandMode != 1;
    // A non-finite range means no reduction, and a non-finite mix below means fully processed.
    const auto rangeDb =
        std::isfinite (params.rangeDb) ? std::clamp ((double) params.rangeDb, 0.0, kMaxRangeDb) : 0.0;
    const auto outGain = qb::dsp::dbToGain ((double) params.outputDb);
    const auto mix = std::isfinite (params.mix) ? std::clamp ((double) params.mix, 0.0, 1.0) : 1.0;
    // Read once, so a change from another thread takes effect at the next block and cannot split
    // this one.
    const auto selector = auditionBand();
    const auto removedTarget = selector == 0 ? 1.0 : 0.0;
    const auto bandTarget = selector == 1 ? 1.0 : 0.0;

    auto* left = buffer.getWritePointer (0);
    auto* right = stereo ? buffer.getWritePointer (1) : nullptr;
    const auto capacity = lookaheadCapacity();
    auto* line0 = lines[0].data();
    auto* line1 = lines[1].data();

    // Once a fade back to the normal output has died away (below −240 dB) the weights are
    // settled at 0 and the per-sample crossfade is skipped until the selector changes.
    if (selector == -1 && std::abs (removedWeight) < kSettledWeight && std::abs (bandWeight) < kSettledWeight)
        removedWeight = bandWeight = 0.0;
    const bool auditionIdle = selector == -1 && removedWeight == 0.0 && bandWeight == 0.0;

    // Signal state lives in locals for the block: nothing the loop writes through the buffer
    // pointers can alias it, so it stays in registers.
    auto detection = chainC;
    Lane pairZ1[4], pairZ2[4]; // chain A in lane 0, chain B in lane 1
    for (size_t k = 0; k < 4; ++k)
    {
        pairZ1[k] = Lane{chainA[k].z1, chainB[k].z1};
        pairZ2[k] = Lane{chainA[k].z2, chainB[k].z2};
    }
    const auto& coefficients = chainA; // all three chains are designed alike
    // The envelopes carry on from the last block, but the peak starts again at 0.
    auto fast = fastEnvelope, slow = slowEnvelope, peak = 0.0;
    auto removed = removedWeight, bandW = bandWeight;
    auto write = writeIndex;

    for (int i = 0; i < numSamples; ++i)
    {
        // One non-finite sample would otherwise poison every filter and envelope for good.
        const auto l = qb::dsp::finiteOrZero (left[i]);
        const auto r = stereo ? qb::dsp::finiteOrZero (right[i]) : 0.0f;

        const auto x = stereo ? (l + r) * 0.5f : l;
        const auto band = runChain (detection, x);

        // Halving here lets the decode below be a plain sum and difference: 0.8 and 0.2 become 0.5
        // and 0.3, then 0.8 and 0.2 again.
        const auto ch0 = midSide ? (l + r) * 0.5f : l;
        const auto ch1 = midSide ? (l - r) * 0.5f : r;

        const auto verdict = std::clamp ((double) sibilance.process (x, band), 0.0, 1.0);
        const auto target = verdict * rangeDb;

        fast += (target > fast ? attackCoeff : releaseCoeff) * (target - fast);
        // The larger envelope wins. A short burst barely lifts the slow one, so the reduction ends
        // with the normal release; long sibilance fills it, and its slower fall then holds the
        // reduction.
        slow += (target > slow ? slowRiseCoeff : slowFallCoeff) * (target - slow);
        const auto reduction = std::max (fast, slow);
        peak = std::max (peak, reduction);

        line0[write] = ch0;
        line1[write] = ch1;
        // The write comes first, so a lookahead of 0 reads the current sample. With capacity 721,
        // write 100 and lookahead 576, the index is -476 and wraps to 245.
        auto readIndex = write - lookaheadLength;
        if (readIndex < 0)
            readIndex += capacity;
        const auto d0 = (double) line0[readIndex];
        const auto d1 = (double) line1[readIndex];
        if (++write >= capacity)
            write = 0;

        auto pair = roundedToFloat (Lane{d0, d1});
        for (size_t k = 0; k < 4; ++k)
        {
            const auto& c = coefficients[k];
            const auto y = c.b0 * pair + pairZ1[k];
            pairZ1[k] = c.b1 * pair - c.a1 * y + pairZ2[k];
            pairZ2[k] = c.b2 * pair - c.a2 * y;
            pair = roundedToFloat (y);
        }
        const auto band0 = pair[0], band1 = pair[1];

        const auto g = reduction > 0.0 ? reductionToGain (reduction) : 1.0;
        // Split takes away only the lost share of the band: at 6 dB about 49.9 % of it is
        // subtracted and the rest of the signal stays. Wide scales the whole signal.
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

        double normalWeight = 1.0;
        if (!auditionIdle)
        {
            removed += crossfadeCoeff * (removedTarget - removed);
            bandW += crossfadeCoeff * (bandTarget - bandW);
            // In a switch between the two settled auditions one weight falls as the other rises
            // and their sum stays at 1, so the normal output does not leak in.
            normalWeight = std::max (0.0, 1.0 - removed - bandW);
        }

        auto render = [&] (double wet, double dry, double bandSignal)
        {
            // The removed signal is the delayed input minus this output, so mix and output gain
            // affect it; the band audition bypasses both.
            const auto out = (mix * wet + (1.0 - mix) * dry) * outGain;
            return (float) (normalWeight * out + removed * (dry - out) + bandW * bandSignal);
        };

        left[i] = render (wetL, dryL, bandL);
        if (stereo)
            right[i] = render (wetR, dryR, bandR);
    }

    // Without this write-back the next block would resume from stale filter state and click at the
    // boundary.
    for (size_t k = 0; k < 4; ++k)
    {
        chainA[k].z1 = pairZ1[k][0];
        chainB[k].z1 = pairZ1[k][1];
        chainA[k].z2 = pairZ2[k][0];
        chainB[k].z2 = pairZ2[k][1];
    }
    chainC = detection;
    fastEnvelope = fast;
    slowEnvelope = slow;
    blockPeak = peak;
    removedWeight = removed;
    bandWeight = bandW;
    writeIndex = write;
}
} // namespace deess::dsp
