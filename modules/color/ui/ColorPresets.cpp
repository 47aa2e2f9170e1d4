#include "modules/color/ui/ColorPresets.h"

#include "modules/color/ParameterLayout.h"
#include "modules/color/PluginProcessor.h"

namespace qb::color::presets
{
namespace
{
const juce::Identifier kIdProperty{"id"};
const juce::Identifier kValueProperty{"value"};

void setValue (juce::ValueTree& tree, const char* id, double value)
{
    // A child missing from the tree is invalid, and setting a property on it does nothing.
    tree.getChildWithProperty (kIdProperty, juce::String (id)).setProperty (kValueProperty, value, nullptr);
}
} // namespace

const std::array<Preset, kCount>& factory()
{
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
    return id >= 2 && id <= kCount ? id - 1 : kCount;
}

int nextId (int id) noexcept
{
    return (id < 0 ? 0 : id) % kCount + 1;
}

bool apply (PluginProcessor& processor, int id)
{
    if (id < 1 || id > kCount)
        return false;
    auto tree = processor.copyParameterState();
    if (!tree.isValid())
        return false;

    for (const auto& spec : parameterSpecs)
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

} // namespace qb::color::presets
