#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::ui
{
/** The click or double click that opens a value box ends on the box's text field, never in it:
    `field` (just opened) gets its whole text selected now, and each press that continues the
    multi-click under way as it opened (the second press of a double click on a box that opens on
    one click, the third of a triple click on one that opens on two) leaves the whole text
    selected through its drag, its release and the double click it makes, wherever it lands
    (on the number or on the unit). Which presses those are is told by JUCE's own click count:
    a press that counts more clicks than presses came since the field opened began before it. A
    press that starts a click of its own places the caret as in any text field.

    Lasts as long as the field; message thread only. */
void selectWholeTextThroughOpeningClicks (juce::TextEditor& field);

/** Makes every text field `box` opens from now on select its whole text through the clicks that
    open it (selectWholeTextThroughOpeningClicks). Idempotent. */
void openWithWholeTextSelected (juce::Label& box);

} // namespace qb::ui
