/*
 * Pins down the parameter set that createParameterLayout() builds: its order, ids, names, ranges
 * and defaults, and how values become texts and texts become values. The AttackLayout fixture
 * hosts a fresh layout for a test, so values changed in one test cannot reach another. The tests
 * mostly walk tables of rows, and SCOPED_TRACE puts the row into a failure message. The
 * conversions run through the parameter's normalised 0 to 1 form in both directions, as a host
 * would use them, without writing the parameter.
 */
#include "modules/attack/ParameterLayout.h"
#include "rack/engine/schema/LayoutHost.h"

#include <gtest/gtest.h>

namespace
{
struct AttackLayout : ::testing::Test
{
    qb::rack::schema::LayoutHost host{qb::attack::createParameterLayout()};

    // The result of getParameter() is dereferenced at once and is null for an unknown id, so a row
    // must name an id that exists in the layout.
    juce::RangedAudioParameter& param (const char* id) { return *host.state().getParameter (id); }

    // Parses the text to a normalised value and converts that back to plain units. The conversions
    // limit to the range and snap to its interval, so "2k" typed into split1 comes back as 400,
    // its maximum. The parameter's own value stays as it was.
    float parsed (const char* id, const juce::String& text)
    {
        auto& p = param (id);
        return p.convertFrom0to1 (p.getValueForText (text));
    }
};
} // namespace

TEST_F (AttackLayout, HoldsTwentyOneParametersBandByBandThenCrossoversMixAndBypass)
{
    const auto& params = host.getParameters();
    // An ASSERT, because the indexing below reads up to params[20] and must not run on a shorter
    // list.
    ASSERT_EQ (params.size(), 21);

    struct Row
    {
        int position; // from 1
        const char* id;
        const char* name;
    };
    // A band b fills positions 4b + 1 to 4b + 4 in the order Attack, Sustain, Sens, On: b2Sustain
    // is 4 × 2 + 2 = 10. The table samples the bands and lists the five parameters after them in
    // full.
    const Row rows[]{
        {1, "b0Attack", "Low Attack"},      {2, "b0Sustain", "Low Sustain"},
        {3, "b0Sens", "Low Sensitivity"},   {4, "b0On", "Low On"},
        {5, "b1Attack", "Low Mid Attack"},  {10, "b2Sustain", "High Mid Sustain"},
        {15, "b3Sens", "High Sensitivity"}, {16, "b3On", "High On"},
        {17, "split1", "Split Low"},        {18, "split2", "Split Mid"},
        {19, "split3", "Split High"},       {20, "mix", "Mix"},
        {21, "bypass", "Bypass"},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        // The host's list holds base class pointers without getParameterID(), hence the cast; the
        // ASSERT below stops before a null pointer is used.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[row.position - 1]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), row.id);
        // 100 is the maximum length, well above the longest name here, so nothing is cut off.
        EXPECT_EQ (p->getName (100), row.name);
        // The unit is already part of the value's text, as in "150 Hz", so the label stays empty.
        EXPECT_EQ (p->getLabel(), "");
        EXPECT_EQ (p->getVersionHint(), 1);
    }

    for (int band = 0; band < 4; ++band)
    {
        // Ties the names to bandName() and the ids to kOnIds: for band 2 these are params[8] and
        // params[11].
        EXPECT_EQ (params[band * 4]->getName (100), juce::String (qb::attack::bandName (band)) + " Attack");
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (params[band * 4 + 3])->getParameterID(),
                   qb::attack::kOnIds[band]);
    }
}

TEST_F (AttackLayout, RangesSkewsAndDefaults)
{
    struct Row
    {
        const char* id;
        float start, end, interval, skew, defaultValue;
    };
    const Row rows[]{
        {"b0Attack", -1.0f, 1.0f, 0.001f, 1.0f, 0.0f},   {"b3Sustain", -1.0f, 1.0f, 0.001f, 1.0f, 0.0f},
        {"b1Sens", 0.0f, 1.0f, 0.001f, 1.0f, 0.5f},      {"split1", 40.0f, 400.0f, 0.1f, 0.5f, 150.0f},
        {"split2", 200.0f, 2500.0f, 0.1f, 0.5f, 800.0f}, {"split3", 1200.0f, 14000.0f, 0.1f, 0.5f, 5000.0f},
        {"mix", 0.0f, 1.0f, 0.001f, 1.0f, 1.0f},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto& p = param (row.id);
        const auto& range = p.getNormalisableRange();
        // These are exact float comparisons, so the layout must use the very same constants.
        EXPECT_EQ (range.start, row.start);
        EXPECT_EQ (range.end, row.end);
        EXPECT_EQ (range.interval, row.interval);
        EXPECT_EQ (range.skew, row.skew);
        EXPECT_FALSE (range.symmetricSkew);
        // getDefaultValue() is normalised, so it is converted before comparing. For split1, 150
        // lies 110/360 = 0.306 of the way up, which the skew of 0.5 turns into about 0.553;
        // converting back squares that and snaps it to the 0.1 step, giving 150 again.
        EXPECT_EQ (p.convertFrom0to1 (p.getDefaultValue()), row.defaultValue);
    }

    for (const auto* id : qb::attack::kOnIds)
    {
        EXPECT_TRUE (param (id).isBoolean());
        EXPECT_EQ (param (id).getDefaultValue(), 1.0f);
    }
    EXPECT_EQ (param ("bypass").getDefaultValue(), 0.0f);
}

TEST_F (AttackLayout, FreshSetReadsItsDefaultTexts)
{
    const std::pair<const char*, const char*> rows[]{
        {"b0Attack", "0 %"},    {"b2Sustain", "0 %"}, {"b3Sens", "50 %"},
        {"b1On", "On"},         {"split1", "150 Hz"}, {"split2", "800 Hz"},
        {"split3", "5.00 kHz"}, {"mix", "100 %"},     {"bypass", "Off"},
    };

    for (const auto& [id, text] : rows)
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (param (id).getCurrentValueAsText(), text);
    }
}

TEST_F (AttackLayout, ValuesReadAsTexts)
{
    struct Row
    {
        const char* id;
        float plain;
        const char* text;
    };
    // Rounding comes before the choice of sign and unit: −0.4 % rounds to 0 and loses its minus,
    // and 999.6 Hz rounds to 1000 and so reads as kHz. A plus sign appears on Attack but not on
    // Sens or Mix, which have no negative side. The kHz texts keep three digits, 5.00 but 12.3.
    const Row rows[]{
        {"b0Attack", 0.25f, "+25 %"},
        {"b0Attack", 0.0f, "0 %"},
        {"b0Attack", -0.333f, "-33 %"},
        {"b0Attack", 0.125f, "+13 %"}, // 12.5 → 13: halves away from zero
        {"b0Attack", -0.126f, "-13 %"},
        {"b0Attack", -0.004f, "0 %"},
        {"b0Attack", 1.0f, "+100 %"},
        {"b0Sens", 0.5f, "50 %"},
        {"b0Sens", 0.125f, "13 %"}, // halves away from zero, as every
                                    // percentage
        {"mix", 0.135f, "14 %"},
        {"mix", 1.0f, "100 %"},
        {"split1", 150.0f, "150 Hz"},
        {"split2", 999.6f, "1.00 kHz"},
        {"split2", 1000.0f, "1.00 kHz"},
        {"split3", 5000.0f, "5.00 kHz"},
        {"split3", 12345.6f, "12.3 kHz"},
        {"split1", 150.5f, "151 Hz"}, // halves away from zero
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " " + juce::String (row.plain));
        auto& p = param (row.id);
        EXPECT_EQ (p.getText (p.convertTo0to1 (row.plain), 0), row.text);
        EXPECT_EQ (p.getText (p.convertTo0to1 (row.plain), 3), row.text); // the maximum length is ignored
    }
}

TEST_F (AttackLayout, TypedTextsLandOnLimitedValues)
{
    struct Row
    {
        const char* id;
        const char* text;
        float landed; // after the parameter limits the parsed value and snaps it
    };
    // A bare "-40" counts as percent, like the text with the sign. The same "2k" lands on 2000 in
    // split2 but on 400 in split1, because the limit is the parameter's own.
    const Row rows[]{
        {"b0Attack", "+25 %", 0.25f}, {"b0Attack", "-40", -0.4f}, {"b0Attack", "-150 %", -1.0f},
        {"b0Attack", "abc", 0.0f},    {"mix", "50 %", 0.5f},      {"b2Sens", "x7y5", 0.5f}, // no value: kept
        {"split2", "2k", 2000.0f},    {"split1", "2k", 400.0f},   {"split2", "1.5 kHz", 1500.0f},
        {"split2", "800 Hz", 800.0f}, {"split2", "-900", 200.0f}, // limited to the range
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " '" + row.text + "'");
        // 0.05 is half the 0.1 Hz step of the splits, which leaves room for float error in the
        // skewed conversion there and back.
        EXPECT_NEAR (parsed (row.id, row.text), row.landed, 0.05f);
    }
}

// An index outside 0 to 3 is moved to the nearest end, −1 to band 0 and 7 to band 3, so a caller
// gets a name for a bad index too.
TEST (AttackBandName, LimitsTheIndexToTheFourBands)
{
    // bandName() returns a C string, so the characters are compared; EXPECT_EQ would compare the
    // pointers.
    EXPECT_STREQ (qb::attack::bandName (-1), "Low");
    EXPECT_STREQ (qb::attack::bandName (0), "Low");
    EXPECT_STREQ (qb::attack::bandName (1), "Low Mid");
    EXPECT_STREQ (qb::attack::bandName (2), "High Mid");
    EXPECT_STREQ (qb::attack::bandName (3), "High");
    EXPECT_STREQ (qb::attack::bandName (7), "High");
}
