/*
 * Turns typed text into a note choice, and text that names no note into a plain number where one
 * can be read. noteForText strips spaces and case, tries the note names, then has quartersOf parse
 * bars or a fraction into quarter notes and nearestNoteTo pick the list entry. NoteParameter puts
 * that reading ahead of the plain one. Nothing here holds state of its own.
 */
#include "modules/delay/NoteParameter.h"

#include "modules/delay/DelayTiming.h"

#include <cmath>

namespace qbdelay_m3
{
namespace
{
constexpr double kQuartersPerWhole = 4.0;
constexpr double kTriplet = 2.0 / 3.0;
constexpr double kDotted = 1.5;

juce::StringArray noteNames()
{
    juce::StringArray names;
    for (auto* name : kNoteNames)
        names.add (name);
    return names;
}

/** Spaces removed, lower case: the form a note is compared and read in. */
juce::String compact (const juce::String& text)
{
    return text.removeCharacters (" \t").toLowerCase();
}

/** Whether `text` is digits with at most one point, and at least one digit. */
bool isNumber (const juce::String& text)
{
    // The digit test is needed because containsOnly accepts an empty string. A minus sign fails,
    // which is what refuses "-1/4".
    return text.containsAnyOf ("0123456789") && text.containsOnly ("0123456789.") &&
           text.indexOfChar ('.') == text.lastIndexOfChar ('.');
}

/** The length in quarter notes that compact text means as a note value; nothing for none. */
std::optional<double> quartersOf (const juce::String& text)
{
    // "2bars" leaves "2" and gives 8 quarters. Once a bar suffix is found, a bad count ends the
    // reading and is not tried as a fraction.
    for (const auto* bar : {"bars", "bar"})
        if (text.endsWith (bar))
        {
            const auto count = text.dropLastCharacters (juce::String (bar).length());
            if (!isNumber (count))
                return std::nullopt;
            return count.getDoubleValue() * kQuartersPerWhole;
        }

    auto fraction = text;
    auto factor = 1.0;
    // Relies on compact having lowered the case. "1/4t" gives 1 / 4 * 4 * 2/3, about 0.667
    // quarters.
    if (fraction.endsWithChar ('t'))
        factor = kTriplet;
    else if (fraction.endsWithChar ('d'))
        factor = kDotted;
    if (factor != 1.0)
        fraction = fraction.dropLastCharacters (1);

    // The split is at the first slash, so in "1/2/4" the rest "2/4" fails isNumber. Without a
    // slash a bare number is no note and stays free to be read as an index.
    const auto slash = fraction.indexOfChar ('/');
    if (slash < 0)
        return std::nullopt;
    const auto numerator = fraction.substring (0, slash);
    const auto denominator = fraction.substring (slash + 1);
    if (!isNumber (numerator) || !isNumber (denominator) || denominator.getDoubleValue() <= 0.0)
        return std::nullopt;
    return numerator.getDoubleValue() / denominator.getDoubleValue() * kQuartersPerWhole * factor;
}

/** The note nearest to `quarters` on a log scale, ties to the shorter; the shortest for none. */
int nearestNoteTo (double quarters)
{
    // Written as a negation so that NaN also ends here, before the logarithm.
    if (!(quarters > 0.0))
        return 0;
    int best = 0;
    auto bestDistance = std::abs (std::log (quarters / kNoteQuarters[0]));
    // The strict comparison keeps the lower index when two distances are equal.
    for (int i = 1; i < kNumNotes; ++i)
        if (const auto distance = std::abs (std::log (quarters / kNoteQuarters[(size_t) i]));
            distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    return best;
}
} // namespace

std::optional<int> noteForText (const juce::String& text)
{
    const auto typed = compact (text);
    if (typed.isEmpty())
        return std::nullopt;
    for (int i = 0; i < kNumNotes; ++i)
        if (compact (kNoteNames[(size_t) i]) == typed)
            return i;
    // A very long run of digits can overflow to infinity, which must not reach the logarithm.
    if (const auto quarters = quartersOf (typed); quarters.has_value() && std::isfinite (*quarters))
        return nearestNoteTo (*quarters);
    return std::nullopt;
}

NoteParameter::NoteParameter (const juce::ParameterID& id, const juce::String& parameterName,
                              int defaultIndex)
    : juce::AudioParameterChoice (id, parameterName, noteNames(), defaultIndex)
{
}

juce::String NoteParameter::typedTextTaken() const
{
    return "a note value, such as 1/8";
}

std::optional<double> NoteParameter::readTypedText (const juce::String& text, const juce::String&) const
{
    if (const auto note = noteForText (text))
        return *note;
    return qb::parameters::readTypedValue (text, qb::parameters::readings::plain);
}

float NoteParameter::getValueForText (const juce::String& text) const
{
    // The current index, normalised, goes along as the value to keep.
    return qb::parameters::normalisedForTypedText (*this, text, convertTo0to1 ((float) getIndex()));
}

} // namespace qbdelay_m3
