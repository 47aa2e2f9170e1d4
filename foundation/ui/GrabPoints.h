#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace qb::ui
{
/** A value control whose handles do not sit at its middle (a rail's pins, the two ends of a
    range, a band's edges) says where a press takes each one, so whatever drives it as a user does
    presses on the handle as drawn, not beside it. Message thread only. */
class GrabPoints
{
public:
    virtual ~GrabPoints() = default;

    /** One point per handle, always in the same order, in the control's own coordinates, where
        the handle is drawn now (it moves with its value). */
    virtual std::vector<juce::Point<float>> grabPoints() const = 0;
};

} // namespace qb::ui
