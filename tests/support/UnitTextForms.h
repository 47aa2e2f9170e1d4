#pragma once

// The one form every kind writes each unit in, for the walks over texts users read (host
// parameters, card chips, editors): the number, a blank, the unit ("-3.0 dB", "73 %", "4.0 : 1").

#include "foundation/parameters/TypedValue.h"

#include <juce_core/juce_core.h>

#include <regex>
#include <string>
#include <vector>

namespace qb::test
{
/** The endings that write `unit` in a text ("4.20 kHz" and "850 Hz" for hertz); none for a plain
    number. */
inline std::vector<juce::String> unitEndings (qb::parameters::TypedUnit unit)
{
    using qb::parameters::TypedUnit;
    switch (unit)
    {
        case TypedUnit::decibels:
            return {" dB"};
        case TypedUnit::decibelsPerOctave:
            return {" dB/oct"};
        case TypedUnit::milliseconds:
            return {" ms", " s"};
        case TypedUnit::hertz:
            return {" Hz", " kHz"};
        case TypedUnit::percent:
            return {" %"};
        case TypedUnit::ratio:
            return {" : 1"};
        case TypedUnit::plain:
            break;
    }
    return {};
}

/** Whether `text` ends with one of `endings`. */
inline bool endsWithAny (const juce::String& text, const std::vector<juce::String>& endings)
{
    for (const auto& ending : endings)
        if (text.endsWith (ending))
            return true;
    return false;
}

/** Whether `text` ends with a blank and `unit` ("dB", "%", ": 1"), or with no unit asked for (an
    empty one); "Hz" also in kilohertz ("4.20 kHz"). */
inline bool endsWithUnit (const juce::String& text, const juce::String& unit)
{
    return unit.isEmpty() || text.endsWith (" " + unit) || (unit == "Hz" && text.endsWith (" kHz"));
}

/** What is wrong with the form of `text`, whatever its unit; empty when nothing is. One form per
    unit: a blank between number and unit ("73 %", not "73%"), the ASCII minus ("-0.3 dB", not
    U+2212), no minus on a number that reads zero, infinity as "∞" (not "inf"), and a unit at most
    once ("-20.0 dB dB"). */
inline std::string formFaultOf (const juce::String& text)
{
    if (text.containsChar ((juce::juce_wchar) 0x2212))
        return "the typographic minus (U+2212) where every other level has '-'";
    if (text.containsIgnoreCase ("inf"))
        return "'inf' where the other infinities read as the sign";
    const auto s = text.toStdString();
    static const std::regex joined{R"([0-9](%|dB|ms|s\b|Hz|kHz))"};
    if (std::regex_search (s, joined))
        return "a unit without the blank every other unit has";
    static const std::regex minusZero{R"((^|[^0-9.])-0(\.0+)?([^0-9.]|$))"};
    if (std::regex_search (s, minusZero))
        return "a minus on zero";
    for (const auto* unit : {" dB", " ms", "Hz", " %", " : 1"})
        if (text.indexOf (unit) >= 0 && text.indexOf (unit) != text.lastIndexOf (unit))
            return "its unit twice";
    return {};
}
} // namespace qb::test
