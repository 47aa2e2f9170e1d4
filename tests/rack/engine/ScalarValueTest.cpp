#include "rack/engine/runtime/ScalarValue.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using qb::rack::runtime::ScalarValue;

struct ScalarValueFixture : public ::testing::Test
{
    // A skewed continuous range, so plain and normalised values differ.
    juce::AudioParameterFloat gain{juce::ParameterID ("gain_db", 3), "Gain",
                                   juce::NormalisableRange<float> (-24.0f, 24.0f, 0.01f, 0.7f), -6.0f};
    juce::AudioParameterFloat mix{
        juce::ParameterID ("mix"), "Mix",
        juce::NormalisableRange<float> (0.0f, 1.0f), // identity mapping: last-bit steps stay last-bit steps
        0.5f};
    juce::AudioParameterBool power{juce::ParameterID ("meta.power"), "Power", true};

    juce::RangedAudioParameter& ranged() { return gain; }
    static std::uint32_t bits (float f) { return ScalarValue::toBits (f); }
};

TEST_F (ScalarValueFixture, AFreshCellReadsTheDefaultAndItsProcessingValueIsTheBaseUntilWritten)
{
    ScalarValue cell ("comp.2.gain_db", "Comp 2: Gain", gain);
    EXPECT_FLOAT_EQ (cell.getValue(), ranged().getDefaultValue());
    EXPECT_EQ (ScalarValue::snappedBits (cell.loadWord()), ScalarValue::kUnsetBits);
    EXPECT_FLOAT_EQ (cell.processingValue(), -6.0f);
    EXPECT_EQ (cell.snapshot().snapped, bits (cell.baseValue()));
    EXPECT_EQ (cell.getVersionHint(), 3);
    EXPECT_EQ (cell.getParameterID(), "comp.2.gain_db");
    EXPECT_EQ (cell.getName (100), "Comp 2: Gain");
}

TEST_F (ScalarValueFixture, OutOfRangeAndNonFiniteWritesAreIgnored)
{
    struct Row
    {
        const char* label;
        float value;
    };
    const Row rows[] = {{"just above one", 1.0000001f},
                        {"negative", -0.1f},
                        {"NaN", std::numeric_limits<float>::quiet_NaN()},
                        {"infinity", std::numeric_limits<float>::infinity()},
                        {"minus infinity", -std::numeric_limits<float>::infinity()}};

    for (auto* layout : {static_cast<juce::RangedAudioParameter*> (&gain),
                         static_cast<juce::RangedAudioParameter*> (&power)})
    {
        ScalarValue cell ("x", "x", *layout);
        cell.setValue (0.25f);
        const auto before = cell.loadWord();
        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.label);
            cell.setValue (row.value);
            EXPECT_EQ (cell.loadWord(), before);
        }
    }
}

TEST_F (ScalarValueFixture, NegativeZeroIsAcceptedAsZero)
{
    ScalarValue cell ("x", "x", power);
    cell.setValue (-0.0f);
    EXPECT_EQ (ScalarValue::plainBits (cell.loadWord()), bits (0.0f));
    EXPECT_EQ (cell.processingValue(), 0.0f);

    ScalarValue continuous ("y", "y", gain);
    continuous.setValue (-0.0f);
    EXPECT_EQ (continuous.plainValue(), -24.0f);
}

TEST_F (ScalarValueFixture, TheSnappedHalfHoldsAgainstLastBitJitterWhileThePlainHalfFollows)
{
    ScalarValue cell ("x", "x", mix);
    cell.setValue (0.3f);
    const auto first = cell.loadWord();
    cell.setValue (0.3f);
    EXPECT_EQ (cell.loadWord(), first) << "the same value twice leaves the word bit-identical";

    // Find a normalised neighbour whose plain value differs from the first in the last bit only.
    const auto firstPlain = ScalarValue::toFloat (ScalarValue::plainBits (first));
    float v = 0.3f;
    float plain = firstPlain;
    for (int i = 0; i < 1000 && plain == firstPlain; ++i)
    {
        v = std::nextafter (v, 1.0f);
        plain = mix.convertFrom0to1 (v);
    }
    ASSERT_NE (plain, firstPlain);
    ASSERT_LE (std::abs (plain - firstPlain),
               4.0f * std::numeric_limits<float>::epsilon() * std::abs (plain));

    cell.setValue (v);
    EXPECT_EQ (ScalarValue::snappedBits (cell.loadWord()), ScalarValue::snappedBits (first));
    EXPECT_EQ (cell.plainValue(), plain);

    cell.setValue (0.75f);
    EXPECT_NE (ScalarValue::snappedBits (cell.loadWord()), ScalarValue::snappedBits (first));
}

TEST_F (ScalarValueFixture, ABooleanKeepsItsPlainValueAndSnapsForProcessing)
{
    ScalarValue cell ("x", "x", power);
    cell.setValue (0.7f);
    EXPECT_FLOAT_EQ (cell.plainValue(), 0.7f);
    EXPECT_EQ (cell.processingValue(), 1.0f);
    EXPECT_FLOAT_EQ (cell.getValue(), 0.7f);
}

TEST_F (ScalarValueFixture, TraitsAndTextsComeFromTheLayoutParameter)
{
    ScalarValue cell ("x", "x", gain);
    EXPECT_EQ (cell.getNumSteps(), ranged().getNumSteps());
    EXPECT_EQ (&cell.getNormalisableRange(), &gain.getNormalisableRange());
    cell.setValue (gain.convertTo0to1 (3.0f));
    EXPECT_EQ (cell.getCurrentValueAsText(), ranged().getText (gain.convertTo0to1 (3.0f), 1024));

    ScalarValue sw ("y", "y", power);
    EXPECT_TRUE (sw.isBoolean());
    EXPECT_EQ (sw.getDefaultValue(), 1.0f);
}

TEST_F (ScalarValueFixture, FreshWordsSnapThroughTheRange)
{
    EXPECT_EQ (ScalarValue::freshWord (power, 0.7f), ScalarValue::makeWord (bits (0.7f), bits (1.0f)));
    const auto w = ScalarValue::freshWord (gain, 3.004f);
    EXPECT_EQ (ScalarValue::plainBits (w), bits (3.004f));
    EXPECT_EQ (ScalarValue::snappedBits (w), bits (gain.convertFrom0to1 (gain.convertTo0to1 (3.004f))));
}

TEST_F (ScalarValueFixture, WritesAndReadsAllocateNothing)
{
    ScalarValue cell ("x", "x", gain);
    qb::test::AllocationCounter counter;
    float sum = 0.0f;
    for (int i = 0; i < 100; ++i)
    {
        cell.setValue ((float) i / 100.0f);
        sum += cell.processingValue() + cell.getValue();
    }
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_TRUE (std::isfinite (sum));
}

} // namespace
