#include "foundation/ui/ParameterSliderAttachment.h"

#include "foundation/parameters/TypedParameter.h"
#include "foundation/ui/RefusedTextNote.h"
#include "foundation/ui/SuiteSlider.h"

namespace qb::ui
{
ParameterSliderAttachment::ParameterSliderAttachment (juce::RangedAudioParameter& p, juce::Slider& s,
                                                      juce::UndoManager* undoManager)
    : parameter (p)
    , slider (s)
    , attachment (std::make_unique<juce::SliderParameterAttachment> (p, s, undoManager))
{
    useParameterReader (slider, parameter);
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

    // A release ends the drag the way the user's own would: JUCE's attachment ends the
    // parameter's gesture and sliderDragEnded clears the flag. The kit's slider also ignores
    // the rest of the press; JUCE's own would go on writing the parameter if dragged further.
    if (auto* suite = dynamic_cast<SuiteSlider*> (&slider))
        suite->interruptPress();
    else
        slider.mouseUp (SuiteSlider::releaseAtCentreOf (slider));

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

void useParameterReader (juce::Slider& slider, const juce::RangedAudioParameter& parameter)
{
    // The slider writes only a value that differs from its own, and shows its own text again
    // after every typed entry: text that holds no value gives the slider's value back, and the
    // box says it was refused.
    slider.valueFromTextFunction = [&slider, &parameter] (const juce::String& text)
    {
        const auto shown = slider.getTextFromValue (slider.getValue());
        if (const auto value = qb::parameters::typedPlainValue (parameter, text, shown))
            return static_cast<double> (*value);
        sayTypedTextRefused (slider, text, qb::parameters::typedTextTaken (parameter));
        return slider.getValue();
    };
}

void interruptGestures (std::span<const std::unique_ptr<ParameterSliderAttachment>> attachments)
{
    for (const auto& a : attachments)
        if (a != nullptr)
            a->interruptGesture();
}

} // namespace qb::ui
