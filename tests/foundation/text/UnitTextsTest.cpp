// The shared value texts: times, frequencies, levels, percentages and plain numbers rounded for
// reading (halves away from zero), frequencies read back as shown, and typed percentages read back
// unrounded.

#include "foundation/text/UnitTexts.h"

#include "foundation/parameters/TypedValue.h"

#include <gtest/gtest.h>

using namespace qb::ui::units;

TEST (UnitTexts, TimesShowATenthBelowAHundredMillisecondsAndWholeOnesFromThere)
{
    const struct
    {
        float ms;
        const char* text;
    } rows[] = {
        {0.0f, "0.0 ms"},      {0.25f, "0.3 ms"},    {3.0f, "3.0 ms"},     {24.999998f, "25.0 ms"},
        {37.4821f, "37.5 ms"}, {99.94f, "99.9 ms"},  {99.96f, "100 ms"},   {100.0f, "100 ms"},
        {123.5f, "124 ms"},    {137.482f, "137 ms"}, {5000.0f, "5000 ms"},
    };
    for (const auto& row : rows)
        EXPECT_EQ (milliseconds (row.ms), row.text) << row.ms;
}

TEST (UnitTexts, FrequenciesShowThreeSignificantDigitsInHertzOrKilohertzAndReadBack)
{
    const struct
    {
        double hz;
        const char* text;
    } rows[] = {
        {0.0, "0 Hz"},         {0.05, "0.05 Hz"},     {0.25, "0.25 Hz"},     {0.996, "1.0 Hz"},
        {2.5, "2.5 Hz"},       {9.96, "10 Hz"},       {20.0, "20 Hz"},       {849.5, "850 Hz"},
        {999.4, "999 Hz"},     {999.7, "1.00 kHz"},   {1000.0, "1.00 kHz"},  {1250.0, "1.25 kHz"},
        {4000.0, "4.00 kHz"},  {4197.0, "4.20 kHz"},  {9994.0, "9.99 kHz"},  {9996.0, "10.0 kHz"},
        {10164.0, "10.2 kHz"}, {12345.6, "12.3 kHz"}, {20000.0, "20.0 kHz"}, {30000.0, "30.0 kHz"},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ (hertz (row.hz), row.text) << row.hz;
        // What a box shows, typed back, is the value it shows.
        const auto read =
            qb::parameters::readTypedValue (row.text, {.unit = qb::parameters::TypedUnit::hertz});
        ASSERT_TRUE (read.has_value()) << row.text;
        EXPECT_NEAR (*read,
                     juce::String (row.text).getDoubleValue() *
                         (juce::String (row.text).contains ("kHz") ? 1000.0 : 1.0),
                     1e-6)
            << row.text;
    }
}

TEST (UnitTexts, PercentagesShowWholeNumbers)
{
    EXPECT_EQ (percent (73.4512f), "73 %");
    EXPECT_EQ (percent (0.5f), "1 %");
    EXPECT_EQ (percent (100.0f), "100 %");
    EXPECT_EQ (fractionAsPercent (0.333333f), "33 %");
    EXPECT_EQ (fractionAsPercent (0.5f), "50 %");
    EXPECT_EQ (fractionAsPercent (0.0f), "0 %");
}

TEST (UnitTexts, EveryUnitReadsAsNumberBlankUnitWithTheAsciiMinusAndNoneOnZero)
{
    // One form per unit for every kind, host and editor: "73%" beside "73 %" or "−0.3 dB" beside
    // "-0.3 dB" read as two different things.
    const struct
    {
        juce::String text, expected;
    } rows[] = {
        {decibels (-0.3), "-0.3 dB"},
        {decibels (-0.04), "0.0 dB"},
        {decibels (23.99999), "24.0 dB"},
        {decibels (-6.25, 2), "-6.25 dB"},
        {minusInfinityDecibels(), juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e dB"))},
        {decibelsPerOctave (24.4), "24 dB/oct"},
        {ratio (3.96), "4.0 : 1"},
        {infiniteRatio(), juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e : 1"))},
        {fixedMilliseconds (0.05, 2), "0.05 ms"},
        {fixedMilliseconds (99.5, 0), "100 ms"},
        {fixedPercent (12.5, 1), "12.5 %"},
        {fixedPercent (-0.04, 1), "0.0 %"},
    };
    for (const auto& row : rows)
        EXPECT_EQ (row.text, row.expected);
}

TEST (UnitTexts, NumbersKeepTheirDecimalsAtAnyValueAndNeverReadMinusZero)
{
    // Between steps and near 0, where the library's own float text writes "-75.3086" or "1e-05".
    const struct
    {
        juce::String text, expected;
    } rows[] = {
        {whole (-75.3086), "-75"},     {whole (12.3457), "12"},
        {whole (12.5), "13"},          {whole (-12.5), "-13"},
        {whole (1.0e-5), "0"},         {whole (-0.4), "0"},
        {fixed (0.707106, 2), "0.71"}, {fixed (1.0e-7, 2), "0.00"},
        {fixed (-0.001, 2), "0.00"},   {fixed (-29.9999943, 1), "-30.0"},
        {fixed (0.125, 2), "0.13"},    {fixed (3.7, 0), "4"},
    };
    for (const auto& row : rows)
        EXPECT_EQ (row.text, row.expected);
}

TEST (UnitTexts, ATypedPercentageIsReadAtFullPrecisionWithOrWithoutItsSign)
{
    // The shared reading of a fraction shown as its percentage, which such boxes' parameters use.
    const auto fractionFromPercentText = [] (const char* typed)
    { return qb::parameters::readTypedValue (typed, qb::parameters::readings::fractionAsPercent); };
    const struct
    {
        const char* typed;
        double fraction;
    } rows[] = {{"73.4512", 0.734512}, {"73.4512%", 0.734512}, {" 50 %", 0.5}, {"0", 0.0}, {"1e1", 0.1}};
    for (const auto& row : rows)
    {
        const auto fraction = fractionFromPercentText (row.typed);
        ASSERT_TRUE (fraction.has_value()) << row.typed;
        EXPECT_NEAR (*fraction, row.fraction, 1e-12) << row.typed;
    }
    // Text that holds no percentage is no value (it used to read as 0 %).
    for (const auto* typed : {"", "abc", "-", "50 ms"})
        EXPECT_FALSE (fractionFromPercentText (typed).has_value()) << typed;
}
