#include "modules/deess/ui/ValueTexts.h"

namespace deess::ui::text
{
namespace
{
/** The threshold's bottom: values that would read "-80.0" show as minus infinity. */
constexpr float kMinusInfinityBelowDb = -79.95f;

/** A number in general format: up to six significant digits, no trailing zeros (what
    juce::String (double) writes). */
juce::String general (double value)
{
    return juce::String (value);
}
} // namespace

juce::String threshold (float db, int maxLength)
{
    if (db <= kMinusInfinityBelowDb)
        return juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e dB"));
    return decibels (db, maxLength);
}

juce::String decibels (float db, int)
{
    return juce::String (db, 1) + " dB";
}

juce::String millisecondsOneDecimal (float ms, int)
{
    return juce::String (ms, 1) + " ms";
}

juce::String millisecondsTwoDecimals (float ms, int)
{
    return juce::String (ms, 2) + " ms";
}

juce::String millisecondsPlain (float ms, int)
{
    return general (ms) + " ms";
}

juce::String percent (float fraction, int)
{
    return general (static_cast<double> (fraction) * 100.0) + "%";
}
} // namespace deess::ui::text
