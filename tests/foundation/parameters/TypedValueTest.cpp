// The one reader of typed values: a number with an optional sign, point and exponent, then a unit
// the parameter knows, or one of the words its own text uses; anything else is no value at all
// (never 0, never the digits picked out of a word).

#include "foundation/parameters/TypedValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <optional>
#include <string>

namespace
{
using qb::parameters::readingForLabel;
using qb::parameters::readTypedValue;
using qb::parameters::TypedReading;
using qb::parameters::TypedUnit;

const TypedReading kPlain{};
const TypedReading kMs{.unit = TypedUnit::milliseconds};
const TypedReading kHz{.unit = TypedUnit::hertz};
const TypedReading kDb{.unit = TypedUnit::decibels};
const TypedReading kSlope{.unit = TypedUnit::decibelsPerOctave};
const TypedReading kFraction{.unit = TypedUnit::percent, .scale = 0.01};
const TypedReading kBareFraction{.unit = TypedUnit::percent, .scale = 0.01, .bareInUnit = false};
const TypedReading kRatio{.unit = TypedUnit::ratio, .infinity = 21.0};
const TypedReading kFloor{.unit = TypedUnit::decibels, .infinity = -60.0};
const TypedReading kCut{.unit = TypedUnit::hertz, .off = 20.0};
const TypedReading kSides{.unit = TypedUnit::percent, .scale = 0.01, .sides = true};

struct Case
{
    const char* text;
    const TypedReading* reading;
    const char* readingName;
    std::optional<double> value;
};

void expectCases (std::initializer_list<Case> cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("'" + juce::String::fromUTF8 (c.text) + "' as " + c.readingName);
        const auto value = readTypedValue (juce::String::fromUTF8 (c.text), *c.reading);
        ASSERT_EQ (value.has_value(), c.value.has_value()) << (value ? *value : 0.0);
        if (c.value)
        {
            EXPECT_NEAR (*value, *c.value, 1e-12 * std::max (1.0, std::abs (*c.value)));
        }
    }
}
} // namespace

TEST (TypedValue, TextWithoutANumberIsNoValue)
{
    expectCases ({
        {"", &kDb, "dB", {}},
        {"   ", &kDb, "dB", {}},
        {"abc", &kDb, "dB", {}},
        {"-", &kDb, "dB", {}},
        {"+", &kPlain, "plain", {}},
        {"\xe2\x88\x92", &kDb, "dB", {}},
        {".", &kPlain, "plain", {}},
        {"e3", &kPlain, "plain", {}},
        {"dB", &kDb, "dB", {}},
        {"%", &kFraction, "fraction", {}},
        {"k", &kHz, "Hz", {}},
        {"ms", &kMs, "ms", {}},
        {"abc", &kFraction, "fraction", {}},
        {"abc", &kSides, "sides", {}},
        {"L", &kSides, "sides", {}},
        {"R %", &kSides, "sides", {}},
        {"inf", &kDb, "dB without infinity", {}},
        {"off", &kHz, "Hz without Off", {}},
        {"x12", &kPlain, "plain", {}},
    });
}

TEST (TypedValue, AnythingBesidesTheNumberAndAKnownUnitIsNoValue)
{
    expectCases ({
        {"1.2.3", &kPlain, "plain", {}},
        {"1 2", &kPlain, "plain", {}},
        {"+-3", &kPlain, "plain", {}},
        {"--3", &kDb, "dB", {}},
        {"3 dB", &kPlain, "plain", {}},
        {"5 Hz", &kMs, "ms", {}},
        {"5 ms", &kHz, "Hz", {}},
        {"5k", &kMs, "ms", {}},
        {"5 s", &kHz, "Hz", {}},
        {"50 dB", &kFraction, "fraction", {}},
        {"4 : 2", &kRatio, "ratio", {}},
        {"3 dB more", &kDb, "dB", {}},
        {"1e", &kPlain, "plain", {}},
        {"1e+", &kPlain, "plain", {}},
        {"information", &kRatio, "ratio", {}},
        {"inf Hz", &kRatio, "ratio", {}},
        {"offset", &kCut, "cut", {}},
        // A decimal comma is no decimal point: refused rather than read as the number before it.
        {"1,5", &kPlain, "plain", {}},
        {"1,5 ms", &kMs, "ms", {}},
    });
}

TEST (TypedValue, NumbersTakeASignPointAndExponent)
{
    expectCases ({
        {"7", &kPlain, "plain", 7.0},
        {"  7 ", &kPlain, "plain", 7.0},
        {"+7", &kPlain, "plain", 7.0},
        {"-3.5", &kDb, "dB", -3.5},
        {"\xe2\x88\x92"
         "3.5 dB",
         &kDb, "dB", -3.5},
        {"- 3", &kDb, "dB", -3.0},
        {".5", &kPlain, "plain", 0.5},
        {"5.", &kPlain, "plain", 5.0},
        {"2e3", &kPlain, "plain", 2000.0},
        {"2.5E-1", &kPlain, "plain", 0.25},
        {"1e+2", &kPlain, "plain", 100.0},
        {"1e9", &kDb, "dB", 1e9},
        {"-1e9", &kDb, "dB", -1e9},
        {"1e9", &kFraction, "fraction", 1e7},
        {"1e9", &kSides, "sides", 1e7},
        {"2e3 Hz", &kHz, "Hz", 2000.0},
    });
}

TEST (TypedValue, UnitsReadAsTheySay)
{
    expectCases ({
        {"2s", &kMs, "ms", 2000.0},
        {"2 s", &kMs, "ms", 2000.0},
        {"0.25 S", &kMs, "ms", 250.0},
        {"37.5 ms", &kMs, "ms", 37.5},
        {"37.5MS", &kMs, "ms", 37.5},
        {"37.5", &kMs, "ms", 37.5},
        {"1.5k", &kHz, "Hz", 1500.0},
        {"1.5 kHz", &kHz, "Hz", 1500.0},
        {"1.5KHZ", &kHz, "Hz", 1500.0},
        {"1500hz", &kHz, "Hz", 1500.0},
        {"1500", &kHz, "Hz", 1500.0},
        {"-3 dB", &kDb, "dB", -3.0},
        {"-3dB", &kDb, "dB", -3.0},
        {"24 dB/oct", &kSlope, "slope", 24.0},
        {"24 dB", &kSlope, "slope", 24.0},
        {"50%", &kFraction, "fraction", 0.5},
        {"50 %", &kFraction, "fraction", 0.5},
        {"50", &kFraction, "fraction", 0.5},
        {"+12 %", &kFraction, "fraction", 0.12},
        {"73.4512", &kFraction, "fraction", 0.734512},
        {"50%", &kBareFraction, "bare fraction", 0.5},
        {"0.5", &kBareFraction, "bare fraction", 0.5},
        {"4 : 1", &kRatio, "ratio", 4.0},
        {"4:1", &kRatio, "ratio", 4.0},
        {"4", &kRatio, "ratio", 4.0},
    });
}

TEST (TypedValue, WordsAreReadOnlyWhereTheParameterUsesThem)
{
    expectCases ({
        {"\xe2\x88\x9e : 1", &kRatio, "ratio", 21.0},
        {"\xe2\x88\x9e", &kRatio, "ratio", 21.0},
        {"inf", &kRatio, "ratio", 21.0},
        {"INF:1", &kRatio, "ratio", 21.0},
        {"-inf dB", &kFloor, "floor", -60.0},
        {"-\xe2\x88\x9e dB", &kFloor, "floor", -60.0},
        {"-infinity", &kFloor, "floor", -60.0},
        {"Infinite", &kRatio, "ratio", 21.0},
        {"Off", &kCut, "cut", 20.0},
        {" off ", &kCut, "cut", 20.0},
        {"120 Hz", &kCut, "cut", 120.0},
        {"C", &kSides, "sides", 0.0},
        {"c", &kSides, "sides", 0.0},
        {"20 L", &kSides, "sides", -0.2},
        {"20L", &kSides, "sides", -0.2},
        {"20 R", &kSides, "sides", 0.2},
        {"R +12 %", &kSides, "sides", 0.12},
        {"L +12 %", &kSides, "sides", -0.12},
        {"l 12", &kSides, "sides", -0.12},
        {"L -12", &kSides, "sides", -0.12},
        {"-20", &kSides, "sides", -0.2},
        {"20", &kSides, "sides", 0.2},
    });
}

TEST (TypedValue, TheProcessLocaleDoesNotChangeTheReading)
{
    const auto* before = std::setlocale (LC_NUMERIC, nullptr);
    const std::string saved = before != nullptr ? before : "C";
    const bool switched = std::setlocale (LC_NUMERIC, "de_DE.UTF-8") != nullptr ||
                          std::setlocale (LC_NUMERIC, "de_DE") != nullptr;
    expectCases (
        {{"1.5k", &kHz, "Hz", 1500.0}, {"2.5E-1", &kPlain, "plain", 0.25}, {"1,5", &kPlain, "plain", {}}});
    std::setlocale (LC_NUMERIC, saved.c_str());
    if (!switched)
        GTEST_SKIP() << "no comma-decimal locale installed; read in the C locale only";
}

TEST (TypedValue, ALabelNamesTheUnit)
{
    EXPECT_EQ (readingForLabel ("ms").unit, TypedUnit::milliseconds);
    EXPECT_EQ (readingForLabel ("Hz").unit, TypedUnit::hertz);
    EXPECT_EQ (readingForLabel ("dB").unit, TypedUnit::decibels);
    EXPECT_EQ (readingForLabel ("dB/oct").unit, TypedUnit::decibelsPerOctave);
    EXPECT_EQ (readingForLabel ("%").unit, TypedUnit::percent);
    EXPECT_EQ (readingForLabel ("").unit, TypedUnit::plain);
    EXPECT_EQ (readTypedValue ("2 s", readingForLabel ("ms")), 2000.0);
}

TEST (TypedValue, ANumberAloneCountsInTheUnitTheBoxShows)
{
    // A box with the range given that shows the text in the middle column: a number typed alone
    // counts in the unit it shows, unless it has more whole digits than the range's top has in
    // that unit (100 and up for a top of 20 kHz, 10 and up for 5 s): then in the base unit. The
    // caller limits either, so a number just past the top gives the top, a few hundred hertz in a
    // box of 3 … 20 kHz its bottom. A unit typed with the number always reads as it says.
    struct Case
    {
        const char* text;
        const char* shown;
        const TypedReading* reading;
        double start, end;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"5", "20.0 kHz", &kHz, 3000.0, 20000.0, 5000.0},
        {"20", "20.0 kHz", &kHz, 3000.0, 20000.0, 20000.0},
        {"20.5", "20.0 kHz", &kHz, 3000.0, 20000.0, 20500.0},
        {"21", "12.5 kHz", &kHz, 3000.0, 20000.0, 21000.0},
        {"25", "12.5 kHz", &kHz, 3000.0, 20000.0, 25000.0},
        {"8000", "12.5 kHz", &kHz, 3000.0, 20000.0, 8000.0},
        {"99", "12.5 kHz", &kHz, 3000.0, 20000.0, 99000.0},
        {"2500", "20.0 kHz", &kHz, 3000.0, 20000.0, 2500.0},
        {"1500", "20.0 kHz", &kHz, 3000.0, 20000.0, 1500.0},
        {"1000", "20.0 kHz", &kHz, 3000.0, 20000.0, 1000.0},
        {"900", "12.5 kHz", &kHz, 3000.0, 20000.0, 900.0},
        {"100", "20.0 kHz", &kHz, 3000.0, 20000.0, 100.0},
        {"50000", "20.0 kHz", &kHz, 3000.0, 20000.0, 50000.0},
        {"1", "12.5 kHz", &kHz, 3000.0, 20000.0, 1000.0},
        {"900", "20.0 kHz", &kHz, 1000.0, 20000.0, 900.0},
        {"22", "6.00 kHz", &kHz, 20.0, 20000.0, 22000.0},
        {"50", "6.00 kHz", &kHz, 20.0, 20000.0, 50000.0},
        {"100", "6.00 kHz", &kHz, 20.0, 20000.0, 100.0},
        {"2.5", "1.50 kHz", &kHz, 20.0, 2000.0, 2500.0},
        {"10", "1.50 kHz", &kHz, 20.0, 2000.0, 10.0},
        {"800 Hz", "12.5 kHz", &kHz, 3000.0, 20000.0, 800.0},
        {"12 kHz", "850 Hz", &kHz, 20.0, 20000.0, 12000.0},
        {"5", "850 Hz", &kHz, 20.0, 20000.0, 5.0},
        {"5", "1.50 kHz", &kHz, 20.0, 20000.0, 5000.0},
        {"400", "1.50 kHz", &kHz, 20.0, 20000.0, 400.0},
        {"2", "2.00 s", &kMs, 1.0, 5000.0, 2000.0},
        {"7", "2.00 s", &kMs, 1.0, 5000.0, 7000.0},
        {"300", "2.00 s", &kMs, 1.0, 5000.0, 300.0},
        {"abc", "20.0 kHz", &kHz, 3000.0, 20000.0, {}},
        {"", "20.0 kHz", &kHz, 3000.0, 20000.0, {}},
        {"50", "100%", &kFraction, 0.0, 1.0, 0.5},
        {"-6", "-3.0 dB", &kDb, -30.0, 0.0, -6.0},
        {"5", "Off", &kCut, 20.0, 20000.0, 5.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("'") + c.text + "' where '" + c.shown + "' shows");
        const auto value = readTypedValue (c.text, *c.reading, c.shown, c.start, c.end);
        ASSERT_EQ (value.has_value(), c.value.has_value());
        if (c.value)
        {
            EXPECT_NEAR (*value, *c.value, 1e-9 * std::abs (*c.value));
        }
    }
    EXPECT_EQ (qb::parameters::shownUnitFactor ("12.5 kHz", kHz), 1000.0);
    EXPECT_EQ (qb::parameters::shownUnitFactor ("2.00 s", kMs), 1000.0);
    EXPECT_EQ (qb::parameters::shownUnitFactor ("850 Hz", kHz), 1.0);
    EXPECT_EQ (qb::parameters::shownUnitFactor (juce::String::fromUTF8 ("-\xe2\x88\x9e dB"), kDb), 1.0);
}
