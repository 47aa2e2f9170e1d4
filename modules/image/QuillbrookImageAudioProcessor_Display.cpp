// The audio-thread half of the stereo-field display feed: decimation to a rate near 48 kHz,
// the anti-alias filter in front of it, and the gate that keeps all of it idle while no view
// asks for data.

#include "modules/image/QuillbrookImageAudioProcessor.h"

#include <cmath>

namespace qb::image
{
namespace
{
constexpr std::uint32_t kAliveMs = 500;
}

void QuillbrookImageAudioProcessor::prepareDisplay (double sampleRate)
{
    // Nearest whole factor, a half going to the even neighbour (72 kHz and 120 kHz decimate by 2).
    const auto ratio = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate / 48000.0 : 1.0;
    displayDecimation = std::max (1, static_cast<int> (std::nearbyint (ratio)));
    displayRate = sampleRate / displayDecimation;
    decimationPhase = 0;
    antiAlias.prepare (sampleRate, displayRate);
    displaySampleRate.store (static_cast<float> (displayRate), std::memory_order_relaxed);
}

void QuillbrookImageAudioProcessor::runDisplayGate (const float* left, const float* right, int n) noexcept
{
    const auto now = juce::Time::getMillisecondCounter();
    const auto alive = now - editorAliveStamp.load (std::memory_order_relaxed) < kAliveMs;

    if (alive)
    {
        // A view woke up: filter state from before the pause must not reach it.
        if (!displayWasAlive)
            antiAlias.resetState();
        pushDisplay (left, right, n);
    }

    displayWasAlive = alive;
}

void QuillbrookImageAudioProcessor::pushDisplay (const float* left, const float* right, int n) noexcept
{
    if (left == nullptr || n <= 0)
        return;

    const auto chunk = antiAlias.active ? DisplayAntiAlias::kBlock : n;

    for (int pos = 0; pos < n; pos += chunk)
    {
        const auto m = std::min (chunk, n - pos);
        const float* l = left + pos;
        const float* r = right != nullptr ? right + pos : nullptr;

        if (antiAlias.active)
        {
            antiAlias.run (l, r, m);
            l = antiAlias.leftOut.data();
            r = r != nullptr ? antiAlias.rightOut.data() : nullptr;
        }

        // Frames the chunk yields; a full tap drops them (the phase keeps counting).
        auto scope = stereoTap.beginWrite ((decimationPhase + m) / displayDecimation);
        for (int i = 0; i < m; ++i)
        {
            if (++decimationPhase < displayDecimation)
                continue;
            decimationPhase = 0;
            scope.push (l[i], r != nullptr ? r[i] : l[i]);
        }
        stereoTap.commit (scope);
    }
}

} // namespace qb::image
