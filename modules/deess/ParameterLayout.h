#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace deess
{
/** The De-Ess parameter set, 14 parameters in a fixed order (host identifiers and stored
    sessions depend on it). Pure: every call returns new parameter objects; any thread. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** The De-Ess's own value texts, as its parameters show them and the editor's value boxes write
    them, each with its unit; the other values use the shared ones (qb::ui::units). `maxLength`
    is unused (JUCE's text-function shape). Any thread. */
namespace text
{
/** "-∞ dB" at −79.95 dB and below (the bottom of the threshold's travel), else one decimal and " dB". */
juce::String threshold (float db, int maxLength = 0);
/** One decimal and " dB". */
juce::String decibels (float db, int maxLength = 0);
/** Two decimals and " ms": the attack, whose travel spends half its length below 1 ms. */
juce::String millisecondsTwoDecimals (float ms, int maxLength = 0);
} // namespace text
} // namespace deess
