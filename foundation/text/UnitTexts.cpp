#include "foundation/text/UnitTexts.h"

#include <cmath>

namespace qb::ui::units
{
namespace
{
/** From 100 ms a time loses its decimal: a tenth would only repeat what a whole number says, and
    "100.0 ms" is wider than the value boxes. */
constexpr double kWholeMsFromTenths = 1000.0;

/** "∞" (U+221E), which the brand font has. */
juce::String infinitySign()
{
    return juce::String::charToString (static_cast<juce::juce_wchar> (0x221E));
}

} // namespace

juce::String whole (double value)
{
    return juce::String (static_cast<long long> (std::llround (value)));
}

juce::String fixed (double value, int decimals)
{
    if (decimals <= 0)
        return whole (value);
    const auto scale = std::pow (10.0, decimals);
    const auto steps = std::round (value * scale);
    // A value that rounds to zero is written as 0: JUCE writes -0.0 as "-0.00".
    return juce::String (steps == 0.0 ? 0.0 : steps / scale, decimals);
}

juce::String milliseconds (float ms, int)
{
    // std::round takes halves away from zero (printf's rounding would take exact halves to even).
    const auto tenths = std::round (static_cast<double> (ms) * 10.0);
    return (std::abs (tenths) < kWholeMsFromTenths ? juce::String (tenths / 10.0, 1) : whole (ms)) + " ms";
}

juce::String hertz (double hz, int)
{
    const auto magnitude = std::abs (hz);
    if (std::round (magnitude * 100.0) < 1.0)
        return "0 Hz";
    if (std::round (magnitude * 100.0) < 100.0)
        return juce::String (std::round (hz * 100.0) / 100.0, 2) + " Hz";
    if (std::round (magnitude * 10.0) < 100.0)
        return juce::String (std::round (hz * 10.0) / 10.0, 1) + " Hz";
    if (std::llround (magnitude) < 1000)
        return whole (hz) + " Hz";
    if (std::round (magnitude / 10.0) < 1000.0)
        return juce::String (std::round (hz / 10.0) / 100.0, 2) + " kHz";
    return juce::String (std::round (hz / 100.0) / 10.0, 1) + " kHz";
}

juce::String fixedMilliseconds (double ms, int decimals)
{
    return fixed (ms, decimals) + " ms";
}

juce::String decibels (double db, int decimals)
{
    return fixed (db, decimals) + " dB";
}

juce::String minusInfinityDecibels()
{
    return "-" + infinitySign() + " dB";
}

juce::String decibelsPerOctave (double dbPerOctave)
{
    return whole (dbPerOctave) + " dB/oct";
}

juce::String ratio (double value)
{
    return fixed (value, 1) + " : 1";
}

juce::String infiniteRatio()
{
    return infinitySign() + " : 1";
}

juce::String percent (float percentValue, int)
{
    return whole (static_cast<double> (percentValue)) + " %";
}

juce::String fixedPercent (double percentValue, int decimals)
{
    return fixed (percentValue, decimals) + " %";
}

juce::String fractionAsPercent (float fraction, int maxLength)
{
    return percent (fraction * 100.0f, maxLength);
}

} // namespace qb::ui::units
