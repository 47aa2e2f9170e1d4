#pragma once

#include "foundation/text/PortablePresetName.h"
#include "rack/engine/schema/SessionState.h"

#include <juce_core/juce_core.h>

#include <string_view>

namespace qb::rack::presets
{
/** One whole-chain preset in memory: the display name and the rack session. */
struct ChainPreset
{
    juce::String name; ///< written and read unchanged (never trimmed)
    qb::rack::schema::SessionState state;
};

/** The extension of a chain preset file: its file name is the preset's name and this. */
inline constexpr std::string_view kChainPresetExtension = ".qbrackpreset";

/** The portable name rule (qb::text::portablePresetName) for a chain preset's file name. */
inline juce::Result portableChainPresetName (std::string_view utf8, qb::text::PortablePresetName& out)
{
    return qb::text::portablePresetName (utf8, kChainPresetExtension, out);
}
} // namespace qb::rack::presets
