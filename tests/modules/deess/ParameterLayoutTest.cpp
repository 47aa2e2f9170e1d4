/*
 * Pins down the De-Ess parameter layout as hosts and stored sessions see it: the order and IDs,
 * the exact ranges and skews, the choice entries, and the text shown for values and read back.
 * Each test puts a fresh layout into a DummyProcessor and looks parameters up there by ID or
 * position. The float table drives the bit-exact comparison, while the smaller tables inside the
 * tests check what follows from it, such as the value at mid-travel or the displayed text.
 */
#include "modules/deess/ParameterLayout.h"
#include "modules/deess/DeEssParams.h"

#include "tests/support/LayoutChecks.h"
#include "tests/support/LayoutHolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
/** Instantiates the layout in a value tree state, as the processor does. */
struct DummyProcessor : qb::test::LayoutHolder
{
    DummyProcessor()
        : LayoutHolder (deess::createParameterLayout())
    {
    }
};

using FloatRow = qb::test::LayoutParameterRow;

// Skews are the stored single-precision values; each puts the default at mid-travel.
const FloatRow kFloatRows[] = {
    {"threshold_db", "Threshold", -80.0f, 0.0f, 1.20471036f, -35.0f, "dB"},
    {"lookahead_ms", "Lookahead", 0.0f, 15.0f, 3.1062839f, 12.0f, "ms"},
    {"range_db", "Range", 0.0f, 24.0f, 1.0f, 12.0f, "dB"},
    {"release_ms", "Release", 20.0f, 500.0f, 0.386852801f, 100.0f, "ms"},
    {"character", "Character", 0.0f, 1.0f, 1.0f, 1.0f, ""},
    {"band_lo_hz", "Band Low", 1000.0f, 12000.0f, 0.533484399f, 4000.0f, "Hz"},
    {"band_hi_hz", "Band High", 2000.0f, 20000.0f, 0.8547557f, 10000.0f, "Hz"},
    {"attack_ms", "Attack", 0.1f, 20.0f, 0.223878935f, 1.0f, "ms"},
    {"stereo_link", "Stereo Link", 0.0f, 1.0f, 1.0f, 1.0f, "%"},
    {"mix", "Mix", 0.0f, 1.0f, 1.0f, 1.0f, "%"},
    {"output_db", "Output", -12.0f, 12.0f, 1.0f, 0.0f, "dB"},
};

} // namespace

TEST (DeEssParameterLayout, holdsFourteenParametersInTheStoredOrderWithVersionHintOne)
{
    DummyProcessor p;
    // The eleven floats of the table above and the three choices, which sit together after
    // band_hi_hz. Positions are compared one by one, so inserting or moving a parameter fails here
    // even if its ID and range are right.
    const char* expected[] = {"threshold_db", "lookahead_ms", "range_db",    "release_ms", "character",
                              "band_lo_hz",   "band_hi_hz",   "detect_mode", "band_mode",  "channel_mode",
                              "attack_ms",    "stereo_link",  "mix",         "output_db"};
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 14);
    for (int i = 0; i < 14; ++i)
    {
        // The parameter list hands out base pointers, and the cast gives access to the ID.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), expected[i]) << "position " << i + 1;
        EXPECT_EQ (withId->getVersionHint(), 1);
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isMetaParameter());
    }
}

TEST (DeEssParameterLayout, floatRangesDefaultsAndLabelsMatchTheTableBitForBit)
{
    DummyProcessor p;
    for (const auto& row : kFloatRows)
    {
        SCOPED_TRACE (row.id);
        qb::test::expectFloatParameterBitExact (p.param (row.id), row);
        EXPECT_FALSE (p.param (row.id).isDiscrete());
        EXPECT_FALSE (p.param (row.id).isBoolean());
    }
}

TEST (DeEssParameterLayout, skewedDefaultsSitAtMidTravelAndTheBottomOfHighSkewsIsShort)
{
    DummyProcessor p;
    struct Row
    {
        const char* id;
        float normalised, expected, tolerance;
    };
    // A travel position p maps to start + (end - start) * p^(1/skew). For the lookahead 0.5 gives
    // 0.8 of 15 ms, which is 12, and 0.25 gives 0.64 of it, which is 9.6. With a skew above 1 the
    // lowest quarter of the travel therefore covers more than half of the range.
    const Row rows[] = {
        {"threshold_db", 0.5f, -35.0f, 1.0e-4f}, {"lookahead_ms", 0.5f, 12.0f, 1.0e-4f},
        {"release_ms", 0.5f, 100.0f, 1.0e-3f},   {"band_lo_hz", 0.5f, 4000.0f, 0.05f},
        {"band_hi_hz", 0.5f, 10000.0f, 0.05f},   {"attack_ms", 0.5f, 1.0f, 1.0e-5f},
        {"threshold_db", 0.25f, -54.69f, 0.01f}, {"lookahead_ms", 0.25f, 9.6f, 0.05f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " at " + juce::String (row.normalised));
        EXPECT_NEAR (p.param (row.id).convertFrom0to1 (row.normalised), row.expected, row.tolerance);
    }
    // The model's constants must agree with the defaults found at mid-travel above.
    EXPECT_EQ (deess::model::kThresholdDefaultDb, -35.0f);
    EXPECT_EQ (deess::model::kDefaultLookaheadMs, 12.0f);
}

TEST (DeEssParameterLayout, choicesHaveTwoNamedEntriesDefaultingToTheFirstAndParseBack)
{
    DummyProcessor p;
    struct Row
    {
        const char* id;
        const char* name;
        const char* first;
        const char* second;
    };
    const Row rows[] = {{"detect_mode", "Detect Mode", "Voice", "FullBand"},
                        {"band_mode", "Band Mode", "Split", "Wide"},
                        {"channel_mode", "Channel Mode", "Stereo", "MidSide"}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto* c = dynamic_cast<juce::AudioParameterChoice*> (&p.param (row.id));
        ASSERT_NE (c, nullptr);
        // AudioParameterChoice overrides the text and step functions as private members, so they
        // are called through the base class, where they are public.
        juce::RangedAudioParameter& base = *c;
        EXPECT_EQ (c->getName (100), row.name);
        EXPECT_EQ (c->choices, juce::StringArray ({row.first, row.second}));
        EXPECT_EQ (c->getIndex(), 0);
        EXPECT_EQ (base.getNumSteps(), 2);
        // With two entries, normalised 0 is the first and 1 is the second.
        EXPECT_EQ (base.getText (0.0f, 0), row.first);
        EXPECT_EQ (base.getText (1.0f, 0), row.second);
        // The second entry's text has to lead back to index 1, the value that code comparing the
        // mode with 1 relies on.
        EXPECT_EQ (c->convertFrom0to1 (base.getValueForText (row.second)), 1.0f);
    }
}

TEST (DeEssParameterLayout, floatsShowTheirNumbersAsTheEditorWritesThemAndReadThemBack)
{
    DummyProcessor p;
    struct Row
    {
        const char* id;
        float plain;
        const char* text;
    };
    // Several values sit just off a round number or a range end, to test the rounding. The
    // lookahead of 0.0836748 shows as 0.1, which reads back as a slightly different value, so the
    // round trip below compares texts and not numbers.
    const Row rows[] = {
        {"threshold_db", -35.0f, "-35.0 dB"},
        {"threshold_db", -79.9998779f, "-\xe2\x88\x9e dB"},
        {"band_hi_hz", 10000.0f, "10.0 kHz"},
        {"mix", 0.5f, "50 %"},
        {"character", 0.5f, "0.50"},
        {"attack_ms", 0.1f, "0.10 ms"}, // two decimals, as the editor writes the attack
        {"release_ms", 20.0f, "20.0 ms"},
        {"lookahead_ms", 0.0836748f, "0.1 ms"},
        {"output_db", -11.9999971f, "-12.0 dB"},
        {"range_db", 2.4e-6f, "0.0 dB"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto& param = p.param (row.id);
        // The row texts are UTF-8, and one has bytes beyond ASCII, which the plain juce::String
        // constructor for char pointers does not accept.
        const auto text = juce::String::fromUTF8 (row.text);
        EXPECT_EQ (param.getText (param.convertTo0to1 (row.plain), 0), text);
        // What the text shows, typed back, shows the same text.
        EXPECT_EQ (param.getText (param.getValueForText (text), 0), text);
    }
    // Typed text outside the range is limited to it.
    auto& range = p.param ("range_db");
    EXPECT_EQ (range.convertFrom0to1 (range.getValueForText ("99 dB")), 24.0f);
}

TEST (DeEssParameterLayout, everyCallBuildsNewParameterObjects)
{
    // A processor owns its parameters and deletes them, so two that are alive together must not
    // share any object.
    DummyProcessor a, b;
    EXPECT_NE (&a.param ("mix"), &b.param ("mix"));
}
