#pragma once

#include "foundation/ui/Theme.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <functional>

namespace qb::ui
{
/** What the rack editor tells a module editor it embeds. Copied by every module editor that
    receives it. The two values refer to values the rack keeps with its preferences; a
    default-constructed context leaves them void (the EQ editor then uses its own stored
    band-dock setting and reads the background as "dark"). */
struct EmbedContext
{
    /** The editor lives inside the rack window. */
    bool embedded = false;
    /** The theme to use when embedded. */
    ThemeId theme = kDefaultTheme;
    /** The muted variant of that theme. */
    bool mutedColours = false;
    /** Whether the editor shows tooltips. */
    bool tooltipsEnabled = true;
    /** The EQ analyzer background, the text "dark" or "lighter". */
    juce::Value analyzerBackground;
    /** Whether the EQ band controls are docked (bool). */
    juce::Value eqBandControlsDocked;
    /** The rack's count of the blocks the host gave it (message thread, lock-free), for the
        editor's refresh clock to tell when the host stopped calling (RefreshClock::watchBlocks);
        empty outside a rack. */
    std::function<std::uint64_t()> blockCount;
};

} // namespace qb::ui
