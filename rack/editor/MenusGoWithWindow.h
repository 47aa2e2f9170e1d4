#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "foundation/ui/OpenedWindows.h"

#include <functional>

namespace qb::rack::ui
{
/** Closes the menus a window opened (qb::ui::opened_windows) as soon as the window stops being
    seen, choosing nothing: when it or a parent is hidden, when it is taken from its parent or
    from the desktop, when it is deleted, and when the host unmaps its own window around the
    plug-in's (a host hides a closed plug-in window that way and keeps the editor: JUCE then sees
    the window as showing). Menus of other windows stay.

    The host's unmapping reaches the window as the display's notice (WindowSeen), not as JUCE's:
    the window's owner calls windowUnseen() in answer to it, and `seen` says what the notices
    said last. A host's window taken from the desktop tells the window nothing either, so while,
    and only while, a menu of the window is open, whether it still shows is looked at 60 times a
    second (kChecksPerSecond), which asks the display nothing. Message thread only. */
class MenusGoWithWindow final : private juce::ComponentMovementWatcher,
                                private juce::Timer,
                                private qb::ui::opened_windows::Listener
{
public:
    /** `seen` says whether the display shows the window, as its notices said last. */
    MenusGoWithWindow (juce::Component& window, std::function<bool()> seen);
    ~MenusGoWithWindow() override;

    /** The display said it no longer shows the window: the menus it opened go. */
    void windowUnseen();

private:
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override;
    void componentVisibilityChanged() override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void timerCallback() override;
    void menuOpened (const juce::Component& from) override;
    void closeIfUnseen();

    juce::Component& window;
    std::function<bool()> seen;
};

} // namespace qb::rack::ui
