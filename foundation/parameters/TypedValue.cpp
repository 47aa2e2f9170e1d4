#include "foundation/parameters/TypedValue.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qb::parameters
{
namespace
{
constexpr juce::juce_wchar kMinusSign = 0x2212;
constexpr juce::juce_wchar kInfinitySign = 0x221E;
constexpr double kThousand = 1000.0;

bool isDigit (juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

bool isLetter (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetter (c);
}

/** What one of `unit`'s unit texts (lower case, spaces removed) multiplies the number by; nothing
    for a text the unit does not know. */
std::optional<double> unitFactor (TypedUnit unit, const juce::String& text)
{
    switch (unit)
    {
        case TypedUnit::plain:
            break;
        case TypedUnit::decibels:
            if (text == "db")
                return 1.0;
            break;
        case TypedUnit::decibelsPerOctave:
            if (text == "db/oct" || text == "db")
                return 1.0;
            break;
        case TypedUnit::milliseconds:
            if (text == "ms")
                return 1.0;
            if (text == "s")
                return kThousand;
            break;
        case TypedUnit::hertz:
            if (text == "hz")
                return 1.0;
            if (text == "khz" || text == "k")
                return kThousand;
            break;
        case TypedUnit::percent:
            if (text == "%")
                return 1.0;
            break;
        case TypedUnit::ratio:
            if (text == ":1")
                return 1.0;
            break;
    }
    return std::nullopt;
}

/** The top of a range, in milliseconds, from which a number typed alone where milliseconds show
    may count in seconds: a box that ends below half a second is set in milliseconds only. */
constexpr double kSecondsFrom = 500.0;

/** The factor of the partner unit a number typed alone may count in, beside the shown unit of
    factor `shownFactor`, for a parameter whose range ends at `high`: the base unit beside its
    multiple (Hz beside kHz, ms beside s), and seconds beside milliseconds where the range reaches
    half a second. Nothing for hertz shown, a short time box showing ms, or a unit without a
    multiple. Time texts never switch to seconds, so a box showing "500 ms" is where
    a user types seconds ("2" for a 2 s delay); a box that ends below half a second (an attack of
    0.05 … 250 ms) reads "0.03" as 0.03 ms, never 30 ms. Frequency texts switch to kHz from 1 kHz,
    so a number below a box's bottom in hertz is a low frequency and gives that bottom ("10" in a
    low cut showing "150 Hz" is not 10 kHz). */
std::optional<double> partnerUnitFactor (TypedUnit unit, double shownFactor, float high)
{
    if (unit != TypedUnit::hertz && unit != TypedUnit::milliseconds)
        return std::nullopt;
    if (shownFactor != 1.0)
        return 1.0;
    if (unit == TypedUnit::milliseconds && (double) high >= kSecondsFrom)
        return kThousand;
    return std::nullopt;
}

/** The unit text after a number or word: trimmed, spaces removed, lower case. */
juce::String unitTextOf (const juce::String& rest)
{
    return rest.removeCharacters (" \t").toLowerCase();
}

/** Takes a side letter ("L", "R") off the front or back of `text` and gives its sign (0 for none);
    a letter that is part of a word stays. */
int takeSide (juce::String& text)
{
    const auto sideOf = [] (juce::juce_wchar c)
    {
        const auto upper = juce::CharacterFunctions::toUpperCase (c);
        return upper == 'L' ? -1 : upper == 'R' ? 1 : 0;
    };
    if (text.length() < 2)
        return 0;
    if (const auto side = sideOf (text[0]); side != 0 && !isLetter (text[1]))
    {
        text = text.substring (1).trim();
        return side;
    }
    if (const auto side = sideOf (text.getLastCharacter()); side != 0 && !isLetter (text[text.length() - 2]))
    {
        text = text.dropLastCharacters (1).trim();
        return side;
    }
    return 0;
}

/** The length of the word for infinity at the start of `text` ("inf", "infinity", "infinite",
    "∞"); 0 for none. */
int infinityWordLength (const juce::String& text)
{
    if (text.startsWithIgnoreCase ("infinity") || text.startsWithIgnoreCase ("infinite"))
        return 8;
    if (text.startsWithIgnoreCase ("inf"))
        return 3;
    if (text[0] == kInfinitySign)
        return 1;
    return 0;
}

/** The length of the number at the start of `text`: digits with an optional point (at least one
    digit), then an exponent only when digits follow its "e" and sign. 0 for none. */
int numberLength (const juce::String& text)
{
    auto i = 0;
    auto digits = 0;
    for (; isDigit (text[i]); ++i)
        ++digits;
    if (text[i] == '.')
        for (++i; isDigit (text[i]); ++i)
            ++digits;
    if (digits == 0)
        return 0;
    if (text[i] == 'e' || text[i] == 'E')
    {
        auto j = i + 1;
        if (text[j] == '+' || text[j] == '-')
            ++j;
        if (isDigit (text[j]))
        {
            while (isDigit (text[j]))
                ++j;
            i = j;
        }
    }
    return i;
}

/** readTypedValue with a number without a unit multiplied by `bareFactor` (before the reading's
    scale). */
std::optional<double> readWithBareFactor (const juce::String& typed, const TypedReading& reading,
                                          double bareFactor)
{
    auto text = typed.trim();
    if (text.isEmpty())
        return std::nullopt;
    if (reading.off.has_value() && text.equalsIgnoreCase ("off"))
        return reading.off;

    auto side = 0;
    if (reading.sides)
    {
        if (text.equalsIgnoreCase ("c"))
            return 0.0;
        side = takeSide (text);
    }

    auto negative = false;
    if (text[0] == '+' || text[0] == '-' || text[0] == kMinusSign)
    {
        negative = text[0] != '+';
        text = text.substring (1).trimStart();
    }

    if (reading.infinity.has_value())
        if (const auto length = infinityWordLength (text); length > 0)
        {
            const auto unit = unitTextOf (text.substring (length));
            if (unit.isEmpty() || unitFactor (reading.unit, unit).has_value())
                return reading.infinity;
            return std::nullopt;
        }

    const auto length = numberLength (text);
    if (length == 0)
        return std::nullopt;

    // JUCE's reading of the number itself ignores the process locale.
    auto number = text.substring (0, length).getDoubleValue();
    if (!std::isfinite (number))
        number = std::numeric_limits<double>::max();

    const auto unit = unitTextOf (text.substring (length));
    double value = 0.0;
    if (unit.isEmpty())
    {
        value = number * (reading.bareInUnit ? bareFactor * reading.scale : 1.0);
    }
    else if (const auto factor = unitFactor (reading.unit, unit))
    {
        value = number * *factor * reading.scale;
    }
    else
    {
        return std::nullopt;
    }

    if (negative)
        value = -value;
    if (side != 0)
        value = side * std::abs (value);
    return value;
}

} // namespace

std::optional<double> readTypedValue (const juce::String& text, const TypedReading& reading)
{
    return readWithBareFactor (text, reading, 1.0);
}

double shownUnitFactor (const juce::String& shown, const TypedReading& reading)
{
    const auto start = shown.indexOfAnyOf ("0123456789");
    if (start < 0)
        return 1.0;
    const auto rest = shown.substring (start);
    const auto unit = unitTextOf (rest.substring (numberLength (rest)));
    if (unit.isEmpty())
        return 1.0;
    return unitFactor (reading.unit, unit).value_or (1.0);
}

std::optional<double> readTypedValue (const juce::String& text, const TypedReading& reading,
                                      const juce::String& shown, const juce::NormalisableRange<float>& range)
{
    const auto shownFactor = shownUnitFactor (shown, reading);
    const auto inShownUnit = readWithBareFactor (text, reading, shownFactor);
    const auto low = std::min (range.start, range.end);
    const auto high = std::max (range.start, range.end);
    const auto partnerFactor = partnerUnitFactor (reading.unit, shownFactor, high);
    if (!partnerFactor.has_value() || !inShownUnit.has_value())
        return inShownUnit;
    // Only a number without a unit reads differently in the partner unit.
    const auto inPartnerUnit = readWithBareFactor (text, reading, *partnerFactor);
    if (!inPartnerUnit.has_value() || *inPartnerUnit == *inShownUnit)
        return inShownUnit;

    // The range is kept in float: a reading that rounds to an end is that end, so the box's own
    // bottom typed as it shows ("0.05" where 0.05 ms is the bottom) lies inside.
    const auto inRange = [low, high] (double value)
    {
        constexpr auto kLargest = (double) std::numeric_limits<float>::max();
        const auto rounded = (float) std::clamp (value, -kLargest, kLargest);
        return rounded >= low && rounded <= high;
    };
    if (inRange (*inShownUnit))
        return inShownUnit;
    if (inRange (*inPartnerUnit))
        return inPartnerUnit;

    // Outside both: the end of the range nearest, as a ratio, to either reading, so the value
    // closest to what was typed in whichever unit the user meant ("2.6" in a 25 … 2500 ms box is
    // 2.6 s, 1.04 times the top, rather than 2.6 ms, 9.6 times below the bottom: the top). The
    // two readings lie on either side of the range only when both are positive, so the ratios
    // exist; on one side they give the same end. A tie goes to the shown unit's end.
    const auto endFor = [low, high] (double value) { return (double) (value < low ? low : high); };
    const auto ratioTo = [] (double value, double end)
    {
        if (value <= 0.0 || end <= 0.0)
            return std::numeric_limits<double>::infinity();
        return value > end ? value / end : end / value;
    };
    const auto shownEnd = endFor (*inShownUnit);
    const auto partnerEnd = endFor (*inPartnerUnit);
    return ratioTo (*inPartnerUnit, partnerEnd) < ratioTo (*inShownUnit, shownEnd) ? partnerEnd : shownEnd;
}

} // namespace qb::parameters
