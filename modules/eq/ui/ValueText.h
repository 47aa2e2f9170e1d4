#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace qb::ui::model
{
/** A gain for display: "+" for positive values, one decimal, " dB" ("+3.5 dB", "-2.0 dB", "0.0 dB"). */
juce::String formatGain (double gainDb);

/** A frequency for display: from 1000 Hz up (after rounding to whole Hz) in kHz with exactly two
    decimals ("1.25 kHz"), below it the rounded value in Hz ("440 Hz"). */
juce::String formatFrequency (double hz);

/** A typed number: spaces removed, case ignored, then the leading run of digits, signs and
    points read as a decimal number ("-3.5 dB" → −3.5, "2e3" → 2, "x12" → none). Locale-free. */
std::optional<double> parsePlainNumber (const juce::String& text);

/** A typed frequency in Hz: as parsePlainNumber, times 1000 when the text holds a "k" anywhere
    ("1.5k", "1.5 kHz" and "1500hz" all give 1500). */
std::optional<double> parseFrequency (const juce::String& text);

} // namespace qb::ui::model
