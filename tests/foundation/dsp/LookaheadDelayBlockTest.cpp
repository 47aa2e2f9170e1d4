#include "foundation/dsp/LookaheadDelay.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <limits>

TEST (LookaheadDelayBlock, MatchesOneCallPerSampleForAnySplitAndDelay)
{
    auto in = qb::test::noise (3000, 21, 1.0f);
    in[100] = std::numeric_limits<float>::quiet_NaN();
    in[200] = std::numeric_limits<float>::infinity();
    // 15 ms at 48 kHz is 720 samples, so 720 is the longest delay and a block of 721 is one sample
    // longer than that.
    for (int delay : {0, 1, 37, 720})
    {
        for (int split : {1, 5, 64, 721, 3000})
        {
            SCOPED_TRACE (juce::String (delay) + " / " + juce::String (split));
            qb::dsp::LookaheadDelay perSample, perBlock;
            for (auto* d : {&perSample, &perBlock})
            {
                d->prepare (48000.0, 15.0f, 2);
                d->setDelaySamples (delay);
            }
            // processBlock works in place, so actual starts as a copy of the input.
            std::vector<float> expected (in.size()), actual = in;
            for (size_t i = 0; i < in.size(); ++i)
                expected[i] = perSample.processSample (1, in[i]);
            for (size_t start = 0; start < in.size(); start += (size_t) split)
                perBlock.processBlock (1, actual.data() + start,
                                       (int) std::min ((size_t) split, in.size() - start));
            for (size_t i = 0; i < in.size(); ++i)
            {
                // NaN is unequal to itself, so ASSERT_EQ would fail even where both paths agree.
                if (std::isnan (expected[i]))
                    ASSERT_TRUE (std::isnan (actual[i])) << i; // delay 0 passes samples unchanged
                else
                    ASSERT_EQ (actual[i], expected[i]) << i;
            }
            // A channel that was not prepared passes through.
            std::vector<float> other{1.0f, 2.0f};
            perBlock.processBlock (5, other.data(), 2);
            EXPECT_EQ (other[1], 2.0f);
        }
    }
}
