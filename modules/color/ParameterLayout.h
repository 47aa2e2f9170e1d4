#pragma once

#include "foundation/parameters/TypedValue.h"
#include "modules/color/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace qb::color
{
/** One row of the Color parameter table, in plain units. */
struct ParameterSpec
{
    const char* id;
    const char* name;
    float min;
    float max;
    float defaultValue; // for a switch: on when not 0
    bool discrete;      // a switch or a choice
};

/** Number of Color parameters; the rack refuses any other count. */
inline constexpr int kNumParameters = 16;

/** The sixteen Color parameters in layout order. The order, ids, ranges and defaults are part of
    the saved-session format: never reorder or rename a row. */
inline constexpr std::array<ParameterSpec, kNumParameters> parameterSpecs{{
    {kStyleId, "Style", 0.0f, 2.0f, 0.0f, true},
    {kDriveId, "Drive", 0.0f, 1.0f, 0.25f, false},
    {kCharacterId, "Character", -1.0f, 1.0f, 0.0f, false},
    {kDynamicsId, "Dynamics", -1.0f, 1.0f, 0.0f, false},
    {kDynamicsOnId, "Dynamics On", 0.0f, 1.0f, 0.0f, true},
    {kToneId, "Tone", -1.0f, 1.0f, 0.0f, false},
    {kMixId, "Mix", 0.0f, 1.0f, 1.0f, false},
    {kOutputDbId, "Output", -18.0f, 18.0f, 0.0f, false},
    {kCompensateId, "Compensate", 0.0f, 1.0f, 0.0f, true},
    {kInputDbId, "Input", -18.0f, 18.0f, 0.0f, false},
    {kLowCutHzId, "Low Cut", 20.0f, 350.0f, 20.0f, false},
    {kLowCutOnId, "Low Cut On", 0.0f, 1.0f, 0.0f, true},
    {kHighCutHzId, "High Cut", 3000.0f, 20000.0f, 20000.0f, false},
    {kHighCutOnId, "High Cut On", 0.0f, 1.0f, 0.0f, true},
    {kBypassId, "Bypass", 0.0f, 1.0f, 0.0f, true},
    {kAutoGainId, "Auto Gain", 0.0f, 1.0f, 0.0f, true},
}};

/** The style choice names, indices 0 to 2. */
inline const juce::StringArray& styleNames()
{
    static const juce::StringArray names{"Preamp", "Tube", "Tape"};
    return names;
}

/** A fresh layout with the sixteen parameters in table order. Any thread; keeps no state. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** Text shown for a continuous parameter's plain value, by table index (as the host and the
    editor show it). */
juce::String valueToText (int index, float value);

/** How a continuous parameter's typed text reads, by table index: a number with the unit its
    text shows (percentages and hundredths of the ±1 and 0 … 1 amounts, dB, Hz or kHz; a number
    alone counts in the unit shown, so High Cut reads "5" as 5 kHz). */
qb::parameters::TypedReading typedReading (int index);

} // namespace qb::color
