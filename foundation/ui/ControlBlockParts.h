#pragma once

#include "foundation/ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::ui
{
/** What KnobBlock and SliderRow share: the parameter they bind to, and their captions and end
    words. Message thread only. */

/** A control's parameter (null leaves the control unbound) and the undo manager edits go
    through (null inside the rack, which keeps its own undo). */
struct ControlBinding
{
    juce::RangedAudioParameter* parameter = nullptr;
    juce::UndoManager* undoManager = nullptr;
};

/** The binding of `id` on a module processor that offers parameterForControl (id) and
    parameterUndoManager () (the Image and Attack processors). */
template<typename Processor>
ControlBinding bindingFor (Processor& processor, const juce::String& id)
{
    return {processor.parameterForControl (id), processor.parameterUndoManager()};
}

namespace controls
{
/** Opacity of a disabled block's texts. */
inline constexpr float kDisabledAlpha = 0.45f;

/** The block's enabled factor: 1, or kDisabledAlpha when disabled. */
float enabledAlpha (const juce::Component& block);

/** The caption, upper-cased, in textDim × `alpha`, semiBoldAt (10.5) with kerning 0.06, on one
    line with an ellipsis. */
void paintCaption (juce::Graphics& g, const Theme& theme, const juce::String& caption,
                   juce::Rectangle<float> area, juce::Justification justification, float alpha);

/** The two end words in `area`, left- and right-aligned, vertically centred, in textDim × 0.6 ×
    `alpha`, semiBoldAt (10.5). Nothing when both are empty. */
void paintEndWords (juce::Graphics& g, const Theme& theme, const juce::String& left,
                    const juce::String& right, juce::Rectangle<float> area, float alpha);
} // namespace controls

} // namespace qb::ui
