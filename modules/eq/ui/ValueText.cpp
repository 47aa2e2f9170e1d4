#include "modules/eq/ui/ValueText.h"

#include <cmath>

namespace qb::ui::model
{
juce::String formatGain (double gainDb)
{
    return (gainDb > 0.0 ? "+" : "") + juce::String (gainDb, 1) + " dB";
}

juce::String formatFrequency (double hz)
{
    // By the rounded value, so 999.7 Hz reads "1.00 kHz" rather than "1000 Hz".
    const auto whole = std::lround (hz);
    return whole < 1000 ? juce::String (whole) + " Hz" : juce::String (hz / 1000.0, 2) + " kHz";
}

} // namespace qb::ui::model
