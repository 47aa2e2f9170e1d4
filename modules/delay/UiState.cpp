/*
 * Converts the editor's session choices to and from a "UI" ValueTree. Encoding writes just the
 * fields the mask selects, and decoding starts from a default UiState, so a missing property falls
 * back to a usable value. The user preset travels as a child tree tied to index -1, and decoding
 * accepts that index only when the child decodes too.
 */
#include "modules/delay/UiState.h"

#include <algorithm>
#include <cmath>

namespace qbdelay_m3
{
juce::ValueTree encodeUiFields (const UiState& state, unsigned mask)
{
    juce::ValueTree tree ("UI");
    if ((mask & uiMixLock) != 0)
        tree.setProperty ("mix_lock", state.mixLock, nullptr);
    if ((mask & uiAdvancedOpen) != 0)
        tree.setProperty ("advanced_open", state.advancedOpen, nullptr);
    if ((mask & uiPresetIndex) != 0)
        tree.setProperty ("preset_index", (int) state.presetIndex, nullptr);
    if ((mask & uiView) != 0)
        tree.setProperty ("view", state.spaceView ? "space" : "timeline", nullptr);
    // With index -1 but a null preset the index is written alone, and decoding that tree gives
    // factory preset 0.
    if ((mask & uiPresetIndex) != 0 && state.presetIndex == -1 && state.userPreset != nullptr)
        tree.appendChild (encodeUserPreset (*state.userPreset), nullptr);
    return tree;
}

UiState decodeUiState (const juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters)
{
    UiState state;
    if (!tree.isValid() || !tree.hasType ("UI"))
        return state;

    state.mixLock = (bool) tree.getProperty ("mix_lock", false);
    state.advancedOpen = (bool) tree.getProperty ("advanced_open", false);
    // Through a double: JUCE turns a stored double into an int by a plain cast, undefined outside
    // the int range.
    const auto number = static_cast<double> (tree.getProperty ("preset_index", 0));
    // A NaN, an infinity or a huge value becomes 0; a fraction is truncated, so 3.7 gives 3.
    const auto index = std::isfinite (number) && std::abs (number) < 1.0e9 ? (int) number : 0;
    // 9 becomes 5 and -1 becomes 0. The unclamped index stays available for the -1 test below.
    state.presetIndex = std::clamp (index, 0, 5);
    if (index == -1)
    {
        UserPreset preset;
        const auto child = tree.getChildWithName ("QuillbrookDelayPreset");
        if (child.isValid() && decodeUserPreset (child, parameters, preset).wasOk())
        {
            // Both fields change together after a successful decode, so a decoded -1 comes with a
            // preset.
            state.presetIndex = -1;
            state.userPreset = std::make_shared<const UserPreset> (std::move (preset));
        }
    }
    state.spaceView = tree.getProperty ("view", "space").toString() != "timeline";
    return state;
}

} // namespace qbdelay_m3
