#pragma once

// Where the keyboard focus may rest after a click in a rack window, and the keys a user presses
// next: shared by the tests that click and then type.

#include "foundation/ui/FocusRing.h"
#include "tests/foundation/ui/RepaintProbe.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace qb::test
{
/** The keys pressed after a click, in this order: the arrows, Page Up and Down, Home and End,
    Return, Space, Backspace, Delete, "+" and "-". */
inline const std::vector<juce::KeyPress>& keysAfterAClick()
{
    static const std::vector<juce::KeyPress> keys{
        juce::KeyPress (juce::KeyPress::upKey),
        juce::KeyPress (juce::KeyPress::downKey),
        juce::KeyPress (juce::KeyPress::leftKey),
        juce::KeyPress (juce::KeyPress::rightKey),
        juce::KeyPress (juce::KeyPress::pageUpKey),
        juce::KeyPress (juce::KeyPress::pageDownKey),
        juce::KeyPress (juce::KeyPress::homeKey),
        juce::KeyPress (juce::KeyPress::endKey),
        juce::KeyPress (juce::KeyPress::returnKey),
        juce::KeyPress (juce::KeyPress::spaceKey, {}, ' '),
        juce::KeyPress (juce::KeyPress::backspaceKey),
        juce::KeyPress (juce::KeyPress::deleteKey),
        juce::KeyPress ('+', {}, '+'),
        juce::KeyPress ('-', {}, '-'),
    };
    return keys;
}

/** The keys after a click, then Tab and the keys that act on what Tab brings the focus to:
    Return, Space and the arrows. */
inline const std::vector<juce::KeyPress>& keysWithTab()
{
    static const auto keys = []
    {
        auto k = keysAfterAClick();
        for (const auto& key :
             {juce::KeyPress (juce::KeyPress::tabKey), juce::KeyPress (juce::KeyPress::returnKey),
              juce::KeyPress (juce::KeyPress::spaceKey, {}, ' '), juce::KeyPress (juce::KeyPress::upKey),
              juce::KeyPress (juce::KeyPress::downKey), juce::KeyPress (juce::KeyPress::leftKey),
              juce::KeyPress (juce::KeyPress::rightKey)})
            k.push_back (key);
        return k;
    }();
    return keys;
}

/** The component's class, name and title and its parent's class, for a failure's text. */
inline juce::String describeComponent (const juce::Component* c)
{
    if (c == nullptr)
        return "nothing";
    juce::String text = typeid (*c).name();
    if (c->getName().isNotEmpty())
        text << " \"" << c->getName() << "\"";
    if (c->getTitle().isNotEmpty() && c->getTitle() != c->getName())
        text << " (" << c->getTitle() << ")";
    if (auto* parent = c->getParentComponent())
        text << " in " << typeid (*parent).name();
    return text;
}

/** `focused` shows that it has the keyboard focus, and its keys act as it says: a text field
    being edited (its caret) or a control that draws its own focus (kShowsKeyboardFocus) itself.
    Only the focused component counts: a plot that draws its focus says nothing of a panel or a
    box inside it that holds the focus. A panel that draws the ring around its focused control
    (kDrawsFocusRing) is not enough either: that ring is for the focus Tab brings, and a click
    gives none of its controls the focus. */
inline bool showsItsFocus (const juce::Component& focused)
{
    return dynamic_cast<const juce::TextEditor*> (&focused) != nullptr ||
           focused.getProperties().contains (qb::ui::kShowsKeyboardFocus);
}

/** Where the keyboard focus may rest after a click in `window`: on nothing in it, on the window
    or a module editor itself (they answer Escape only), or on a component that shows it. */
inline bool focusIsSeen (const juce::Component& window)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || (focused != &window && !window.isParentOf (focused)))
        return true;
    if (dynamic_cast<juce::AudioProcessorEditor*> (focused) != nullptr)
        return true;
    return showsItsFocus (*focused);
}

/** The nearest panel around `c` that draws the ring of its focused control (kDrawsFocusRing), or
    null. */
inline const juce::Component* ringPanelAround (const juce::Component& c)
{
    for (auto* p = c.getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (p->getProperties().contains (qb::ui::kDrawsFocusRing))
            return p;
    return nullptr;
}

/** Where the keyboard focus is in a window on the desktop, and whether the user sees it there,
    judged from what the window repaints: a control of a panel that draws the ring
    (kDrawsFocusRing) shows its focus only once the ring's area was repainted after the control
    took the focus. JUCE repaints a control itself as it gains or loses the focus, never the ring
    its panel draws over it, so a focus that Tab brings, or that JUCE hands back as the window
    gets the system's focus again, may act on Return while nothing shows it.

    Call before() ahead of each action (a click, a key, a move of the system's focus, a drag of
    the grip) and after() once the messages it sent were dispatched. Installs a repaint recorder
    on `window` (the top-level component, which keeps painting through its peer as before). */
class FocusSight
{
public:
    explicit FocusSight (juce::Component& w)
        : window (w)
        , repaints (recordRepaints (w))
    {
    }

    void before()
    {
        repaints.clear();
        focusBefore = juce::Component::getCurrentlyFocusedComponent();
    }

    void after()
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (focused == judged.getComponent())
            return;
        judged = focused;
        ringDrawn = focused != nullptr && ringRepaintedAround (*focused);
    }

    /** True when the action moved the focus (to another component, or to nothing). */
    bool focusMoved() const
    {
        return juce::Component::getCurrentlyFocusedComponent() != focusBefore.getComponent();
    }

    /** The focus rests where focusIsSeen allows, or on a control whose ring was drawn as the focus
        came to it. */
    bool seen() const
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return focusIsSeen (window) || (focused == judged.getComponent() && ringDrawn);
    }

    /** The focused control shows that it has the focus (keys it documents may act on it). */
    bool focusedShowsIt() const
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return focused != nullptr &&
               (showsItsFocus (*focused) || (focused == judged.getComponent() && ringDrawn));
    }

    /** After a click on `clicked`: the focus is seen, and the click gave none to `clicked`, to
        a component inside it or to one around it that does not show its focus itself (the ring is
        for the focus Tab brings). JUCE may still hand the focus back, drawn, to a control of a ring
        panel that held it when the window lost the system's focus: the click that brings the
        window the system's focus again has it do so. */
    bool seenAfterAClickOn (const juce::Component& clicked) const
    {
        if (!seen())
            return false;
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (!focusMoved() || focused == nullptr || focusIsSeen (window))
            return true;
        return focused != &clicked && !clicked.isParentOf (focused) && !focused->isParentOf (&clicked);
    }

private:
    bool ringRepaintedAround (const juce::Component& focused) const
    {
        auto* panel = ringPanelAround (focused);
        if (panel == nullptr || !window.isParentOf (panel))
            return false;
        // The ring in the window, clipped as JUCE clips a repaint on its way up: to each
        // component's bounds.
        auto ring = panel->getLocalArea (&focused, focused.getLocalBounds()).expanded (2);
        for (auto* c = panel; c != &window; c = c->getParentComponent())
            ring = c->getParentComponent()->getLocalArea (c, ring.getIntersection (c->getLocalBounds()));
        ring = ring.getIntersection (window.getLocalBounds());
        return ring.isEmpty() || repaints.region().containsRectangle (ring);
    }

    juce::Component& window;
    RepaintRecorder& repaints;
    juce::Component::SafePointer<juce::Component> focusBefore, judged;
    bool ringDrawn = false;
};

} // namespace qb::test
