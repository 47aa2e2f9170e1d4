#pragma once

#include "rack/engine/AlignDelay.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace qb::rack
{
/** Blends a module (or the whole chain) in and out: mixes the wet signal with a dry copy
    delayed by the latency to align for, gliding the mix over 10 ms with equal-power
    sine/cosine gains. While fully wet the wet signal passes bit-exact; while fully dry the
    output is the delayed input.

    Per chunk the caller copies the input into `dry`, sets `dryValidSamples` and `target`, lets
    the module process, then calls blend(). prepare() allocates (never on the audio thread);
    blend() is real-time safe and runs on the audio thread only. */
class ModuleStage
{
public:
    ModuleStage() = default;

    /** Sizes rings and the dry buffer, starts at latencySamples without a crossfade, and sets
        the gain to 1 (active) or 0. */
    void prepare (double sampleRate, int blockSize, int numChannels, float maxLatencyMs, bool active,
                  int latencySamples);

    /** Mixes `buffer` (wet on entry) with the delayed dry copy, in place. Leaves the buffer
        untouched when the chunk is longer than the prepared block or its dry copy. */
    void blend (juce::AudioBuffer<float>& buffer, int latencySamples) noexcept;

    /** Frees the rings and the dry buffer. */
    void release();

    //==============================================================================
    AlignDelay alignDelay;
    juce::AudioBuffer<float> dry;
    float gain = 1.0f;   // current mix position, 0 dry ... 1 wet
    float target = 1.0f; // 0 or 1
    float step = 0.0f;   // change of gain per sample
    int dryValidSamples = 0;
    int pendingLatency = 0;
};

} // namespace qb::rack
