/*
 * Holds the factory preset table, steps through its ids, writes a preset into the processor and
 * finds which preset the current values match. An id is the table index plus one, and 0 stands for
 * no preset. apply edits a copy of the parameter state and hands it back in one restore, while
 * loadedId compares raw values with what apply would have written. The two must agree on which
 * parameters a preset sets, so presetValue and apply change together.
 */
#include "modules/color/ui/ColorPresets.h"

#include "modules/color/ParameterLayout.h"
#include "modules/color/PluginProcessor.h"

#include <cmath>

namespace qb::color::presets
{
namespace
{
const juce::Identifier kIdProperty{"id"};
const juce::Identifier kValueProperty{"value"};

/** How far a stored value may lie from a preset's value and still count as it, as a fraction of
    the parameter's range: the values pass through the host's 0 … 1 form and back. */
constexpr float kMatchTolerance = 1.0e-4f;

/** The plain value `apply` gives parameter `id` for preset `p`. */
float presetValue (const Preset& p, const juce::String& id, float fallback)
{
    if (id == kStyleId)
        return (float) p.style;
    if (id == kDriveId)
        return p.drive;
    if (id == kCharacterId)
        return p.character;
    if (id == kDynamicsId)
        return p.dynamics;
    if (id == kDynamicsOnId)
        return p.dynamicsOn ? 1.0f : 0.0f;
    if (id == kToneId)
        return p.tone;
    if (id == kMixId)
        return p.mix;
    // Parameters outside the preset's seven count at their default, because apply resets them to
    // it.
    return fallback;
}

void setValue (juce::ValueTree& tree, const char* id, double value)
{
    // A child missing from the tree is invalid, and setting a property on it does nothing.
    tree.getChildWithProperty (kIdProperty, juce::String (id)).setProperty (kValueProperty, value, nullptr);
}
} // namespace

const std::array<Preset, kCount>& factory()
{
    // Row order defines the ids and the item order of names(). A table with fewer than kCount rows
    // would still compile and leave entries with a null name.
    static constexpr std::array<Preset, kCount> table{{
        {"Gentle Preamp", 0, 0.2f, 0.0f, 0.0f, 0.0f, 1.0f, false},
        {"Vocal Body", 0, 0.3f, 0.15f, 0.0f, 0.05f, 1.0f, false},
        {"Bass Definition", 0, 0.35f, -0.2f, 0.0f, -0.1f, 1.0f, false},
        {"Drum Edge", 0, 0.48f, -0.2f, 0.2f, 0.0f, 0.8f, true},
        {"Soft Tube", 1, 0.25f, 0.2f, 0.0f, 0.0f, 1.0f, false},
        {"Tube Weight", 1, 0.45f, 0.35f, 0.0f, -0.1f, 0.8f, false},
        {"Tape Round", 2, 0.3f, 0.4f, 0.0f, -0.1f, 1.0f, false},
        {"Tape Push", 2, 0.65f, 0.5f, -0.2f, 0.0f, 0.75f, true},
    }};
    return table;
}

juce::StringArray names()
{
    juce::StringArray result;
    for (const auto& p : factory())
        result.add (p.name);
    return result;
}

int previousId (int id) noexcept
{
    // Id 5 gives 4, while 0, 1 and anything above 8 give 8.
    return id >= 2 && id <= kCount ? id - 1 : kCount;
}

int nextId (int id) noexcept
{
    // Id 8 wraps to 1, and 0 or a negative id also gives 1.
    return (id < 0 ? 0 : id) % kCount + 1;
}

bool apply (PluginProcessor& processor, int id)
{
    if (id < 1 || id > kCount)
        return false;
    auto tree = processor.copyParameterState();
    if (!tree.isValid())
        return false;

    // Defaults go in before the preset's values; in the other order they would overwrite them. The
    // ids are compared as juce::String, by text and not by pointer.
    for (const auto& spec : parameterSpecs)
        if (juce::String (spec.id) != kBypassId)
            setValue (tree, spec.id, static_cast<double> (spec.defaultValue));

    const auto& p = factory()[(size_t) (id - 1)];
    setValue (tree, kStyleId, p.style);
    setValue (tree, kDriveId, p.drive);
    setValue (tree, kCharacterId, p.character);
    setValue (tree, kDynamicsId, p.dynamics);
    setValue (tree, kDynamicsOnId, p.dynamicsOn ? 1.0 : 0.0);
    setValue (tree, kToneId, p.tone);
    setValue (tree, kMixId, p.mix);
    return processor.restoreParameterState (tree);
}

int loadedId (const PluginProcessor& processor)
{
    const auto* source = processor.parameterSource();
    if (source == nullptr)
        return 0;

    // All values are read once before the search, so every preset is compared with the same set.
    // values[i] belongs to parameterSpecs[i].
    std::array<float, kNumParameters> values{};
    for (size_t i = 0; i < parameterSpecs.size(); ++i)
    {
        const auto read = source->findRawParameter (parameterSpecs[i].id);
        if (!read.isComplete())
            return 0;
        values[i] = read();
    }

    for (size_t p = 0; p < factory().size(); ++p)
    {
        bool matches = true;
        for (size_t i = 0; i < parameterSpecs.size() && matches; ++i)
        {
            const auto& spec = parameterSpecs[i];
            if (juce::String (spec.id) == kBypassId)
                continue;
            const auto wanted = presetValue (factory()[p], spec.id, spec.defaultValue);
            // Discrete values compare as whole numbers. For a continuous one spanning 0 to 1 the
            // tolerance is 0.0001, so 0.30005 still counts as 0.3; a NaN fails the comparison and
            // matches no preset.
            if (spec.discrete)
                matches = std::lround (values[i]) == std::lround (wanted);
            else
                matches = std::abs (values[i] - wanted) <= kMatchTolerance * (spec.max - spec.min);
        }
        if (matches)
            return (int) p + 1;
    }
    return 0;
}

} // namespace qb::color::presets
