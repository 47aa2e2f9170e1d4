#include "foundation/ui/TypeableSlider.h"

#include "foundation/ui/ClickFocusRule.h"

#include "foundation/ui/MacModifiers.h"

namespace qb::ui
{
TypeableSlider::~TypeableSlider() = default;

void TypeableSlider::mouseDown (const juce::MouseEvent& event)
{
    const auto keys = MacModifiers::from (event.mods);
    const bool plainLeft = !keys.control && !event.mods.isRightButtonDown();
    resetInProgress = plainLeft && ((keys.command && resetsToDefault) ||
                                    (keys.option && !keys.command && isDoubleClickReturnEnabled()));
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
    // The value box opens on its own double click; one on the slider resets.
    const juce::ScopedValueSetter<bool> resetting (resetInProgress, true);
    SuiteSlider::mouseDoubleClick (event);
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
            {
                label->setEditable (false, true, false);
                // setEditable makes the box take the keyboard focus again.
                ClickFocusRule::applyToOne (*label);
            }
}

} // namespace qb::ui
