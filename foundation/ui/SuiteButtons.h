#pragma once

#include "foundation/ui/IgnoresRightButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::ui
{
/** The buttons of the rack window and of every module editor: JUCE's own, which click (and
    toggle, with clickTogglesState) for a press of any mouse button, made to leave the right button
    to the editor (IgnoresRightButton): a right press, click or double click on one changes no
    value, mode, chain or preset, while the editor's own mouse listeners still hear it (an
    audition or a solo held by the right button). A button of ours derives from one of these, never
    from JUCE's directly. Message thread only. */
using TextButton = IgnoresRightButton<juce::TextButton>;
using ToggleButton = IgnoresRightButton<juce::ToggleButton>;
using ShapeButton = IgnoresRightButton<juce::ShapeButton>;
/** The base of a button that paints itself (paintButton). */
using Button = IgnoresRightButton<juce::Button>;

} // namespace qb::ui
