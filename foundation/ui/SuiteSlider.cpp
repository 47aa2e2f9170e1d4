#include "foundation/ui/SuiteSlider.h"

#include "foundation/ui/MacModifiers.h"

namespace qb::ui
{
// The base constructor builds the first value box before this class's childrenChanged exists.
SuiteSlider::SuiteSlider()
{
    makeValueBoxEditOnDoubleClick();
}

SuiteSlider::SuiteSlider (const juce::String& name)
    : juce::Slider (name)
{
    makeValueBoxEditOnDoubleClick();
}

SuiteSlider::SuiteSlider (SliderStyle style, TextEntryBoxPosition textBoxPosition)
    : juce::Slider (style, textBoxPosition)
{
    makeValueBoxEditOnDoubleClick();
}

SuiteSlider::~SuiteSlider() = default;

void SuiteSlider::mouseDown (const juce::MouseEvent& event)
{
    const auto keys = MacModifiers::from (event.mods);
    if (keys.command && !keys.control && !event.mods.isRightButtonDown() && resetsToDefault)
    {
        // Begin and end around the change, so an attached parameter records one whole gesture.
        const ScopedDragNotification gesture (*this);
        setValue (defaultValue, juce::sendNotificationSync);
        return;
    }
    juce::Slider::mouseDown (event);
}

void SuiteSlider::childrenChanged()
{
    juce::Slider::childrenChanged();
    makeValueBoxEditOnDoubleClick();
}

void SuiteSlider::enablementChanged()
{
    juce::Slider::enablementChanged();
    makeValueBoxEditOnDoubleClick();
}

void SuiteSlider::makeValueBoxEditOnDoubleClick()
{
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            if (label->isEditableOnSingleClick() || label->isEditableOnDoubleClick())
                label->setEditable (false, true, false);
}

} // namespace qb::ui
