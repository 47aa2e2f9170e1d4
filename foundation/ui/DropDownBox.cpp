/*
 * Hands JUCE's own showPopup to openFrom; the qualified name keeps the call from coming back to
 * this override.
 */
#include "foundation/ui/DropDownBox.h"

#include "foundation/ui/OpenedWindows.h"

namespace qb::ui
{
void DropDownBox::showPopup()
{
    qb::ui::opened_windows::openFrom (*this, [this] { juce::ComboBox::showPopup(); });
}

} // namespace qb::ui
