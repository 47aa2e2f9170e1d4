#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qb::ui
{
/** A see-through cover over a whole window that takes the mouse only while a popup menu, or any
    other modal window of its own outside the window, is open: the press that closes the menu
    lands on the cover, and so does its release, so that click does nothing else. A component held
    modal inside another window (JUCE holds a value box modal while it is edited) is no menu: a
    press here commits that box, as a press elsewhere in its own window does, and acts.

    JUCE 7 closes a menu at once on a press outside it and then hands the same press on to
    whatever lies under the pointer (unless that is the component the menu was opened from). A
    click meant to dismiss a menu over a plot would make a band there, toggle a button, or start
    a drag. Modal components inside the window (dialogs drawn in it) are left as they are.

    The press it takes is never the first half of a double click: it is recorded as swallowed
    (SwallowedPress), which every double-click handler of ours asks, and a text box of JUCE's in
    the window (a value box) that edits on a double click opens on no double click it begins.

    It adds itself to the window as an always-on-top child, follows the window's size and never
    takes the keyboard focus or shows to accessibility clients. Message thread only. */
class MenuClickShield final : public juce::Component, private juce::ComponentListener
{
public:
    /** Covers `window`, which must outlive the shield. */
    explicit MenuClickShield (juce::Component& window);
    ~MenuClickShield() override;

    /** True while a modal window outside the window is open (the only time it takes the
        mouse). */
    bool isShielding() const;

    /** Whether it watches the program's presses: while its window is hidden nothing can be
        pressed there, and nobody need watch the mouse (JUCE's desktop asks the display where the
        pointer is 10 times a second while anyone does). Watches them from the start. */
    void setWatching (bool watching);

    bool hitTest (int x, int y) override;

private:
    class PressWatch;

    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    juce::Component& window;
    std::unique_ptr<PressWatch> pressWatch;
};

} // namespace qb::ui
