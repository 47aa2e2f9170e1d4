#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::ui
{
/** What a value box says of text it was given and could not read as a value: “abc” is not a
    value here. (the typed text cut to 24 characters), or "Nothing was typed." for empty text;
    then, for a box whose value is no number, what it takes: "It takes " `takes` "."
    (qb::parameters::typedTextTaken). */
juce::String refusedTextMessage (const juce::String& typed, const juce::String& takes = {});

/** Says, where the value box `box` shows, that it refused `typed` (refusedTextMessage, with what
    the box takes, `takes`, where its value is no number): a note
    drawn as the window's tooltips are, beside the box and inside its window, over everything
    else there. It takes no click or key and goes with the next press anywhere in the program,
    once the box is hidden, moved in its window (also by a view that scrolls it or a panel around
    it that moves or hides) or deleted, when another note replaces it, or after kShownMs.
    Nothing while the box is not showing. While a RefusedTextAnchor is in scope, the note is
    shown beside that component instead (a row whose typed text its slider reads).
    Message thread only. */
void sayTypedTextRefused (juce::Component& box, const juce::String& typed, const juce::String& takes = {});

/** The message of the note showing in `window` (a top-level component), empty when none. */
juce::String refusedTextNoteIn (const juce::Component& window);

/** The note's bounds in its window's coordinates; empty when none shows there. */
juce::Rectangle<int> refusedTextNoteBounds (const juce::Component& window);

/** How long a note stays at most. */
inline constexpr int kRefusedTextNoteMs = 4000;

/** While it lives, a refusal is said beside `anchor` (the component whose text was typed), not
    beside the component that read it. */
class RefusedTextAnchor
{
public:
    explicit RefusedTextAnchor (juce::Component& anchor);
    ~RefusedTextAnchor();

    RefusedTextAnchor (const RefusedTextAnchor&) = delete;
    RefusedTextAnchor& operator= (const RefusedTextAnchor&) = delete;

private:
    juce::Component* previous;
};

} // namespace qb::ui
