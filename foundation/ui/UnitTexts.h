#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** How the editors write a value of a unit in a value box or readout, one function per unit, so
    the same kind of value reads alike in every editor. The texts are rounded for reading; what a
    user types is parsed at full precision (a typed value is never rounded to what the box shows).
    `maxLength` is unused (the shape of JUCE's text functions). Any thread; no state. */
namespace qb::ui::units
{
/** A time in milliseconds: one decimal below 100 ms, whole milliseconds from there, halves away
    from zero ("37.5 ms", "137 ms"; 99.95 reads "100 ms"). */
juce::String milliseconds (float ms, int maxLength = 0);

/** A frequency: whole hertz below 1 kHz, kilohertz with one decimal from there ("850 Hz",
    "10.2 kHz"), halves away from zero; by the rounded value, so 999.7 Hz reads "1.0 kHz". */
juce::String hertz (double hz, int maxLength = 0);

/** A percentage, whole, halves away from zero, and "%" ("73%"). */
juce::String percent (float percentValue, int maxLength = 0);

/** A 0 … 1 fraction written as its percentage (0.734512 → "73%"). */
juce::String fractionAsPercent (float fraction, int maxLength = 0);

} // namespace qb::ui::units
