#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <memory>

namespace qb::dsp
{
/** An oversampler of `stages` 2x stages (1 gives 2x, 2 gives 4x) with polyphase IIR half-band
    filters at maximum quality and integer latency, sized for blocks up to `maximumBlockSize`
    (at least 1) and reset. Allocates: call from prepare, never on the audio thread. */
inline std::unique_ptr<juce::dsp::Oversampling<float>> makeHalfBandOversampler (int channels, int stages,
                                                                                int maximumBlockSize)
{
    using Oversampler = juce::dsp::Oversampling<float>;
    auto os = std::make_unique<Oversampler> ((size_t) channels, (size_t) stages,
                                             Oversampler::filterHalfBandPolyphaseIIR, true, false);
    os->initProcessing ((size_t) std::max (1, maximumBlockSize));
    os->reset();
    return os;
}
} // namespace qb::dsp
