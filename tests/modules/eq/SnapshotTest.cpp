/*
 * Checks how raw parameter readers become the snapshot of plain values that the equaliser works
 * from. The fixture caches a reader for each parameter once, and later changes to the source show
 * up in the next snapshot because the readers fetch the value at the time of the call. The tests
 * cover the order in which readers are requested, the default values, the adjustment of Q by gain,
 * and the conversion of floats to choices and switches. Where a parameter's own range would not
 * let a value through, a reader over a local float takes its place.
 */
#include "modules/eq/ParameterLayout.h"
#include "modules/eq/RawParams.h"

#include "tests/support/LayoutParameterSource.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using qb::plugin::bandParamId;

struct SnapshotFixture : ::testing::Test
{
    SnapshotFixture()
        : source (qb::plugin::createParameterLayout())
    {
        // Caching happens once per test. The lambda is needed only during this call, but the
        // readers it hands over refer to the source, which is declared first and so outlives them.
        qb::plugin::cacheRawParams ([this] (const juce::String& id) { return source.findRawParameter (id); },
                                    raw);
    }

    void set (int band, const char* name, float value)
    {
        source.setPlainValue (bandParamId (band, name), value);
    }

    qb::test::LayoutParameterSource source;
    qb::plugin::RawParams raw;
};

/** A reader that returns a fixed value, for values the parameters' own ranges would not allow. */
float readFixed (const void* context)
{
    // The context must point to a float that lives as long as the reader is in use. It is read
    // anew on each call, so changing the variable changes the result without caching again.
    return *static_cast<const float*> (context);
}
} // namespace

TEST_F (SnapshotFixture, ReadersAreAskedForInLayoutOrder)
{
    std::vector<juce::String> asked;
    qb::plugin::RawParams r;
    qb::plugin::cacheRawParams (
        [&] (const juce::String& id)
        {
            asked.push_back (id);
            return source.findRawParameter (id);
        },
        r);
    // The count is asserted first, because the loop runs over the requests and would not notice
    // parameters that were left out at the end.
    ASSERT_EQ (asked.size(), 388u);
    const auto& params = source.parameters();
    for (size_t i = 0; i < asked.size(); ++i)
        ASSERT_EQ (asked[i], dynamic_cast<juce::RangedAudioParameter*> (params[(int) i])->getParameterID())
            << i;
}

TEST_F (SnapshotFixture, DefaultsGiveTheDefaultSnapshotWithProportionalQApplied)
{
    const auto s = qb::plugin::buildSnapshot (raw);
    EXPECT_EQ (s.outGainDb, 0.0);
    EXPECT_EQ (s.gainScale, 1.0);
    for (size_t b = 0; b < 24; ++b)
    {
        EXPECT_FALSE (s.bands[b].active);
        EXPECT_FALSE (s.bands[b].bypass);
        EXPECT_EQ (s.bands[b].type, 0);
        EXPECT_EQ (s.bands[b].placement, 0);
        EXPECT_NEAR (s.bands[b].freq, 1000.0, 1.0e-3); // the skewed range round-trips the default
        EXPECT_EQ (s.bands[b].shape, 0.5);
        // At 0 dB the factor is 10^0.15, about 1.4125, which lifts 0.7071 to 0.9988.
        EXPECT_EQ (s.bands[b].slope, 12.0);
        // Proportional Q is on by default and applies to inactive bands too: 0.7071 × 10^0.15.
        EXPECT_NEAR (s.bands[b].q, (double) 0.7071f * std::pow (10.0, 0.15), 1.0e-9);
        EXPECT_NEAR (s.bands[b].q, 0.9988, 1.0e-4);
        EXPECT_FALSE (s.dynamics[b].dynActive);
        EXPECT_TRUE (s.dynamics[b].dynAuto);
        EXPECT_EQ (s.dynamics[b].dynThreshold, -30.0);
        EXPECT_NEAR (s.dynamics[b].dynAttack, 20.0, 1.0e-4);
        EXPECT_NEAR (s.dynamics[b].dynRelease, 150.0, 1.0e-3);
        // The dynamics take the adjusted Q, not the raw parameter, so detector and filter have the
        // same width.
        EXPECT_EQ (s.dynamics[b].q, s.bands[b].q);
    }
    EXPECT_FALSE (qb::plugin::globalBypassOn (raw));
}

TEST_F (SnapshotFixture, ProportionalQFollowsTheScaledGain)
{
    struct Row
    {
        const char* label;
        int type;
        float q, gain, scale;
        bool propQ;
        double expected;
    };
    // The rows follow q × 10^(0.025 × (6 - gain)) for the gain after scaling. A gain of 6 at 200 %
    // counts as 12 dB, giving 10^-0.15. At 0 dB a Q of 40 would rise to about 56 and is held at
    // 40; at 30 dB 0.025 would sink to about 0.006 and is held at 0.025.
    const Row rows[] = {
        {"6 dB keeps Q", 0, 0.7071f, 6, 100, true, 0.7071f},
        {"12 dB scaled halves by 10^0.15", 0, 0.7071f, 6, 200, true, 0.7071f * std::pow (10.0, -0.15)},
        {"clamped to 40", 0, 40, 0, 100, true, 40},
        {"clamped to 0.025", 0, 0.025f, 30, 100, true, 0.025},
        {"off keeps Q", 0, 2, 18, 100, false, 2},
        {"non-bell keeps Q unclamped", 3, 40, 0, 100, true, 40},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.label);
        // Sets each value a row depends on, since the source keeps the settings of the row before.
        set (4, "type", (float) r.type);
        set (4, "q", r.q);
        set (4, "gain", r.gain);
        set (4, "prop_q", r.propQ ? 1.0f : 0.0f);
        source.setPlainValue ("gain_scale", r.scale);
        const auto s = qb::plugin::buildSnapshot (raw);
        EXPECT_NEAR (s.bands[4].q, r.expected, 1.0e-6);
        EXPECT_EQ (s.dynamics[4].q, s.bands[4].q);
        EXPECT_NEAR (s.gainScale, r.scale / 100.0, 1.0e-9);
    }
}

TEST_F (SnapshotFixture, ChoicesTruncateAndSwitchesTurnOnAtOneHalf)
{
    // 2.9 tells truncation from rounding, which would give 3. 0.5 sits exactly on the threshold
    // and must count as on; 0.49 below must not.
    float type = 2.9f, bypass = 0.5f;
    raw.bands[7].type = {&type, &readFixed};
    raw.globalBypass = {&bypass, &readFixed};
    raw.bands[7].bypass = {&bypass, &readFixed};
    const auto s = qb::plugin::buildSnapshot (raw);
    EXPECT_EQ (s.bands[7].type, 2);
    EXPECT_TRUE (s.bands[7].bypass);
    EXPECT_TRUE (qb::plugin::globalBypassOn (raw));

    // The cached reader points at this variable, so the new value is seen without building
    // anything again.
    bypass = 0.49f;
    EXPECT_FALSE (qb::plugin::globalBypassOn (raw));
}
