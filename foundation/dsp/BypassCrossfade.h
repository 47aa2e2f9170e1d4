#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

namespace qb::dsp
{
/** A module's own bypass as a linear crossfade between its processed output and its dry input,
    10 ms from one end to the other. The mix is 0 for the processed signal and 1 for the dry one;
    it moves one step per sample toward the block's target and lands on it exactly, so a settled
    bypass passes the dry input bit for bit.

    Per chunk of at most kChunk samples the owner keeps the dry input (keepDry), processes the
    chunk in place, then blends the dry input back in (blend). Left is never null; right is null
    for a mono bus. Nothing here allocates: prepare runs on the preparing thread while no block
    runs, the rest on the audio thread. */
class BypassCrossfade
{
public:
    /** The longest chunk keepDry and blend take. */
    static constexpr int kChunk = 512;

    /** Sets the step for a 10 ms fade at `sampleRate` (a whole fade in one sample below 100 Hz)
        and arms a jump for the next block. */
    void prepare (double sampleRate) noexcept
    {
        step = 1.0f / std::max (0.01f * static_cast<float> (sampleRate), 1.0f);
        jumpArmed = true;
    }

    /** The first block after construction or prepare starts where the parameters are: if a jump
        is armed, the mix jumps to `target` (0 processed, 1 dry) without a fade and this returns
        true once, so the owner snaps its own smoothing too. Audio thread. */
    bool jumpIfArmed (float target) noexcept
    {
        if (!jumpArmed)
            return false;
        jumpArmed = false;
        mix = target;
        return true;
    }

    /** The current mix, 0 processed .. 1 dry. */
    float currentMix() const noexcept { return mix; }

    /** True when the module is fully processing and stays so this block: nothing to keep or
        blend. */
    bool isSettledProcessing (float target) const noexcept { return target == 0.0f && mix == 0.0f; }

    /** Copies the chunk's dry input, `numSamples` (at most kChunk) from each channel. */
    void keepDry (const float* left, const float* right, int numSamples) noexcept
    {
        std::copy_n (left, numSamples, dryLeft.data());
        if (right != nullptr)
            std::copy_n (right, numSamples, dryRight.data());
    }

    /** Moves the mix toward `target` one step per sample and mixes the kept dry input into the
        processed chunk: all dry at 1, untouched at 0. */
    void blend (float* left, float* right, int numSamples, float target) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            mix = mix < target ? std::min (mix + step, target) : std::max (mix - step, target);

            if (mix >= 1.0f)
            {
                left[i] = dryLeft[(size_t) i];
                if (right != nullptr)
                    right[i] = dryRight[(size_t) i];
            }
            else if (mix > 0.0f)
            {
                left[i] += (dryLeft[(size_t) i] - left[i]) * mix;
                if (right != nullptr)
                    right[i] += (dryRight[(size_t) i] - right[i]) * mix;
            }
        }
    }

private:
    std::array<float, kChunk> dryLeft{};
    std::array<float, kChunk> dryRight{};
    float mix = 0.0f;
    float step = 1.0f / 480.0f;
    bool jumpArmed = true;
};

} // namespace qb::dsp
