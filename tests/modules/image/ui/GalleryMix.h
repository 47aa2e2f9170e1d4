#pragma once

// The stereo programme the Image editor's gallery, tests and benchmark feed: a mono 60 Hz bass,
// independent noise above 2 kHz on each side and a 500 Hz tone panned left. Needs no test
// framework, so the benchmark shares it.

#include "tests/support/Signals.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace qb::image::test
{
/** A stereo signal as two channels. */
struct Stereo
{
    std::vector<float> left, right;
    int size() const { return (int) left.size(); }
};

/** The gallery's programme: a mono 60 Hz bass, independent noise above 2 kHz on each side and a
    500 Hz tone panned left. */
inline Stereo galleryMix (double rate, double seconds)
{
    const auto n = (int) (rate * seconds);
    Stereo s{qb::test::sine (60.0, rate, n, 0.35f), qb::test::sine (60.0, rate, n, 0.35f)};
    const auto tone = qb::test::sine (500.0, rate, n, 0.2f);
    auto noiseLeft = qb::test::noise (n, 11, 0.25f);
    auto noiseRight = qb::test::noise (n, 23, 0.25f);
    for (auto* noise : {&noiseLeft, &noiseRight})
    {
        // Two second-order high-passes at 2 kHz: the highs only.
        for (int stage = 0; stage < 2; ++stage)
        {
            juce::IIRFilter filter;
            filter.setCoefficients (juce::IIRCoefficients::makeHighPass (rate, 2000.0));
            filter.processSamples (noise->data(), n);
        }
    }
    for (int i = 0; i < n; ++i)
    {
        s.left[(size_t) i] += noiseLeft[(size_t) i] + 0.8f * tone[(size_t) i];
        s.right[(size_t) i] += noiseRight[(size_t) i] + 0.25f * tone[(size_t) i];
    }
    return s;
}

} // namespace qb::image::test
