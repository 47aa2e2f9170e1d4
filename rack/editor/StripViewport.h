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
    updates of its bar put it where the view already is, so they move nothing. Message thread
    only. */
class StripViewport final : public juce::Viewport
{
public:
    /** True when the last move of the view was the user's scroll. */
    bool userScrolledLast() const noexcept { return userScrolled; }

    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;

private:
    /** A move being made now is the user's. */
    bool usersMove = false;
    bool userScrolled = false;
};

} // namespace qb::rack::ui
