#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace gate
{
/** The Gate parameter set, 16 parameters in a fixed order (host identifiers and stored
    sessions depend on it). Pure: every call returns new parameter objects; any thread. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** The Gate's own value texts, as its parameters show them and the editor's value boxes write
    them, each with its unit; the times use the shared one (qb::ui::units::milliseconds).
    `maxLength` is unused (JUCE's text-function shape). Any thread. */
namespace text
{
/** "-∞ dB" at the bottom of the travel (−60 dB and below: no threshold), else one decimal and " dB". */
juce::String threshold (float db, int maxLength = 0);
/** "∞ : 1" from 100 up, else one decimal and " : 1". */
juce::String ratio (float ratio, int maxLength = 0);
/** One decimal and " dB". */
juce::String decibels (float db, int maxLength = 0);
} // namespace text
} // namespace gate
