#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>

namespace qb::rack::presets
{
/** The extension of a chain preset file: its file name is the preset's name and this. */
inline constexpr std::string_view kChainPresetExtension = ".qbrackpreset";

/** The longest file name every supported file system takes, in UTF-8 bytes (the UTF-16 limit
    of the same number is never the tighter one). */
inline constexpr size_t kMaxFileNameBytes = 255;

/** A preset display name that is a valid file name on every supported platform, and the key
    under which equivalent spellings (letter case, Unicode form) are the same preset. */
struct PortablePresetName
{
    juce::String name; ///< the input without leading and trailing white space
    std::string key;   ///< UTF-8 of NFC (full case folding (NFD (name))); equal keys = same preset
};

/** Validates a candidate preset name given as UTF-8 bytes (with the extension, its file name
    must fit kMaxFileNameBytes). On success fills `out` (both members);
    on failure returns one of the fixed user-facing messages and leaves `out` as it was.
    Pure: no file system, no locale, no global state; any thread. */
juce::Result portablePresetName (std::string_view utf8, PortablePresetName& out);
} // namespace qb::rack::presets
