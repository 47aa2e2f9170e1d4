#pragma once

#include "foundation/ui/ParameterSliderAttachment.h"
#include "foundation/ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** How the dynamics editors' panels (control strips, drawers, the Comp's saturation controls)
    build, colour and bind their knobs and sliders, so every panel looks and resets alike.
    Message thread. */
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

/** A linear slider's theme colours: value-box text `text` on `surface`, track `accent`, background
    `outline`, thumb `text`. */
void applyLinearSliderColours (juce::Slider& slider, const Theme& theme);

/** Shows a detector's level `detectorDb` on `thresholdKnob`'s arc (the "detectionLevelNorm"
    property, 0 … 1 on the knob's own scale; a level that is not a number, or `displayEnabled`
    false, shows 0). True when the shown level changed, so the caller repaints the knob. */
bool showDetectionLevel (juce::Slider& thresholdKnob, float detectorDb, bool displayEnabled);

/** A parameter's default in plain units (what a reset sets). */
inline double plainDefault (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}

/** Binds `slider` to `parameter` through a new ParameterSliderAttachment stored in `attachment`
    (the old one, if any, is dropped first, ending its open gesture). Then: double-click and
    Alt-click set `resetValue`; on a SuiteSlider Cmd-click sets the parameter's default; the value
    box shows `text` of the value (typed input still goes through the parameter's own parsing;
    a null `text` keeps the attachment's). A null parameter leaves the slider unbound. */
void bindSlider (juce::Slider& slider, std::unique_ptr<ParameterSliderAttachment>& attachment,
                 juce::RangedAudioParameter* parameter, juce::UndoManager* undoManager, double resetValue,
                 juce::String (*text) (float, int));

} // namespace qb::ui
