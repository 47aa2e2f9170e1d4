/*
 * Pins down the Image parameter layout as a host and a typing user see it: order, ranges,
 * defaults, and the conversion between values and texts in both directions. Each test gets a newly
 * built set of parameters, so it starts from the defaults. The tables hold plain values, while the
 * parameters themselves work in 0 to 1, so the fixture's helpers convert on the way in and out.
 * Typed texts are only converted and never written to a parameter, which keeps the rows of a table
 * independent of each other.
 */
#include "modules/image/ParameterLayout.h"
#include "rack/engine/schema/LayoutHost.h"
#include "tests/support/UnitTextForms.h"

#include <gtest/gtest.h>

namespace
{
struct ImageLayout : ::testing::Test
{
    qb::rack::schema::LayoutHost host{qb::image::createParameterLayout()};

    juce::RangedAudioParameter& param (const char* id) { return *host.state().getParameter (id); }

    // Goes from plain value to normalised value to text, because getText expects the 0 to 1 form.
    // The plain value is therefore subject to the range's rounding before it is printed.
    juce::String textOf (const char* id, float plain)
    {
        auto& p = param (id);
        return p.getText (p.convertTo0to1 (plain), 0);
    }

    /** Plain value a typed text lands on, after the parameter's own range limit and snap. */
    float parsed (const char* id, const juce::String& text)
    {
        // getValueForText returns a normalised value, so limiting to the range has already
        // happened when it is turned back into a plain one: "900" for width comes out as 2.
        auto& p = param (id);
        return p.convertFrom0to1 (p.getValueForText (text));
    }
};
} // namespace

TEST_F (ImageLayout, HoldsFourParametersInOrderWithTheirRangesAndDefaults)
{
    // The rows below are matched to the parameters by index, so a reordering fails even when every
    // id is still present.
    const auto& params = host.getParameters();
    ASSERT_EQ (params.size(), 4);

    struct Row
    {
        const char* id;
        const char* name;
        float start, end, interval, skew, defaultValue;
        const char* unit; // what its text ends with; no parameter has a unit label
    };
    // A skew below 1 gives the low end more of the travel. With 0.4 the mono range's default of
    // 120 Hz sits at (100 / 480)^0.4, about 0.53, instead of the 0.21 of a linear range.
    const Row rows[]{
        {"width", "Width", 0.0f, 2.0f, 0.001f, 1.0f, 1.0f, "%"},
        {"monoHz", "Mono Range", 20.0f, 500.0f, 0.1f, 0.4f, 120.0f, "Hz"},
        {"balance", "Balance", -1.0f, 1.0f, 0.001f, 1.0f, 0.0f, ""},
        {"bypass", "Bypass", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, ""},
    };

    for (int i = 0; i < 4; ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE (row.id);
        // The processor's list holds the general parameter type, while ids and ranges need the
        // ranged one.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getLabel(), "");
        EXPECT_TRUE (qb::test::endsWithUnit (p->getCurrentValueAsText(), row.unit));
        EXPECT_EQ (p->getVersionHint(), 1);
        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, row.start);
        EXPECT_EQ (range.end, row.end);
        EXPECT_EQ (range.interval, row.interval);
        EXPECT_EQ (range.skew, row.skew);
        EXPECT_FALSE (range.symmetricSkew);
        // The default is stored normalised, so it is converted back before the comparison, which
        // is exact and so also proves that the round trip loses nothing for these values.
        EXPECT_EQ (p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue);
        EXPECT_TRUE (p->isAutomatable());
    }
    EXPECT_TRUE (param ("bypass").isBoolean());
}

TEST_F (ImageLayout, FreshSetReadsItsDefaultTexts)
{
    EXPECT_EQ (param ("width").getCurrentValueAsText(), "100.0 %");
    EXPECT_EQ (param ("monoHz").getCurrentValueAsText(), "120 Hz");
    EXPECT_EQ (param ("balance").getCurrentValueAsText(), "C");
    EXPECT_EQ (param ("bypass").getCurrentValueAsText(), "Off");
}

TEST_F (ImageLayout, ValuesReadAsTexts)
{
    struct Row
    {
        const char* id;
        float plain;
        const char* text;
    };
    // Width prints as a percentage with one decimal and the mono range as whole hertz. Balance
    // prints a whole percentage whose side comes from the sign, with C around the centre.
    const Row rows[]{
        {"width", 1.0f, "100.0 %"},
        {"width", 0.125f, "12.5 %"},
        {"width", 0.0f, "0.0 %"},
        {"width", 2.0f, "200.0 %"},
        {"monoHz", 20.0f, "Off"},
        {"monoHz", 20.05f, "Off"},  // the single-precision 20.0499992 still reads Off
        {"monoHz", 20.1f, "21 Hz"}, // the next step on the 0.1 grid is raised to 21
        {"monoHz", 20.6f, "21 Hz"},
        {"monoHz", 120.0f, "120 Hz"},
        {"monoHz", 120.5f, "121 Hz"}, // halves away from zero
        {"monoHz", 500.0f, "500 Hz"},
        {"balance", 0.0f, "C"},
        {"balance", 0.004f, "C"},
        {"balance", -0.004f, "C"},
        {"balance", 0.006f, "1 R"}, // on the 0.001 grid 0.005 snaps just below the C threshold
        {"balance", -0.006f, "1 L"},
        {"balance", 0.007f, "1 R"},
        {"balance", -0.3f, "30 L"},
        {"balance", 0.5f, "50 R"},
        {"balance", 0.125f, "12 R"}, // exact half to even
        {"balance", 0.135f, "14 R"}, // 13.5 → 14 (even)
        {"balance", -1.0f, "100 L"},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " " + juce::String (row.plain));
        auto& p = param (row.id);
        EXPECT_EQ (p.getText (p.convertTo0to1 (row.plain), 0), row.text);
        EXPECT_EQ (p.getText (p.convertTo0to1 (row.plain), 2), row.text); // the maximum length is ignored
    }
}

TEST_F (ImageLayout, TypedTextsLandOnLimitedValues)
{
    struct Row
    {
        const char* id;
        const char* text;
        float landed; // after the parameter limits the parsed value and snaps it
    };
    // Width and balance texts are percentages, so "1e2" means 100 % and lands on 1. In "1.2k" the
    // suffix makes 1200 Hz, which is then limited to 500. Balance takes its side from a letter in
    // either case or from a minus sign, and an empty or blank text means centre.
    const Row rows[]{
        {"width", "150 %", 1.5f},   {"width", "50", 0.5f},      {"width", "1e2", 1.0f},
        {"width", "900", 2.0f},     {"width", "-20", 0.0f},     {"width", "1e9", 2.0f},
        {"monoHz", "off", 20.0f},   {"monoHz", "OFF", 20.0f},   {"monoHz", "200 Hz", 200.0f},
        {"monoHz", "1.2k", 500.0f}, {"monoHz", "-50", 20.0f},   {"monoHz", "  -50", 20.0f},
        {"balance", "C", 0.0f},     {"balance", "c", 0.0f},     {"balance", "", 0.0f},
        {"balance", "  ", 0.0f},    {"balance", "30 L", -0.3f}, {"balance", "30l", -0.3f},
        {"balance", "-30", -0.3f},  {"balance", "30 R", 0.3f},  {"balance", "30", 0.3f},
        {"balance", "250 R", 1.0f}, {"balance", "1e9", 1.0f},   {"balance", "-1e9", -1.0f},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " '" + row.text + "'");
        // The tolerance covers single-precision rounding in the conversion and is still ten times
        // finer than the smallest step, 0.001.
        EXPECT_NEAR (parsed (row.id, row.text), row.landed, 1.0e-4f);
    }

    // Text that holds no value leaves each parameter at its value (the defaults here): letters
    // are never stripped to leave digits behind.
    const Row kept[]{
        {"width", "1x5 %", 1.0f}, {"width", "", 1.0f},         {"width", "abc", 1.0f},
        {"monoHz", "-", 120.0f},  {"balance", "30 L R", 0.0f}, {"balance", "x", 0.0f},
    };
    // Here the landed column is the default, since nothing has been written to the parameters.
    // "1x5 %" must not be read as 15 %, nor "30 L R" as one of its two sides.
    for (const auto& row : kept)
    {
        SCOPED_TRACE (juce::String (row.id) + " '" + row.text + "'");
        EXPECT_NEAR (parsed (row.id, row.text), row.landed, 1.0e-4f);
    }
}

TEST_F (ImageLayout, MonoRangeOffTextParsesBackToTheBottom)
{
    // Off has to survive a round trip exactly, or retyping the shown text would move the value off
    // the bottom. A typed value below the range is limited to 20 Hz first and so reads Off too.
    EXPECT_EQ (parsed ("monoHz", textOf ("monoHz", 20.0f)), 20.0f);
    EXPECT_EQ (textOf ("monoHz", parsed ("monoHz", "-50")), "Off");
}
