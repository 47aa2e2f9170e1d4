#include "modules/deess/ui/ValueTexts.h"

namespace deess::ui::text
{
namespace
{
/** The threshold's bottom: values that would read "-80.0" show as minus infinity. */
constexpr float kMinusInfinityBelowDb = -79.95f;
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

juce::String millisecondsTwoDecimals (float ms, int)
{
    return juce::String (ms, 2) + " ms";
}
} // namespace deess::ui::text
