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
using qb::parameters::readTypedValue;
using qb::parameters::TypedReading;
using qb::parameters::TypedUnit;

// All defaults: no unit is known and no word is accepted, so "7" reads as 7 while "3 dB" is
// refused.
const TypedReading kPlain{};
// Values come back in milliseconds, so a typed "s" multiplies by 1000: "0.25 S" gives 250.
const TypedReading kMs{.unit = TypedUnit::milliseconds};
// Values come back in hertz; "k" and "kHz" both multiply by 1000, so "1.5k" gives 1500.
const TypedReading kHz{.unit = TypedUnit::hertz};
const TypedReading kDb{.unit = TypedUnit::decibels};
const TypedReading kSlope{.unit = TypedUnit::decibelsPerOctave};
// The value is a fraction while the text is in percent. The scale is applied to the typed number,
// with or without the sign: "50" and "50%" both give 50 * 0.01 = 0.5.
const TypedReading kFraction{.unit = TypedUnit::percent, .scale = 0.01};
// Here a number without the percent sign is already the fraction and is not scaled: "0.5" stays
// 0.5, while "50%" still becomes 0.5.
const TypedReading kBareFraction{.unit = TypedUnit::percent, .scale = 0.01, .bareInUnit = false};
// `infinity` is the finite value that an infinity word or sign stands for, so "inf" and "INF:1"
// both give 21.
const TypedReading kRatio{.unit = TypedUnit::ratio, .infinity = 21.0};
// The stored value already carries its sign: "-inf dB" gives -60 as it stands and is not negated a
// second time.
const TypedReading kFloor{.unit = TypedUnit::decibels, .infinity = -60.0};
// `off` is the value the word gives, here 20, which is also the bottom of kDelayCut below.
const TypedReading kCut{.unit = TypedUnit::hertz, .off = 20.0};
// Left is negative and right is positive, after scaling: "20 L" gives -(20 * 0.01) = -0.2, and "C"
// gives 0.
const TypedReading kSides{.unit = TypedUnit::percent, .scale = 0.01, .sides = true};

// One text read without any box around it. The text is UTF-8, as some cases hold a minus or
// infinity sign outside ASCII, and the expected value is in the parameter's own unit.
struct Case
{
    const char* text;
    const TypedReading* reading;
    const char* readingName;
    // Empty means the text must be refused, which is a different outcome from a value of 0.
    std::optional<double> value;
};

// Checks the two-argument form of the reader, which knows neither a range nor a shown text, so
// results come back unlimited.
void expectCases (std::initializer_list<Case> cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("'" + juce::String::fromUTF8 (c.text) + "' as " + c.readingName);
        const auto value = readTypedValue (juce::String::fromUTF8 (c.text), *c.reading);
        // Fatal so that neither optional is dereferenced below when only one holds a value. It
        // leaves this helper, so the remaining cases of the same list are not run; the calling
        // test carries on. The streamed number shows what was read when a refusal was expected.
        ASSERT_EQ (value.has_value(), c.value.has_value()) << (value ? *value : 0.0);
        if (c.value)
        {
            // The tolerance is absolute up to a magnitude of 1 and relative above it: an expected
            // 1e9 may be off by 1e-3, an expected 0.25 by 1e-12.
            EXPECT_NEAR (*value, *c.value, 1e-12 * std::max (1.0, std::abs (*c.value)));
        }
    }
}
} // namespace

// Signs, a lone point, an exponent and units are each tried without digits, since none of them may
// pass as 0. "inf" and "off" are refused here because kDb and kHz define no value for them, and
// "x12" because digits after a stray letter do not count.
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

// The whole text has to be used up. "1e" is refused rather than read as 1, and "information" and
// "offset" are refused although they begin with a known word. For a ratio only ": 1" may follow
// the number, so "4 : 2" is no value.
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

// The typographic minus counts as a sign, and a space may follow the sign. Its literal is split in
// two because a hex escape takes in every hex digit after it, so the 3 would otherwise join the
// last byte. The 1e9 cases show that nothing is limited here: as a percentage it is 1e9 * 0.01 =
// 1e7.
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

// Units match in any letter case, with or without a space before them. A slope also takes plain
// "dB", and a number alone is in the reading's own unit unless `bareInUnit` is false, which is why
// "50" and "0.5" can both mean one half.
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

// A side letter may stand before or after the number and decides the direction by itself: "L -12"
// is -0.12, not a double negative that lands on the right. Without a letter the sign decides, so
// "-20" is 20 percent to the left.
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

// Runs the reader under a locale whose decimal mark is a comma. A conversion that followed the
// locale could stop "1.5k" at the point or accept "1,5", and the cases would show either.
TEST (TypedValue, TheProcessLocaleDoesNotChangeTheReading)
{
    // Passing null asks for the current name without changing it. The text is copied at once
    // because a later setlocale call may overwrite the storage behind the returned pointer.
    const auto* before = std::setlocale (LC_NUMERIC, nullptr);
    const std::string saved = before != nullptr ? before : "C";
    // Locale names differ between systems, so a second spelling is tried when the first fails. A
    // failed call leaves the locale as it was, so the cases below can run either way.
    const bool switched = std::setlocale (LC_NUMERIC, "de_DE.UTF-8") != nullptr ||
                          std::setlocale (LC_NUMERIC, "de_DE") != nullptr;
    expectCases (
        {{"1.5k", &kHz, "Hz", 1500.0}, {"2.5E-1", &kPlain, "plain", 0.25}, {"1,5", &kPlain, "plain", {}}});
    // The locale belongs to the whole process and has to be put back before the test ends, so this
    // comes ahead of the skip, which returns. A failed assertion in expectCases leaves only that
    // helper, so this line is still reached.
    std::setlocale (LC_NUMERIC, saved.c_str());
    // The cases have already run and any failure is recorded; the skip only reports that the comma
    // locale was not covered.
    if (!switched)
        GTEST_SKIP() << "no comma-decimal locale installed; read in the C locale only";
}

namespace
{
using Range = juce::NormalisableRange<float>;

/** A logarithmic travel of its own, as the Delay's cuts and times have (skew 1). */
Range logTravel (float start, float end)
{
    // Equal steps of travel multiply the value by equal factors: for 20 to 20000, the middle gives
    // 20 * 1000^0.5, about 632. The second function is the inverse of the first. The start must be
    // above zero and differ from the end, since both functions divide by it or take a logarithm of
    // the ratio.
    return {start, end, [] (float s, float e, float normalised) { return s * std::pow (e / s, normalised); },
            [] (float s, float e, float value) { return std::log (value / s) / std::log (e / s); }};
}

/** Text typed into a box showing `shown` for a parameter of `range`, and the value it sets once
    limited to the range, as every caller limits it. */
struct BoxCase
{
    const char* label;
    const char* text;
    // The text the box displays before the entry. Its unit is the first one tried for a number
    // typed without a unit, so the same "2" can mean kilohertz in one box and hertz in another.
    const char* shown;
    const TypedReading* reading;
    Range range;
    // The expectation after limiting, so a reading far past an end and one exactly on it look
    // alike here. Empty means refused, as in Case.
    std::optional<double> value;
};

// The counterpart of expectCases for the four-argument form, which also takes the shown text and
// the range. The trace names the box as well as the entry, because many cases share a label. As
// there, a mismatch in having a value ends the rest of the list.
void expectBoxCases (std::initializer_list<BoxCase> cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.label) + ": '" + c.text + "' where '" + c.shown + "' shows, " +
                      juce::String (c.range.start) + " … " + juce::String (c.range.end));
        const auto value = readTypedValue (juce::String::fromUTF8 (c.text), *c.reading, c.shown, c.range);
        ASSERT_EQ (value.has_value(), c.value.has_value()) << (value ? *value : 0.0);
        if (c.value)
        {
            // The reader may return a value outside the range, so it is limited here before it is
            // compared. The ends are floats widened to double, so a limited value is the nearest
            // float to an end, not always the decimal number.
            const auto limited = std::clamp (*value, (double) c.range.start, (double) c.range.end);
            // Wider than in expectCases because of those float ends: 0.05 kept as a float is about
            // 7.5e-10 too high and still passes. For 0.1 the difference is about 1.5e-9, which
            // would fail, so the cases ending there expect 0.1f.
            EXPECT_NEAR (limited, *c.value, 1e-9 * std::max (1.0, std::abs (*c.value)));
        }
    }
}

// The ranges of the boxes below, as the kinds' layouts make them.
const Range kEqFrequency{10.0f, 30000.0f, 0.0f, 0.25f};  // skewed: log-like
// The ends are exactly 1000 times apart, so the two readings just meet: "20" is the top in kHz,
// and "22", too high in kHz, is inside as 22 Hz.
const Range kDelayCut = logTravel (20.0f, 20000.0f);     // a logarithm of its own
// The ends are less than 7 times apart, which leaves a wide gap: numbers between 20 and 3000 are
// too high in kHz and too low in Hz. Such a number n is 1000n / 20000 past the top and 3000 / n
// below the bottom; these are equal near n = 245, so "200" goes to the top and "250" to the
// bottom.
const Range kColorHighCut{3000.0f, 20000.0f};            // linear
const Range kLogHighCut = logTravel (3000.0f, 20000.0f); // the same ends on a log travel
// The ends are 5000 times apart, so whatever is too high in seconds is either inside in
// milliseconds, like "7", or above the range in both, like "9000".
const Range kGateRelease{1.0f, 5000.0f, 0.0f, 0.3f};     // skewed, ms
// The ends of kGateRelease without its skew; "7" must read as 7 ms in both, so the skew has no say
// in the choice of unit.
const Range kLinearTime{1.0f, 5000.0f};                  // linear, ms
// The balance between the ends lies near 4.5, the square root of 20 * 1000 / 1000. So "4" gives
// the top and "5" the bottom, also when the box shows milliseconds.
const Range kDuckRecovery = logTravel (20.0f, 1000.0f);  // ms
// The balance falls exactly on 10, where seconds are 5 times past the top and milliseconds 5 times
// below the bottom. That makes it one of the two ranges used for a tie.
const Range kAveraging{50.0f, 2000.0f};                  // linear, ms
// Numbers between 2 and 10 fit neither unit, with the balance near 4.5: "4" gives 2000 and "5"
// gives 10.
const Range kDelayTime = logTravel (10.0f, 2000.0f);     // ms
const Range kCompAttack{0.05f, 250.0f, 0.0f, 0.215016812f};
// The gap runs from 2.5 to 25 with the balance near 7.9, so "7" still gives the top and "10" the
// bottom.
const Range kCompRelease{25.0f, 2500.0f, 0.0f, 0.232157066f};
// The top is exactly the 500 ms from which seconds are considered at all, so "0.5" must still
// become 500 here.
const Range kDeEssRelease{20.0f, 500.0f, 0.0f, 0.3f};
const Range kDynamicsRelease{10.0f, 1000.0f, 0.0f, 0.3f};
// Exactly 1000 times from end to end, so no positive number up to 1000 falls between the units:
// "0.5" is 500 ms and "1.5" is already inside in milliseconds.
const Range kLimitRelease{1.0f, 1000.0f, 0.0f, 0.299851477f};
// Any positive number too high in milliseconds is higher still in seconds, and a negative one is
// below in both, so the ratio to a bottom of 0 is never needed to pick an end.
const Range kGateAttack{0.0f, 1000.0f, 0.0f, 0.100343332f}; // from zero: no ratio
const Range kDynamicsAttack{1.0f, 200.0f, 0.0f, 0.3f};      // ends below half a second
const Range kDeEssAttack{0.1f, 20.0f, 0.0f, 0.3f};          // ends below half a second
const Range kSidechainLow{20.0f, 2000.0f, 0.0f, 0.3f};      // Hz
const Range kSidechainHigh{200.0f, 20000.0f, 0.0f, 0.3f};   // Hz
const Range kSidechainLowPass{1000.0f, 20000.0f};           // Hz
// The other range used for a tie: at 200, kilohertz are 10 times past the top and hertz 10 times
// below the bottom.
const Range kDeEssBandHigh{2000.0f, 20000.0f};              // Hz
const Range kFraction01{0.0f, 1.0f};
const Range kGain{-30.0f, 0.0f};
} // namespace

// Covers the order in which an entry is understood. A typed unit wins over the shown one, even
// when that puts the value outside: "800 Hz" in a kHz box is limited to 3000, not turned into
// kilohertz. The two base units differ for a bare number: a box showing hertz stays with hertz, so
// "5" ends at 10, while one showing milliseconds may turn to seconds, so "2" becomes 2000.
TEST (TypedValue, EverydayEntriesInABoxReadAsTheySay)
{
    expectBoxCases ({
        {"a unit typed with the number", "50 Hz", "1.00 kHz", &kHz, kEqFrequency, 50.0},
        {"a unit typed with the number", "2 kHz", "850 Hz", &kHz, kEqFrequency, 2000.0},
        {"a unit typed with the number", "1.5k", "850 Hz", &kHz, kEqFrequency, 1500.0},
        {"a unit typed with the number", "500 ms", "2.00 s", &kMs, kGateRelease, 500.0},
        {"a unit typed with the number", "2 s", "150 ms", &kMs, kGateRelease, 2000.0},
        {"a unit typed with the number", "800 Hz", "12.5 kHz", &kHz, kColorHighCut, 3000.0},
        {"the shown unit, in range", "5", "12.5 kHz", &kHz, kColorHighCut, 5000.0},
        {"the shown unit, in range", "+5", "12.5 kHz", &kHz, kColorHighCut, 5000.0},
        {"the shown unit, in range", "0.5", "2.00 s", &kMs, kGateRelease, 500.0},
        {"just past the top in the shown unit", "21", "12.5 kHz", &kHz, kColorHighCut, 20000.0},
        {"just past the top in the shown unit", "20.5", "20.0 kHz", &kHz, kColorHighCut, 20000.0},
        {"just past the top in the shown unit", "21", "20.0 kHz", &kHz, kLogHighCut, 20000.0},
        {"a word", "Off", "6.00 kHz", &kCut, kDelayCut, 20.0},
        {"a word", "inf", "4.0 : 1", &kRatio, Range (1.0f, 21.0f), 21.0},
        {"a sign, both readings below the bottom", "-3", "1.00 kHz", &kHz, kEqFrequency, 10.0},
        {"a sign in a box of negative values", "-6", "-3.0 dB", &kDb, kGain, -6.0},
        {"a percent box has no second unit", "50", "100%", &kFraction, kFraction01, 0.5},
        {"a box showing hertz: hertz", "5", "850 Hz", &kHz, kEqFrequency, 10.0},
        {"a box showing hertz: hertz", "50", "850 Hz", &kHz, kEqFrequency, 50.0},
        {"a box showing hertz: hertz", "50000", "850 Hz", &kHz, kEqFrequency, 30000.0},
        {"a box showing milliseconds: milliseconds", "250", "500 ms", &kMs, kDelayTime, 250.0},
        {"a box showing milliseconds: milliseconds, else seconds", "2", "500 ms", &kMs, kDelayTime, 2000.0},
        {"a box showing a word: the base unit", "50", "Off", &kCut, kDelayCut, 50.0},
        {"no number", "abc", "20.0 kHz", &kHz, kColorHighCut, {}},
        {"no number", "", "20.0 kHz", &kHz, kColorHighCut, {}},
        {"no number", "k", "20.0 kHz", &kHz, kColorHighCut, {}},
        {"the shown text typed back", "12.5 kHz", "12.5 kHz", &kHz, kColorHighCut, 12500.0},
        {"the shown number typed back", "12.5", "12.5 kHz", &kHz, kColorHighCut, 12500.0},
        {"the shown number typed back", "3.00", "3.00 kHz", &kHz, kColorHighCut, 3000.0},
        {"the shown number typed back", "30.0", "30.0 kHz", &kHz, kEqFrequency, 30000.0},
        {"the shown number typed back", "1.00", "1.00 kHz", &kHz, kEqFrequency, 1000.0},
        {"the shown number typed back", "5.00", "5.00 s", &kMs, kGateRelease, 5000.0},
    });
    // The factor takes a number as the box shows it to the parameter's own unit: 12.5 in "12.5
    // kHz" times 1000 is 12500. A lone "k" counts like "kHz", and a text already in the own unit
    // gives 1.
    EXPECT_EQ (qb::parameters::shownUnitFactor ("12.5 kHz", kHz), 1000.0);
    EXPECT_EQ (qb::parameters::shownUnitFactor ("12.5k", kHz), 1000.0);
    EXPECT_EQ (qb::parameters::shownUnitFactor ("2.00 s", kMs), 1000.0);
    EXPECT_EQ (qb::parameters::shownUnitFactor ("850 Hz", kHz), 1.0);
    // A shown text without any digits must still yield a usable factor, so that a number typed
    // over it can be read.
    EXPECT_EQ (qb::parameters::shownUnitFactor (juce::String::fromUTF8 ("-\xe2\x88\x9e dB"), kDb), 1.0);
}

// The first reading inside the range wins, the shown unit before its partner. If neither is inside
// and both lie on one side, limiting gives that end. If they lie on opposite sides, n in the
// larger unit is 1000n / top past the top and n in the smaller one is bottom / n below the bottom,
// and the smaller ratio wins. The two balance at the square root of top * bottom / 1000; below
// that the top is nearer, above it the bottom.
TEST (TypedValue, ABareNumberReadsInTheShownUnitThenThePartnerUnitThenGivesTheEndNearestEitherReading)
{
    // Most groups test a pair of numbers on either side of a balance point, so changing a range
    // above means working out its cases anew. "1e999" is more than a double can hold and must
    // still count as above the range rather than be refused.
    expectBoxCases ({
        // Out of range in kHz, in range in Hz: hertz, wherever the value stands.
        {"EQ band, kHz out, Hz in", "50", "1.00 kHz", &kHz, kEqFrequency, 50.0},
        {"EQ band, kHz out, Hz in", "60", "1.00 kHz", &kHz, kEqFrequency, 60.0},
        {"EQ band, kHz out, Hz in", "80", "1.00 kHz", &kHz, kEqFrequency, 80.0},
        {"EQ band, kHz out, Hz in", "99", "1.00 kHz", &kHz, kEqFrequency, 99.0},
        {"EQ band, kHz out, Hz in", "31", "30.0 kHz", &kHz, kEqFrequency, 31.0},
        {"EQ band, kHz out, Hz in", "5000", "1.00 kHz", &kHz, kEqFrequency, 5000.0},
        {"EQ band, kHz in", "2", "1.00 kHz", &kHz, kEqFrequency, 2000.0},
        {"EQ band, kHz in", "30", "1.00 kHz", &kHz, kEqFrequency, 30000.0},
        {"Delay cut, kHz out, Hz in", "50", "6.00 kHz", &kHz, kDelayCut, 50.0},
        {"Delay cut, kHz out, Hz in", "22", "6.00 kHz", &kHz, kDelayCut, 22.0},
        {"Delay cut, kHz out, Hz in", "100", "6.00 kHz", &kHz, kDelayCut, 100.0},
        {"Delay cut, kHz in", "20", "6.00 kHz", &kHz, kDelayCut, 20000.0},
        {"Delay cut, kHz in", "19", "6.00 kHz", &kHz, kDelayCut, 19000.0},
        {"Color High Cut, kHz in", "8", "20.0 kHz", &kHz, kColorHighCut, 8000.0},
        {"Color High Cut, kHz out, Hz in", "8000", "20.0 kHz", &kHz, kColorHighCut, 8000.0},
        // Both out, one reading below the range and the other above it: the end nearest, as a
        // ratio, to either reading, whatever the travel (3 … 20 kHz: 21 kHz is 1.05 times the
        // top, 21 Hz 143 times below the bottom; 250 kHz is 12.5 times the top, 250 Hz 12 times
        // below the bottom).
        {"kHz 1.05 times the top, Hz 143 times below", "21", "20.0 kHz", &kHz, kColorHighCut, 20000.0},
        {"kHz 1.25 times the top, Hz 120 times below", "25", "20.0 kHz", &kHz, kColorHighCut, 20000.0},
        {"kHz 5 times the top, Hz 30 times below", "100", "20.0 kHz", &kHz, kColorHighCut, 20000.0},
        {"kHz 10 times the top, Hz 15 times below", "200", "20.0 kHz", &kHz, kColorHighCut, 20000.0},
        {"kHz 12.5 times the top, Hz 12 times below", "250", "20.0 kHz", &kHz, kColorHighCut, 3000.0},
        {"kHz 45 times the top, Hz 3.3 times below", "900", "12.5 kHz", &kHz, kColorHighCut, 3000.0},
        {"kHz 125 times the top, Hz 1.2 times below", "2500", "20.0 kHz", &kHz, kColorHighCut, 3000.0},
        {"both below", "1", "12.5 kHz", &kHz, kColorHighCut, 3000.0},
        {"side-chain high, kHz 5 times the top, Hz half the bottom", "100", "1.00 kHz", &kHz, kSidechainHigh,
         200.0},
        {"side-chain high, kHz 2.5 times the top, Hz 4 times below", "50", "1.00 kHz", &kHz, kSidechainHigh,
         20000.0},
        {"side-chain low-pass, kHz 10 times the top, Hz 5 times below", "200", "5.00 kHz", &kHz,
         kSidechainLowPass, 1000.0},
        {"side-chain low-pass, kHz 5 times the top, Hz 10 times below", "100", "5.00 kHz", &kHz,
         kSidechainLowPass, 20000.0},
        {"side-chain low, kHz 1.5 times the top, Hz 6.7 times below", "3", "1.00 kHz", &kHz, kSidechainLow,
         2000.0},
        {"side-chain low, kHz 5 times the top, Hz half the bottom", "10", "1.00 kHz", &kHz, kSidechainLow,
         20.0},
        // A tie (both readings as far beyond their ends): the end beside the shown unit's reading.
        {"a tie, kHz 10 times the top, Hz 10 times below", "200", "5.00 kHz", &kHz, kDeEssBandHigh, 20000.0},
        {"a tie, s 5 times the top, ms 5 times below", "10", "1.00 s", &kMs, kAveraging, 2000.0},
        // The travel does not change it: the same ends on a log travel read alike.
        {"log travel", "25", "20.0 kHz", &kHz, kLogHighCut, 20000.0},
        {"log travel", "200", "20.0 kHz", &kHz, kLogHighCut, 20000.0},
        {"log travel", "250", "20.0 kHz", &kHz, kLogHighCut, 3000.0},
        {"log travel", "2500", "20.0 kHz", &kHz, kLogHighCut, 3000.0},
        // A box whose bottom is small against its top (the analyzer's averaging, 0.05 … 2 s,
        // linear): a number past the top in seconds is the top while the seconds reading is the
        // nearer, then the bottom.
        {"s 1.25 times the top, ms 20 times below", "2.5", "1.00 s", &kMs, kAveraging, 2000.0},
        {"s 1.5 times the top, ms 17 times below", "3", "1.00 s", &kMs, kAveraging, 2000.0},
        {"s 2.5 times the top, ms 10 times below", "5", "1.00 s", &kMs, kAveraging, 2000.0},
        {"s 7.5 times the top, ms 3.3 times below", "15", "1.00 s", &kMs, kAveraging, 50.0},
        {"s 15 times the top, ms 1.7 times below", "30", "1.00 s", &kMs, kAveraging, 50.0},
        {"seconds out, ms in", "50", "1.00 s", &kMs, kAveraging, 50.0},
        {"seconds in", "1.5", "1.00 s", &kMs, kAveraging, 1500.0},
        {"seconds out, ms in", "500", "1.00 s", &kMs, kAveraging, 500.0},
        // Both on one side: that end.
        {"both above", "50000", "20.0 kHz", &kHz, kColorHighCut, 20000.0},
        {"both above", "1e9", "1.00 kHz", &kHz, kEqFrequency, 30000.0},
        {"both above", "1e999", "1.00 kHz", &kHz, kEqFrequency, 30000.0},
        {"both below", "-1e9", "1.00 kHz", &kHz, kEqFrequency, 10.0},
        {"both below", "0.005", "1.00 kHz", &kHz, kEqFrequency, 10.0},
        // Seconds and milliseconds by the same rule, from either side.
        {"seconds in", "2", "2.00 s", &kMs, kGateRelease, 2000.0},
        {"seconds out, ms in", "7", "2.00 s", &kMs, kGateRelease, 7.0},
        {"seconds out, ms in", "300", "2.00 s", &kMs, kGateRelease, 300.0},
        {"seconds out, ms in", "7", "2.00 s", &kMs, kLinearTime, 7.0},
        {"both above", "9000", "2.00 s", &kMs, kGateRelease, 5000.0},
        {"both below", "0.0001", "2.00 s", &kMs, kGateRelease, 1.0},
        {"log, s 2 times the top, ms 10 times below", "2", "1.00 s", &kMs, kDuckRecovery, 1000.0},
        {"log, s 15 times the top, ms 1.3 times below", "15", "1.00 s", &kMs, kDuckRecovery, 20.0},
        {"ms in", "250", "500 ms", &kMs, kDelayTime, 250.0},
        {"ms in", "10", "500 ms", &kMs, kDelayTime, 10.0},
        {"ms in", "2", "150 ms", &kMs, kGateRelease, 2.0},
        {"ms in", "0.5", "10.0 ms", &kMs, kCompAttack, 0.5},
        {"ms in", "1.5", "100 ms", &kMs, kLimitRelease, 1.5},
        {"ms out, seconds in", "2", "250 ms", &kMs, kDelayTime, 2000.0},
        {"ms out, seconds in", "0.5", "250 ms", &kMs, kDelayTime, 500.0},
        {"ms out, seconds in", "1.5", "150.0 ms", &kMs, kCompRelease, 1500.0},
        {"ms out, seconds in", "2.5", "150.0 ms", &kMs, kCompRelease, 2500.0},
        {"ms out, seconds in", "0.5", "150 ms", &kMs, kGateRelease, 500.0},
        {"ms out, seconds in", "0.5", "100 ms", &kMs, kLimitRelease, 500.0},
        {"ms out, seconds in, the range ends at half a second", "0.5", "100 ms", &kMs, kDeEssRelease, 500.0},
        {"ms out, seconds in, the range ends at half a second", "0.3", "100 ms", &kMs, kDeEssRelease, 300.0},
        // Both out, the ms reading below the bottom and the seconds one above the top: the end
        // nearer, as a ratio, to either reading.
        {"Delay time, ms 4.8 times below, s 1.05 times the top", "2.1", "500 ms", &kMs, kDelayTime, 2000.0},
        {"Delay time, ms 4 times below, s 1.25 times the top", "2.5", "500 ms", &kMs, kDelayTime, 2000.0},
        {"Delay time, ms 3.3 times below, s 1.5 times the top", "3", "500 ms", &kMs, kDelayTime, 2000.0},
        {"Delay time, ms 2.5 times below, s 2 times the top", "4", "500 ms", &kMs, kDelayTime, 2000.0},
        {"Delay time, ms half the bottom, s 2.5 times the top", "5", "500 ms", &kMs, kDelayTime, 10.0},
        {"Comp release, ms 9.6 times below, s 1.04 times the top", "2.6", "150.0 ms", &kMs, kCompRelease,
         2500.0},
        {"Comp release, ms 8.3 times below, s 1.2 times the top", "3", "150.0 ms", &kMs, kCompRelease,
         2500.0},
        {"Comp release, ms 5 times below, s 2 times the top", "5", "150.0 ms", &kMs, kCompRelease, 2500.0},
        {"Comp release, ms 3.6 times below, s 2.8 times the top", "7", "150.0 ms", &kMs, kCompRelease,
         2500.0},
        {"Comp release, ms 2.5 times below, s 4 times the top", "10", "150.0 ms", &kMs, kCompRelease, 25.0},
        {"De-Ess release, ms 20 times below, s 2 times the top", "1", "100 ms", &kMs, kDeEssRelease, 500.0},
        {"De-Ess release, ms 10 times below, s 4 times the top", "2", "100 ms", &kMs, kDeEssRelease, 500.0},
        {"De-Ess release, ms 6.7 times below, s 6 times the top", "3", "100 ms", &kMs, kDeEssRelease, 500.0},
        {"De-Ess release, ms 4 times below, s 10 times the top", "5", "100 ms", &kMs, kDeEssRelease, 20.0},
        {"EQ dynamics release, ms 6.7 times below, s 1.5 times the top", "1.5", "150 ms", &kMs,
         kDynamicsRelease, 1000.0},
        {"EQ dynamics release, ms 5 times below, s 2 times the top", "2", "150 ms", &kMs, kDynamicsRelease,
         1000.0},
        {"EQ dynamics release, ms 3.3 times below, s 3 times the top", "3", "150 ms", &kMs, kDynamicsRelease,
         1000.0},
        {"EQ dynamics release, ms half the bottom, s 5 times the top", "5", "150 ms", &kMs, kDynamicsRelease,
         10.0},
        {"duck recovery, ms 5 times below, s 4 times the top", "4", "250 ms", &kMs, kDuckRecovery, 1000.0},
        {"duck recovery, ms 4 times below, s 5 times the top", "5", "250 ms", &kMs, kDuckRecovery, 20.0},
        // A box that ends below half a second never reads seconds: a number below its bottom is
        // its bottom, not tens of milliseconds.
        {"Comp attack, no seconds", "0.01", "10.0 ms", &kMs, kCompAttack, 0.05},
        {"Comp attack, no seconds", "0.03", "10.0 ms", &kMs, kCompAttack, 0.05},
        {"EQ dynamics attack, no seconds", "0.1", "10.0 ms", &kMs, kDynamicsAttack, 1.0},
        {"EQ dynamics attack, no seconds", "0.3", "10.0 ms", &kMs, kDynamicsAttack, 1.0},
        {"De-Ess attack, no seconds", "0.02", "5.00 ms", &kMs, kDeEssAttack, 0.1f},
        // An end typed as the box shows it is that end, though the float the range is kept in
        // lies a little beside the number.
        {"the bottom typed as shown", "0.05", "10.0 ms", &kMs, kCompAttack, 0.05},
        {"the bottom typed as shown", "0.05", "1.00 s", &kMs, kAveraging, 50.0},
        {"the bottom typed as shown", "0.1", "5.00 ms", &kMs, kDeEssAttack, 0.1f},
        {"the top typed as shown", "250", "10.0 ms", &kMs, kCompAttack, 250.0},
        {"both above", "5000", "500 ms", &kMs, kDelayTime, 2000.0},
        {"both below", "-3", "500 ms", &kMs, kDelayTime, 10.0},
        // A range from zero: the seconds reading never lies inside where the ms one does not.
        {"from zero, ms in", "0.5", "1.00 ms", &kMs, kGateAttack, 0.5},
        {"from zero, both above", "2000", "1.00 ms", &kMs, kGateAttack, 1000.0},
        {"from zero, both below", "-1", "1.00 ms", &kMs, kGateAttack, 0.0},
        // Where hertz shows, a number is in hertz: below the bottom a low frequency, not kHz.
        {"hertz shown", "250", "100 Hz", &kHz, kEqFrequency, 250.0},
        {"hertz shown", "5", "100 Hz", &kHz, kEqFrequency, 10.0},
        {"hertz shown", "10", "150 Hz", &kHz, kDelayCut, 20.0},
        {"hertz shown", "0.5", "150 Hz", &kHz, kDelayCut, 20.0},
        // A unit without a partner: that unit.
        {"decibels", "-90", "-3.0 dB", &kDb, kGain, -30.0},
    });
}
