/*
 * Pins down the Comp parameter layout: the order, ranges, skews and defaults of its parameters,
 * and the conversion between values and texts in both directions. A holder takes the layout so
 * that its parameters can be looked up by id and asked to format or parse. The tests are tables of
 * expected rows, so a change to a parameter shows up under its own id or text. Saved state and
 * automation depend on these numbers, which is why they are written out here instead of being
 * taken from the layout code.
 */
#include "modules/comp/ParameterLayout.h"
#include "tests/support/LayoutChecks.h"
#include "tests/support/LayoutHolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The helpers shorten the holder's calls for the tables below: textOf goes from plain value to
// text, valueOf from typed text to plain value.
struct CompLayoutFixture : ::testing::Test
{
    qb::test::LayoutHolder holder{qb::comp::createParameterLayout()};

    juce::RangedAudioParameter& param (const char* id) { return holder.param (id); }
    juce::String textOf (const char* id, float plain) { return holder.textOf (id, plain); }
    float valueOf (const char* id, const juce::String& text) { return holder.valueOf (id, text); }
};

// The wrapper tells JUCE that the bytes are UTF-8; its constructor from a plain char pointer is
// meant for ASCII.
const juce::String kInfinity (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));
} // namespace

// The numbers in a row are start, end, skew and default. A skew places a chosen value at half
// travel: for attack, ln (0.5) / ln ((10 - 0.05) / (250 - 0.05)) is about 0.215, which puts 10 ms
// in the middle.
TEST_F (CompLayoutFixture, HoldsTheTwentyOneParametersInTheirStoredOrderWithRangesAndDefaults)
{
    using Row = qb::test::LayoutParameterRow;
    // Booleans and choices: start/end from JUCE (0 .. 1 or 0 .. n-1); skew 1.
    const Row rows[] = {
        {"threshold_db", "Threshold", -60, 0, 1, -20, "dB"},
        {"ratio", "Ratio", 1, 21, 1, 3, ": 1"},
        {"attack_ms", "Attack", 0.05f, 250, 0.215016812f, 10, "ms"},
        {"release_ms", "Release", 25, 2500, 0.232157066f, 150, "ms"},
        {"release_auto", "Release Auto", 0, 1, 1, 1, ""},
        {"knee_db", "Knee", 0, 24, 1, 6, "dB"},
        {"makeup_db", "Makeup", -6, 24, 1, 0, "dB"},
        {"makeup_auto", "Makeup Auto", 0, 1, 1, 0, ""},
        {"mix", "Mix", 0, 100, 1, 100, "%"},
        {"style", "Style", 0, 2, 1, 0, ""},
        {"color_amount", "Saturation", 0, 100, 1, 0, "%"},
        {"color_character", "Color Character", -100, 100, 1, 0, "%"},
        {"hq", "HQ", 0, 2, 1, 0, ""},
        {"lookahead_ms", "Lookahead", 0, 15, 1, 0, ""}, // its default reads "Off"
        {"sc_hp_hz", "SC HP", 20, 500, 0.386852801f, 20, "Hz"},
        {"sc_lp_hz", "SC LP", 1000, 20000, 0.407813013f, 20000, "Hz"},
        {"sc_external", "SC External", 0, 1, 1, 0, ""},
        {"sc_listen", "SC Listen", 0, 1, 1, 0, ""},
        {"range_db", "Range", 0, 60, 1, 60, "dB"},
        {"detector_blend", "Detector Blend", 0, 100, 1, 70, "%"},
        {"stereo_link", "Stereo Link", 0, 100, 1, 100, "%"},
    };

    const auto& all = holder.getParameters();
    // Both counts are fatal checks because the loop uses one index for the parameters and the
    // rows; with unequal counts it could read past the table.
    ASSERT_EQ (all.size(), 21);
    ASSERT_EQ ((int) std::size (rows), qb::comp::kNumParameters);
    for (int i = 0; i < all.size(); ++i)
    {
        SCOPED_TRACE (rows[i].id);
        // Rows are matched by position, so swapping two parameters fails even if both are
        // otherwise unchanged.
        qb::test::expectLayoutParameter (all[i], rows[i], 1e-3f);
        EXPECT_TRUE (all[i]->isAutomatable());
        EXPECT_FALSE (all[i]->isMetaParameter());
    }
    EXPECT_TRUE (param ("sc_listen").isBoolean());
    EXPECT_EQ (param ("style").getNumSteps(), 3);
    EXPECT_EQ (textOf ("style", 0), "Clean");
    EXPECT_EQ (textOf ("style", 2), "Smooth");
    EXPECT_EQ (textOf ("hq", 1), "2x");
}

// Times have two decimals below 10 and one from 10 upwards, and percentages are whole numbers. The
// rows sit on the edges of these rules: 9.999 ms is still below 10, so it keeps two decimals and
// reads "10.00 ms".
TEST_F (CompLayoutFixture, ValuesReadAsTheirTexts)
{
    struct Row
    {
        const char* id;
        float value;
        juce::String expected;
    };
    const Row rows[] = {
        {"threshold_db", -20.0f, "-20.0 dB"},
        {"knee_db", 6.0f, "6.0 dB"},
        {"ratio", 3.0f, "3.0 : 1"},
        {"ratio", 20.96f, "21.0 : 1"}, // below 21: still a number
        {"ratio", 21.0f, kInfinity + " : 1"},
        {"attack_ms", 0.05f, "0.05 ms"},
        {"attack_ms", 9.999f, "10.00 ms"}, // places chosen on the value, before rounding
        {"attack_ms", 10.0f, "10.0 ms"},
        {"release_ms", 150.0f, "150.0 ms"},
        {"lookahead_ms", 0.0f, "Off"},
        {"lookahead_ms", 5.0f, "5.00 ms"},
        {"lookahead_ms", 12.5f, "12.5 ms"},
        {"mix", 99.5f, "100 %"},
        {"mix", 0.49f, "0 %"},
        {"detector_blend", 70.0f, "70 %"},
        {"color_character", -0.5f, "-1 %"}, // halves away from zero
        {"color_character", -100.0f, "-100 %"},
        {"sc_hp_hz", 20.0f, "20 Hz"},
        {"sc_lp_hz", 20000.0f, "20.0 kHz"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " " + juce::String (row.value));
        EXPECT_EQ (textOf (row.id, row.value), row.expected);
    }
}

// Case, surrounding spaces and a trailing unit make no difference. Words stand for the special
// ends of a range: infinity is stored as a ratio of 21, and "off" as a lookahead of 0.
TEST_F (CompLayoutFixture, TypedTextsReadAsValues)
{
    struct Row
    {
        const char* id;
        juce::String text;
        float expected;
    };
    const Row rows[] = {
        {"ratio", kInfinity, 21.0f},
        {"ratio", "inf", 21.0f},
        {"ratio", "INF : 1", 21.0f},
        {"ratio", "Infinite", 21.0f},
        {"ratio", "4", 4.0f},
        {"lookahead_ms", "  OFF ", 0.0f},
        {"lookahead_ms", "5", 5.0f},
        {"threshold_db", "-12 dB", -12.0f},
        {"threshold_db", "loud", -20.0f}, // no value: the threshold keeps its value (the default)
        {"attack_ms", "20 ms", 20.0f},
        {"mix", "50%", 50.0f},
        {"sc_hp_hz", "150 Hz", 150.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        EXPECT_NEAR (valueOf (row.id, row.text), row.expected, 1e-3f);
    }
}

// Half travel gives 10 ms, 150 ms and 100 Hz. The low-pass is centred on the geometric mean of its
// ends, sqrt (1000 * 20000), about 4472 Hz; its tolerance is wider because the value is larger.
TEST_F (CompLayoutFixture, SkewedRangesPutTheirNamedValueAtMidTravel)
{
    EXPECT_NEAR (param ("attack_ms").convertFrom0to1 (0.5f), 10.0f, 1e-3f);
    EXPECT_NEAR (param ("release_ms").convertFrom0to1 (0.5f), 150.0f, 1e-2f);
    EXPECT_NEAR (param ("sc_hp_hz").convertFrom0to1 (0.5f), 100.0f, 1e-2f);
    EXPECT_NEAR (param ("sc_lp_hz").convertFrom0to1 (0.5f), std::sqrt (1000.0f * 20000.0f), 0.05f);
}
