#pragma once

// The live signal the EQ galleries run through the processor before painting, so traces, meters
// and dynamic bands look as they would with music: stereo pink noise plus a 1 kHz tone.

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>

namespace qb::eqtest
{
/** Stereo pink noise (a different seed per channel) plus a 1 kHz tone, at a mix level. */
class PinkNoiseAndTone
{
public:
    float operator() (int channel, int n)
    {
        auto& s = state[(size_t) (channel & 1)];
        const float white = s.random.nextFloat() * 2.0f - 1.0f;
        s.b0 = 0.99765f * s.b0 + white * 0.0990460f;
        s.b1 = 0.96300f * s.b1 + white * 0.2965164f;
        s.b2 = 0.57000f * s.b2 + white * 1.0526913f;
        const float pink = s.b0 + s.b1 + s.b2 + white * 0.1848f;
        const auto tone = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * n / 48000.0);
        return 0.06f * pink + 0.2f * tone;
    }

private:
    struct Channel
    {
        juce::Random random;
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    };
    std::array<Channel, 2> state{Channel{juce::Random (11)}, Channel{juce::Random (29)}};
};

} // namespace qb::eqtest
