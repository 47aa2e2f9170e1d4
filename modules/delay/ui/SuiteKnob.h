#pragma once

#include "foundation/ui/ParameterSliderAttachment.h"
#include "foundation/ui/SuiteSlider.h"

#include <functional>
#include <memory>

namespace qbdelay_m3::ui
{
/** The Delay's rotary knob: a vertical-drag suite slider bound to one parameter, with the reset of
    every value control (double click, Option-click, Command-click), an optional detent and an
    optional tick mark. Its value is typed in the readout's number above it.

    A reset click or a double-click suppresses the drag that may follow it until the mouse is
    released, so a reset is never undone by a twitch of the hand. Rebinding ends an open drag
    gesture on the old parameter first. Message thread only. */
class SuiteKnob : public qb::ui::SuiteSlider
{
public:
    SuiteKnob();
    ~SuiteKnob() override;

    /** Binds `parameter` (not owned; it must outlive the binding): the knob shows and writes it
        through a slider attachment, and resets to its default. Nothing when already bound. */
    void bind (juce::RangedAudioParameter& parameter);

    /** The bound parameter, or null. */
    juce::RangedAudioParameter* boundParameter() const noexcept { return parameter; }

    /** Called instead of the slider's own double-click handling when set. */
    std::function<void()> onDoubleClick;

    /** Rotary proportion 0..1 of a tick mark drawn over the knob; negative for none. */
    float markProportion = -1.0f;

    /** Dragged values closer than snapRadius to snapTarget land on it (absolute drags only);
        a radius of 0 turns the detent off. Plain units. */
    double snapTarget = 0.0;
    double snapRadius = 0.0;

    /** True from a reset click or double-click until the mouse is released. */
    bool isDragSuppressed() const noexcept { return suppressDrag; }

    double snapValue (double attemptedValue, DragMode dragMode) override;
    void paint (juce::Graphics& g) override;

protected:
    void valueMouseDown (const juce::MouseEvent& e) override;
    void valueMouseDrag (const juce::MouseEvent& e) override;
    void valueMouseUp (const juce::MouseEvent& e) override;
    void valueMouseDoubleClick (const juce::MouseEvent& e) override;

private:
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<qb::ui::ParameterSliderAttachment> attachment;
    bool suppressDrag = false;
};

} // namespace qbdelay_m3::ui
