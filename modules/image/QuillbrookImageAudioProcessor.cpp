/*
 * Runs the stereo image engine inside an audio processor. Each block takes one snapshot of the
 * parameters, hands it to the engine, processes in place, either directly or through the bypass
 * crossfade, and finally passes the finished output to the display. Mono buffers go through the
 * same stereo engine with a copy of the channel as its right input.
 */
#include "modules/image/QuillbrookImageAudioProcessor.h"

#include "modules/image/ParameterLayout.h"

#include <algorithm>
#include <cmath>

namespace qb::image
{
QuillbrookImageAudioProcessor::QuillbrookImageAudioProcessor (
    bool registerInDirectory, qb::parameters::ExternalParameterSource* parameterSource)
    : SourcedModuleProcessor (stereoBuses(), createParameterLayout, parameterSource,
                              {"Unsupported native Image parameter",
                               "Incomplete external Image parameter source",
                               "Incompatible external Image parameter source"})
{
    juce::ignoreUnused (registerInDirectory);
    // A view has never asked yet: the tap stays unfed until one stamps.
    editorAliveStamp.store (juce::Time::getMillisecondCounter() - 1000u, std::memory_order_relaxed);
    cacheRawParams ([this] (const juce::String& id) { return source->findRawParameter (id); }, raw);
}

QuillbrookImageAudioProcessor::~QuillbrookImageAudioProcessor() = default;

// A single channel gets no balance, since the engine would otherwise just turn it down: 0.5 would
// halve the left output.
float QuillbrookImageAudioProcessor::balanceFor (const ParamsSnapshot& snapshot, int channels) const noexcept
{
    // Below half a percent the balance reads "C" and must be exactly centred.
    if (channels < 2 || std::abs (snapshot.balance) < 0.005f)
        return 0.0f;
    return std::clamp (snapshot.balance, -1.0f, 1.0f);
}

void QuillbrookImageAudioProcessor::prepareToPlay (double sampleRate, int)
{
    engine.prepare (sampleRate);
    bypass.prepare (sampleRate);

    const auto snapshot = buildParamsSnapshot (raw);
    // Snapping comes after engine.prepare, which sets the sample rate the filter design uses, and
    // keeps playback from starting with a glide.
    engine.snapTo (snapshot.width, snapshot.monoHz, balanceFor (snapshot, getTotalNumOutputChannels()));

    prepareDisplay (sampleRate);
}

void QuillbrookImageAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    if (!silencePastStereo (buffer))
        return;

    const auto channels = buffer.getNumChannels();
    const auto n = buffer.getNumSamples();
    const auto snapshot = buildParamsSnapshot (raw);
    const auto balance = balanceFor (snapshot, channels);
    const auto bypassTarget = snapshot.bypass ? 1.0f : 0.0f;

    // When the bypass jumps to its target the engine jumps too, so its settings do not glide in
    // from old values.
    if (bypass.jumpIfArmed (bypassTarget))
        engine.snapTo (snapshot.width, snapshot.monoHz, balance);
    else
        engine.setTargets (snapshot.width, snapshot.monoHz, balance);

    auto* left = buffer.getWritePointer (0);
    auto* right = channels >= 2 ? buffer.getWritePointer (1) : nullptr;

    if (bypass.isSettledProcessing (bypassTarget))
    {
        if (right == nullptr)
        {
            // Chunks limit each copy into the scratch buffer to kChunk samples. Both inputs are
            // equal, so the side signal is zero and width has no effect.
            for (int pos = 0; pos < n; pos += kChunk)
            {
                const auto m = std::min (kChunk, n - pos);
                std::copy_n (left + pos, m, monoScratch.data());
                engine.run<true> (left + pos, monoScratch.data(), m);
            }
        }
        else if (left != nullptr)
        {
            engine.run<true> (left, right, n);
        }
    }
    else
    {
        processCrossfading (left, right, n, bypassTarget);
    }

    runDisplayGate (left, right, n);
}

void QuillbrookImageAudioProcessor::processCrossfading (float* left, float* right, int n,
                                                        float target) noexcept
{
    for (int pos = 0; pos < n; pos += kChunk)
    {
        const auto m = std::min (kChunk, n - pos);
        auto* l = left + pos;
        auto* r = right != nullptr ? right + pos : nullptr;

        // The engine overwrites its input, so the dry signal has to be kept first.
        bypass.keepDry (l, r, m);
        if (r == nullptr)
            std::copy_n (l, m, monoScratch.data()); // a mono channel is its own right input

        engine.run<false> (l, r != nullptr ? r : monoScratch.data(), m);
        bypass.blend (l, r, m, target);
        // Correlation is measured after the blend, on what is really put out; in mono that is l
        // twice, since the scratch still holds the engine's unblended result.
        engine.measure (l, r != nullptr ? r : l, m);
    }
}

} // namespace qb::image
