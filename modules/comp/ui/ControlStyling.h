#pragma once

#include "foundation/ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** How the Comp editor's panels (control strip, saturation controls, drawer) build and colour their
    sliders, so the three panels stay alike (qb::ui::bindSlider binds them). Message thread. */
namespace qb::comp::ui
{
/** The value box every Comp slider has below it: editable, 56 × 14 px, no outline. */
inline constexpr int kValueBoxWidth = 56;
inline constexpr int kValueBoxHeight = 14;

/** A rotary knob dragged horizontally or vertically, drawn by `look`, with the value box below. */
void styleKnob (juce::Slider& knob, juce::LookAndFeel& look);

/** A horizontal linear slider drawn by `look`, with the value box below. */
void styleLinearSlider (juce::Slider& slider, juce::LookAndFeel& look);

/** A knob's theme colours: value-box text `text` on `surface`, value arc `accent`, outline `outline`. */
void applyKnobColours (juce::Slider& knob, const qb::ui::Theme& theme);

/** A linear slider's theme colours: value-box text `text` on `surface`, track `accent`, background
    `outline`, thumb `text`. */
void applyLinearSliderColours (juce::Slider& slider, const qb::ui::Theme& theme);

} // namespace qb::comp::ui
