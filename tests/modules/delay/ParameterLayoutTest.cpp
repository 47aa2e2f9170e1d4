/*
 * Checks the Delay's parameter set through the interface a host uses: the order and ids of the
 * parameters, their ranges and defaults, and the conversion between values and text in both
 * directions. The fixture builds a real value tree state on a stub processor, and its helpers look
 * a parameter up by id, turn a plain value into text, and turn text back into a plain value. Most
 * checks are tables of rows run under SCOPED_TRACE, so a failure names its row. GoogleTest builds
 * a new fixture for each test, so values set in one test never reach another. The tilt text and
 * the cut thresholds are free functions and are tested without the fixture.
 */
#include "modules/delay/ParameterLayout.h"
#include "foundation/parameters/TypedParameter.h"
#include "modules/delay/DelayTiming.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
/** Holds the layout in a value tree state, as the processor does. */
class DelayLayoutTest : public ::testing::Test
{
protected:
    // A value tree state needs an AudioProcessor to own its parameters. This one overrides the
    // pure virtual methods with empty bodies or fixed answers, since no test here processes audio
    // or saves state.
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
    };

    // Must stay declared before `state`, which takes it by reference in its constructor. Members
    // are destroyed in reverse order, so the processor also outlives the state.
    Dummy processor;
    // Building the state adds the layout's parameters to the processor, which is why the order
    // test can read them from `processor.getParameters()`.
    juce::AudioProcessorValueTreeState state{processor, nullptr, "PARAMETERS",
                                             qbdelay_m3::createParameterLayout()};

    // Throws on an unknown id, so the test fails with the id in its message instead of
    // dereferencing null.
    juce::RangedAudioParameter& param (const char* id)
    {
        auto* p = state.getParameter (id);
        if (p == nullptr)
            throw std::runtime_error (std::string ("missing ") + id);
        return *p;
    }

    /** The text of a plain value. Log ranges do not round-trip every float exactly, so this
        looks a few float steps around the normalised value for one that maps back onto
        `plain` exactly (so the edge rows test the edge itself). */
    juce::String textOf (const char* id, float plain)
    {
        auto& p = param (id);
        const auto start = p.convertTo0to1 (plain);
        // The first pass tries the starting value itself, then the search widens by one float step
        // each way, up before down. The 2.0f and -1.0f below only give nextafter its direction.
        auto up = start, down = start;
        for (int step = 0; step < 64; ++step)
        {
            if (p.convertFrom0to1 (up) == plain)
                return p.getText (up, 1024);
            if (p.convertFrom0to1 (down) == plain)
                return p.getText (down, 1024);
            up = std::nextafter (up, 2.0f);
            down = std::nextafter (down, -1.0f);
        }
        // No exact match: the first value not below `plain` (the edge rules are "at or above").
        auto n = start;
        // The limit at 1.0f ends the walk when even the top of the range stays below `plain`. If
        // the starting value is already at or above it, that value is used unchanged.
        while (p.convertFrom0to1 (n) < plain && n < 1.0f)
            n = std::nextafter (n, 2.0f);
        return p.getText (n, 1024);
    }

    // Follows the host's route: text to normalised value, then to plain value. The float
    // conversions can cost a little precision, so continuous values are compared with a tolerance
    // and notes exactly.
    float valueOf (const char* id, const juce::String& text)
    {
        auto& p = param (id);
        return p.convertFrom0to1 (p.getValueForText (text));
    }
};

// Compares by position, so inserting or moving a parameter fails even when all the ids are still
// there. The hints never decrease down the list: later additions stand at the end with a higher
// number.
TEST_F (DelayLayoutTest, HoldsTwentyFourParametersInOrderWithTheirVersionHints)
{
    const std::vector<std::pair<const char*, int>> expected{
        {"voice", 1},
        {"stereo_mode", 1},
        {"sync", 1},
        {"time_note", 1},
        {"time_ms", 1},
        {"feedback_pct", 1},
        {"mix_pct", 1},
        {"drive_pct", 1},
        {"low_cut_hz", 1},
        {"high_cut_hz", 1},
        {"width_pct", 1},
        {"duck_pct", 1},
        {"motion_pct", 1},
        {"motion_rate_hz", 1},
        {"age_pct", 1},
        {"duck_release_ms", 1},
        {"lr_offset_pct", 1},
        {"bypass", 1},
        {"dual", 2},
        {"time_note_r", 2},
        {"drive_character", 3},
        {"tilt_db", 4},
        {"duck_recovery_sync", 5},
        {"duck_recovery_note", 5},
    };
    const auto& params = processor.getParameters();
    // An assertion rather than an expectation, because the loop below indexes the list by the
    // expected positions.
    ASSERT_EQ (params.size(), 24);
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (expected[i].first);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        // Stops the test here if the entry is missing or is not a ranged parameter, since the next
        // lines dereference it.
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), expected[i].first);
        EXPECT_EQ (p->getVersionHint(), expected[i].second);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_FALSE (p->getNormalisableRange().symmetricSkew);
    }
}

TEST_F (DelayLayoutTest, AFreshSetReadsTheDefaults)
{
    struct Row
    {
        const char* id;
        const char* text;
    };
    const Row rows[] = {
        {"voice", "Tape"},
        {"stereo_mode", "Ping-pong"},
        {"time_note", "1/4"},
        {"time_ms", "500 ms"},
        {"feedback_pct", "42 %"},
        {"mix_pct", "22 %"},
        {"drive_pct", "20 %"},
        {"low_cut_hz", "150 Hz"},
        {"high_cut_hz", "6.00 kHz"},
        {"width_pct", "100 %"},
        {"duck_pct", "30 %"},
        {"motion_pct", "25 %"},
        {"motion_rate_hz", "0.60 Hz"},
        {"age_pct", "35 %"},
        {"duck_release_ms", "250 ms"},
        {"lr_offset_pct", "0 %"},
        {"time_note_r", "1/8D"},
        {"drive_character", "Warm"},
        {"tilt_db", "0 dB"},
        {"duck_recovery_note", "1/8"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        EXPECT_EQ (param (row.id).getCurrentValueAsText(), row.text);
    }
    // The four switches are checked by which half of 0..1 they sit in, not by text. With the
    // twenty rows above, this covers all 24 parameters.
    EXPECT_GT (param ("sync").getValue(), 0.5f);
    EXPECT_LT (param ("bypass").getValue(), 0.5f);
    EXPECT_LT (param ("dual").getValue(), 0.5f);
    EXPECT_GT (param ("duck_recovery_sync").getValue(), 0.5f);
}

TEST_F (DelayLayoutTest, RangesAreLogarithmicOrLinearAsDeclared)
{
    struct Row
    {
        const char* id;
        float start, end, interval;
        bool logarithmic;
    };
    const Row rows[] = {
        {"time_ms", 10.0f, 2000.0f, 0.0f, true},         {"low_cut_hz", 20.0f, 20000.0f, 0.0f, true},
        {"high_cut_hz", 20.0f, 20000.0f, 0.0f, true},    {"motion_rate_hz", 0.1f, 1.5f, 0.0f, true},
        {"duck_release_ms", 20.0f, 1000.0f, 0.0f, true}, {"width_pct", 0.0f, 150.0f, 0.0f, false},
        {"lr_offset_pct", -50.0f, 50.0f, 0.0f, false},   {"tilt_db", -6.0f, 6.0f, 0.5f, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        const auto range = param (row.id).getNormalisableRange();
        EXPECT_EQ (range.start, row.start);
        EXPECT_EQ (range.end, row.end);
        EXPECT_EQ (range.interval, row.interval);
        // With a skew of 1 the built-in mapping would be linear, so the logarithmic ranges must
        // get their curve from their own conversion functions. The midpoint below tells the two
        // apart.
        EXPECT_EQ (range.skew, 1.0f);
        const auto middle = range.convertFrom0to1 (0.5f);
        // Halfway along a logarithmic range lies the geometric mean: for time_ms, sqrt (10 x 2000)
        // is about 141.4 ms, where a linear range would give 1005 ms.
        const auto expected =
            row.logarithmic ? std::sqrt (row.start * row.end) : 0.5f * (row.start + row.end);
        // The relative part suits the large values. The added 1e-5 keeps some tolerance for
        // lr_offset_pct and tilt_db, whose middle is 0.
        EXPECT_NEAR (middle, expected, expected * 1e-5f + 1e-5f);
        EXPECT_NEAR (range.convertTo0to1 (middle), 0.5f, 1e-5f);
    }
}

// The number of decimals follows the rounded value, not the raw one: 99.96 ms reads "100 ms"
// rather than "100.0 ms", and 999.5 Hz moves on to "1.00 kHz". For the left/right offset the sign
// becomes a side letter, which is dropped when the value rounds to 0, as 0.4 does.
TEST_F (DelayLayoutTest, ValuesReadAsText)
{
    struct Row
    {
        const char* id;
        float value;
        const char* text;
    };
    const Row rows[] = {
        {"time_ms", 12.34f, "12.3 ms"},
        {"time_ms", 99.94f, "99.9 ms"},
        {"time_ms", 99.96f, "100 ms"},
        {"time_ms", 1000.0f, "1000 ms"},
        {"duck_release_ms", 20.0f, "20.0 ms"},
        {"feedback_pct", 42.5f, "43 %"}, // halves away from zero, as every percentage
        {"feedback_pct", 43.5f, "44 %"},
        {"motion_rate_hz", 0.6f, "0.60 Hz"},
        {"motion_rate_hz", 0.99f, "0.99 Hz"},
        {"motion_rate_hz", 0.996f, "1.0 Hz"},
        {"motion_rate_hz", 1.5f, "1.5 Hz"},
        {"low_cut_hz", 20.0f, "Off"},
        {"low_cut_hz", 20.49f, "Off"},
        {"low_cut_hz", 20.5f, "21 Hz"}, // off no more, and the half rounds away from zero
        {"low_cut_hz", 150.0f, "150 Hz"},
        {"low_cut_hz", 999.4f, "999 Hz"},
        {"low_cut_hz", 999.5f, "1.00 kHz"},
        {"high_cut_hz", 19949.0f, "19.9 kHz"},
        {"high_cut_hz", 19950.0f, "Off"},
        {"high_cut_hz", 20000.0f, "Off"},
        {"lr_offset_pct", 0.0f, "0 %"},
        {"lr_offset_pct", 0.4f, "0 %"},
        {"lr_offset_pct", 12.0f, "R +12 %"},
        {"lr_offset_pct", -7.0f, "L +7 %"},
        {"tilt_db", 1.5f, "+1.5 dB"},
        {"tilt_db", -3.0f, "-3 dB"},
        {"tilt_db", -6.0f, "-6 dB"},
        {"tilt_db", 0.0f, "0 dB"},
        {"voice", 0.0f, "Digital"},
        {"stereo_mode", 1.0f, "Stereo"},
        {"time_note", 13.0f, "1 bar"},
        {"drive_character", 1.0f, "Grit"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " " + juce::String (row.value, 4));
        EXPECT_EQ (textOf (row.id, row.value), juce::String::fromUTF8 (row.text));
    }
}

// Units are optional, "k" multiplies by 1000 and results are limited to the range, so "1.2k" on
// the motion rate gives 1200 and then 1.5. "Off" goes to the open end of the cut it is typed into:
// 20 Hz for the low cut, 20000 Hz for the high cut.
TEST_F (DelayLayoutTest, TypedTextReadsAsValues)
{
    struct Row
    {
        const char* id;
        const char* text;
        float value;
    };
    const Row rows[] = {
        {"time_ms", "1e3", 1000.0f},         {"time_ms", "250 ms", 250.0f},
        {"time_ms", "nonsense", 500.0f}, // no value: the time keeps its value (the default here)
        {"feedback_pct", "55 %", 55.0f},     {"motion_rate_hz", "1.2k", 1.5f}, // 1200, limited to the range
        {"motion_rate_hz", "0.8 Hz", 0.8f},  {"low_cut_hz", "off", 20.0f},
        {"low_cut_hz", " OFF ", 20.0f},      {"low_cut_hz", "2.5k", 2500.0f},
        {"low_cut_hz", "300 Hz", 300.0f},    {"high_cut_hz", "Off", 20000.0f},
        {"high_cut_hz", "6.5 kHz", 6500.0f}, {"lr_offset_pct", "L +12 %", -12.0f},
        {"lr_offset_pct", "l 12", -12.0f},   {"lr_offset_pct", "R 5", 5.0f},
        {"lr_offset_pct", "-5", -5.0f},      {"tilt_db", "+1.5 dB", 1.5f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " '" + row.text + "'");
        // The tolerance is purely relative, 0.01 at 1000 for example, so a row that expects 0
        // would have to match exactly.
        EXPECT_NEAR (valueOf (row.id, row.text), row.value, std::abs (row.value) * 1e-5f);
    }
    // A minus sign from outside ASCII is read as a minus too. The literal is split because a hex
    // escape takes in all hex digits that follow it, so a 3 joined on would become part of the
    // escape.
    EXPECT_NEAR (valueOf ("tilt_db", juce::String::fromUTF8 ("\xe2\x88\x92"
                                                             "3 dB")),
                 -3.0f, 1e-6f);
}

TEST_F (DelayLayoutTest, NotesReadEveryNameTheyShowAndANoteTheyLackAsTheNearestTheyHave)
{
    // The three note parameters read what they show (in any letter case), a note value written
    // as a fraction of a whole note (with "T" for a triplet, "D" for a dotted note) or in bars,
    // and a note they do not have as the nearest they have: a note past either end goes to that
    // end, as other values are limited to their range. Text that is no note leaves the value.
    struct Typed
    {
        const char* text;
        int note; // -1: no value
    };
    // "5/8" is as far from 1/2 (note 11) as from 3/4 (note 12) by difference, but nearer to 3/4 by
    // ratio, 1.2 against 1.25, and 12 is expected. Fractions and bars do not mix, so "1/4 bars" is
    // no note.
    const Typed typed[] = {
        {"1/1", 13}, {"4/4", 13},    {"2/1", 13},   {"2 bars", 13}, {"0.5 bar", 11},  {"1 / 2", 11},
        {"3/16", 7}, {"1/8 d", 7},   {"1/5", 7},    {"1/10", 4},    {"1/64", 0},      {"1/32T", 0},
        {"1/3", 9},  {"1/6", 6},     {"1/4t", 6},   {"3/8", 10},    {"3/4", 12},      {"5/8", 12},
        {"abc", -1}, {"", -1},       {"1/0", -1},   {"-1/4", -1},   {"1/4x", -1},     {"1/", -1},
        {"/4", -1},  {"1/4 ms", -1}, {"1/2/4", -1}, {"bar", -1},    {"1/4 bars", -1},
    };
    for (const auto* id : {"time_note", "time_note_r", "duck_recovery_note"})
    {
        SCOPED_TRACE (id);
        auto& p = param (id);
        ASSERT_EQ (p.getNumSteps(), qbdelay_m3::kNumNotes);
        const auto setNote = [&p] (int note) { p.setValueNotifyingHost (p.convertTo0to1 ((float) note)); };
        for (int note = 0; note < qbdelay_m3::kNumNotes; ++note)
        {
            const auto name = p.getText (p.convertTo0to1 ((float) note), 1024);
            for (const auto& shown : {name, name.toLowerCase(), name.toUpperCase(), "  " + name + " "})
            {
                SCOPED_TRACE ("'" + shown + "'");
                // Starts from a different note: unread text keeps the current value, so starting
                // from the expected one would hide a failed reading.
                setNote (note == 0 ? 1 : 0);
                EXPECT_EQ (valueOf (id, shown), (float) note);
                EXPECT_EQ (qb::parameters::typedPlainValue (p, shown), (float) note);
            }
        }
        for (const auto& t : typed)
        {
            SCOPED_TRACE (juce::String ("typed '") + t.text + "'");
            // No row expects note 3, so finding 3 afterwards means the text was rejected.
            setNote (3);
            EXPECT_EQ (valueOf (id, t.text), t.note < 0 ? 3.0f : (float) t.note);
            // Returns an optional, so rejected text shows as no value here, while `valueOf` can
            // only show it as the unchanged note.
            const auto read = qb::parameters::typedPlainValue (p, t.text);
            EXPECT_EQ (read.has_value(), t.note >= 0);
            if (read.has_value())
            {
                EXPECT_EQ (*read, (float) t.note);
            }
        }
    }
}

// Halves round away from zero, so 0.25 gives "+0.5 dB", while 2.74 is nearer to 2.5 than to 3. A
// small negative such as -0.2 rounds to a plain "0 dB" without a sign.
TEST (DelayTiltText, RoundsToHalfDecibelsWithTheMinusOfEveryLevel)
{
    // One text for the host and the panel, with the ASCII minus every other level shows.
    struct Row
    {
        float db;
        juce::String text;
    };
    const Row rows[] = {
        {-0.2f, "0 dB"},    {0.24f, "0 dB"},    {0.25f, "+0.5 dB"}, {-6.0f, "-6 dB"},
        {2.74f, "+2.5 dB"}, {-1.5f, "-1.5 dB"}, {6.0f, "+6 dB"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.db);
        EXPECT_EQ (qbdelay_m3::tiltText (row.db), row.text);
    }
}

// The function returns normalised values: 0.5 for the tilt is the middle of -6..6, that is 0 dB.
// The recovery sync differs from its default, which is on.
TEST_F (DelayLayoutTest, PredatedValuesAreDefaultsExceptDuckRecoverySyncIsOff)
{
    EXPECT_EQ (qbdelay_m3::predatedParameterValue (param ("duck_recovery_sync")), 0.0f);
    EXPECT_EQ (qbdelay_m3::predatedParameterValue (param ("tilt_db")), 0.5f);
    EXPECT_EQ (qbdelay_m3::predatedParameterValue (param ("dual")), 0.0f);
    auto& note = param ("time_note_r");
    // Note 7 is "1/8D", the default of the right note. Rounding absorbs any float error from the
    // conversion.
    EXPECT_EQ (juce::roundToInt (note.convertFrom0to1 (qbdelay_m3::predatedParameterValue (note))), 7);
}

// The neighbouring floats pin down which side owns the edge: the low cut is off strictly below
// 20.5 Hz, the high cut from 19950 Hz itself upwards.
TEST (DelayCutRules, OffThresholdsHoldAtTheirEdges)
{
    EXPECT_TRUE (qbdelay_m3::lowCutIsOff (std::nextafter (20.5f, 0.0f)));
    EXPECT_FALSE (qbdelay_m3::lowCutIsOff (20.5f));
    EXPECT_FALSE (qbdelay_m3::highCutIsOff (std::nextafter (19950.0f, 0.0f)));
    EXPECT_TRUE (qbdelay_m3::highCutIsOff (19950.0f));
    // Comparisons with NaN are false, so a NaN cutoff counts as not off. Rewriting a threshold as
    // a negated comparison, such as !(hz >= 20.5f), would flip this result.
    EXPECT_FALSE (qbdelay_m3::lowCutIsOff (std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE (qbdelay_m3::highCutIsOff (std::numeric_limits<float>::quiet_NaN()));
}
} // namespace
