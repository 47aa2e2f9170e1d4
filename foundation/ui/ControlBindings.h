#pragma once

#include "foundation/ui/ParameterSliderAttachment.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

/** How an editor binds its sliders, toggle pills and choice boxes to the parameter objects of its
    processor, so every module editor's controls behave alike. Each function drops the binding
    already in `attachment` first (a slider's open drag is ended) and leaves the control unbound
    when `parameter` is null. The control and the parameter must outlive the attachment; the
    control's handlers refer to `attachment`, which lives beside the control in its owner.
    Message thread. */
namespace qb::ui
{
/** Binds `slider` through a new ParameterSliderAttachment. Then a double click and an
    Option-click, and on a SuiteSlider a Command-click too, set the parameter's own default (the
    one reset value of every control); the value text is
    `text` of the value when given, else the parameter's own text; typed input is read by
    `fromText` (plain value of the text, nothing when it holds none) when given, else by the
    parameter's own reading (readTypedText). Text that holds no value changes nothing, and the
    box says it refused it (sayTypedTextRefused). */
void bindSlider (juce::Slider& slider, std::unique_ptr<ParameterSliderAttachment>& attachment,
                 juce::RangedAudioParameter* parameter, juce::UndoManager* undoManager,
                 juce::String (*text) (float, int) = nullptr,
                 std::optional<double> (*fromText) (const juce::String&) = nullptr);

/** Binds a toggle button (a pill that toggles on click): a change of the parameter sets the toggle
    to value ≥ 0.5 without notifying the button's listeners or onClick; a click writes 1 or 0 as one
    complete gesture. The button shows the current value at once. */
void bindToggle (juce::Button& button, std::unique_ptr<juce::ParameterAttachment>& attachment,
                 juce::RangedAudioParameter* parameter, juce::UndoManager* undoManager);

/** Binds a choice box whose item ids are the parameter's plain values + 1: a change of the
    parameter selects item round (value) + 1 (halves away from zero) without notification, so
    the box's onChange runs only for the user's choices, each written as one complete gesture of
    (item id − 1). The box shows the current value at once. */
void bindChoice (juce::ComboBox& box, std::unique_ptr<juce::ParameterAttachment>& attachment,
                 juce::RangedAudioParameter* parameter, juce::UndoManager* undoManager);

} // namespace qb::ui
