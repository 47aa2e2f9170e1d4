#pragma once

#include "rack/engine/schema/SessionState.h"

#include <juce_core/juce_core.h>

namespace qb::rack::presets
{
/** One whole-chain preset in memory: the display name and the rack session. */
struct ChainPreset
{
    juce::String name; ///< written and read unchanged (never trimmed)
    qb::rack::schema::SessionState state;
};
} // namespace qb::rack::presets
