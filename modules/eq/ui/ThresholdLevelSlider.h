#pragma once

#include "foundation/ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::plugin
{
class QuillbrookEqAudioProcessor;
}

namespace qb::ui
{
/** The narrow vertical bar beside a band's dynamic-EQ controls: the band's detector level as a
    rising fill and its threshold as a line, on a fixed −60 … 0 dB scale. A press or drag
    anywhere on the bar sets the threshold (switching the automatic threshold off first, as a
    gesture of its own); one host gesture on "dyn_threshold" spans the whole drag.

    That gesture always ends: on release, when the owner retargets the bar (setTarget), when the
    bar is hidden, and when it is destroyed.

    Like every value control (ValueGesture): a double click, an Option-click or a Command-click
    sets the threshold's own default, and a wheel turn that starts on the bar moves it, each as
    one complete gesture that also switches the automatic threshold off. Message thread only. */
class ThresholdLevelSlider : public juce::Component, public juce::TooltipClient
{
public:
    using Processor = qb::plugin::QuillbrookEqAudioProcessor;

    static constexpr float kFloorDb = -60.0f;

    /** The theme must outlive the slider. No processor and no band until setTarget. */
    explicit ThresholdLevelSlider (const Theme& theme);
    ~ThresholdLevelSlider() override;

    /** Ends an open drag on the old target, then shows band `band` (0 … 23, −1 none) of
        `processor` (may be null). */
    void setTarget (Processor* processor, int band);
    Processor* getProcessor() const noexcept { return processor; }
    int getSlot() const noexcept { return slot; }
    bool isDragging() const noexcept { return dragging; }

    /** Sets the threshold from a local y (clamped to 0 … −60 dB) and repaints. */
    void applyFromY (float y);
    /** Ends an open drag: the threshold's end of gesture, then flushParameterState(). */
    void flushActiveDrag();

    /** Re-reads the detector level and threshold line; repaints only when they moved. Returns
        true when it repainted. */
    bool refreshLevel();

    /** The threshold for a local y on a bar `height` px tall: 0 dB at the top, −60 at and below
        the bottom. */
    static float thresholdForY (float y, float height) noexcept;
    /** A level's share of the bar's height from the bottom. */
    static float scaleFraction (float db) noexcept;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void visibilityChanged() override;
    /** What the bar shows (while the threshold is automatic, that setting one switches the
        automatic threshold off), then the gestures it takes. */
    juce::String getTooltip() override;

private:
    juce::RangedAudioParameter* thresholdParameter() const;
    /** The band's threshold parameter when the bar can edit it (enabled, a band shown), with the
        automatic threshold switched off first, as a gesture of its own; null otherwise. */
    juce::RangedAudioParameter* editableThreshold();
    /** Writes `normalised` to the threshold as one complete gesture and repaints. */
    void writeAsGesture (juce::RangedAudioParameter& threshold, float normalised);
    /** What paint draws: the level fill's share and the threshold line's share (−1 when auto). */
    std::pair<float, float> drawnState() const;

    const Theme* theme;
    Processor* processor = nullptr;
    int slot = -1;
    bool dragging = false;
    std::pair<float, float> lastDrawn{-1.0f, -1.0f};
};

} // namespace qb::ui
