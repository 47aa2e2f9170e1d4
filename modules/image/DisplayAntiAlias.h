#pragma once

#include <array>
#include <vector>

namespace qb::image
{
/** The elliptic low-pass the display feed runs before it decimates the output (pass band to
    0.45 x the display rate or 20 kHz, 80 dB down from the display rate's Nyquist image).

    The design comes from JUCE's high-order elliptic method; its second-order sections run here
    in transposed direct form II, left and right side by side, one sample at a time through the
    whole cascade.

    Threads: prepare on the thread that prepares the processor (allocates); run and resetState
    on the audio thread (no allocation, no lock). */
class DisplayAntiAlias
{
public:
    static constexpr int kBlock = 512;
    /** More sections than any display rate the feed chooses needs (a margin over the designs). */
    static constexpr int kMaxSections = 16;

    /** One second-order section: coefficients normalised by a0, and the two states of the left
        and the right channel. */
    struct Section
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        std::array<float, 2> s1{}, s2{};
    };

    /** Designs the cascade for decimating sampleRate to displayRate; leaves it empty and the
        filter inactive when the display rate is not below 0.99 x the sample rate. */
    void prepare (double sampleRate, double displayRate);

    /** Filters n (at most kBlock) samples of left, and of right unless it is null, into
        leftOut and rightOut. Inputs are cleaned (non-finite to 0, clamped to +-4); a non-finite
        result resets that channel's cascade and is written as 0. */
    void run (const float* left, const float* right, int n) noexcept;

    /** Clears the state of every section of both channels. */
    void resetState() noexcept;

    bool active = false;
    std::array<float, kBlock> leftOut{};
    std::array<float, kBlock> rightOut{};

private:
    std::vector<Section> sections;
};

} // namespace qb::image
