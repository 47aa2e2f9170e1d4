#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qb::comp
{
/** The compressor's 21 parameters in their fixed order. The rack's host-parameter table and saved
    sessions depend on this order and on every identifier, range and default, so treat it as a
    stored format. Pure: returns fresh parameter objects on every call, from any thread. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** Style choice names (index 0 Clean, 1 Punch, 2 Smooth). */
const juce::StringArray& styleChoices();

/** Oversampling choice names (index 0 Off, 1 2x, 2 4x). */
const juce::StringArray& hqChoices();

/** The texts of the Comp's values, as its parameters show them and the editor's value boxes
    write them, each with its unit (qb::ui::units). `maxLength` is unused (JUCE's text-function
    shape). Any thread. */
namespace text
{
/** One decimal and " dB". */
juce::String decibels (float value, int maxLength = 0);
/** "∞ : 1" at 21 and above, else one decimal and " : 1". */
juce::String ratio (float value, int maxLength = 0);
/** Two decimals below 10 ms, else one, and " ms". */
juce::String milliseconds (float value, int maxLength = 0);
/** Rounded to a whole number (halves away from zero) and " %". */
juce::String percent (float value, int maxLength = 0);
/** "Off" at 0 or below, else as milliseconds. */
juce::String lookahead (float value, int maxLength = 0);
/** As every frequency reads (qb::ui::units::hertz: "20 Hz", "4.20 kHz"). */
juce::String hertz (float value, int maxLength = 0);
} // namespace text

/** Number of parameters in the layout. */
inline constexpr int kNumParameters = 21;

} // namespace qb::comp
