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

/** Grabs the keyboard focus for `component` now, or once it is showing; a text field is then an
    open field (openedField). The grab is watched a short while for JUCE's silent hand-back (see
    openedField), whatever the component.

    The keys typed for a text field before it first has the focus are kept for it and given to it
    in order as it takes the focus: those that its own window, or the window of `askedFrom` (the
    rack's window, for a dialog that a menu of it opened), gets and leaves untaken meanwhile.
    Another window's keys are never kept. The keeping ends as the field first has the focus with
    a key for it (those kept, or the first typed there), or with nothing given when the field is
    hidden or deleted, or on a press. */
void grabFocusWhenShowing (juce::Component& component, juce::Component* askedFrom = nullptr);

/** Open text fields. A field is open from its own registration until it is deleted or hidden (or,
    for a value box, until the box closes it): a value box's field registers itself as the box
    opens it (followValueBox), every other field as it takes the focus (grabFocusWhenShowing).

    JUCE can undo a field's focus unseen: a field that takes the focus while JUCE still thinks
    its window without the system's keyboard focus (a window manager took it between the two
    presses of a double click, or a menu had it) loses it again when JUCE hears that the window
    has it back, to whatever held it before, without being told; the field then shows its caret
    and gets no key. So for a short while after a field opens (1 s) such a hand-back is undone:
    only a move of the focus to the component JUCE hands it back to, in the field's own window,
    while that window holds the system's keyboard focus, and only while no press and no key of
    the user's came since the field opened (JUCE's hand-back comes with neither; a click
    elsewhere in the window or Tab moves the focus for good, and a value box left so closes at
    once); a key the window got before the move was heard goes on to the field. The one other
    case is the host's window that embeds the field's taking the system's focus as the press that
    opened the field ends (within 0.4 s, asked of the OpenFieldListeners, which know which window
    that is and whether the pointer is still in the field's): that is taken back once. A focus
    that went to any other window (the host's other windows, another program's, another
    instance's, another plug-in's, a dialog's), or to the host's later, is never taken back: the
    field then closes as JUCE closes it on a loss of focus (a value box commits). That is also
    checked once a frame while the field is open, since JUCE can miss the loss. Taking the focus
    back moves nothing JUCE hands back again, so it never leads to another. */
void openedField (juce::TextEditor& field);

/** Makes `box`'s text field an open field while the box edits it. Idempotent. */
void followValueBox (juce::Label& box);

/** True while an open field is in `window` (a top-level component). */
bool hasOpenField (const juce::Component& window);

/** Told when a field opens and when an open field closes, with the top-level window it is in
    (not when that window itself is going). */
class OpenFieldListener
{
public:
    virtual ~OpenFieldListener() = default;
    virtual void openFieldOpened (juce::Component& window) = 0;
    virtual void openFieldClosed (juce::Component& window) = 0;
    /** When the system's keyboard focus is now on a window that holds `window`'s own (the host's
        window it is embedded in, which takes the focus as the press that opened a field ends in
        some hosts: Ardour's plug-in window, jalv.gtk3 after a menu), gives it back to `window`'s
        own and says true. Asked only for a field that lost the focus within 0.4 s of opening,
        once. */
    virtual bool takeKeysBackFromTheWindowHolding (juce::Component& window) = 0;
};

void addOpenFieldListener (OpenFieldListener& listener);
void removeOpenFieldListener (OpenFieldListener& listener);

/** How many fields are open now. */
size_t openFieldCount();

/** How many fields have opened so far (each registration once, however long it stays open). */
size_t openFieldRegistrations();

/** For the text field of a dialog: puts `field` first in its parent's keyboard focus order (the
    parent's other children with an explicit place move one back), so that the focus lands in the
    field whenever it comes to the dialog (its own grab as it opens, or a window manager handing
    the window the focus later), and grabs the focus for it now, or once it is showing, keeping
    the keys typed for it meanwhile in its window and in `askedFrom`'s (grabFocusWhenShowing). */
void focusFirstWhenShowing (juce::Component& field, juce::Component* askedFrom = nullptr);

/** Opens `label`'s text editor (which takes the focus as it opens) now, or once it is showing. */
void showEditorWhenShowing (juce::Label& label);

/** Runs `action` now when `component` is showing, otherwise once it first is. */
void whenShowing (juce::Component& component, std::function<void()> action);

/** Drops the request waiting for `component`, if any. */
void cancelWhenShowing (juce::Component& component);

/** True while a request waits for `component` to show. */
bool isWaitingToShow (const juce::Component& component);

/** How many of the watches grabFocusWhenShowing and openedField start are under way. A watch ends
    1 s after it starts, and at once when its field closes, its component or that component's
    window is deleted, or JUCE shuts down. */
size_t focusWatchesUnderWay();

} // namespace qb::ui
