#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** How the editors and the parameters' own texts (which hosts and the rack's cards show) write a
    value of a unit, one function per unit, so the same kind of value reads alike everywhere: the
    number, one blank, the unit ("-3.0 dB", "37.5 ms", "73 %", "4.0 : 1", "24 dB/oct"); a minus
    is the ASCII hyphen-minus and a value that rounds to zero has none. A parameter's text carries
    its unit itself and the parameter has no unit label: some hosts show the text alone (Ardour),
    others the label beside it (JUCE's generic editor), so a unit in both places would be missing
    in the one and doubled in the other. It lives beside the other text code, not in the UI kit,
    because the audio side's parameter layouts use it too. The texts are rounded for reading; what
    a user types is parsed at full precision (a typed value is never rounded to what the box
    shows). `maxLength` is unused (the shape of JUCE's text functions). Any thread; no state. */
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

/** A time in milliseconds with exactly `decimals` decimals ("0.05 ms", "150.0 ms"; whole for 0,
    "100 ms"), for a control that keeps its own precision over its whole range. */
juce::String fixedMilliseconds (double ms, int decimals);

/** A level with `decimals` decimals (one by default) and " dB" ("-3.0 dB"; "0.0 dB" for -0.04). */
juce::String decibels (double db, int decimals = 1);

/** The bottom of a level's travel that stands for no level at all: "-∞ dB". */
juce::String minusInfinityDecibels();

/** A filter slope, whole, and " dB/oct" ("24 dB/oct"). */
juce::String decibelsPerOctave (double dbPerOctave);

/** A ratio with one decimal and " : 1" ("4.0 : 1"). */
juce::String ratio (double value);

/** The top of a ratio's travel, an infinite ratio: "∞ : 1". */
juce::String infiniteRatio();

/** A percentage, whole, halves away from zero, and " %" ("73 %"). */
juce::String percent (float percentValue, int maxLength = 0);

/** A percentage with exactly `decimals` decimals and " %" ("100.0 %"). */
juce::String fixedPercent (double percentValue, int decimals);

/** A 0 … 1 fraction written as its percentage (0.734512 → "73 %"). */
juce::String fractionAsPercent (float fraction, int maxLength = 0);

} // namespace qb::ui::units
