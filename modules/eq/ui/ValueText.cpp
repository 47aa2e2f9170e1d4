#include "modules/eq/ui/ValueText.h"

#include <cmath>

namespace qb::ui::model
{
juce::String formatGain (double gainDb)
{
    return (gainDb > 0.0 ? "+" : "") + juce::String (gainDb, 1) + " dB";
}

} // namespace qb::ui::model
