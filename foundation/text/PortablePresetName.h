#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>

namespace qb::text
{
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

/** The one name rule of every kind of preset that is stored as a file named after it (chain
    presets, the Delay's presets): validates a candidate name given as UTF-8 bytes, whose file
    name is the trimmed name followed by `extension` and must fit kMaxFileNameBytes. On success
    fills `out` (both members); on failure returns a message for the person who typed the name,
    naming the character or the rule at fault, and leaves `out` as it was.
    Pure: no file system, no locale, no global state; any thread. */
juce::Result portablePresetName (std::string_view utf8, std::string_view extension, PortablePresetName& out);
} // namespace qb::text
