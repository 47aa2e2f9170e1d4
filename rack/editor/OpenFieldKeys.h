#pragma once

#include "foundation/ui/FocusWhenShowing.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::rack::ui
{
/** In a window a plug-in host embeds, hands the keyboard back to the host's window when the last
    open field of the rack window (`root`: a value box's, an instance's name, a module's own value
    entry; qb::ui::openedField) closes while the system's keyboard focus is still in that window.

    In a plug-in host the rack window lives inside the host's own window. While a field is edited
    the system's keyboard focus is in the rack's window (the press that opened the field put it
    there); once the field closes, the host's top-level window is asked to take the focus back as
    a window manager asks it (WM_TAKE_FOCUS), so the host's own shortcuts (space for play) work
    again. A focus the user moved elsewhere (the host's window, another program) is left there:
    nothing is asked then. The Standalone keeps its focus. Taking a field's focus back from
    JUCE's own hand-back is qb::ui::openedField's; nothing here moves the focus inside JUCE, and
    nothing runs while no field closes. Message thread only. */
class OpenFieldKeys final : private qb::ui::OpenFieldListener, private juce::AsyncUpdater
{
public:
    OpenFieldKeys (juce::Component& root, bool inPluginHost);
    ~OpenFieldKeys() override;

    /** Asks the top-level window of the host that embeds `root`'s window to take the system's
        keyboard focus, when that focus is in `root`'s window: true when it asked. */
    static bool giveKeysBackToHost (juce::Component& root);

private:
    void openFieldClosed (juce::Component& window) override;
    void handleAsyncUpdate() override;

    juce::Component& root;
    const bool inPluginHost;
};

} // namespace qb::rack::ui
