#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "foundation/ui/DropDownBox.h"

namespace qb::ui
{
/** A preset box: a combo box whose popup applies every choice, also the item it shows, so
    choosing the preset that is loaded loads it again (a JUCE combo box reports only a change of
    selection). Picking from the popup, the arrow keys and setSelectedId with a notification all
    reach onChange; a dismissed popup reaches nothing.

    The editor that owns it shows which preset's values are loaded (showPreset), or no name when
    the values differ from every preset. Message thread. */
class PresetBox : public DropDownBox
{
public:
    using DropDownBox::DropDownBox;

    /** Shows item `id` without telling anyone (0 or an unknown id: no name, the box's text for
        nothing selected); nothing is repainted when it already shows that. */
    void showPreset (int id);

    /** JUCE's popup with the shown item ticked, except that choosing the ticked item notifies
        too. */
    void showPopup() override;
};

} // namespace qb::ui
