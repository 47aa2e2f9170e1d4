#pragma once

#include "foundation/ui/ValueGesture.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::ui
{
/** A control (`Base`: a button …) that leaves a press of the right mouse button to its
    editor: the whole of such a press (or of a Control-click on macOS, which stands for it: the
    one rule of ValueGesture::isValuePress), with its drags, its release and a double-click it
    completes, never reaches Base's handlers, so the control neither moves, toggles, clicks nor
    resets. The mouse listeners of the control and of its parents still hear every event, which is
    how an editor that turns a right press anywhere over it into a listening mode (the Limit's
    delta solo) learns of it. Presses of the other buttons behave as Base makes them. The button
    types every editor uses are built on it (SuiteButtons.h); a button JUCE makes itself (an alert
    window's) gets the same rule from RightButtonGuard. Message thread only. */
template<typename Base>
class IgnoresRightButton : public Base
{
public:
    using Base::Base;

    void mouseDown (const juce::MouseEvent& event) override
    {
        if (valuePress.begin (event))
            Base::mouseDown (event);
    }

    void mouseDrag (const juce::MouseEvent& event) override
    {
        if (valuePress.mayChangeValue())
            Base::mouseDrag (event);
    }

    void mouseUp (const juce::MouseEvent& event) override
    {
        if (valuePress.mayChangeValue())
            Base::mouseUp (event);
    }

    /** JUCE sends a double-click after the release of the press that completes it. */
    void mouseDoubleClick (const juce::MouseEvent& event) override
    {
        if (valuePress.mayChangeValue())
            Base::mouseDoubleClick (event);
    }

private:
    /** The press under way (or the last one). */
    ValueGesture::Press valuePress;
};

} // namespace qb::ui
