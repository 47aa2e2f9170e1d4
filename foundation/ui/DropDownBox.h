#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::ui
{
/** A drop-down list: JUCE's combo box, whose list opens as every menu of ours does
    (qb::ui::opened_windows), remembered with the box. So the window that holds the box closes
    the list, choosing nothing, when it goes (hidden by its host, taken away, deleted), and only
    that window's lists: other instances' windows keep theirs. Every combo box of the editors and
    the rack window is one of these. (That a list which answers closes no other menu of the
    process is JUCE's own box, patched: cmake/juce/combobox-own-list.patch.) Message thread. */
class DropDownBox : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;

    /** JUCE's list, remembered with the box. */
    void showPopup() override;
};

} // namespace qb::ui
