/*
 * Checks the test helpers themselves: nested allocation counters against known heap use, and the
 * signal generators and meters against levels worked out by hand.
 */
#include "tests/support/AllocationCounter.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST (AllocationCounter, SeesHeapAllocationsOnItsThreadOnly)
{
    qb::test::AllocationCounter outer;
    {
        qb::test::AllocationCounter inner;
        auto v = std::make_unique<std::vector<int>> (100);
        // One allocation for the vector object, one for its 100 ints.
        EXPECT_GE (inner.count(), 2u);
    }
    // noteAllocation() walks the whole chain of live counters, so the inner scope's allocations
    // count here too.
    EXPECT_GE (outer.count(), 2u);

    qb::test::AllocationCounter quiet;
    float stack[64] = {};
    stack[3] = 1.0f;
    EXPECT_EQ (quiet.count(), 0u);
    EXPECT_EQ (qb::test::peakIndex (stack, 64), 3);
}

TEST (Signals, MeasureLevelsDelaysAndGains)
{
    const auto s = qb::test::sine (1000.0, 48000.0, 48000, 0.5f);
    // 48 samples a period put sample 12 on the crest: 20 log10(0.5) = -6.0206.
    EXPECT_NEAR (qb::test::peakDb (s), -6.0206, 0.01);
    // Over 1000 whole periods the RMS is 0.5 / sqrt(2), 3.0103 dB below the peak.
    EXPECT_NEAR (qb::test::rmsDb (s), -9.0309, 0.01);
    EXPECT_EQ (qb::test::peakIndex (qb::test::impulse (100, 37)), 37);
    std::vector<float> half (s.size());
    for (size_t i = 0; i < s.size(); ++i)
        half[i] = s[i] * 0.5f;
    EXPECT_NEAR (qb::test::sineGainDb (s, half, 1000.0, 48000.0, 0), -6.0206, 1e-3);
}
