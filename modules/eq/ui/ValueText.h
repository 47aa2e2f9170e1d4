#pragma once

#include <juce_core/juce_core.h>

namespace qb::ui::model
{
/** A gain for display: "+" for positive values, one decimal, " dB" ("+3.5 dB", "-2.0 dB", "0.0 dB"). */
juce::String formatGain (double gainDb);

} // namespace qb::ui::model
