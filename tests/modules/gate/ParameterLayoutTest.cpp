/*
 * Pins down the gate's parameter layout: order, ranges, defaults, names and the conversion between
 * values and text. Most tests walk a table of expected rows over parameters created afresh in a
 * small processor. Values pass through the normalised 0 to 1 range on the way, so the skew of each
 * range is tested along with the texts. The last test ties the defaults to those of the model
 * structure, which must be changed together with the layout.
 */
#include "modules/gate/ParameterLayout.h"
#include "modules/gate/GateParams.h"

#include "tests/support/LayoutChecks.h"
#include "tests/support/LayoutHolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** Instantiates the layout in a value tree state, as the processor does. */
struct LayoutProcessor : qb::test::LayoutHolder
{
    LayoutProcessor()
        : LayoutHolder (gate::createParameterLayout())
    {
    }
};

// Built from its code point, so the expected texts do not depend on the encoding of the source
// file.
const juce::String kInfinity = juce::String::charToString ((juce::juce_wchar) 0x221E);
} // namespace

TEST (GateParameterLayout, holdsSixteenParametersInTheStoredOrderWithVersionHintOne)
{
    LayoutProcessor p;
    const char* expected[] = {"threshold_db", "ratio",       "range_db",   "knee_db",
                              "attack_ms",    "hold_ms",     "release_ms", "lookahead_ms",
                              "sc_lo_hz",     "sc_hi_hz",    "sc_gain_db", "hysteresis_db",
                              "output_db",    "detect_mode", "sc_source",  "release_slope"};
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 16);
    // Identifiers are compared by position, so inserting or swapping a parameter fails even when
    // all sixteen are still there.
    for (int i = 0; i < 16; ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), expected[i]) << "position " << i + 1;
        EXPECT_EQ (withId->getVersionHint(), 1);
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isBoolean());
    }
}

TEST (GateParameterLayout, floatRangesDefaultsAndLabelsMatchTheTableBitForBit)
{
    using Row = qb::test::LayoutParameterRow;
    // The numbers are minimum, maximum, skew and default. A skew follows from the value at mid
    // travel as ln 0.5 / ln ((centre - min) / (max - min)). For the ratio, centred on 4, that is
    // ln 0.5 / ln (3 / 99), about 0.19824. A skew of 1 means a linear range.
    const Row rows[] = {
        {"threshold_db", "Threshold", -60.0f, 0.0f, 0.5f, -45.0f, "dB"},
        {"ratio", "Ratio", 1.0f, 100.0f, 0.198239863f, 100.0f, ": 1"},
        {"range_db", "Range", 0.0f, 100.0f, 1.0f, 40.0f, "dB"},
        {"knee_db", "Knee", 0.0f, 30.0f, 1.0f, 3.0f, "dB"},
        {"attack_ms", "Attack", 0.0f, 1000.0f, 0.100343332f, 1.0f, "ms"},
        {"hold_ms", "Hold", 0.0f, 250.0f, 0.30102998f, 25.0f, "ms"},
        {"release_ms", "Release", 1.0f, 5000.0f, 0.197306558f, 150.0f, "ms"},
        {"lookahead_ms", "Lookahead", 0.0f, 10.0f, 0.575716615f, 3.0f, "ms"},
        {"sc_lo_hz", "SC Low", 20.0f, 2000.0f, 0.289064825f, 20.0f, "Hz"},
        {"sc_hi_hz", "SC High", 200.0f, 20000.0f, 0.289064825f, 20000.0f, "Hz"},
        {"sc_gain_db", "SC Gain", -24.0f, 24.0f, 1.0f, 0.0f, "dB"},
        {"hysteresis_db", "Hysteresis", 0.0f, 12.0f, 1.0f, 3.0f, "dB"},
        {"output_db", "Output", -12.0f, 12.0f, 1.0f, 0.0f, "dB"},
    };
    LayoutProcessor p;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        qb::test::expectFloatParameterBitExact (p.param (row.id), row);
    }
}

TEST (GateParameterLayout, skewedCentresSitAtMidTravel)
{
    struct Row
    {
        const char* id;
        float centre, tolerance;
    };
    // Both filter corners share one skew because their centres lie at the same fraction of the
    // range: 180 / 1980 and 1800 / 19800 are both 1 / 11. The tolerances are wider where the
    // values are larger.
    const Row rows[] = {{"threshold_db", -45.0f, 1.0e-4f}, {"ratio", 4.0f, 1.0e-4f},
                        {"attack_ms", 1.0f, 1.0e-4f},      {"hold_ms", 25.0f, 1.0e-3f},
                        {"release_ms", 150.0f, 0.01f},     {"lookahead_ms", 3.0f, 1.0e-4f},
                        {"sc_lo_hz", 200.0f, 0.01f},       {"sc_hi_hz", 2000.0f, 0.1f}};
    LayoutProcessor p;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        EXPECT_NEAR (p.param (row.id).convertFrom0to1 (0.5f), row.centre, row.tolerance);
    }
}

TEST (GateParameterLayout, choicesAreNamedInOrderAndDefaultToTheFirst)
{
    struct Row
    {
        const char* id;
        const char* name;
        juce::StringArray choices;
    };
    const Row rows[] = {{"detect_mode", "Detect Mode", {"Voice", "Clean"}},
                        {"sc_source", "SC Source", {"Internal", "External"}},
                        {"release_slope", "Release Slope", {"Exponential", "Half", "Linear"}}};
    LayoutProcessor p;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto* c = dynamic_cast<juce::AudioParameterChoice*> (&p.param (row.id));
        ASSERT_NE (c, nullptr);
        // The choice class overrides the text and value functions privately, so they are called
        // through the base class.
        juce::RangedAudioParameter& base = *c;
        EXPECT_EQ (c->getName (100), row.name);
        EXPECT_EQ (c->choices, row.choices);
        EXPECT_EQ (c->getIndex(), 0);
        EXPECT_EQ (base.getText (base.getValue(), 0), row.choices[0]);
        const auto last = row.choices.size() - 1;
        // The text of the last choice must lead back to its own index, 2 for the release slope.
        // This direction matters when a value is typed in or restored from text.
        EXPECT_EQ (c->convertFrom0to1 (base.getValueForText (row.choices[last])), (float) last);
    }
}

TEST (GateParameterLayout, thresholdAndRatioShowInfinityAtTheirEndsAndEveryNumberItsControlsDecimals)
{
    struct Row
    {
        const char* id;
        float plain;
        juce::String text;
    };
    // Infinity appears only at the exact end of the range. A threshold of -59.97 rounds to -60.0
    // and still shows as a number, as does a ratio of 99.97. Tiny remainders such as 1.39e-21 must
    // print as 0.0 without an exponent, and the release time from 137.482 ms is shown without
    // decimals.
    const Row rows[] = {
        {"threshold_db", -60.0f, "-" + kInfinity + " dB"},
        {"threshold_db", -59.97f, "-60.0 dB"},
        {"threshold_db", -45.0f, "-45.0 dB"},
        {"threshold_db", 0.0f, "0.0 dB"},
        {"ratio", 100.0f, kInfinity + " : 1"},
        {"ratio", 99.97f, "100.0 : 1"},
        {"ratio", 4.0f, "4.0 : 1"},
        {"ratio", 1.0f, "1.0 : 1"},
        {"range_db", 40.0f, "40.0 dB"},
        {"range_db", 9.99999975e-6f, "0.0 dB"},
        {"knee_db", 3.0f, "3.0 dB"},
        {"knee_db", 3.0000001e-6f, "0.0 dB"},
        {"sc_gain_db", -23.9999943f, "-24.0 dB"},
        {"hysteresis_db", 1.2e-6f, "0.0 dB"},
        {"output_db", -11.9999971f, "-12.0 dB"},
        {"attack_ms", 0.0f, "0.0 ms"},
        {"hold_ms", 1.39e-21f, "0.0 ms"},
        {"release_ms", 137.482f, "137 ms"},
        {"lookahead_ms", 2.96f, "3.0 ms"},
    };
    LayoutProcessor p;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " " + juce::String (row.plain));
        auto& param = p.param (row.id);
        EXPECT_EQ (param.getText (param.convertTo0to1 (row.plain), 0), row.text);
        // The conversions ignore the length limit and never shorten their text.
        EXPECT_EQ (param.getText (param.convertTo0to1 (row.plain), 3), row.text);
    }
}

TEST (GateParameterLayout, typedTextReadsInfinityWordsAndNumbersWithinTheRange)
{
    struct Row
    {
        const char* id;
        juce::String text;
        float plain;
    };
    // For the threshold, infinity means the lower end with or without a minus sign, and for the
    // ratio the upper end. Numbers outside the range are limited, so 12 dB becomes 0 and 250
    // becomes 100. In "6 : 1" the first number counts.
    const Row rows[] = {
        {"threshold_db", "inf", -60.0f},
        {"threshold_db", "INF", -60.0f},
        {"threshold_db", "-inf dB", -60.0f},
        {"threshold_db", kInfinity, -60.0f},
        {"threshold_db", "-30.5 dB", -30.5f},
        {"threshold_db", "12 dB", 0.0f},
        {"ratio", "Inf", 100.0f},
        {"ratio", kInfinity + " : 1", 100.0f},
        {"ratio", "6 : 1", 6.0f},
        {"ratio", "no number", 100.0f}, // no value: the ratio keeps its value (the default)
        {"ratio", "250", 100.0f},
    };
    LayoutProcessor p;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " '" + row.text + "'");
        auto& param = p.param (row.id);
        EXPECT_NEAR (param.convertFrom0to1 (param.getValueForText (row.text)), row.plain, 1.0e-4f);
    }
}

// The model structure and the layout each state the defaults, and an engine set up from the
// structure alone must behave like one fed by the parameters. A change on one side only fails
// here.
TEST (GateParameterLayout, modelConstantsAreTheLayoutDefaults)
{
    const gate::model::GateParams defaults;
    LayoutProcessor p;
    // The cast to a reference throws if a parameter is not a float, so this works for the thirteen
    // float parameters and not for the choices.
    auto plainDefault = [&p] (const char* id)
    { return dynamic_cast<juce::AudioParameterFloat&> (p.param (id)).get(); };
    EXPECT_EQ (plainDefault ("threshold_db"), defaults.thresholdDb);
    EXPECT_EQ (plainDefault ("ratio"), defaults.ratio);
    EXPECT_EQ (plainDefault ("range_db"), defaults.rangeDb);
    EXPECT_EQ (plainDefault ("knee_db"), defaults.kneeDb);
    EXPECT_EQ (plainDefault ("attack_ms"), defaults.attackMs);
    EXPECT_EQ (plainDefault ("hold_ms"), defaults.holdMs);
    EXPECT_EQ (plainDefault ("release_ms"), defaults.releaseMs);
    EXPECT_EQ (plainDefault ("lookahead_ms"), defaults.lookaheadMs);
    // The model keeps the filter corners in double precision, so they are narrowed to float before
    // the exact comparison.
    EXPECT_EQ (plainDefault ("sc_lo_hz"), (float) defaults.keyLowCutHz);
    EXPECT_EQ (plainDefault ("sc_hi_hz"), (float) defaults.keyHighCutHz);
    EXPECT_EQ (plainDefault ("sc_gain_db"), defaults.sidechainGainDb);
    EXPECT_EQ (plainDefault ("hysteresis_db"), defaults.hysteresisDb);
    EXPECT_EQ (plainDefault ("output_db"), defaults.outputDb);
}
