/*
 * Pins down how a value cell turns normalised writes into the numbers processing reads. A write
 * passes through the range of the JUCE parameter the cell is bound to and lands in one word with
 * two halves: the plain value, and a snapped value for processing. The tests write through
 * setValue, then read the accessors or the raw word, comparing bits where a rounded comparison
 * would hide a difference. The fixture owns the parameters, so they outlive the cells that refer
 * to them.
 */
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

    // JUCE makes getDefaultValue private in AudioParameterFloat, so the call has to go through the
    // base class reference.
    juce::RangedAudioParameter& ranged() { return gain; }
    static std::uint32_t bits (float f) { return ScalarValue::toBits (f); }
};

TEST_F (ScalarValueFixture, AFreshCellReadsTheDefaultAndItsProcessingValueIsTheBaseUntilWritten)
{
    ScalarValue cell (gain);
    EXPECT_FLOAT_EQ (cell.getValue(), ranged().getDefaultValue());
    // Until the first write the snapped half holds a marker, not a value; processingValue and
    // snapshot both put the base, here -6 dB, in its place.
    EXPECT_EQ (ScalarValue::snappedBits (cell.loadWord()), ScalarValue::kUnsetBits);
    EXPECT_FLOAT_EQ (cell.processingValue(), -6.0f);
    EXPECT_EQ (cell.snapshot().snapped, bits (cell.baseValue()));
}

TEST_F (ScalarValueFixture, OutOfRangeAndNonFiniteWritesAreIgnored)
{
    struct Row
    {
        const char* label;
        float value;
    };
    // The literal rounds to the first float above 1, so the upper bound is exact and has no
    // tolerance.
    const Row rows[] = {{"just above one", 1.0000001f},
                        {"negative", -0.1f},
                        {"NaN", std::numeric_limits<float>::quiet_NaN()},
                        {"infinity", std::numeric_limits<float>::infinity()},
                        {"minus infinity", -std::numeric_limits<float>::infinity()}};

    for (auto* layout : {static_cast<juce::RangedAudioParameter*> (&gain),
                         static_cast<juce::RangedAudioParameter*> (&power)})
    {
        ScalarValue cell (*layout);
        // A valid write comes first, so a rejected write that reset the cell to its unset state
        // would also show up in the word.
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
    // This switch defaults to on, so reading 0 proves the write was taken rather than ignored. The
    // bits are compared because -0.0f == 0.0f holds although their sign bits differ.
    ScalarValue cell (power);
    cell.setValue (-0.0f);
    EXPECT_EQ (ScalarValue::plainBits (cell.loadWord()), bits (0.0f));
    EXPECT_EQ (cell.processingValue(), 0.0f);

    ScalarValue continuous (gain);
    continuous.setValue (-0.0f);
    EXPECT_EQ (continuous.plainValue(), -24.0f);
}

TEST_F (ScalarValueFixture, TheSnappedHalfHoldsAgainstLastBitJitterWhileThePlainHalfFollows)
{
    ScalarValue cell (mix);
    cell.setValue (0.3f);
    const auto first = cell.loadWord();
    cell.setValue (0.3f);
    EXPECT_EQ (cell.loadWord(), first) << "the same value twice leaves the word bit-identical";

    // Find a normalised neighbour whose plain value differs from the first in the last bit only.
    const auto firstPlain = ScalarValue::toFloat (ScalarValue::plainBits (first));
    // nextafter moves one representable float at a time; the limit of 1000 steps ends the search
    // if the plain value stays the same, and the assertion after it then fails.
    float v = 0.3f;
    float plain = firstPlain;
    for (int i = 0; i < 1000 && plain == firstPlain; ++i)
    {
        v = std::nextafter (v, 1.0f);
        plain = mix.convertFrom0to1 (v);
    }
    ASSERT_NE (plain, firstPlain);
    // Near 0.3 this allows about 1.4e-7, under five float steps of 3e-8, so the difference is
    // still rounding noise and not a real move.
    ASSERT_LE (std::abs (plain - firstPlain),
               4.0f * std::numeric_limits<float>::epsilon() * std::abs (plain));

    cell.setValue (v);
    EXPECT_EQ (ScalarValue::snappedBits (cell.loadWord()), ScalarValue::snappedBits (first));
    EXPECT_EQ (cell.plainValue(), plain);

    // A real move, from 0.3 to 0.75, must replace the half that was held.
    cell.setValue (0.75f);
    EXPECT_NE (ScalarValue::snappedBits (cell.loadWord()), ScalarValue::snappedBits (first));
}

TEST_F (ScalarValueFixture, ABooleanKeepsItsPlainValueAndSnapsForProcessing)
{
    ScalarValue cell (power);
    cell.setValue (0.7f);
    EXPECT_FLOAT_EQ (cell.plainValue(), 0.7f);
    EXPECT_EQ (cell.processingValue(), 1.0f);
    EXPECT_FLOAT_EQ (cell.getValue(), 0.7f);
}

TEST_F (ScalarValueFixture, RangeAndDefaultComeFromTheLayoutParameter)
{
    ScalarValue cell (gain);
    EXPECT_EQ (&cell.getLayoutParameter(), &ranged());
    cell.setValue (gain.convertTo0to1 (3.0f));
    EXPECT_FLOAT_EQ (cell.plainValue(), 3.0f);
    EXPECT_FLOAT_EQ (cell.getValue(), gain.convertTo0to1 (3.0f));
    EXPECT_FLOAT_EQ (cell.normalise (3.0f), gain.convertTo0to1 (3.0f));

    ScalarValue sw (power);
    EXPECT_EQ (sw.baseValue(), 1.0f) << "a switch that defaults to on";
    EXPECT_EQ (sw.normalise (0.7f), 0.7f) << "a boolean's plain value is its normalised value";
}

TEST_F (ScalarValueFixture, CellsMadeTogetherAreFreshAndOutliveTheirSiblings)
{
    // A bank's cells share one allocation: a frame that keeps one cell of a replaced bank must
    // still read it after every other cell of the block was dropped (a sanitizer build sees a
    // block freed too early).
    auto cells = ScalarValue::makeCells ({&gain, &mix, &power});
    ASSERT_EQ (cells.size(), 3u);
    for (size_t i = 0; i < cells.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (ScalarValue::snappedBits (cells[i]->loadWord()), ScalarValue::kUnsetBits);
    }
    EXPECT_FLOAT_EQ (cells[0]->processingValue(), -6.0f);
    EXPECT_FLOAT_EQ (cells[1]->processingValue(), 0.5f);
    EXPECT_EQ (&cells[2]->getLayoutParameter(), static_cast<juce::RangedAudioParameter*> (&power));

    auto kept = cells[1];
    cells.clear();
    kept->setValue (0.25f);
    EXPECT_FLOAT_EQ (kept->plainValue(), 0.25f);
    EXPECT_TRUE (ScalarValue::makeCells ({}).empty());
}

TEST_F (ScalarValueFixture, FreshWordsSnapThroughTheRange)
{
    EXPECT_EQ (ScalarValue::freshWord (power, 0.7f), ScalarValue::makeWord (bits (0.7f), bits (1.0f)));
    // With a step of 0.01, 3.004 snaps to about 3.00 while the plain half keeps 3.004. The
    // expected bits take the same round trip through the skewed range because its rounding need
    // not land exactly on 3.0f.
    const auto w = ScalarValue::freshWord (gain, 3.004f);
    EXPECT_EQ (ScalarValue::plainBits (w), bits (3.004f));
    EXPECT_EQ (ScalarValue::snappedBits (w), bits (gain.convertFrom0to1 (gain.convertTo0to1 (3.004f))));
}

TEST_F (ScalarValueFixture, WritesAndReadsAllocateNothing)
{
    ScalarValue cell (gain);
    // Counting starts after the cell is built, so only the writes and reads are measured.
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
