/*
 * Checks the parameter layout of the Color module by building a real value tree state from it and
 * reading the parameters back. A small processor owns that state, and the fixture gives each test
 * a new one, so values set in one test never reach another. The first test compares the parameters
 * with the parameterSpecs table by index; the others check how values become text and how typed
 * text becomes values. Conversions pass through the normalised 0 to 1 form, so a wrong range would
 * also show up in the text tests.
 */
#include "modules/color/ParameterLayout.h"

#include <gtest/gtest.h>

namespace
{
// The smallest processor that can hold a value tree state built from the layout.
struct LayoutHost final : juce::AudioProcessor
{
    // The state's constructor hands the layout's parameters to this processor, so getParameters()
    // is filled once construction ends.
    LayoutHost()
        : state (*this, nullptr, "PARAMETERS", qb::color::createParameterLayout())
    {
    }

    // juce::AudioProcessor declares these functions pure virtual, so they must exist before the
    // class can be created; the tests call none of them.
    const juce::String getName() const override { return "LayoutHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // The index must lie inside the parameter list and name a ranged parameter, because the result
    // of the cast is dereferenced without a check.
    juce::RangedAudioParameter& at (int index)
    {
        return *dynamic_cast<juce::RangedAudioParameter*> (getParameters()[index]);
    }

    juce::AudioProcessorValueTreeState state;
};

class ColorParameterLayout : public ::testing::Test
{
protected:
    LayoutHost host;
};

TEST_F (ColorParameterLayout, holdsTheSixteenParametersInTableOrderWithVersionOneIds)
{
    const auto& params = host.getParameters();
    // A wrong count ends the test here, because the loop below uses one index for both the
    // parameters and the table.
    ASSERT_EQ (params.size(), qb::color::kNumParameters);

    for (int i = 0; i < qb::color::kNumParameters; ++i)
    {
        const auto& spec = qb::color::parameterSpecs[(size_t) i];
        SCOPED_TRACE (spec.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), juce::String (spec.id));
        EXPECT_EQ (p->getName (100), juce::String (spec.name));
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_FALSE (p->isOrientationInverted());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        // The default is held in normalised form and is mapped back before the comparison. On a
        // range of -1 to 1, a default of 0 is held as 0.5 and must return as exactly 0.
        EXPECT_EQ (p->convertFrom0to1 (p->getDefaultValue()), spec.defaultValue);

        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, spec.min);
        EXPECT_EQ (range.end, spec.max);

        const bool isChoice = dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr;
        const bool isBool = dynamic_cast<juce::AudioParameterBool*> (p) != nullptr;
        // The choice parameter sits at index 0, and the remaining discrete entries must be
        // booleans. Comparing flags also catches a continuous parameter that was built as one of
        // these types.
        EXPECT_EQ (isChoice, i == 0);
        EXPECT_EQ (isBool, spec.discrete && i != 0);
        // Interval 0 means no snapping and skew 1 a linear mapping. The label stays empty because
        // the value text already carries its unit, which a host showing both would print twice.
        if (!spec.discrete)
        {
            EXPECT_EQ (range.interval, 0.0f);
            EXPECT_EQ (range.skew, 1.0f);
            EXPECT_FALSE (range.symmetricSkew);
            EXPECT_EQ (p->getLabel(), juce::String());
        }
    }

    EXPECT_EQ (host.at (14).getParameterID(), "bypass");
    // The position of a text is the style's value: Preamp is 0, Tube 1 and Tape 2.
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (host.at (0)).choices,
               juce::StringArray ({"Preamp", "Tube", "Tape"}));
}

TEST_F (ColorParameterLayout, freshSetReadsTheDefaultTexts)
{
    const char* expected[] = {"Preamp", "25 %",   "0",     "0",   "Off",      "0",   "100 %", "0.0 dB",
                              "Off",    "0.0 dB", "20 Hz", "Off", "20.0 kHz", "Off", "Off",   "Off"};
    for (int i = 0; i < qb::color::kNumParameters; ++i)
    {
        SCOPED_TRACE (qb::color::parameterSpecs[(size_t) i].id);
        auto& p = host.at (i);
        EXPECT_EQ (p.getCurrentValueAsText(), juce::String (expected[i]));
    }
}

TEST_F (ColorParameterLayout, valueTextsFollowEachParameterKind)
{
    // Drive, mix and the three bipolar controls read whole hundredths at any value, also between
    // steps and near 0 (never the float's digits, an exponent or "-0"); halves away from zero.
    struct Row
    {
        const char* id;
        float value;
        const char* text;
    };
    // 0.125 is 12.5 hundredths and shows as 13, while -0.125 shows as -13. -0.004 rounds to zero
    // and must lose its sign. Kilohertz texts keep three digits, as in 3.00 and 12.3.
    const Row rows[] = {
        {"drive", 0.25f, "25 %"},
        {"drive", 0.123456f, "12 %"},
        {"drive", 0.123457f, "12 %"},
        {"drive", 0.125f, "13 %"},
        {"drive", 1.0e-7f, "0 %"},
        {"mix", 1.0f, "100 %"},
        {"mix", 0.123288f, "12 %"},
        {"mix", 0.999996f, "100 %"},
        {"character", -1.0f, "-100"},
        {"character", 0.25f, "25"},
        {"character", -0.753086f, "-75"},
        {"character", 1.0e-7f, "0"},
        {"dynamics", 0.5f, "50"},
        {"dynamics", -0.753086f, "-75"},
        {"dynamics", -0.004f, "0"},
        {"tone", -0.333f, "-33"},
        {"tone", -0.753086f, "-75"},
        {"tone", -0.125f, "-13"},
        {"tone", -2.0e-6f, "0"},
        {"outputDb", -3.0f, "-3.0 dB"},
        {"inputDb", 17.96f, "18.0 dB"},
        {"inputDb", 0.04f, "0.0 dB"},
        {"lowCutHz", 20.0f, "20 Hz"},
        {"lowCutHz", 123.5f, "124 Hz"},
        {"highCutHz", 3000.0f, "3.00 kHz"},
        {"highCutHz", 12345.0f, "12.3 kHz"},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " " + juce::String (row.value));
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (host.state.getParameter (row.id));
        ASSERT_NE (p, nullptr);
        // The length limit of 4 must not cut the text: "12.3 kHz" has eight characters and is
        // expected whole.
        EXPECT_EQ (p->getText (p->convertTo0to1 (row.value), 4), juce::String (row.text));
    }
}

TEST_F (ColorParameterLayout, typedTextIsReadInTheShownUnitsAndLimitedToTheRange)
{
    struct Row
    {
        const char* id;
        const char* text;
        float expected;
    };
    // Percent controls divide by 100 with or without the sign. "1.5k" means 1500 Hz and stops at
    // 350. "1e9" must reach the maximum, whereas reading just its leading 1 would give 0.01. Text
    // without a number gives 1.0 for mix, its value in a fresh host.
    const Row rows[] = {
        {"drive", "25%", 0.25f},      {"drive", "25", 0.25f},
        {"drive", "250", 1.0f},       {"character", "-50", -0.5f},
        {"tone", "10", 0.1f},         {"mix", "abc", 1.0f}, // kept
        {"lowCutHz", "1.5k", 350.0f}, {"lowCutHz", "0.1 kHz", 100.0f},
        {"drive", "1e9", 1.0f},       {"mix", "", 1.0f},
        {"dynamics", "-100", -1.0f},  {"lowCutHz", "150", 150.0f},
        {"lowCutHz", "500", 350.0f},  {"outputDb", "-6 dB", -6.0f},
        {"inputDb", "40", 18.0f},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " '" + row.text + "'");
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (host.state.getParameter (row.id));
        ASSERT_NE (p, nullptr);
        // The tolerance absorbs the rounding of the normalised round trip. Near 350 neighbouring
        // floats lie about 3e-5 apart, so there it amounts to an exact match.
        EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText (row.text)), row.expected, 1.0e-5f);
    }
}

} // namespace
