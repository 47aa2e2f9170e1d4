#pragma once

#include "foundation/ui/ControlBlockParts.h"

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
    a double click on its value box opens it for typing, one on the knob resets it. The owner reaches
    `knob` to set tooltips.

    Describe-current mode (Attack band cards) replaces the two end words by one word for where
    the value stands: changeWord within 2 % of the range from its centre, otherwise the right
    word above the centre and the left word below, drawn in the block's accent (the Theme's
    accent without one) or dimmed for changeWord. Message thread only. */
class KnobBlock : public ControlBlock
{
public:
    /** `theme` and `look` must outlive the block. Not bound until bind is called. */
    KnobBlock (const Theme& editorTheme, juce::LookAndFeel& look, const juce::String& controlId,
               const juce::String& captionText, const juce::String& left, const juce::String& right);

    /** Above 0: the knob stops growing at this size. */
    int maxKnobSize = 0;
    /** The bound slider. */
    TypeableSlider& knob = control;

    /** The word describe-current mode shows near the centre of the range. */
    juce::String changeWord{"No change"};

    /** Tints the knob's arc (see BipolarSliderLookAndFeel::setAccent) and the described word. */
    void setAccent (juce::Colour colour);
    /** Sets the knob's "bipolar" property and repaints it. */
    void setBipolar (bool bipolar);
    /** Shows one word for the current value in place of the end words, or (off) the end words. */
    void setDescribeCurrent (bool on);
    bool describesCurrent() const noexcept { return describeCurrent; }
    /** The word describe-current mode shows for the knob's value now (whatever the mode). */
    juce::String wordForValue() const;
    /** The word last shown in describe-current mode; empty when the mode is off. */
    const juce::String& shownWord() const noexcept { return currentWord; }
    /** Repaints the words area only when the described word changed (describe-current only). */
    void wordMaybeChanged();

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::Colour accent;
    bool hasAccent = false;
    bool describeCurrent = false;
    juce::String currentWord;
};

/** A KnobBlock bound through a module processor's parameterForControl (Image, Attack). */
template<typename Processor>
using ProcessorKnobBlock = ProcessorBound<KnobBlock, Processor>;

} // namespace qb::ui
