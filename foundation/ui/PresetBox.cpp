/*
 * Shows a preset by id silently, and opens a popup that reports a repeated choice as well as a new
 * one. The popup works on a copy of the box's menu and answers later through a callback, which
 * sets the selection with a notification.
 */
#include "foundation/ui/PresetBox.h"
#include "foundation/ui/OpenedWindows.h"

namespace qb::ui
{
void PresetBox::showPreset (int id)
{
    // An unknown id has no item text and so becomes 0.
    const int wanted = getItemText (indexOfItemId (id)).isNotEmpty() ? id : 0;
    // Id 0 can also go with text matching no item, so the text must be empty too.
    if (getSelectedId() == wanted && (wanted != 0 || getText().isEmpty()))
        return;
    setSelectedId (wanted, juce::dontSendNotification);
}

void PresetBox::showPopup()
{
    auto menu = *getRootMenu();
    const int shown = getSelectedId();
    for (juce::PopupMenu::MenuItemIterator items (menu, true); items.next();)
    {
        auto& item = items.getItem();
        // Separators and headers have id 0 and would otherwise match an empty selection.
        if (item.itemID != 0)
            item.isTicked = item.itemID == shown;
    }

    // The look-and-feel sizes the popup's rows after the box's text label, its one child.
    juce::Label* text = nullptr;
    for (auto* child : getChildren())
        if ((text = dynamic_cast<juce::Label*> (child)) != nullptr)
            break;
    auto& look = getLookAndFeel();
    auto options = text != nullptr ? look.getOptionsForComboBoxPopupMenu (*this, *text)
                                   : juce::PopupMenu::Options().withTargetComponent (this);
    menu.setLookAndFeel (&look);
    // The box may be deleted before the menu answers, hence the safe pointer.
    qb::ui::opened_windows::showMenu (menu, options,
                                      [safe = juce::Component::SafePointer<PresetBox> (this)] (int chosen)
                                      {
                                          auto* box = safe.getComponent();
                                          if (box == nullptr)
                                              return;
                                          box->hidePopup();
                                          if (chosen == 0)
                                              return;
                                          // Clearing first makes choosing the shown item a change as well.
                                          if (chosen == box->getSelectedId())
                                              box->setSelectedId (0, juce::dontSendNotification);
                                          box->setSelectedId (chosen, juce::sendNotificationSync);
                                      });
}

} // namespace qb::ui
