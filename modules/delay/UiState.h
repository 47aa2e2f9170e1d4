#pragma once

#include "modules/delay/DelayPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>

namespace qbdelay_m3
{
/** The Delay editor's choices that travel with the session but are not host parameters. */
struct UiState
{
    bool mixLock = false;
    bool advancedOpen = false;
    std::int32_t presetIndex = 0; // factory preset 0..5, or -1 for the user preset below
    bool spaceView = true;        // "space" view, else "timeline"
    std::shared_ptr<const UserPreset> userPreset;
};

/** Field mask bits of a partial "UI" tree. */
enum UiField : unsigned
{
    uiMixLock = 1,
    uiAdvancedOpen = 2,
    uiView = 4,
    uiPresetIndex = 8
};

/** A "UI" tree holding only the fields in `mask`; with uiPresetIndex and a current user preset
    it also carries the preset as a "QuillbrookDelayPreset" child. */
juce::ValueTree encodeUiFields (const UiState& state, unsigned mask);

/** Reads a stored "UI" tree; anything else, or an undecodable preset child, gives the defaults
    (for the child: factory preset 0). `parameters` supplies the preset decoder's ranges. */
UiState decodeUiState (const juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters);

} // namespace qbdelay_m3
