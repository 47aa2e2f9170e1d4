#include "foundation/ui/SuiteSlider.h"

#include "foundation/ui/ClickFocusRule.h"
#include "foundation/ui/MacModifiers.h"
#include "foundation/ui/ValueGesture.h"
#include "foundation/ui/WheelGesture.h"

#include <algorithm>
#include <utility>

namespace qb::ui
{
// The base constructor builds the first value box before this class's childrenChanged exists.
SuiteSlider::SuiteSlider()
{
    WheelGesture::watch();
    applyValueBoxEditing();
}

SuiteSlider::SuiteSlider (const juce::String& name)
    : juce::Slider (name)
{
    WheelGesture::watch();
    applyValueBoxEditing();
}

SuiteSlider::SuiteSlider (SliderStyle style, TextEntryBoxPosition textBoxPosition)
    : juce::Slider (style, textBoxPosition)
{
    WheelGesture::watch();
    applyValueBoxEditing();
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

void SuiteSlider::mouseDown (const juce::MouseEvent& event)
{
    pressInterrupted = false;
    // JUCE's slider takes a right press for a left one while its own menu is off.
    if (valuePress.begin (event))
        valueMouseDown (event);
}

void SuiteSlider::mouseDrag (const juce::MouseEvent& event)
{
    if (valuePress.mayChangeValue() && !pressInterrupted)
        valueMouseDrag (event);
}

void SuiteSlider::mouseUp (const juce::MouseEvent& event)
{
    const bool interrupted = std::exchange (pressInterrupted, false);
    pressed = false;
    if (valuePress.mayChangeValue() && !interrupted)
        valueMouseUp (event);
}

void SuiteSlider::mouseDoubleClick (const juce::MouseEvent& event)
{
    // JUCE sends it after the release of the second press.
    if (valuePress.mayChangeValue() && ValueGesture::isValueDoubleClick (event))
        valueMouseDoubleClick (event);
}

void SuiteSlider::valueMouseDown (const juce::MouseEvent& event)
{
    // A disabled slider takes no press (JUCE's own handling ignores it too), the reset included.
    if (MacModifiers::from (event.mods).command && resetsToDefault && isEnabled())
    {
        // Begin and end around the change, so an attached parameter records one whole gesture.
        const ScopedDragNotification gesture (*this);
        setValue (defaultValue, juce::sendNotificationSync);
        return;
    }
    pressed = true;
    juce::Slider::mouseDown (event);
}

void SuiteSlider::valueMouseDrag (const juce::MouseEvent& event)
{
    juce::Slider::mouseDrag (event);
}

void SuiteSlider::valueMouseUp (const juce::MouseEvent& event)
{
    juce::Slider::mouseUp (event);
}

void SuiteSlider::valueMouseDoubleClick (const juce::MouseEvent& event)
{
    juce::Slider::mouseDoubleClick (event);
}

bool SuiteSlider::isDrawnAt (juce::Point<float> point)
{
    if (!getLocalBounds().toFloat().contains (point))
        return false;
    for (auto* child : getChildren())
        if (child->isVisible() && child->getBounds().toFloat().contains (point))
            return true;
    if (isBar() || !isRotary())
        return true;
    const auto area = getLookAndFeel().getSliderLayout (*this).sliderBounds.toFloat();
    const auto radius = 0.5f * std::min (area.getWidth(), area.getHeight());
    return area.getCentre().getDistanceFrom (point) <= radius;
}

void SuiteSlider::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // A disabled slider never claims the wheel gesture, nor does one the gesture starts beside
    // (a knob's box outside its dial): the scroll it hands on stays a scroll. A turn that began on
    // the slider goes on turning it should the hand drift off what is drawn. The event may come
    // from the value box (the slider listens to it), in the box's coordinates.
    const bool drawnThere = isDrawnAt (getLocalPoint (event.eventComponent, event.position));
    if (isEnabled() &&
        (drawnThere ? WheelGesture::takes (*this, event) : WheelGesture::continues (*this, event)))
        juce::Slider::mouseWheelMove (event, wheel);
    else
        juce::Component::mouseWheelMove (event, wheel);
}

void SuiteSlider::childrenChanged()
{
    juce::Slider::childrenChanged();
    applyValueBoxEditing();
}

void SuiteSlider::enablementChanged()
{
    juce::Slider::enablementChanged();
    applyValueBoxEditing();
}

void SuiteSlider::setValueBoxEditsOnSingleClick (bool singleClick)
{
    valueBoxSingleClick = singleClick;
    applyValueBoxEditing();
}

void SuiteSlider::lookAndFeelChanged()
{
    juce::Slider::lookAndFeelChanged();
    applyValueBoxEditing();
}

ControlGestures SuiteSlider::gestures() const
{
    using Typing = ControlGestures::Typing;
    if (typedElsewhere)
        return {*typedElsewhere};
    if (getTextBoxPosition() == NoTextBox || !isTextBoxEditable())
        return {Typing::none};
    if (isBar())
        return {Typing::doubleClick};
    return {valueBoxSingleClick ? Typing::clickOnValue : Typing::doubleClickOnValue};
}

juce::String SuiteSlider::getTooltip()
{
    // A disabled slider takes no gesture: its description says why it is disabled.
    const auto description = juce::Slider::getTooltip();
    return description.isEmpty() || !isEnabled() ? description : withGestures (description, gestures());
}

void SuiteSlider::setTooltip (const juce::String& description)
{
    juce::Slider::setTooltip (description);
    applyValueBoxEditing();
}

void SuiteSlider::applyValueBoxEditing()
{
    // JUCE makes a new box editable on a single click only after adding it (childrenChanged comes
    // first), and again on re-enabling; whoever calls last decides, so every path ends here. JUCE
    // gives a new box the tooltip of that moment; it follows later ones here.
    const bool editable = isTextBoxEditable() && isEnabled();
    const auto tip = getTooltip();
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            label->setTooltip (tip);
            if (editable)
                label->setEditable (valueBoxSingleClick, !valueBoxSingleClick, false);
            // setEditable makes the box take the keyboard focus again.
            ClickFocusRule::applyToOne (*label);
        }
}

} // namespace qb::ui
