#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qb::ui
{
/** The one way the editors give a component the keyboard focus. Only a component on screen can
    take it: JUCE drops a grab asked for while the component, or the window or parent it sits in,
    is still hidden (and asserts in Debug builds), so a field opened before its window shows would
    never get the typing. These act now when the component is showing, and otherwise once it first
    is (it or an ancestor is made visible, added to a showing parent, or its window put on the
    desktop).

    At most one request waits per component: a later one replaces it. A waiting request is dropped
    when the component is deleted, or by cancelWhenShowing. Message thread only. */

/** Grabs the keyboard focus for `component` now, or once it is showing. When nothing held the
    focus at that moment, as after its window lost the system's keyboard focus (the click that
    chose a menu item gives it to the menu), JUCE hands the focus, as it hears that the window has
    it back, to whatever held it before; the grab is then made again, and a key the window got
    before that goes on to the component, so every key typed next reaches it. That watch ends
    with the component, its window or JUCE, whichever goes first. */
void grabFocusWhenShowing (juce::Component& component);

/** For the text field of a dialog: puts `field` first in its parent's keyboard focus order (the
    parent's other children with an explicit place move one back), so that the focus lands in the
    field whenever it comes to the dialog (its own grab as it opens, or a window manager handing
    the window the focus later), and grabs the focus for it now, or once it is showing. */
void focusFirstWhenShowing (juce::Component& field);

/** Opens `label`'s text editor (which takes the focus as it opens) now, or once it is showing. */
void showEditorWhenShowing (juce::Label& label);

/** Runs `action` now when `component` is showing, otherwise once it first is. */
void whenShowing (juce::Component& component, std::function<void()> action);

/** Drops the request waiting for `component`, if any. */
void cancelWhenShowing (juce::Component& component);

/** True while a request waits for `component` to show. */
bool isWaitingToShow (const juce::Component& component);

/** How many of the watches grabFocusWhenShowing starts are under way. A watch ends at the latest
    10 s after its grab, and at once when its component or that component's window is deleted or
    JUCE shuts down. */
size_t focusWatchesUnderWay();

/** Applies the click focus rule (ClickFocusRule::applyToOne) once to `root` and everything below
    it: no button, menu box, value box or knob takes the keyboard focus from a click. The editor
    roots follow their trees with a ClickFocusRule; this is for a tree built or re-configured
    outside one. */
void keepClicksFromFocusing (juce::Component& root);

} // namespace qb::ui
