#include "modules/eq/ui/ValueText.h"

#include <cmath>

namespace qb::ui::model
{
namespace
{
/** Trimmed, lower-cased, every space removed. */
juce::String normalised (const juce::String& text)
{
    return text.trim().toLowerCase().removeCharacters (" ");
}

bool isDigit (juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

/** The number at the start of `text`: an optional sign, digits, an optional point and digits,
    at least one digit in all; characters after it are ignored. */
std::optional<double> leadingNumber (const juce::String& text)
{
    auto p = text.getCharPointer();
    juce::String number;
    if (*p == '+' || *p == '-')
        number << juce::String::charToString (p.getAndAdvance());

    bool anyDigit = false;
    while (isDigit (*p))
    {
        anyDigit = true;
        number << juce::String::charToString (p.getAndAdvance());
    }
    if (*p == '.')
    {
        number << juce::String::charToString (p.getAndAdvance());
        while (isDigit (*p))
        {
            anyDigit = true;
            number << juce::String::charToString (p.getAndAdvance());
        }
    }
    if (!anyDigit)
        return std::nullopt;
    // JUCE's reader ignores the process locale, so "1.5" reads the same everywhere.
    return number.getDoubleValue();
}
} // namespace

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

std::optional<double> parsePlainNumber (const juce::String& text)
{
    const auto clean = normalised (text);
    const auto run = clean.initialSectionContainingOnly ("0123456789+-.");
    if (run.isEmpty() || !run.containsAnyOf ("0123456789"))
        return std::nullopt;
    return leadingNumber (run);
}

std::optional<double> parseFrequency (const juce::String& text)
{
    auto value = parsePlainNumber (text);
    if (value && normalised (text).containsChar ('k'))
        *value *= 1000.0;
    return value;
}

} // namespace qb::ui::model
