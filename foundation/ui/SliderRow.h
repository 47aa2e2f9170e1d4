#pragma once

#include "foundation/ui/ControlBlockParts.h"

namespace qb::ui
{
/** A horizontal control bound to one parameter (Image and Attack editors): an upper-case caption
    with the value label at its right, the slider under them and two end words under the slider.

    Layout on (0, 0, w, h): a header of min (h, 22) px, the label taking its right min (w, 76) px
    and the caption the rest; a words strip of up to 14 px at the bottom when there are words;
    the slider between them at full width; the words drawn over the slider's width less 2 px at
    each end.

    A double click on the label opens it for typing; one on the slider resets it. A typed value is
    set as one complete gesture through the parameter's own text conversion (a value beyond the
    range lands on its nearest end), and the label then shows the parameter's text for the value
    actually set. The owner reaches `slider` and `valueLabel` for "bipolar" and tooltips.
    Message thread only. */
class SliderRow : public ControlBlock
{
public:
    /** `theme` and `look` must outlive the row. Not bound until bind is called. */
    SliderRow (const Theme& editorTheme, juce::LookAndFeel& look, const juce::String& controlId,
               const juce::String& captionText, const juce::String& left, const juce::String& right);

    /** The bound slider. */
    TypeableSlider& slider = control;
    juce::Label valueLabel;

    /** As ControlBlock::bind, then the label shows the new parameter's text. */
    void bind (ControlBinding binding);
    /** Tints the slider's fill and thumb ring (BipolarSliderLookAndFeel::setAccent); the texts
        keep the theme's colours. */
    void setAccent (juce::Colour colour);

    juce::Rectangle<int> captionArea() const noexcept { return captionBox; }

    void lookAndFeelChanged() override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void applyTypedText();
    void showSliderText();

    juce::Rectangle<int> captionBox;
};

/** A SliderRow bound through a module processor's parameterForControl (Image, Attack). */
template<typename Processor>
using ProcessorSliderRow = ProcessorBound<SliderRow, Processor>;

} // namespace qb::ui
