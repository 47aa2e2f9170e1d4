#pragma once

#include "foundation/ui/FocusWhenShowing.h"
#include "rack/editor/OpenFieldTrace.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::rack::ui
{
/** The window system's side of the rack window's open fields (`root`: a value box's, an
    instance's name, a module's own value entry; qb::ui::openedField).

    As a field opens, JUCE is made to hear the window system's events already waiting for the
    window: the field's grab asks the window system whether the window has the keyboard focus, and
    the focus event that answer brings may wait in the queue until the next event arrives (the
    first key typed, as late as that). JUCE's hand-back on that event (qb::ui::openedField) then
    comes while the field's watch still runs, not with the first key.

    In a window a plug-in host embeds (`inPluginHost`), the host's window that holds the rack's
    is told apart from every other window for the field's watch: some hosts' windows take the
    keyboard focus as the press that opened a field ends (Ardour's plug-in window; jalv.gtk3's
    as a menu closes), and the field's window takes it back then, once. Only the windows that
    hold the rack's count (and the toolkit's focus window in one of them: GTK 3's input-only one,
    GTK 2's that lies outside its window, as Ardour's), never another window
    inside the host's top-level window (another instance's, another plug-in's), and only while
    the pointer is still in the rack's window: a click of the user's on the host's window took it
    there first.

    In a window a plug-in host embeds, when the last open field of the rack
    window closes while the system's keyboard focus is still in that window, and not by Tab moving
    the keys on to a control of the rack that takes them (the EQ header's knobs), the host's top-level
    window is asked to take the focus back as a window manager asks it (WM_TAKE_FOCUS), so the
    host's own shortcuts (space for play) work again. A focus the user moved elsewhere (the
    host's window, another program) is left there: nothing is asked then. The Standalone keeps
    its focus.

    When the last open field of the rack window closes and JUCE leaves its focus on nothing (as it
    does when a field goes) while the window holds the system's keyboard focus, `root` takes the
    focus (it answers Escape only), so a key then reaches the rack, not the window around it (the
    Standalone's, a plug-in wrapper's): Escape closes the Instances panel again. Nothing else here
    moves the focus inside JUCE, and nothing runs while no field opens or closes. Message thread
    only. */
class OpenFieldKeys final : private qb::ui::OpenFieldListener, private juce::AsyncUpdater
{
public:
    OpenFieldKeys (juce::Component& root, bool inPluginHost);
    ~OpenFieldKeys() override;

    /** Asks the top-level window of the host that embeds `root`'s window to take the system's
        keyboard focus, when that focus is in `root`'s window: true when it asked. */
    static bool giveKeysBackToHost (juce::Component& root);

private:
    void openFieldOpened (juce::Component& window) override;
    void openFieldClosed (juce::Component& window) override;
    bool takeKeysBackFromTheWindowHolding (juce::Component& window) override;
    /** The window system's focus given back to the rack's window, when it is the host's (as
        takeKeysBackFromTheWindowHolding says): true then. */
    bool takeTheSystemsFocusBack (juce::Component& window);
    void handleAsyncUpdate() override;

    bool isRootsWindow (const juce::Component& window) const;

    juce::Component& root;
    const bool inPluginHost;
    /** What the next turn of the message loop does. */
    bool hearWindowSystem = false, handKeysBack = false, focusTheRoot = false;
    /** Null unless the environment asks for it (OpenFieldTrace). */
    std::unique_ptr<OpenFieldTrace> trace;
};

} // namespace qb::rack::ui
