#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** How the editors and the parameters' own texts (which hosts and the rack's cards show) write a
    value of a unit, one function per unit, so the same kind of value reads alike everywhere. It
    lives beside the other text code, not in the UI kit, because the audio side's parameter
    layouts use it too. The texts are rounded for reading; what a
    user types is parsed at full precision (a typed value is never rounded to what the box shows).
    `maxLength` is unused (the shape of JUCE's text functions). Any thread; no state. */
namespace qb::ui::units
{
/** A time in milliseconds: one decimal below 100 ms, whole milliseconds from there, halves away
    from zero ("37.5 ms", "137 ms"; 99.95 reads "100 ms"). */
juce::String milliseconds (float ms, int maxLength = 0);

/** A frequency, with three significant digits from 10 Hz: whole hertz below 1 kHz ("850 Hz"),
    kilohertz with two decimals below 10 kHz ("4.20 kHz") and one from there ("10.2 kHz"); below
    10 Hz one decimal ("2.5 Hz"), below 1 Hz two ("0.25 Hz"), and a zero "0 Hz". Halves away from zero, and by
   the rounded value, so 999.7 Hz reads "1.00 kHz". The typed-value reader reads every one back. */
juce::String hertz (double hz, int maxLength = 0);

/** A number with no decimals, halves away from zero, and never "-0" (-75.3086 → "-75"; -0.4 → "0").
    `juce::String (value, 0)` is not this: it writes the library's default format ("-75.3086",
    "1e-05"). */
juce::String whole (double value);

/** A number with exactly `decimals` decimals, halves away from zero, and never a negative zero
    ("0.71", "0.00" for -0.001); whole for 0 decimals or fewer. */
juce::String fixed (double value, int decimals);

/** A percentage, whole, halves away from zero, and "%" ("73%"). */
juce::String percent (float percentValue, int maxLength = 0);

/** A 0 … 1 fraction written as its percentage (0.734512 → "73%"). */
juce::String fractionAsPercent (float fraction, int maxLength = 0);

} // namespace qb::ui::units
