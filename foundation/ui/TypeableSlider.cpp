#include "foundation/ui/TypeableSlider.h"

#include "foundation/ui/FocusWhenShowing.h"
#include "foundation/ui/MacModifiers.h"

namespace qb::ui
{
TypeableSlider::~TypeableSlider() = default;

void TypeableSlider::mouseDown (const juce::MouseEvent& event)
{
    const auto keys = MacModifiers::from (event.mods);
    resetInProgress = keys.command && !keys.control && !event.mods.isRightButtonDown() && resetsToDefault;
    SuiteSlider::mouseDown (event);
    resetInProgress = false;
}

void TypeableSlider::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (!isEnabled() || event.mods.isRightButtonDown() || MacModifiers::from (event.mods).control)
        return;

    if (onDoubleClick)
    {
        onDoubleClick();
        return;
    }

    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            if (label->isEditable())
            {
                showEditorWhenShowing (*label);
                return;
            }
}

void TypeableSlider::lookAndFeelChanged()
{
    SuiteSlider::lookAndFeelChanged();
    editOnDoubleClickOnly();
}

void TypeableSlider::enablementChanged()
{
    SuiteSlider::enablementChanged();
    editOnDoubleClickOnly();
}

void TypeableSlider::editOnDoubleClickOnly()
{
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            if (label->isEditableOnSingleClick())
                label->setEditable (false, true, false);
}

} // namespace qb::ui
