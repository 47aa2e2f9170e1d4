/*
 * Mixes the wet and the delayed dry signal in two phases per chunk: sample by sample while the
 * gain glides, then one block per channel once it has settled. Both phases feed the dry samples to
 * the delay ring, even when only the wet signal is heard, so a later fade-out finds the recent
 * input there. The delay follows the latency at once unless the gain is rising; then it waits
 * until the stage is fully wet.
 */
#include "rack/engine/ModuleStage.h"

#include "foundation/dsp/Finite.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace qb::rack
{
namespace
{
constexpr float kHalfPi = juce::MathConstants<float>::halfPi;
using qb::dsp::finiteOrZero;
} // namespace

void ModuleStage::prepare (double sampleRate, int blockSize, int numChannels, float maxLatencyMs, bool active,
                           int latencySamples)
{
    alignDelay.prepare (sampleRate, maxLatencyMs, numChannels);
    alignDelay.setDelaySamples (latencySamples);
    alignDelay.jumpToCurrentDelay();

    if (dry.getNumChannels() != numChannels || dry.getNumSamples() != blockSize)
        dry.setSize (numChannels, blockSize);

    // At 48000 Hz this is 1 / 480, so a full glide takes 480 samples.
    step = (float) (1.0 / (sampleRate * 0.01));
    gain = target = active ? 1.0f : 0.0f;
}

void ModuleStage::release()
{
    alignDelay.release();
    dry.setSize (0, 0);
}

void ModuleStage::blend (juce::AudioBuffer<float>& buffer, int latencySamples) noexcept
{
    const auto n = buffer.getNumSamples();
    if (n > dry.getNumSamples() || n > dryValidSamples)
        return;

    const auto c = std::min (dry.getNumChannels(), buffer.getNumChannels());
    pendingLatency = latencySamples;

    if (!(target > gain))
        alignDelay.setDelaySamples (latencySamples);

    int i = 0;
    for (; i < n && gain != target; ++i)
    {
        // Clamping lands exactly on the target, which the equality tests here and in the loop
        // condition need.
        gain = target > gain ? std::min (gain + step, target) : std::max (gain - step, target);

        if (gain == target)
        {
            if (target >= 1.0f)
                alignDelay.setDelaySamples (pendingLatency);
            break; // this sample is already in the settled state
        }

        // At gain 0.5 both factors are about 0.707, so their squares add up to 1.
        const auto s = std::sin (gain * kHalfPi);
        const auto k = std::cos (gain * kHalfPi);
        for (int ch = 0; ch < c; ++ch)
        {
            const auto y = alignDelay.processSample (ch, dry.getSample (ch, i));
            auto* out = buffer.getWritePointer (ch);
            out[i] = finiteOrZero (out[i]) * s + y * k;
        }
    }

    for (int ch = 0; ch < c && i < n; ++ch)
    {
        const auto* in = dry.getReadPointer (ch) + i;
        if (target >= 1.0f)
            alignDelay.pushBlock (ch, in, n - i);
        else
            alignDelay.processBlock (ch, in, buffer.getWritePointer (ch) + i, n - i);
    }
}

} // namespace qb::rack
