#pragma once

#include "foundation/parameters/TypedParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace qbdelay_m3
{
/** The note index (0 … 13, kNoteNames) that typed text names: a note name in any letter case,
    spaces ignored ("1/8d", "1 BAR"); a note value as a fraction of a whole note, optionally with
    "T" (triplet) or "D" (dotted) after it ("1/1", "3/16", "1/4T"); or a number of bars ("2 bars",
    "0.5 bar"). A note the list lacks gives the nearest it has on a log scale (ties to the shorter),
    so a value past either end gives that end. Nothing for text that is no note ("abc", "1/0",
    "-1/4", a bare number). Any thread; allocates. */
std::optional<int> noteForText (const juce::String& text);

/** A note choice ("Time (note)" and its kin): its names are kNoteNames, and typed text reads as
    noteForText; a number alone is the choice's index, as for every choice. Hosts setting it from
    text that is no note keep its value. */
class NoteParameter : public juce::AudioParameterChoice, public qb::parameters::ReadsTypedText
{
public:
    NoteParameter (const juce::ParameterID& id, const juce::String& parameterName, int defaultIndex);

    std::optional<double> readTypedText (const juce::String& text, const juce::String& shown) const override;
    /** "a note value, such as 1/8". */
    juce::String typedTextTaken() const override;

private:
    float getValueForText (const juce::String& text) const override;
};

} // namespace qbdelay_m3
