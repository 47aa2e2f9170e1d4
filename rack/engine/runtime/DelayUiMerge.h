#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace qb::rack::runtime
{
/** Merges a Delay editor's new "UI" tree into the stored one (invalid = none stored). Takes
    "mix_lock", "advanced_open", "preset_index" and "view" from the incoming tree when present;
    an incoming "QuillbrookDelayPreset" child replaces the stored one in place, and a
    non-negative incoming "preset_index" without one drops it. Both trees and the result must be
    within the typed UI limits. True with `out` set; false with `out` untouched. */
bool mergeDelayUiState (const juce::ValueTree& stored, const juce::ValueTree& incoming, juce::ValueTree& out);
} // namespace qb::rack::runtime
