#pragma once

#include "foundation/ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** How the dynamics editors' panels (control strips, drawers, the Comp's saturation controls)
    build and colour their knobs and sliders, so every panel looks alike (qb::ui::bindSlider in
    ControlBindings binds them). Message thread. */
namespace qb::ui
{
/** The value box every knob has below it: editable, 56 × 14 px, no outline. */
inline constexpr int kValueBoxWidth = 56;
inline constexpr int kValueBoxHeight = 14;

/** A rotary knob dragged horizontally or vertically, drawn by `look`, with the value box below. */
void styleKnob (juce::Slider& knob, juce::LookAndFeel& look);

/** A horizontal linear slider drawn by `look`, with the value box below. */
void styleLinearSlider (juce::Slider& slider, juce::LookAndFeel& look);

/** A knob's theme colours: value-box text `text` on `surface`, value arc `accent`, outline `outline`. */
void applyKnobColours (juce::Slider& knob, const Theme& theme);

/** Sets `text` as the tooltip of `slider` and shows the slider's whole tooltip (a kit slider adds
    its gestures) on its value box and, when given, on a row's value label beside it. */
void setSliderTooltip (juce::Slider& slider, const juce::String& text, juce::Label* valueLabel = nullptr);

/** A linear slider's theme colours: value-box text `text` on `surface`, track `accent`, background
    `outline`, thumb `text`. */
void applyLinearSliderColours (juce::Slider& slider, const Theme& theme);

/** Shows a detector's level `detectorDb` on `thresholdKnob`'s arc (the "detectionLevelNorm"
    property, 0 … 1 on the knob's own scale; a level that is not a number, or `displayEnabled`
    false, shows 0). True when the shown level changed, so the caller repaints the knob. */
bool showDetectionLevel (juce::Slider& thresholdKnob, float detectorDb, bool displayEnabled);

} // namespace qb::ui
