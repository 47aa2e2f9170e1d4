#pragma once

// What every accepted set of names must be, for the mutation test and the fuzzer: the instance
// name is what the typed-name rule makes of it, the chain preset name one the preset name rule
// keeps as it is, the preset's chain and changed words fit the session's bounds, and a window's
// size lies within the rack's limits.

#include "foundation/directory/InstanceName.h"
#include "foundation/text/PortablePresetName.h"
#include "rack/engine/schema/SessionLabels.h"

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
} // namespace qb::test
