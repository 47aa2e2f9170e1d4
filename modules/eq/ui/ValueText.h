#pragma once

#include <juce_core/juce_core.h>

namespace qb::ui::model
{
/** A gain for display: one decimal and " dB" as every level reads (qb::ui::units::decibels), with "+"
    before a number above zero ("+3.5 dB", "-2.0 dB", "0.0 dB" also for ±0.04). */
juce::String formatGain (double gainDb);

} // namespace qb::ui::model
