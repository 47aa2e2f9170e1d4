#pragma once

#include "foundation/ui/SuiteSlider.h"
#include "foundation/ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace qb::rack::ui
{
/** What a module card's knob and value chip share: with a reset action set (the card sets one
    when the control drives a group of parameters), a Command-click or an Option-click runs it
    and the drag and release of that press are ignored. Otherwise the kit slider's press:
    Command-click returns to the default when one is set, Option-click to the double-click value
    when one is set, else an ordinary slider press. Message thread only. */
class CardSlider : public qb::ui::SuiteSlider
{
public:
    using qb::ui::SuiteSlider::SuiteSlider;
    ~CardSlider() override;

    /** Runs instead of the press on a Command-click; empty unless the card bound a group. */
    std::function<void()> resetAction;
    /** The current press ran the reset action; its drag and release are ignored. */
    bool swallowPress = false;

protected:
    void valueMouseDown (const juce::MouseEvent& e) override;
    void valueMouseDrag (const juce::MouseEvent& e) override;
    void valueMouseUp (const juce::MouseEvent& e) override;
};

/** The card's main knob: rotary, dragged horizontally or vertically, no value box. A
    double-click runs the reset action when one is set, else returns to the double-click value
    the parameter's attachment sets. */
class GroupKnob : public CardSlider
{
public:
    GroupKnob();
    ~GroupKnob() override;

protected:
    void valueMouseDoubleClick (const juce::MouseEvent& e) override;
};

/** The card's value chip: a bar filled to the value in the accent colour (alpha 0.3) over the
    surface colour, the value's text across it. The chip is its value text: a double click opens
    it for typing and never resets (Option-click and Command-click do). */
class ValueChip : public CardSlider
{
public:
    /** `theme` gives the chip's first colours; the card recolours it on a theme change. */
    explicit ValueChip (const qb::ui::Theme& theme);
    ~ValueChip() override;

    /** Applies the theme's colours. */
    void applyTheme (const qb::ui::Theme& theme);

    /** Shows `parameter` by its own text, which carries its unit, as the module's editor and the
        host show it. Command-click then returns to the parameter's default. Call after the
        control's attachment is made (the attachment installs its own text function). The
        parameter must outlive the chip's binding. */
    void bindTo (juce::RangedAudioParameter& parameter);

    void paint (juce::Graphics& g) override;

protected:
    /** Nothing: the value box across the chip opens for typing on the same double click. */
    void valueMouseDoubleClick (const juce::MouseEvent& e) override;
};

} // namespace qb::rack::ui
