#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace qb::rack::ui
{
/** The area a host's native window gives a plug-in's top-level component embedded in it: from
    the component's top-left corner to the host window's right and bottom edges, in the
    component's own (logical) pixels. A host that keeps its window larger than the plug-in asked
    for without resizing the plug-in's own window (Ardour 7 with an LV2 once it has grown) leaves
    the rest of its window unpainted: this is how the rack window sees that area.

    Empty when the component has no native peer, when the peer's parent is the screen itself,
    and off X11. The caller knows whether the parent is a host's window: the window manager's
    frame around a top-level window of the program's own is a parent too.

    Asks the window system (two round trips). Message thread only. */
std::optional<juce::Point<int>> hostAreaAround (juce::Component& topLevel);

} // namespace qb::rack::ui
