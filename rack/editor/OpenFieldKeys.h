#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::rack::ui
{
/** Keeps typed keys on the open text field in the rack window (`root` and everything below it:
    a value box's, an instance's name, a chain's name in its dialog, a module's own value entry),
    and in a plug-in host hands the keyboard back to the host's window when the field closes.

    In a plug-in host the window lives inside the host's own window, which holds the system's
    keyboard focus. JUCE takes it for the window on a press of a mouse button there, and the
    window manager or the host may take it back at once (openbox does, for jalv.gtk3): JUCE then
    drops the focus, and when the window has it again JUCE hands it to whatever held it before
    (the rack window, the instance list) without telling a field that took it meanwhile. That
    field stays open with its caret while every key goes past it: an open value box is modal,
    so the keys go to the box, up to the window, and are used by nothing. Here such a field
    takes the focus back as soon as the move is heard, and a key that reached the window first
    goes on to the field. A field that loses the focus for real closes (the value box commits or cancels
    then), so an open field without the focus is only ever that silent hand-back; a dialog's
    field, which stays open, may give the focus to the dialog's own controls.

    When a field closes in a window a plug-in host embeds (`inPluginHost`) while the system's
    keyboard focus is in that window, the host's top-level window is asked to take the focus
    back as a window manager asks it (WM_TAKE_FOCUS), so the host's own shortcuts (space for
    play) work again. The Standalone keeps the focus. Message thread only. */
class OpenFieldKeys final : private juce::FocusChangeListener, private juce::KeyListener, private juce::Timer
{
public:
    OpenFieldKeys (juce::Component& root, bool inPluginHost);
    ~OpenFieldKeys() override;

    /** The open text field below `root` (a value box's open field, or else the one text field
        showing) that JUCE left without the focus, the focus being nowhere or elsewhere in the
        same window and outside the field's own dialog; null when there is none. */
    static juce::TextEditor* strandedField (juce::Component& root);

    /** Asks the top-level window of the host that embeds `root`'s window to take the system's
        keyboard focus, when that focus is in `root`'s window: true when it asked. */
    static bool giveKeysBackToHost (juce::Component& root);

private:
    void globalFocusChanged (juce::Component* focused) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void timerCallback() override;

    /** The open text field below the root, focused or not; null when none. */
    juce::TextEditor* openFieldNow() const;
    void followOpenField();

    juce::Component& root;
    const bool inPluginHost;
    /** The field seen open on the last look, to tell when it closes. */
    juce::Component::SafePointer<juce::TextEditor> openField;
};

} // namespace qb::rack::ui
