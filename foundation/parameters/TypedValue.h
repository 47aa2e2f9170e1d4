#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace qb::parameters
{
/** What a parameter measures, and so which units its typed text may name after the number. */
enum class TypedUnit
{
    plain,             ///< a number alone
    decibels,          ///< "dB"
    decibelsPerOctave, ///< "dB/oct" or "dB"
    milliseconds,      ///< "ms", or "s" for seconds
    hertz,             ///< "Hz", or "kHz" and "k" for kilohertz
    percent,           ///< "%"
    ratio,             ///< ": 1", as in "4 : 1"
};

/** How typed text reads for one parameter: the one grammar every value box, card chip and band
    row of every kind goes through, with the words the parameter's own text uses. */
struct TypedReading
{
    TypedUnit unit = TypedUnit::plain;
    /** The stored value of one typed unit: 0.01 for a 0 … 1 fraction typed in percent, else 1. */
    double scale = 1.0;
    /** A number typed without a unit counts in the unit (true: "50" is 50 %) or is the stored
        value itself (false: a fraction whose own text is the bare fraction, "0.5"). */
    bool bareInUnit = true;
    /** The value "inf" and "∞" (with or without a sign) mean, where the parameter's text uses them. */
    std::optional<double> infinity{};
    /** The value "Off" means, where the parameter's text uses it. */
    std::optional<double> off{};
    /** "L" or "R" before or after the number give its sign ("20 L", "R +12 %"); "C" means 0. */
    bool sides = false;
};

/** The readings most parameters use, one per unit, so that no layout spells its own. */
namespace readings
{
inline const TypedReading plain{};
inline const TypedReading decibels{.unit = TypedUnit::decibels};
inline const TypedReading milliseconds{.unit = TypedUnit::milliseconds};
inline const TypedReading hertz{.unit = TypedUnit::hertz};
/** A value kept in percent (0 … 100). */
inline const TypedReading percent{.unit = TypedUnit::percent};
/** A 0 … 1 (or −1 … 1) fraction shown and typed as its percentage ("50" and "50 %" are 0.5). */
inline const TypedReading fractionAsPercent{.unit = TypedUnit::percent, .scale = 0.01};
} // namespace readings

/** The stored value `text` means: an optional sign (also "−"), digits with an optional point and
    an optional exponent ("1e3", "2.5E-1"), then optionally one of the reading's units, spaces
    allowed around each part and letter case ignored; or one of the reading's words. Nothing when
    the text holds no number, holds anything else (a comma, a second number, a unit the parameter
    does not know), or is empty. Not limited to a range: the caller limits. Locale-independent.
    Any thread; allocates. */
std::optional<double> readTypedValue (const juce::String& text, const TypedReading& reading);

/** What a number typed without a unit is multiplied by in a box that shows `shown` now: the
    factor of the reading's unit that `shown` names after its number ("12.5 kHz" and "2.0 s" give
    1000), 1 where it names the base unit, another word or none. Any thread; allocates. */
double shownUnitFactor (const juce::String& shown, const TypedReading& reading);

/** The stored value `text` means typed into a box that shows `shown`, for a parameter of `range`:
    as readTypedValue, except for a number typed without a unit where the box shows a unit with a
    partner beside it: the base unit beside a multiple (Hz beside kHz, ms beside s), and seconds
    beside milliseconds in a box whose range reaches half a second (one that ends below 500 ms
    never reads seconds); none beside Hz. Such a number reads in the unit `shown` names after its
    number (shownUnitFactor; the base unit where it names none) when that lies in the range ("5"
    where "12.5 kHz" shows is 5 kHz, "250" where "500 ms" shows is 250 ms), else in the partner
    unit when that does ("50" where "1.00 kHz" shows is 50 Hz, "2" where "500 ms" shows in a
    10 … 2000 ms box is 2 s, "250" where "1.50 s" shows in a 0.05 … 2 s box is 250 ms); a reading
    that rounds to an end of the range (kept in float) lies in it, so a box's own end typed as
    shown is that end. Outside both it gives the end of the range nearest, as a ratio, to either
    reading (a tie: the shown unit's end): in a 25 … 2500 ms box showing ms, "2.6" gives the top
    (2600 ms is 1.04 times it; 2.6 ms lies 9.6 times below the bottom) and "10" the bottom; in a
    200 Hz … 20 kHz box showing kHz, "100" gives the bottom (100 Hz is half of it, 100 kHz five
    times the top). Where hertz shows (or another unit without a partner) the number is in that
    unit. A unit typed with the number reads as it says. None of these is limited to the range:
    the caller limits. Any thread; allocates. */
std::optional<double> readTypedValue (const juce::String& text, const TypedReading& reading,
                                      const juce::String& shown, const juce::NormalisableRange<float>& range);

} // namespace qb::parameters
