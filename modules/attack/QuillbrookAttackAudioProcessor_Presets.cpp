// Loading and recognising the factory presets. Loading goes through the source as one native
// state change, so the rack applies it like any other recall. Message thread.

#include "modules/attack/FactoryPresets.h"
#include "modules/attack/QuillbrookAttackAudioProcessor.h"

#include <cmath>

namespace qb::attack
{
namespace
{
const juce::Identifier kId{"id"};
const juce::Identifier kValue{"value"};

// Guards the direct indexing of kFactoryPresets in the methods below.
bool validIndex (int index) noexcept
{
    return index >= 0 && index < kNumFactoryPresets;
}

// Looks at direct children only and returns the first match, or an invalid tree when there is
// none.
juce::ValueTree childWithId (const juce::ValueTree& tree, const char* id)
{
    for (auto child : tree)
        if (child[kId].toString() == id)
            return child;
    return {};
}
} // namespace

juce::String QuillbrookAttackAudioProcessor::factoryPresetName (int index)
{
    return validIndex (index) ? juce::String (kFactoryPresets[index].name) : juce::String();
}

bool QuillbrookAttackAudioProcessor::applyFactoryPreset (int index)
{
    if (!validIndex (index))
        return false;

    const auto current = source->copyState();
    if (!current.isValid())
        return false;

    // Edit a private copy so a refused preset leaves nothing half-written anywhere.
    auto edited = current.createCopy();
    // A juce::ValueTree is a handle to shared data, so these entries refer to the nodes inside
    // `edited`. All of them are found before the first write, and a missing one ends the load.
    juce::ValueTree children[kNumPresetValues];
    for (int i = 0; i < kNumPresetValues; ++i)
    {
        children[i] = childWithId (edited, presetParameterId (i));
        if (!children[i].isValid())
            return false;
    }

    // Writing through the handles changes `edited` itself. Parameters outside the preset list keep
    // the values copied from the current state.
    for (int i = 0; i < kNumPresetValues; ++i)
        children[i].setProperty (kValue, kFactoryPresets[index].values[i], nullptr);

    return source->restoreState (edited);
}

bool QuillbrookAttackAudioProcessor::matchesFactoryPreset (int index) const
{
    if (!validIndex (index))
        return false;

    const auto& preset = kFactoryPresets[index];
    for (int i = 0; i < kNumPresetValues; ++i)
    {
        // Compares the live parameter values, not the stored state; a read that is not complete
        // counts as no match.
        const auto read = source->findRawParameter (presetParameterId (i));
        if (!read.isComplete())
            return false;

        const auto value = read();
        const auto expected = preset.values[i];
        // The first 16 values come in fours per band, with the switch last: index 7 is a switch (7
        // % 4 == 3). Indices 16 to 18 are the splits, so 17 gets the 0.05 tolerance.
        const auto isSwitch = i < 16 && i % 4 == 3;
        const auto isSplit = i >= 16 && i < 19;

        if (isSwitch)
        {
            // Compares sides of 0.5, so 0.7 and 1.0 both count as on.
            if ((value >= 0.5f) != (expected >= 0.5f))
                return false;
        }
        else if (!(std::abs (value - expected) <= (isSplit ? 0.05f : 0.0005f)))
        {
            // Also reached for a NaN value, because the negated <= is then true.
            return false;
        }
    }
    return true;
}

} // namespace qb::attack
