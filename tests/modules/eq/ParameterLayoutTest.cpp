/*
 * Pins down the plugin's parameter layout: ids, order, ranges, defaults and the texts shown and
 * parsed. Each test that needs real parameters builds a LayoutHolder, which hands a freshly
 * created layout to a value tree state so that the parameters can be reached by index or by id.
 * Bands come first, each with the same 16 parameters in the same order, so parameter k of a band
 * sits at band × 16 + k; four global ones follow. Expected values are spelled out in tables, so an
 * intended change to the layout has to be made here as well.
 */
#include "modules/eq/ParameterLayout.h"
#include "tests/support/UnitTextForms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
using qb::plugin::bandParamId;

// Holds the layout's parameters in a processor so that they can be inspected by index and id.
struct LayoutHolder
{
    LayoutHolder()
    {
        auto layout = qb::plugin::createParameterLayout();
        // The state's constructor adds the parameters to the processor, in the order of the
        // layout; without it getParameters would be empty. The null argument means that there is
        // no undo manager.
        state = std::make_unique<juce::AudioProcessorValueTreeState> (processor, nullptr, "PARAMETERS",
                                                                      std::move (layout));
    }

    // The index must be below the parameter count, and the parameter must be a ranged one, since
    // the result of the cast is used unchecked.
    juce::RangedAudioParameter& at (int index)
    {
        return *dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
    }

    // The id must exist: getParameter returns null for an unknown one, and that null would be
    // dereferenced here.
    juce::RangedAudioParameter& byId (const juce::String& id) { return *state->getParameter (id); }

    // The least a processor has to implement to own parameters; it never plays audio. The member
    // is declared before state, which refers to it, so it is constructed earlier and destroyed
    // later.
    struct Dummy : juce::AudioProcessor
    {
        using juce::AudioProcessor::processBlock;
        const juce::String getName() const override { return "dummy"; }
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
    } processor;
    std::unique_ptr<juce::AudioProcessorValueTreeState> state;
};

juce::String paramId (juce::RangedAudioParameter& p)
{
    return p.getParameterID();
}

// Solves ((centre − start) / (end − start))^skew = 0.5 for the skew. For the attack, (20 − 1) /
// 199 = 0.0955 gives about 0.295. It calculates in float throughout, because the result is later
// compared exactly with the range's stored skew.
float centredSkew (float start, float end, float centre)
{
    return std::log (0.5f) / std::log ((centre - start) / (end - start));
}
} // namespace

TEST (EqParameterLayout, HoldsThe388ParametersInTheirFixedOrder)
{
    LayoutHolder h;
    // 24 bands × 16 parameters + 4 global ones = 388.
    ASSERT_EQ (h.processor.getParameters().size(), 388);

    EXPECT_EQ (paramId (h.at (0)), "b00_active");
    EXPECT_EQ (paramId (h.at (16)), "b01_active");
    // The last band parameter: 23 × 16 + 15 = 383.
    EXPECT_EQ (paramId (h.at (383)), "b23_prop_q");
    EXPECT_EQ (paramId (h.at (384)), "out_gain");
    EXPECT_EQ (paramId (h.at (385)), "gain_scale");
    EXPECT_EQ (paramId (h.at (386)), "global_bypass");
    EXPECT_EQ (paramId (h.at (387)), "auto_gain");

    for (int band = 0; band < 24; ++band)
        for (int k = 0; k < 16; ++k)
        {
            // Walks through every band position, so a parameter inserted, removed or moved within
            // a band fails at the first index it shifts.
            auto& p = h.at (band * 16 + k);
            ASSERT_EQ (paramId (p), bandParamId (band, qb::plugin::kBandParamNames[k]));
            EXPECT_EQ (p.getVersionHint(), 1);
            EXPECT_TRUE (p.isAutomatable());
            EXPECT_FALSE (p.isMetaParameter());
        }
}

TEST (EqParameterLayout, BandIdentifiersAreZeroFilledButNeverTruncated)
{
    EXPECT_EQ (bandParamId (0, "freq"), "b00_freq");
    EXPECT_EQ (bandParamId (7, "gain"), "b07_gain");
    EXPECT_EQ (bandParamId (23, "dyn_threshold"), "b23_dyn_threshold");
    // Two digits are the least width, not a fixed one: a third digit is kept, so ids of large
    // indices can't collide.
    EXPECT_EQ (bandParamId (100, "freq"), "b100_freq");
}

TEST (EqParameterLayout, EveryParameterHasItsRangeDefaultNameAndLabel)
{
    struct Row
    {
        const char* id;
        const char* name;
        float start, end, skew, def;
        const char* unit; // what its text ends with; the parameter has no unit label
        bool isBool, isChoice;
        int numSteps;
    };
    const float qSkew = centredSkew (0.025f, 40.0f, 0.7071f);
    const float atkSkew = centredSkew (1.0f, 200.0f, 20.0f);
    const float relSkew = centredSkew (10.0f, 1000.0f, 150.0f);
    // Continuous parameters have no step count of their own and report JUCE's default, so the
    // table takes it from there.
    const int floatSteps = juce::AudioProcessor::getDefaultNumParameterSteps();
    // Bands 7 and 23 appear next to band 0 to show that the number in the id and in the name
    // follows the band, without padding in the name.
    const Row rows[] = {
        {"b00_active", "Band 0 Active", 0, 1, 1, 0, "", true, false, 2},
        {"b00_type", "Band 0 Type", 0, 7, 1, 0, "", false, true, 8},
        {"b00_freq", "Band 0 Frequency", 10, 30000, 0.25f, 1000, "Hz", false, false, floatSteps},
        {"b07_freq", "Band 7 Frequency", 10, 30000, 0.25f, 1000, "Hz", false, false, floatSteps},
        {"b00_gain", "Band 0 Gain", -30, 30, 1, 0, "dB", false, false, floatSteps},
        {"b23_q", "Band 23 Q", 0.025f, 40, qSkew, 0.7071f, "", false, false, floatSteps},
        {"b00_shape", "Band 0 Shape", 0, 1, 1, 0.5f, "", false, false, floatSteps},
        {"b00_slope", "Band 0 Slope", 12, 96, 1, 12, "dB/oct", false, false, floatSteps},
        {"b00_placement", "Band 0 Placement", 0, 4, 1, 0, "", false, true, 5},
        {"b00_bypass", "Band 0 Bypass", 0, 1, 1, 0, "", true, false, 2},
        {"b00_dyn_active", "Band 0 Dynamics Active", 0, 1, 1, 0, "", true, false, 2},
        {"b00_dyn_range", "Band 0 Dynamics Range", -30, 30, 1, 0, "dB", false, false, floatSteps},
        {"b00_dyn_auto", "Band 0 Dynamics Auto", 0, 1, 1, 1, "", true, false, 2},
        {"b00_dyn_threshold", "Band 0 Dynamics Threshold", -60, 0, 1, -30, "dB", false, false, floatSteps},
        {"b00_dyn_attack", "Band 0 Dynamics Attack", 1, 200, atkSkew, 20, "ms", false, false, floatSteps},
        {"b00_dyn_release", "Band 0 Dynamics Release", 10, 1000, relSkew, 150, "ms", false, false,
         floatSteps},
        {"b23_prop_q", "Band 23 Proportional Q", 0, 1, 1, 1, "", true, false, 2},
        {"out_gain", "Output Gain", -24, 24, 1, 0, "dB", false, false, floatSteps},
        {"gain_scale", "Gain Scale", 0, 200, 1, 100, "%", false, false, floatSteps},
        {"global_bypass", "Global Bypass", 0, 1, 1, 0, "", true, false, 2},
        {"auto_gain", "Auto Gain", 0, 1, 1, 0, "", true, false, 2},
    };

    LayoutHolder h;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.id);
        auto& p = h.byId (r.id);
        const auto& range = p.getNormalisableRange();
        EXPECT_EQ (p.getName (100), r.name);
        EXPECT_EQ (p.getLabel(), "");
        // The unit is checked on the text of the default value, since the label that would
        // normally hold it is empty.
        EXPECT_TRUE (qb::test::endsWithUnit (p.getText (p.getDefaultValue(), 0), r.unit))
            << p.getText (p.getDefaultValue(), 0);
        EXPECT_EQ (range.start, r.start);
        EXPECT_EQ (range.end, r.end);
        EXPECT_EQ (range.skew, r.skew); // bit for bit: the rack compares sources this way
        EXPECT_FALSE (range.symmetricSkew);
        EXPECT_EQ (p.isBoolean(), r.isBool);
        EXPECT_EQ (p.getNumSteps(), r.numSteps);
        // getDefaultValue is a position from 0 to 1. It has to go back through the range, skew
        // included, before it can be compared with the plain default, hence the tolerance of a few
        // float steps.
        EXPECT_FLOAT_EQ (p.convertFrom0to1 (p.getDefaultValue()), r.def);
        // An interval of 0 means that values are continuous. Switches and choices move in whole
        // steps and are left out.
        if (!r.isBool && !r.isChoice)
        {
            EXPECT_EQ (range.interval, 0.0f);
        }
        EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (&p) != nullptr, r.isChoice);
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (&p) != nullptr, r.isBool);
    }
}

TEST (EqParameterLayout, StoredSkewsPutTheirCentresAtMidTravel)
{
    LayoutHolder h;
    struct Row
    {
        const char* id;
        float atHalf;
        float tolerance;
    };
    // The frequency is the exception: its skew is a fixed 0.25 and not derived from a centre, so
    // half travel is 0.5^4 = 0.0625 of the range, about 1884.4 Hz. The others must land on their
    // centre, and the unskewed gain on 0 dB.
    const Row rows[] = {
        {"b00_freq", 10.0f + 29990.0f * 0.0625f, 0.01f},
        {"b00_q", 0.7071f, 1.0e-4f},
        {"b00_dyn_attack", 20.0f, 1.0e-3f},
        {"b00_dyn_release", 150.0f, 1.0e-2f},
        {"b00_gain", 0.0f, 1.0e-6f},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.id);
        EXPECT_NEAR (h.byId (r.id).convertFrom0to1 (0.5f), r.atHalf, r.tolerance);
    }
    // The way back for the same skew: (990 / 29990)^0.25 = 0.42625.
    EXPECT_NEAR (h.byId ("b00_freq").convertTo0to1 (1000.0f), 0.42625f, 1.0e-4f);
}

TEST (EqParameterLayout, ValuesAndTextsConvertBothWays)
{
    struct Row
    {
        const char* id;
        float plain;
        const char* text;
        const char* parsed; // text fed back in
        float parsedPlain;
    };
    // Each row tests two independent directions: `plain` must be shown as `text`, and `parsed`
    // must be read as `parsedPlain`. Several plain values lie a rounding error away from a limit,
    // such as −29.9999943, and must still show as the round number. Inputs outside the range end
    // at its limit, and other units are converted, so "0.2 s" becomes 200 ms.
    const Row rows[] = {
        {"b00_freq", 30000.0f, "30.0 kHz", "4.20 kHz", 4200.0f}, // one frequency text everywhere
        // A bare number reads in the unit the parameter's text shows: "5.00 kHz" at its default.
        {"b05_freq", 10.0f, "10 Hz", "5", 5000.0f},
        {"b05_freq", 10.0f, "10 Hz", "5 Hz", 10.0f}, // clamped to the range
        // Every number as the EQ's controls write it, never the float's own seven decimals, and
        // with its unit, which some hosts show nowhere else.
        {"b00_gain", -6.5f, "-6.5 dB", "3.25", 3.25f},
        {"b00_gain", -29.9999943f, "-30.0 dB", "-6.5 dB", -6.5f},
        {"out_gain", 24.0f, "24.0 dB", "99", 24.0f}, // parsed values are clamped to the range
        {"gain_scale", 0.0f, "0 %", "-5", 0.0f},
        {"gain_scale", 123.456f, "123 %", "50 %", 50.0f},
        {"b00_slope", 24.0f, "24 dB/oct", "48", 48.0f},
        {"b00_slope", 12.0000086f, "12 dB/oct", "36 dB/oct", 36.0f},
        {"b00_q", 0.0250000004f, "0.03", "0.7071", 0.7071f},
        {"b00_q", 0.70710677f, "0.71", "2", 2.0f},
        {"b00_shape", 1.0e-7f, "0.00", "0.5", 0.5f},
        {"b00_dyn_attack", 1.0000001f, "1.0 ms", "20 ms", 20.0f},
        {"b00_dyn_release", 137.482f, "137 ms", "0.2 s", 200.0f},
        {"b00_dyn_threshold", -59.9999924f, "-60.0 dB", "-30", -30.0f},
        {"b00_active", 1.0f, "On", "off", 0.0f},
        {"auto_gain", 0.0f, "Off", "On", 1.0f},
        {"b00_type", 7.0f, "TiltShelf", "HighPass", 3.0f},
        {"b03_type", 0.0f, "Bell", "Notch", 5.0f},
        {"b00_placement", 4.0f, "Side", "Mid", 3.0f},
        {"b00_placement", 0.0f, "Stereo", "Left", 1.0f},
    };

    LayoutHolder h;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.id) + " " + r.text);
        auto& p = h.byId (r.id);
        // A parameter formats its position from 0 to 1, so the plain value is converted first.
        // 1024 is a maximum length far above any of these texts, so nothing is cut off.
        EXPECT_EQ (p.getText (p.convertTo0to1 (r.plain), 1024), r.text);
        // The parsed number comes back through the position as well; the tolerance takes up the
        // rounding of that round trip.
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (r.parsed)), r.parsedPlain, 1.0e-3f);
    }
}

TEST (EqParameterLayout, ChoiceListsNameEveryIndex)
{
    // A choice parameter's value is the index into this list, so the order matters as much as the
    // names: an entry inserted in the middle would make a stored 3 mean something other than
    // HighPass.
    EXPECT_EQ (qb::plugin::kFilterTypeChoices.joinIntoString (","),
               "Bell,LowShelf,HighShelf,HighPass,LowPass,Notch,BandPass,TiltShelf");
    EXPECT_EQ (qb::plugin::kPlacementChoices.joinIntoString (","), "Stereo,Left,Right,Mid,Side");
}

TEST (EqParameterLayout, EveryBandStartsFromTheSameDefaults)
{
    LayoutHolder h;
    for (int k = 0; k < 16; ++k)
    {
        // Band 0 is the yardstick. The defaults are compared as positions and exactly, which works
        // because the same parameter is meant to have the same range in each band.
        const float first = h.at (k).getDefaultValue();
        for (int band = 1; band < 24; ++band)
            ASSERT_EQ (h.at (band * 16 + k).getDefaultValue(), first) << band << " " << k;
    }
}
