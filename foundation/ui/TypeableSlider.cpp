#include "foundation/ui/TypeableSlider.h"

#include "foundation/ui/ClickFocusRule.h"

#include "foundation/ui/MacModifiers.h"

namespace qb::ui
{
TypeableSlider::~TypeableSlider() = default;

void TypeableSlider::valueMouseDown (const juce::MouseEvent& event)
{
    // SuiteSlider passes on no press of the right button or with Control.
    const auto keys = MacModifiers::from (event.mods);
    resetInProgress =
        (keys.command && resetsToDefault) || (keys.option && !keys.command && isDoubleClickReturnEnabled());
    SuiteSlider::valueMouseDown (event);
    resetInProgress = false;
}

void TypeableSlider::valueMouseDoubleClick (const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;

    if (onDoubleClick)
    {
        onDoubleClick();
        return;
    }
    // The value box opens on its own double click; one on the slider resets.
    const juce::ScopedValueSetter<bool> resetting (resetInProgress, true);
    SuiteSlider::valueMouseDoubleClick (event);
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
