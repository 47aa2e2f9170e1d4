#pragma once

#include "foundation/ui/ControlBlockParts.h"
#include "foundation/ui/ParameterSliderAttachment.h"
#include "foundation/ui/TypeableSlider.h"

#include <memory>

namespace qb::ui
{
/** A horizontal control bound to one parameter (Image and Attack editors): an upper-case caption
    with the value label at its right, the slider under them and two end words under the slider.

    Layout on (0, 0, w, h): a header of min (h, 22) px, the label taking its right min (w, 76) px
    and the caption the rest; a words strip of up to 14 px at the bottom when there are words;
    the slider between them at full width; the words drawn over the slider's width less 2 px at
    each end.

    A double click on the slider or on the label opens the label for typing. A typed value is
    set as one complete gesture through the parameter's own text conversion (a value beyond the
    range lands on its nearest end), and the label then shows the parameter's text for the value
    actually set. Command-click resets to the default in one gesture. The owner reaches `slider`
    and `valueLabel` for "bipolar" and tooltips. Message thread only. */
class SliderRow : public juce::Component
{
public:
    /** `theme` and `lookAndFeel` must outlive the row. Not bound until bind is called. */
    SliderRow (const Theme& editorTheme, juce::LookAndFeel& look, const juce::String& controlId,
               const juce::String& captionText, const juce::String& left, const juce::String& right);
    ~SliderRow() override;

    TypeableSlider slider;
    juce::Label valueLabel;

    /** As KnobBlock::bind, then the label shows the new parameter's text. */
    void bind (ControlBinding binding);
    /** Ends an open drag's gesture (the editor hides or rebuilds). */
    void interruptGesture();

    const juce::String& parameterId() const noexcept { return id; }
    juce::Rectangle<int> captionArea() const noexcept { return captionBox; }
    juce::Rectangle<int> wordsArea() const noexcept { return words; }
    bool isBound() const noexcept { return attachment != nullptr; }

    void lookAndFeelChanged() override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void applyTypedText();
    void showSliderText();

    const Theme* theme;
    juce::String id, caption, leftWord, rightWord;
    juce::Rectangle<int> captionBox, words;
    std::unique_ptr<ParameterSliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE (SliderRow)
};

/** A SliderRow bound through a module processor's parameterForControl (Image, Attack). */
template<typename Processor>
class ProcessorSliderRow : public SliderRow
{
public:
    ProcessorSliderRow (Processor& processor, const Theme& editorTheme, juce::LookAndFeel& look,
                        const juce::String& controlId, const juce::String& captionText,
                        const juce::String& left, const juce::String& right)
        : SliderRow (editorTheme, look, controlId, captionText, left, right)
    {
        bind (processor);
    }

    using SliderRow::bind;
    void bind (Processor& processor) { SliderRow::bind (bindingFor (processor, parameterId())); }
    /** Binds to the same parameter of another processor. */
    void retarget (Processor& processor) { bind (processor); }
};

} // namespace qb::ui
