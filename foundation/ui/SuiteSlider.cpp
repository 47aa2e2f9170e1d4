#include "foundation/ui/SuiteSlider.h"

#include "foundation/ui/MacModifiers.h"

#include <utility>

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

void SuiteSlider::interruptPress()
{
    if (!pressed)
        return;
    juce::Slider::mouseUp (releaseAtCentreOf (*this));
    pressed = false;
    pressInterrupted = true;
}

juce::MouseEvent SuiteSlider::releaseAtCentreOf (juce::Component& component)
{
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (
        juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys(),
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, &component, &component, now, centre, now, 1, false);
}

void SuiteSlider::mouseDrag (const juce::MouseEvent& event)
{
    if (!pressInterrupted)
        juce::Slider::mouseDrag (event);
}

void SuiteSlider::mouseUp (const juce::MouseEvent& event)
{
    const bool interrupted = std::exchange (pressInterrupted, false);
    pressed = false;
    if (!interrupted)
        juce::Slider::mouseUp (event);
}

void SuiteSlider::mouseDown (const juce::MouseEvent& event)
{
    pressInterrupted = false;
    const auto keys = MacModifiers::from (event.mods);
    if (keys.command && !keys.control && !event.mods.isRightButtonDown() && resetsToDefault)
    {
        // Begin and end around the change, so an attached parameter records one whole gesture.
        const ScopedDragNotification gesture (*this);
        setValue (defaultValue, juce::sendNotificationSync);
        return;
    }
    pressed = true;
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
