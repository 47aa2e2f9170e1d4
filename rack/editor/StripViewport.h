#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::rack::ui
{
/** The card strip's viewport. It knows whether its view lies where the user's own scroll left it
    or where the program put it, from the event that moved it: a move made while it handles a
    wheel event (one over a card comes to it through the card) or while it follows its scroll bar
    (dragged, clicked, turned by the wheel or stepped by a key) is the user's; any other (the
    focused card revealed, a layout that shortened the content, the snap to whole cards) is the
    program's. The program never moves the view through the scroll bar: the viewport's own
    updates of its bar put it where the view already is, so they move nothing.

    The wheel moves the strip by whole cards: each notch one card pitch (setPitch), to the next
    card edge in its direction from a view left between two cards, so that every notch counts
    however fast they come, and a strip turned by the wheel always rests on a card edge. Smaller
    steps (a sideways swipe, a fine-grained wheel) add up until they make a notch. With Alt, Ctrl
    or Command held, or without a pitch, the wheel does what JUCE's viewport does. Message thread
    only. */
class StripViewport final : public juce::Viewport
{
public:
    /** The wheel delta JUCE reports for one notch of a wheel on X11 (buttons 4 to 7). */
    static constexpr float kNotch = 50.0f / 256.0f;

    /** True when the last move of the view was the user's scroll. */
    bool userScrolledLast() const noexcept { return userScrolled; }

    /** The distance of two cards, which one notch of the wheel moves the strip (≤ 0: JUCE's own
        wheel steps). */
    void setPitch (int cardPitch) noexcept { pitch = cardPitch; }

    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;

private:
    /** Moves the view by whole cards for `wheel`; false when it moved nothing (the strip is at
        its end that way, or the step is still short of a notch). */
    bool stepCards (const juce::MouseWheelDetails& wheel);

    /** A move being made now is the user's. */
    bool usersMove = false;
    bool userScrolled = false;
    int pitch = 0;
    /** Notches short of a whole one, carried to the next wheel event in the same direction. */
    float carriedNotches = 0.0f;
};

} // namespace qb::rack::ui
