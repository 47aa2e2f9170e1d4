#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <span>

namespace qb::ui
{
/** Binds a slider to a host parameter through JUCE's attachment (typed text read as
    useParameterReader says), and can end a drag gesture
    that is still open when an editor hides, detaches or rebuilds the control, so the host never
    sees a begun gesture without its end. Destruction ends an open gesture first. Owned through
    a unique pointer by the editor that made it; message thread only. */
class ParameterSliderAttachment : private juce::Slider::Listener
{
public:
    /** `undoManager` may be null. The slider and parameter must outlive the attachment. */
    ParameterSliderAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider,
                               juce::UndoManager* undoManager = nullptr);
    ~ParameterSliderAttachment() override;

    /** Ends the slider's drag (and so the parameter's gesture) if one is open; nothing otherwise.
        A SuiteSlider then ignores the rest of that press (see SuiteSlider::interruptPress). */
    void interruptGesture();

    /** True between the slider's drag start and drag end. */
    bool isDragging() const noexcept { return dragging; }

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    juce::RangedAudioParameter& parameter;
    juce::Slider& slider;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
    bool dragging = false;
};

/** Installs the parameter's reader as `slider`'s reading of typed text (typedPlainValue, with the
    text the slider's box shows now: a number alone counts in the unit the box shows). Text that
    holds no value leaves the slider, and so the parameter, as it is, the box shows the
    current value again and says it refused the text (sayTypedTextRefused). Both must outlive the slider's use
   of it. */
void useParameterReader (juce::Slider& slider, const juce::RangedAudioParameter& parameter);

/** Ends the open drag of every attachment in `attachments` (null slots are skipped). */
void interruptGestures (std::span<const std::unique_ptr<ParameterSliderAttachment>> attachments);

} // namespace qb::ui
