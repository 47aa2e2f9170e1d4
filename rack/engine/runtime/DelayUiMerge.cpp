/*
 * Builds the merged tree in a local copy, so the stored and incoming trees stay unchanged and the
 * caller's output is assigned only after the last check. Typed UI validation runs on each input
 * and again on the result.
 */
#include "rack/engine/runtime/DelayUiMerge.h"

#include "rack/engine/schema/SessionState.h"
#include "rack/engine/schema/TypedUiCodec.h"

namespace qb::rack::runtime
{
namespace
{
const juce::Identifier kPresetNode{"QuillbrookDelayPreset"};
const juce::Identifier kPresetIndex{"preset_index"};
const juce::Identifier kMergedProperties[]{"mix_lock", "advanced_open", "preset_index", "view"};

// A missing property, a bool or a string is no number here, and NaN fails the comparison.
bool isNonNegativeNumber (const juce::var& v)
{
    return (v.isInt() || v.isInt64() || v.isDouble()) && static_cast<double> (v) >= 0.0;
}
} // namespace

bool mergeDelayUiState (const juce::ValueTree& stored, const juce::ValueTree& incoming, juce::ValueTree& out)
{
    if (schema::validateTypedUi (incoming) != schema::kStatusOk)
        return false;

    juce::ValueTree result;

    if (stored.isValid())
    {
        if (schema::validateTypedUi (stored) != schema::kStatusOk)
            return false;

        result = schema::copyTree (stored);

        for (const auto& name : kMergedProperties)
            if (incoming.hasProperty (name))
                result.setProperty (name, incoming.getProperty (name).clone(), nullptr);

        // An incoming index of -1 without a preset child still overwrites the property above, but
        // leaves the stored preset child in place.
        const auto preset = incoming.getChildWithName (kPresetNode);
        const bool selectionChanges =
            preset.isValid() || isNonNegativeNumber (incoming.getProperty (kPresetIndex));

        if (selectionChanges)
        {
            // Walking backwards keeps lower indices valid after a removal and leaves the lowest
            // removed index in position. With presets at 1 and 3, both go and the new one lands at
            // 1; with none, -1 appends.
            int position = -1;
            for (int i = result.getNumChildren(); --i >= 0;)
            {
                if (result.getChild (i).hasType (kPresetNode))
                {
                    result.removeChild (i, nullptr);
                    position = i;
                }
            }

            if (preset.isValid())
                result.addChild (schema::copyTree (preset), position, nullptr);
        }
    }
    else
    {
        result = schema::copyTree (incoming);
    }

    // Two valid inputs can still combine into a tree beyond the limits.
    if (schema::validateTypedUi (result) != schema::kStatusOk)
        return false;

    out = result;
    return true;
}
} // namespace qb::rack::runtime
