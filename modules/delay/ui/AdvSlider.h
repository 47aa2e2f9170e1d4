#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qbdelay_m3::ui
{
/** A flat slider of the Advanced drawer, filled from its start or, centred, from the middle.
    The whole width is the span: a press jumps to the pointer and a drag follows it through the
    parameter's own 0..1 mapping, as one host gesture. A centred slider snaps to the middle within
    0.02 of it. A binding asked for during a drag waits until the drag ends, so a drag always ends
    on the parameter it began on. Like every value control, a wheel turn that starts on it moves
    it (by 0.15 of the span per wheel unit, at least one step of a stepped parameter) and a double
    click, an Option-click or a Command-click resets it to the parameter's default, each as one
    complete gesture. Message thread only. */
class AdvSlider : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** `centred`: the fill starts in the middle (L/R offset, tilt). */
    explicit AdvSlider (bool centred = false);
    ~AdvSlider() override;

    /** Binds `parameter` (which must outlive the binding): each change repaints and runs
        onChange. During a drag it is only remembered and bound when the drag ends. */
    void bind (juce::RangedAudioParameter& parameter);

    juce::RangedAudioParameter* boundParameter() const noexcept { return parameter; }
    juce::RangedAudioParameter* pendingBinding() const noexcept { return pendingParameter; }
    bool isCentred() const noexcept { return centred; }
    bool isDragging() const noexcept { return dragging; }

    /** Drawn dimmed (45 %) while inactive; the owner sets it. Repaints on a change. */
    void setInactive (bool shouldBeInactive);
    bool isInactive() const noexcept { return inactive; }

    /** Runs after the bound parameter changed. */
    std::function<void()> onChange;

    /** The normalised value a drag to `x` on a slider `width` px wide stores (0 when the width is
        not positive); centred sliders snap to 0.5 within 0.02 of it. */
    static float proportionAt (float x, float width, bool centred) noexcept;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

private:
    const bool centred;
    bool inactive = false;
    bool dragging = false;
    /** Writes `normalised` as one complete gesture. */
    void writeAsGesture (float normalised);
    juce::RangedAudioParameter* pendingParameter = nullptr;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
};

} // namespace qbdelay_m3::ui
