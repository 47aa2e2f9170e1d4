#pragma once

// What every accepted set of names must be, for the mutation test and the fuzzer: the instance
// name is what the typed-name rule makes of it, the chain preset name one the preset name rule
// keeps as it is, the preset's chain and changed words fit the session's bounds, and a window's
// size lies within the rack's limits. And the names both start from (seedLabels).

#include "foundation/directory/InstanceName.h"
#include "foundation/text/PortablePresetName.h"
#include "rack/engine/schema/SessionLabels.h"

#include <vector>

namespace qb::test
{
inline bool labelsFollowTheNameRules (const rack::schema::SessionLabels& labels)
{
    if (labels.instanceName != directory::typedInstanceName (labels.instanceName))
        return false;
    if (const auto& window = labels.window;
        window.has_value() &&
        (window->width < rack::schema::kMinWindowWidth || window->width > rack::schema::kMaxWindowWidth ||
         window->height < rack::schema::kMinWindowHeight || window->height > rack::schema::kMaxWindowHeight))
        return false;
    if (!labels.chainPreset.has_value())
        return true;

    const auto& preset = *labels.chainPreset;
    text::PortablePresetName checked;
    if (text::portablePresetName (preset.name.toRawUTF8(), {}, checked).failed() ||
        checked.name != preset.name)
        return false;
    if (preset.live.size() > rack::schema::kMaxLive)
        return false;
    int previous = -1;
    for (const auto& [index, word] : preset.changedBits)
    {
        if (index <= previous || index >= rack::schema::kScalarCount)
            return false;
        previous = index;
    }
    return true;
}

/** Names as saves write them, each reader's path among them: none; an instance name alone; a
    user preset whose chain and values differ from the session's; a factory preset with a window
    left at a dragged size with the instance panel open; a window alone at the largest size. */
inline std::vector<rack::schema::SessionLabels> seedLabels()
{
    using rack::schema::ModuleType;
    using rack::schema::SessionLabels;
    const auto id = [] (ModuleType type, int ordinal) {
        return rack::schema::Identity{type, static_cast<std::uint8_t> (ordinal)};
    };

    SessionLabels unnamed, named;
    named.instanceName = "Lead Vox";

    auto withUserPreset = named;
    withUserPreset.chainPreset =
        SessionLabels::ChainPreset{"User Mine",
                                   false,
                                   "user:User Mine",
                                   {id (ModuleType::Eq, 1), id (ModuleType::Comp, 1)},
                                   {{3, 0x3F800000u}, {17, 0x00000000u}, {4000, 0x41200000u}}};

    SessionLabels withFactoryPresetAndWindow;
    withFactoryPresetAndWindow.instanceName = "Drums";
    withFactoryPresetAndWindow.chainPreset =
        SessionLabels::ChainPreset{"Drums Gentle Punch",
                                   true,
                                   "factory:drums-gentle-punch",
                                   {id (ModuleType::Color, 1), id (ModuleType::Eq, 1),
                                    id (ModuleType::Comp, 1), id (ModuleType::Limit, 1)},
                                   {}};
    withFactoryPresetAndWindow.window = SessionLabels::Window{1070, 868, true};

    SessionLabels windowAlone;
    windowAlone.window =
        SessionLabels::Window{rack::schema::kMaxWindowWidth, rack::schema::kMaxWindowHeight, false};

    return {unnamed, named, withUserPreset, withFactoryPresetAndWindow, windowAlone};
}
} // namespace qb::test
