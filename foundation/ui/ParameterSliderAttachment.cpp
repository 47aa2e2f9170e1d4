#include "foundation/ui/ParameterSliderAttachment.h"

namespace qb::ui
{
ParameterSliderAttachment::ParameterSliderAttachment (juce::RangedAudioParameter& p, juce::Slider& s,
                                                      juce::UndoManager* undoManager)
    : parameter (p)
    , slider (s)
    , attachment (std::make_unique<juce::SliderParameterAttachment> (p, s, undoManager))
{
    slider.addListener (this);
}

ParameterSliderAttachment::~ParameterSliderAttachment()
{
    interruptGesture();
    slider.removeListener (this);
    attachment.reset();
}

void ParameterSliderAttachment::interruptGesture()
{
    if (!dragging)
        return;

    // A release at the slider's centre ends its drag the way the user's own release would:
    // JUCE's attachment ends the parameter's gesture and sliderDragEnded clears the flag.
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent release (
        juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys(),
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, &slider, &slider, now, centre, now, 1, false);
    slider.mouseUp (release);

    if (dragging)
    {
        // The slider did not end its drag (it took no drag events): close the gesture here.
        parameter.endChangeGesture();
        dragging = false;
    }
}

void ParameterSliderAttachment::sliderValueChanged (juce::Slider*) {}

void ParameterSliderAttachment::sliderDragStarted (juce::Slider*)
{
    dragging = true;
}

void ParameterSliderAttachment::sliderDragEnded (juce::Slider*)
{
    dragging = false;
}

} // namespace qb::ui
