#include "modules/eq/ui/ValueText.h"

#include "foundation/text/UnitTexts.h"

#include <cmath>

namespace qb::ui::model
{
juce::String formatGain (double gainDb)
{
    // The sign follows the number as written: a gain that rounds to 0.0 has none.
    const auto text = qb::ui::units::decibels (gainDb);
    return std::round (gainDb * 10.0) > 0.0 ? "+" + text : text;
}

} // namespace qb::ui::model
