#pragma once

// Where the keyboard focus may rest after a click in a rack window, and the keys a user presses
// next: shared by the tests that click and then type.

#include "foundation/ui/FocusRing.h"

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

} // namespace qb::test
