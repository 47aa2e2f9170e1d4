#pragma once

#include <juce_core/juce_core.h>

namespace qb::directory
{
/** The longest name the user can give an instance, in characters (Unicode code points). */
inline constexpr int kMaxInstanceNameLength = 64;

/** The one rule for a name the user gives an instance, typed in the Rename field or read back
    from a session: every control character and line or paragraph separator becomes a space,
    the bidirectional embeddings, overrides and isolates (U+202A to U+202E, U+2066 to U+2069)
    are dropped (they could show the name, or what follows it, reversed; they do not count
    towards the length), white space is trimmed from both ends, and the name is cut to kMaxInstanceNameLength
    characters (then trimmed again). Letters of every script are kept as they are; an empty
    result means no name. Pure; any thread. */
juce::String typedInstanceName (const juce::String& typed);
} // namespace qb::directory
