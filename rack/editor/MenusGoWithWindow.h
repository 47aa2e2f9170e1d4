#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "foundation/ui/OpenedWindows.h"

namespace qb::rack::ui
{
/** Closes the menus a window opened (qb::ui::opened_windows) as soon as the window stops being
    seen, choosing nothing: when it or a parent is hidden, when it is taken from its parent or
    from the desktop, when it is deleted, and when the host unmaps its own window around the
    plug-in's (a host hides a closed plug-in window that way and keeps the editor: JUCE then sees
    the window as showing). Menus of other windows stay.

    The host's unmapping reaches the plug-in as no event of its own, so while, and only while, a
    menu of the window is open, the window's own X window is asked 60 times a second
    (kChecksPerSecond) whether it is still viewable (on JUCE's connection, whose errors never
    reach the host). Message thread only. */
class MenusGoWithWindow final : private juce::ComponentMovementWatcher,
                                private juce::Timer,
                                private qb::ui::opened_windows::Listener
{
public:
    explicit MenusGoWithWindow (juce::Component& window);
    ~MenusGoWithWindow() override;

    /** True while the window can be seen: showing, and its X window viewable. */
    static bool isSeen (juce::Component& window);

private:
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override;
    void componentVisibilityChanged() override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void timerCallback() override;
    void menuOpened (const juce::Component& from) override;
    void closeIfUnseen();

    juce::Component& window;
};

} // namespace qb::rack::ui
