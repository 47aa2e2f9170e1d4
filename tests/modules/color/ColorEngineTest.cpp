#include "modules/color/ColorEngine.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using qb::color::ColorEngine;
using qb::color::Parameters;
using qb::color::PrepareSpec;

// Runs a mono signal through both channels of a prepared engine in blocks of `block`, after
// handing it `p`. Returns the left output.
std::vector<float> run (ColorEngine& engine, const std::vector<float>& in, int block, int channels = 2)
{
    std::vector<float> left (in), right (in);
    float* ptrs[2] = { left.data(), right.data() };
    for (size_t pos = 0; pos < in.size(); pos += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, in.size() - pos);
        float* chunk[2] = { ptrs[0] + pos, ptrs[1] + pos };
        engine.processInternal (chunk, n);
        juce::ignoreUnused (channels);
    }
    return left;
}

class ColorEngineFixture : public ::testing::Test
{
protected:
    void prepare (Parameters p, double rate = 48000.0, int factor = 8, int block = 512, int channels = 2)
    {
        engine.setParameters (p);
        ASSERT_TRUE (engine.prepareInternal ({ rate, block, channels }, factor));
    }

    ColorEngine engine;
};

TEST_F (ColorEngineFixture, reportsTheOversamplerLatencyAsTheImpulseDelayWhenBypassed)
{
    Parameters p;
    p.bypass = true;
    prepare (p);
    const int latency = engine.latencySamples();
    EXPECT_GT (latency, 0);

    auto in = qb::test::impulse (4096, 100);
    auto out = run (engine, in, 512);
    EXPECT_EQ (qb::test::peakIndex (out), 100 + latency);
    EXPECT_EQ (out[(size_t) (100 + latency)], 1.0f);
}

TEST_F (ColorEngineFixture, processesASineToAFiniteBoundedOutputAtEveryStyle)
{
    for (int style = 0; style < 3; ++style)
    {
        SCOPED_TRACE (style);
        Parameters p;
        p.style = style;
        p.drive = 1.0f;
        prepare (p);
        auto in = qb::test::sine (997.0, 48000.0, 48000, 1.0f);
        auto out = run (engine, in, 512);
        EXPECT_TRUE (qb::test::allFinite (out.data(), (int) out.size()));
        EXPECT_LT (qb::test::peakDb (out), 24.0);
        EXPECT_GT (qb::test::rmsDb (out, 4800), -20.0);
    }
}

TEST_F (ColorEngineFixture, smallSignalsPassNearUnityAtLowDrive)
{
    for (int style = 0; style < 3; ++style)
    {
        SCOPED_TRACE (style);
        Parameters p;
        p.style = style;
        p.drive = 0.0f;
        prepare (p);
        auto in = qb::test::sine (1000.0, 48000.0, 24000, 0.01f);
        auto out = run (engine, in, 512);
        const double gain = qb::test::sineGainDb (in, out, 1000.0, 48000.0, 4800);
        EXPECT_NEAR (gain, 0.0, 0.5);
    }
}

} // namespace
