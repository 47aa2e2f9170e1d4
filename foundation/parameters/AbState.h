#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>

namespace qb::parameters
{
/** A module processor's own A/B memory, used when it runs on its own value tree state rather
    than on an ExternalParameterSource. Both operations are undoable ("Toggle A/B", "Copy A/B").
    Message thread only; takes no lock. */
class AbState
{
public:
    /** Undoable flip: stores the current state in the side being left, recalls the other side
        (nothing is applied while it was never stored) and makes it live. */
    void toggle (juce::AudioProcessorValueTreeState& state, juce::UndoManager& undoManager);

    /** Undoable copy of the current state over the side that is not live. */
    void copyToOther (juce::AudioProcessorValueTreeState& state, juce::UndoManager& undoManager);

    /** The stored "AbSnapshot" trees, index 0 side A, index 1 side B; invalid until stored. */
    std::array<juce::ValueTree, 2> sides;
    /** True while side A is live; so the index of the side that is not live equals aActive. */
    bool aActive = true;

    //==============================================================================
    class ToggleAction final : public juce::UndoableAction
    {
    public:
        ToggleAction (juce::AudioProcessorValueTreeState& state, AbState& ab, juce::ValueTree before,
                      juce::ValueTree recalled, std::uint8_t recalledIndex);

        bool perform() override;
        bool undo() override;

    private:
        juce::AudioProcessorValueTreeState& state;
        AbState& ab;
        juce::ValueTree before;
        juce::ValueTree recalled;
        std::uint8_t recalledIndex;
    };

    class CopyAction final : public juce::UndoableAction
    {
    public:
        CopyAction (AbState& ab, std::uint8_t liveIndex, juce::ValueTree snapshot);

        bool perform() override;
        bool undo() override;

    private:
        AbState& ab;
        std::uint8_t liveIndex;
        juce::ValueTree snapshot;
        juce::ValueTree previous;
    };
};

namespace abdetail
{
/** An "AbSnapshot" tree holding a deep copy of the value tree state's whole state tree. */
juce::ValueTree snapshot (juce::AudioProcessorValueTreeState& state);

/** Applies a snapshot parameter by parameter (setValueNotifyingHost, no gesture). Parts that do
    not match (another state type, unknown identifiers, children without "value") are skipped. */
void applyTreeToParameters (juce::AudioProcessorValueTreeState& state, const juce::ValueTree& snapshot);
} // namespace abdetail

} // namespace qb::parameters
