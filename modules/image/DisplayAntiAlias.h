#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace qb::image
{
/** The elliptic low-pass the display feed runs before it decimates the output (pass band to
    0.45 x the display rate or 20 kHz, 80 dB down from the display rate's Nyquist image).

    Threads: prepare on the thread that prepares the processor (allocates); runChannel and
    resetState on the audio thread (no allocation, no lock). */
class DisplayAntiAlias
{
public:
    using FilterList = std::vector<juce::dsp::IIR::Filter<float>>;

    static constexpr int kBlock = 512;

    /** Designs the cascade for decimating sampleRate to displayRate; leaves both lists empty and
        the filter inactive when the display rate is not below 0.99 x the sample rate. */
    void prepare (double sampleRate, double displayRate);

    /** Filters n (at most kBlock) samples; inputs are cleaned (non-finite to 0, clamped to
        +-4). A non-finite result resets the whole list and is written as 0. */
    static void runChannel (FilterList& filters, const float* in, float* out, int n) noexcept;

    /** Clears the state of every filter in both lists. */
    void resetState() noexcept;

    bool active = false;
    FilterList leftFilters, rightFilters;
    std::array<float, kBlock> leftOut{};
    std::array<float, kBlock> rightOut{};
};

} // namespace qb::image
