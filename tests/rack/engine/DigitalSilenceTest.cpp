// Digital silence in gives digital silence out, through the rack processor both plug-in formats
// run: from the very first sample, and after a signal once every tail has rung out. A table of
// chains: each Color style at its default and at other drives and characters (some at extreme
// settings of the other controls), every factory chain preset and a full chain of eight modules.

#include "rack/engine/RackV3Processor.h"
#include "rack/presets/ChainPreset.h"
#include "rack/presets/ChainPresetCodec.h"
#include "rack/presets/FactoryChainPresets.h"
#include "tests/support/TestSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace digital_silence_test
{
namespace
{
using qb::rack::RackV3Processor;
using qb::rack::schema::ModuleType;
using qb::test::kRate;

constexpr int kBlock = 512;

// After the signal, the output must be exactly 0 from here on. The slowest recursion of any
// row is Color's 5 Hz DC blocker after its models (time constant 1 / (2 pi 5) s = 31.8 ms, its
// state in double, its output rounded to float): from full scale it takes
// ln (1 / 2^-126) x 31.8 ms = 2.78 s to fall below float's smallest normal value, where it
// rounds to exact 0 (measured after a second of full-scale noise, at any drive and character
// of each style: at most 2.76 s). Every other stage of these chains settles within 0.7 s.
constexpr double kRungOutSeconds = 3.0;
constexpr double kSignalSeconds = 0.25;
constexpr double kCheckedSeconds = 0.25; // exact zeros checked for this long

struct Setting
{
    const char* hostId;
    float plain;
};

struct Row
{
    const char* name;
    std::vector<ModuleType> added;  // modules added to the factory session
    std::vector<Setting> settings;  // host parameters, plain values
    const char* factoryPreset = ""; // recalled instead of the factory session when set
};

std::vector<Row> rows()
{
    const auto color = [] (const char* name, std::vector<Setting> s)
    {
        s.insert (s.begin(), {"rack.power.color", 1.0f});
        return Row{name, {}, std::move (s)};
    };
    std::vector<Row> table{
        color ("preamp", {{"color.style", 0.0f}}),
        color (
            "preamp drive 1 character 1 tone -1",
            {{"color.style", 0.0f}, {"color.drive", 1.0f}, {"color.character", 1.0f}, {"color.tone", -1.0f}}),
        color ("tube drive 0.1", {{"color.style", 1.0f}, {"color.drive", 0.1f}}),
        color ("tube drive 0.75 character -1",
               {{"color.style", 1.0f}, {"color.drive", 0.75f}, {"color.character", -1.0f}}),
        color ("tube drive 0.4 character 1, dynamics, high cut, mix 0.5", {{"color.style", 1.0f},
                                                                           {"color.drive", 0.4f},
                                                                           {"color.character", 1.0f},
                                                                           {"color.dynamicsOn", 1.0f},
                                                                           {"color.dynamics", 1.0f},
                                                                           {"color.highCutOn", 1.0f},
                                                                           {"color.highCutHz", 3000.0f},
                                                                           {"color.mix", 0.5f}}),
        color ("tube drive 0.5, input -18 dB, output +18 dB, auto gain", {{"color.style", 1.0f},
                                                                          {"color.drive", 0.5f},
                                                                          {"color.inputDb", -18.0f},
                                                                          {"color.outputDb", 18.0f},
                                                                          {"color.autoGain", 1.0f}}),
        color ("tape", {{"color.style", 2.0f}}),
        color ("tape drive 1 character -1, input +18 dB, low cut", {{"color.style", 2.0f},
                                                                    {"color.drive", 1.0f},
                                                                    {"color.character", -1.0f},
                                                                    {"color.inputDb", 18.0f},
                                                                    {"color.lowCutOn", 1.0f},
                                                                    {"color.lowCutHz", 350.0f}}),
        {"eight modules, Color's tube",
         {ModuleType::DeEss, ModuleType::Gate, ModuleType::Image, ModuleType::Attack},
         {{"rack.power.color", 1.0f},
          {"rack.power.eq", 1.0f},
          {"rack.power.comp", 1.0f},
          {"rack.power.limit", 1.0f},
          {"rack.power.deess", 1.0f},
          {"rack.power.gate", 1.0f},
          {"rack.power.image", 1.0f},
          {"rack.power.attack", 1.0f},
          {"color.style", 1.0f},
          {"color.drive", 0.1f}}},
    };
    for (const char* preset : {"vocal-clean", "vocal-warm", "acoustic-natural", "electric-focus",
                               "drums-gentle-punch", "drums-soft-glue", "bass-foundation"})
        table.push_back ({preset, {}, {}, preset});
    return table;
}

void setPlain (RackV3Processor& rack, const Setting& s)
{
    for (auto* candidate : rack.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (candidate);
            ranged != nullptr && ranged->getParameterID() == s.hostId)
        {
            ranged->setValueNotifyingHost (ranged->convertTo0to1 (s.plain));
            return;
        }
    ADD_FAILURE() << "no host parameter " << s.hostId;
}

/** Sets up `rack` as the row says and prepares it (48 kHz, blocks of 512). */
void setUp (RackV3Processor& rack, const Row& row)
{
    if (*row.factoryPreset != 0)
    {
        bool found = false;
        for (const auto& factory : qb::rack::presets::factoryChainPresets (rack.descriptorTable()))
        {
            if (factory.id != row.factoryPreset)
                continue;
            qb::rack::presets::ChainPreset preset;
            ASSERT_TRUE (qb::rack::presets::decodeChainPreset (
                             factory.bytes.getData(), factory.bytes.getSize(), rack.descriptorTable(), preset)
                             .wasOk());
            ASSERT_TRUE (rack.recallChainPreset (preset.state));
            found = true;
        }
        ASSERT_TRUE (found) << "no factory chain preset " << row.factoryPreset;
    }
    for (const auto type : row.added)
        ASSERT_TRUE (rack.addModule (type));
    for (const auto& s : row.settings)
        setPlain (rack, s);
    rack.prepareToPlay (kRate, kBlock);
}

/** What came out of the checked stretch: its largest magnitude and the last sample (counted
    from the stretch's start, both channels) that was not exactly 0, or -1. */
struct Outcome
{
    float largest = 0.0f;
    int lastNonZero = -1;
};

/** Plays `signalSeconds` of noise (two independent channels, peak 0.5), then digital silence;
    checks every output sample of both channels from `fromSeconds` after the silence began, for
    kCheckedSeconds. */
Outcome play (RackV3Processor& rack, double signalSeconds, double fromSeconds)
{
    const int signalFrames = (int) std::lround (signalSeconds * kRate);
    const int from = signalFrames + (int) std::lround (fromSeconds * kRate);
    const int total = from + (int) std::lround (kCheckedSeconds * kRate);
    juce::AudioBuffer<float> buffer (rack.getTotalNumInputChannels(), kBlock);
    juce::MidiBuffer midi;
    std::mt19937 random (17);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    Outcome outcome;
    for (int start = 0; start < total; start += kBlock)
    {
        buffer.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < kBlock && start + j < signalFrames; ++j)
                buffer.setSample (ch, j, noise (random));
        rack.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < kBlock; ++j)
            {
                const float y = std::abs (buffer.getSample (ch, j));
                if (start + j < from || y == 0.0f)
                    continue;
                outcome.largest = std::max (outcome.largest, y);
                outcome.lastNonZero = std::max (outcome.lastNonZero, start + j - from);
            }
    }
    return outcome;
}

} // namespace

TEST (DigitalSilence, SilenceFromTheFirstSampleGivesExactZerosOut)
{
    for (const auto& row : rows())
    {
        SCOPED_TRACE (row.name);
        RackV3Processor rack;
        setUp (rack, row);
        const auto outcome = play (rack, 0.0, 0.0);
        EXPECT_EQ (outcome.lastNonZero, -1) << "largest " << outcome.largest;
    }
}

TEST (DigitalSilence, OnceEveryTailHasRungOutTheOutputIsExactZero)
{
    for (const auto& row : rows())
    {
        SCOPED_TRACE (row.name);
        RackV3Processor rack;
        setUp (rack, row);
        const auto outcome = play (rack, kSignalSeconds, kRungOutSeconds);
        EXPECT_EQ (outcome.lastNonZero, -1) << "largest " << outcome.largest;
    }
}
} // namespace digital_silence_test
