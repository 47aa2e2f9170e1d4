#pragma once

#include "rack/editor/WindowSystemNotices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qb::rack::ui
{
/** Whether a window can be seen: it and every component around it visible and, once it lies in
    a native window, that window viewable on the display (ViewableNotices: a host hides a closed
    plug-in window by unmapping its own window around it, or one further out, and keeps the
    plug-in's, which JUCE then still takes as showing). A window kept off the desktop, visible
    (a test's), counts as seen: nobody can say otherwise.

    Follows the window's and its parents' visibility, its parents and its native window as JUCE
    tells of them, and the display's notices, never asking on a clock: `changed` is called with
    the new state on each change, on the message thread. Message thread only; the window must
    outlive it. */
class WindowSeen final : private juce::ComponentMovementWatcher
{
public:
    WindowSeen (juce::Component& window, std::function<void (bool seen)> changed);
    ~WindowSeen() override;

    bool isSeen() const noexcept { return seen; }

    /** The placings of the outermost window around this one (ViewableNotices::placings): the
        moves of it that kept its size. */
    std::uint64_t placings() const noexcept { return viewable.placings(); }

private:
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override;
    void componentVisibilityChanged() override {}
    void componentVisibilityChanged (juce::Component& changedOne) override;
    void componentParentHierarchyChanged (juce::Component& changedOne) override;
    /** Looks again at what JUCE and the display said last, and calls back on a change. */
    void update();
    bool visibleAllTheWay() const;

    juce::Component& window;
    std::function<void (bool)> changed;
    ViewableNotices viewable;
    bool seen = false;
};
} // namespace qb::rack::ui
