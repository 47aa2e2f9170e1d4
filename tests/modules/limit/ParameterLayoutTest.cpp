/*
 * Pins down the limiter's parameter layout: the order, ranges, defaults and skews of its
 * parameters, and the texts they show and accept. The fixture builds the layout into a holder and
 * looks parameters up by id, so these tests need no processor. One direction turns plain values
 * into text, the other turns typed text back into values, and the two are checked separately
 * because the parser accepts more forms than the formatter writes.
 */
#include "modules/limit/ParameterLayout.h"
#include "tests/support/LayoutChecks.h"
#include "tests/support/LayoutHolder.h"

#include <gtest/gtest.h>

namespace
{
// Shortens the holder's lookups for the tests. textOf takes a plain value such as −12 dB, not a
// normalised one between 0 and 1.
struct LimitLayoutFixture : ::testing::Test
{
    qb::test::LayoutHolder holder{qb::limit::createParameterLayout()};

    juce::RangedAudioParameter& param (const char* id) { return holder.param (id); }
    juce::String textOf (const char* id, float plain) { return holder.textOf (id, plain); }
    float valueOf (const char* id, const juce::String& text) { return holder.valueOf (id, text); }
};

// Goes through CharPointer_UTF8 because a juce::String built from a plain char pointer expects
// ASCII, and this sign takes three bytes.
const juce::String kMinus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
} // namespace

TEST_F (LimitLayoutFixture, HoldsTheNineParametersInTheirStoredOrderWithRangesAndDefaults)
{
    struct Row
    {
        qb::test::LayoutParameterRow layout;
        juce::String defaultText;
    };
    // Each row gives id, name, minimum, maximum, skew, default and unit, then the default's text.
    // A skew of 1 is linear; release is the one parameter with another.
    const Row rows[] = {
        {{"in_gain", "In Gain", -12, 12, 1, 0, "dB"}, "0.0 dB"},
        {{"threshold", "Threshold", -30, 0, 1, 0, "dB"}, "0.0 dB"},
        {{"out_ceiling", "Out Ceiling", -30, 0, 1, -0.3f, "dB"}, "-0.3 dB"},
        {{"link", "Link", 0, 1, 1, 1, ""}, "On"},
        {{"release", "Release", 1, 1000, 0.299851477f, 100, "ms"}, "100 ms"},
        {{"auto_release", "Auto Release", 0, 1, 1, 1, ""}, "On"},
        {{"stereo_link", "Stereo Link", 0, 100, 1, 100, "%"}, "100 %"},
        {{"style", "Style", 0, 2, 1, 0, ""}, "Transparent"},
        {{"hq", "HQ", 0, 2, 1, 0, ""}, "Off"},
    };
    const auto& all = holder.getParameters();
    // Both counts are asserted before the loop, which indexes the table and the parameters
    // together. Rows are matched by position, so swapping two parameters fails even if each is
    // unchanged.
    ASSERT_EQ (all.size(), qb::limit::kNumParameters);
    ASSERT_EQ ((int) std::size (rows), qb::limit::kNumParameters);
    for (int i = 0; i < all.size(); ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE (row.layout.id);
        qb::test::expectLayoutParameter (all[i], row.layout, 1e-4f);
        EXPECT_EQ (all[i]->getCurrentValueAsText(), row.defaultText);
    }
    // The defaults above show the first choices; these two check the last entry of each list.
    EXPECT_EQ (textOf ("style", 2), "Smooth");
    EXPECT_EQ (textOf ("hq", 2), "4x");
}

TEST_F (LimitLayoutFixture, ValuesReadAsTheirTexts)
{
    struct Row
    {
        const char* id;
        float value;
        juce::String expected;
    };
    // Rounding to whole units happens on the way to text: 2.5 ms shows as 3, where rounding halves
    // to even would give 2. At −0.04 dB the one-decimal result is 0.0, and the minus sign must go
    // with it.
    const Row rows[] = {
        // The ASCII minus of every other level; a level that rounds to zero has none.
        {"threshold", -12.0f, "-12.0 dB"}, {"threshold", 0.0f, "0.0 dB"},
        {"threshold", -0.04f, "0.0 dB"},   {"in_gain", 6.0f, "6.0 dB"}, // no plus sign
        {"release", 999.5f, "1000 ms"},    {"release", 2.5f, "3 ms"},   // halves away from zero
        {"stereo_link", 49.5f, "50 %"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " " + juce::String (row.value));
        EXPECT_EQ (textOf (row.id, row.value), row.expected);
    }
}

TEST_F (LimitLayoutFixture, TypedTextsReadAsValuesWithEitherMinusSign)
{
    // The typographic minus (U+2212) the Limit's texts once showed still reads.
    struct Row
    {
        const char* id;
        juce::String text;
        float expected;
    };
    // Units after the number are ignored, so a text copied from the display can be typed back. A
    // number outside the range is not refused: 40 dB of trim becomes the maximum, 12.
    const Row rows[] = {
        {"in_gain", kMinus + "6", -6.0f},
        {"in_gain", "-6", -6.0f},
        {"threshold", kMinus + "3.5 dB", -3.5f},
        {"out_ceiling", "none", -0.3f}, // no value: the ceiling keeps its value (the default)
        {"release", "250 ms", 250.0f},
        {"stereo_link", "40 %", 40.0f},
        {"in_gain", "40", 12.0f}, // the parameter limits parsed values to its range
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        EXPECT_NEAR (valueOf (row.id, row.text), row.expected, 1e-4f);
    }
}

TEST_F (LimitLayoutFixture, ReleaseSkewPutsOneHundredMillisecondsAtMidTravel)
{
    // The skewed range gives 1 + 999 · 0.5^(1/0.299851477) = 1 + 999 · 0.0991, which is 100 ms.
    // Without the skew, mid travel would be about 500 ms.
    EXPECT_NEAR (param ("release").convertFrom0to1 (0.5f), 100.0f, 1e-2f);
}
