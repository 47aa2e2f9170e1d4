#pragma once

#include "foundation/ui/ControlBlockParts.h"
#include "foundation/ui/ParameterSliderAttachment.h"
#include "foundation/ui/TypeableSlider.h"

#include <memory>

namespace qb::ui
{
/** A rotary control bound to one parameter (Image and Attack editors): an upper-case caption on
    top, the knob with its value box (84 × 20) below it, and two end words under it.

    Layout on (0, 0, w, h), whole pixels: an 18 px caption strip; a 16 px words strip at the
    bottom when there are words; the knob size is the space left less 26 px for the value box,
    no wider than w, and no more than maxKnobSize when that is set; the knob component is
    max (knob, 88) wide and knob + 26 high, centred in the space between the strips; the words
    area is min (max (knob, 96) + 24, w) wide, centred.

    The knob drags vertically or horizontally over a 270° sweep symmetric about twelve o'clock;
    Command-click resets it to the parameter's default in one gesture; a double click on the knob
    or its value box opens the value box for typing. The block takes the look-and-feel it is
    given (a BipolarSliderLookAndFeel) and clears it when it goes. The owner reaches `knob` to set
    "bipolar" and tooltips. Message thread only. */
class KnobBlock : public juce::Component
{
public:
    /** `theme` and `lookAndFeel` must outlive the block. Not bound until bind is called. */
    KnobBlock (const Theme& editorTheme, juce::LookAndFeel& look, const juce::String& controlId,
               const juce::String& captionText, const juce::String& left, const juce::String& right);
    ~KnobBlock() override;

    /** Above 0: the knob stops growing at this size. */
    int maxKnobSize = 0;
    TypeableSlider knob;

    /** Replaces the attachment as a whole: an open drag on the old parameter ends first; the knob
        then follows `binding`'s parameter (range, value, texts, gestures) and resets to its
        default. A null parameter leaves the knob unbound. */
    void bind (ControlBinding binding);
    /** Ends an open drag's gesture (the editor hides or rebuilds). */
    void interruptGesture();

    const juce::String& parameterId() const noexcept { return id; }
    juce::Rectangle<int> wordsArea() const noexcept { return words; }
    bool isBound() const noexcept { return attachment != nullptr; }

    void lookAndFeelChanged() override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    const Theme* theme;
    juce::String id, caption, leftWord, rightWord;
    juce::Rectangle<int> words;
    std::unique_ptr<ParameterSliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE (KnobBlock)
};

/** A KnobBlock bound through a module processor's parameterForControl (Image, Attack). */
template<typename Processor>
class ProcessorKnobBlock : public KnobBlock
{
public:
    ProcessorKnobBlock (Processor& processor, const Theme& editorTheme, juce::LookAndFeel& look,
                        const juce::String& controlId, const juce::String& captionText,
                        const juce::String& left, const juce::String& right)
        : KnobBlock (editorTheme, look, controlId, captionText, left, right)
    {
        bind (processor);
    }

    using KnobBlock::bind;
    void bind (Processor& processor) { KnobBlock::bind (bindingFor (processor, parameterId())); }
    /** Binds to the same parameter of another processor. */
    void retarget (Processor& processor) { bind (processor); }
};

} // namespace qb::ui
