#pragma once

#include "foundation/text/PortablePresetName.h"

#include <string_view>

namespace qb::rack::presets
{
/** The extension of a chain preset file: its file name is the preset's name and this. */
inline constexpr std::string_view kChainPresetExtension = ".qbrackpreset";

using qb::text::PortablePresetName;

/** The portable name rule (qb::text::portablePresetName) for a chain preset's file name. */
inline juce::Result portablePresetName (std::string_view utf8, PortablePresetName& out)
{
    return qb::text::portablePresetName (utf8, kChainPresetExtension, out);
}
} // namespace qb::rack::presets
