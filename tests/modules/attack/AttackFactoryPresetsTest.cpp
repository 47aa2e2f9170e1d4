/*
 * Checks that a factory preset loads as a whole and is recognised again afterwards. Loading goes
 * through the parameter source as one copied, edited and restored state, while matching compares
 * current values with the preset's, each within a tolerance. Two sources defined here each bend
 * one part of that path: one feeds the matcher values between the parameter's steps, the other
 * makes loading fail.
 */
#include "modules/attack/FactoryPresets.h"
#include "tests/modules/attack/AttackProcessorFixture.h"

#include <atomic>

using qb::attack::QuillbrookAttackAudioProcessor;
using qb::attack::test::AttackProcessorFixture;

namespace
{
/** A layout source whose "split2" raw read returns a value the test sets directly, so matching
    can be probed finer than the parameter's 0.1 Hz grid. */
class FineSplitSource final : public qb::test::LayoutParameterSource
{
public:
    FineSplitSource()
        : LayoutParameterSource (qb::attack::createParameterLayout())
    {
    }

    // Loading a preset writes the real parameter and not this member, which keeps what the test
    // gave it. The read points into this object, so the source has to outlive the processor using
    // it.
    qb::parameters::RawParameterRead findRawParameter (const juce::String& id) const override
    {
        if (id == "split2")
            return qb::parameters::RawParameterRead (&split2);
        return LayoutParameterSource::findRawParameter (id);
    }

    std::atomic<float> split2{800.0f};
};

/** A layout source that refuses every restore, or whose native state lacks "mix". */
class RefusingSource final : public qb::test::LayoutParameterSource
{
public:
    explicit RefusingSource (bool dropMix)
        : LayoutParameterSource (qb::attack::createParameterLayout())
        , dropMixFromState (dropMix)
    {
    }

    juce::ValueTree copyState() const override
    {
        auto tree = LayoutParameterSource::copyState();
        if (dropMixFromState)
            tree.removeChild (tree.getChildWithProperty ("id", "mix"), nullptr);
        return tree;
    }

    // Calls are counted before the answer is decided, which tells a load that was refused from one
    // that never got this far. When refusing, the base class is not called, so no value can
    // change.
    bool restoreState (const juce::ValueTree& tree) override
    {
        ++restoreCalls;
        return dropMixFromState && LayoutParameterSource::restoreState (tree);
    }

    bool dropMixFromState;
    int restoreCalls = 0;
};
} // namespace

TEST_F (AttackProcessorFixture, namesTheTenFactoryPresetsInOrder)
{
    const char* expected[]{"Flat",      "Kick Punch",  "Snare Crack",     "Drum Bus Punch", "Tighten Room",
                           "More Room", "Soften Hits", "Bass Definition", "Acoustic Pick",  "Gentle Glue"};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (QuillbrookAttackAudioProcessor::factoryPresetName (i), expected[i]);
    EXPECT_EQ (QuillbrookAttackAudioProcessor::factoryPresetName (10), "");
    EXPECT_EQ (QuillbrookAttackAudioProcessor::factoryPresetName (-1), "");
    EXPECT_FALSE (processor->applyFactoryPreset (-1));
    EXPECT_FALSE (processor->applyFactoryPreset (10));
    EXPECT_FALSE (processor->matchesFactoryPreset (10));
}

TEST_F (AttackProcessorFixture, aFreshInstanceMatchesFlatAndNothingElse)
{
    EXPECT_TRUE (processor->matchesFactoryPreset (0));
    for (int i = 1; i < 10; ++i)
        EXPECT_FALSE (processor->matchesFactoryPreset (i)) << i;
}

// The values set first lie outside what the presets may leave behind: a load must replace b2On and
// b3Sens with its own, but must not touch bypass.
TEST_F (AttackProcessorFixture, eachPresetLoadsItsValuesAndLeavesBypassAlone)
{
    source.setPlainValue ("bypass", 1.0f);
    source.setPlainValue ("b2On", 0.0f);
    source.setPlainValue ("b3Sens", 0.9f);

    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE (QuillbrookAttackAudioProcessor::factoryPresetName (i));
        ASSERT_TRUE (processor->applyFactoryPreset (i));
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ (processor->matchesFactoryPreset (k), k == i) << k;

        const auto& preset = qb::attack::kFactoryPresets[i];
        // Half a step of the splits' 0.1 Hz grid is 0.05, so the tolerance has to be this wide for
        // them. For the other values the match check above is the stricter one.
        for (int v = 0; v < qb::attack::kNumPresetValues; ++v)
            EXPECT_NEAR (source.plainValue (qb::attack::presetParameterId (v)), preset.values[v], 0.05f)
                << qb::attack::presetParameterId (v);
        EXPECT_EQ (source.plainValue ("bypass"), 1.0f);
    }
}

TEST (AttackFactoryPresets, splitsMatchWithinFiveHundredthsOfAHertz)
{
    FineSplitSource source;
    auto processor = std::make_unique<QuillbrookAttackAudioProcessor> (false, &source);
    ASSERT_TRUE (processor->applyFactoryPreset (9)); // "Gentle Glue"
    EXPECT_TRUE (processor->matchesFactoryPreset (9));

    // The preset holds 800 Hz here. Being 0.04 off still matches and 0.06 off does not, in either
    // direction.
    source.split2 = 800.04f;
    EXPECT_TRUE (processor->matchesFactoryPreset (9));
    source.split2 = 800.06f;
    EXPECT_FALSE (processor->matchesFactoryPreset (9));
    source.split2 = 799.94f;
    EXPECT_FALSE (processor->matchesFactoryPreset (9));
}

TEST (AttackFactoryPresets, otherValuesMatchWithinFiveTenThousandthsAndSwitchesByState)
{
    qb::test::LayoutParameterSource source (qb::attack::createParameterLayout());
    auto processor = std::make_unique<QuillbrookAttackAudioProcessor> (false, &source);
    ASSERT_TRUE (processor->applyFactoryPreset (1)); // "Kick Punch": b0Attack 0.6

    // A step of 0.001 is twice the tolerance of 0.0005, so the smallest real edit counts as a
    // change while rounding does not. Each value is put back before the next one moves, so every
    // failure has a single cause.
    source.setPlainValue ("b0Attack", 0.601f); // one step of the 0.001 grid
    EXPECT_FALSE (processor->matchesFactoryPreset (1));
    source.setPlainValue ("b0Attack", 0.6f);
    source.setPlainValue ("b1On", 0.0f);
    EXPECT_FALSE (processor->matchesFactoryPreset (1));
    source.setPlainValue ("b1On", 1.0f);
    source.setPlainValue ("mix", 0.999f);
    EXPECT_FALSE (processor->matchesFactoryPreset (1));
    source.setPlainValue ("mix", 1.0f);
    EXPECT_TRUE (processor->matchesFactoryPreset (1));
}

// The load can fail at two points. A refused restore is tried once and reported as failure. A
// state without "mix" is noticed while the new values are being filled in, so restoreState is not
// called at all. In both cases the state stays the same text and the defaults still match preset
// 0.
TEST (AttackFactoryPresets, aRefusedOrIncompleteLoadChangesNothing)
{
    struct Row
    {
        const char* label;
        bool dropMix;
        int expectedRestoreCalls;
    };
    for (const auto& row : {Row{"refused restore", false, 1}, Row{"native state without mix", true, 0}})
    {
        SCOPED_TRACE (row.label);
        RefusingSource source (row.dropMix);
        auto processor = std::make_unique<QuillbrookAttackAudioProcessor> (false, &source);
        const auto before = source.copyState().toXmlString();
        EXPECT_FALSE (processor->applyFactoryPreset (3));
        EXPECT_EQ (source.restoreCalls, row.expectedRestoreCalls);
        EXPECT_EQ (source.copyState().toXmlString(), before);
        EXPECT_TRUE (processor->matchesFactoryPreset (0));
    }
}
