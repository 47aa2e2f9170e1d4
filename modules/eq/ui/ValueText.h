#pragma once

#include <juce_core/juce_core.h>

namespace qb::ui::model
{
/** A gain for display: "+" for positive values, one decimal, " dB" ("+3.5 dB", "-2.0 dB", "0.0 dB"). */
juce::String formatGain (double gainDb);

/** A frequency for display: from 1000 Hz up (after rounding to whole Hz) in kHz with exactly two
    decimals ("1.25 kHz"), below it the rounded value in Hz ("440 Hz"). */
juce::String formatFrequency (double hz);

} // namespace qb::ui::model
