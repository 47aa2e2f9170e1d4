#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::ui
{
/** Gives a button that JUCE makes itself the rule every button of ours has through
    IgnoresRightButton: a press of the right button (or a Control-click on macOS, which stands for
    it: ValueGesture::isValuePress) never clicks it, however long it is held, whether it is let go
    over the button or not and whether it is the first or second half of a double click. An alert
    window's buttons are such buttons (AlertWindow::addButton makes plain juce::TextButtons), so a
    right click on "Save" saves nothing and one on "Cancel" closes nothing.

    A button of JUCE's clicks when released in its pressed-down state; while a press that may not
    change a value holds it, the guard keeps it out of that state (it shows as hovered instead).
    Its keys (Return, Escape, its shortcuts), a left click and the mouse listeners of the button
    and its parents are left as they are. Message thread only. */
struct RightButtonGuard
{
    /** Guards `button` from now on, until it is deleted; guarding it again changes nothing. */
    static void attach (juce::Button& button);

    /** True when `button` is guarded. */
    static bool isAttached (const juce::Button& button);
};

} // namespace qb::ui
