#pragma once

#include <juce_core/juce_core.h>

namespace qb::color
{
/** The texts and readings of the Color editor that do not need a window. Message thread; no
    state. */
namespace editor_text
{
/** The style shown for a raw "style" value: the value truncated when it is finite and within
    0..2, else 0 (Preamp), as the engine reads it. */
int styleIndexFor (float rawStyle) noexcept;

/** The High Cut text: kHz with one decimal ("20.0 kHz"). */
juce::String highCutText (double hz);

/** The Low Cut text: whole Hz ("20 Hz"). */
juce::String lowCutText (double hz);

/** The range label under the Character knob for a style index (0 Preamp, 1 Tube, 2 Tape). */
juce::String characterRangeText (int styleIndex);

/** The status line: the style summary, 25 spaces, "Dynamics " and "Off" or the Dynamics amount
    ("Soften -20", "Preserve 35"). */
juce::String statusText (int styleIndex, bool dynamicsOn, float dynamics);

/** A slider's tooltip: the title in sentence case (all capitals become "Drive"), how to drag,
    and the reset and typing hints naming this platform's Command key. */
juce::String sliderTooltip (const juce::String& title, bool rotary);

/** The tooltip of the Dynamics knob, naming this platform's Command key. */
juce::String dynamicsTooltip();

/** The ribbon's dynamics text, e.g. "Dynamics -1.5 dB". */
juce::String dynamicsGainText (float db);

/** A readout in dB with one decimal, e.g. "0.0 dB". */
juce::String decibelText (float db);

} // namespace editor_text
} // namespace qb::color
