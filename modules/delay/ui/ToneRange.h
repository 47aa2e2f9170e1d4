#pragma once

#include "foundation/ui/GrabPoints.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qbdelay_m3::ui
{
/** The low and high cut of the repeats as one bar with two handles on a logarithmic
    20 Hz … 20 kHz scale, the span between the two cuts filled. A press takes the nearer handle
    (the low one on a tie) and jumps it to the pointer; a drag keeps the dragged handle at least a
    ratio of 1.5 away from the other, which never moves. Each drag is one host gesture; destroying
    the widget mid-drag ends it.

    Like every value control (ValueGesture): an Option-click or a Command-click resets the nearer
    handle to its parameter's default, and so does a double click the handle its first press took;
    a wheel turn that starts on the bar moves the nearer handle, each as one complete gesture. The
    1.5 ratio holds throughout: a wheel turn stops at it, and a reset that would pass it moves the
    other cut along, so low never lies above high. Message thread only. */
class ToneRange : public juce::Component, public juce::SettableTooltipClient, public qb::ui::GrabPoints
{
public:
    /** Pixels kept free at each end of the scale. */
    static constexpr float kInset = 8.0f;
    /** The smallest ratio a drag keeps between the high and the low cut. */
    static constexpr float kMinRatio = 1.5f;

    ToneRange();
    ~ToneRange() override;

    /** Binds the low- and high-cut parameters (which must outlive the binding); each change
        repaints and runs onChange. The low one sends its initial value first. */
    void bind (juce::RangedAudioParameter& low, juce::RangedAudioParameter& high);

    juce::RangedAudioParameter* lowParameter() const noexcept { return low; }
    juce::RangedAudioParameter* highParameter() const noexcept { return high; }
    /** True when the last press took the high-cut handle. */
    bool isDraggingHigh() const noexcept { return draggingHigh; }
    bool isDragging() const noexcept { return dragging; }

    /** Runs after either bound parameter changed. */
    std::function<void()> onChange;

    /** Where `hz` sits on a scale of width `width`: 8 + (width − 16) × ln (f / 20) / ln 1000
        (the left end below 20 Hz). */
    static float xForHz (float hz, float width) noexcept;
    /** The frequency at `x` on a scale of width `width` (> 16): 20 Hz left of the span, 20 kHz
        right of it. */
    static float hzForX (float x, float width) noexcept;
    /** The value a drag of one handle to `pointerHz` stores: kept a ratio of 1.5 from the other
        handle and clamped to 20 … 20000 Hz. */
    static float draggedValue (bool high, float pointerHz, float lowHz, float highHz) noexcept;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    /** The middle of the low handle, then of the high one (none before bind). */
    std::vector<juce::Point<float>> grabPoints() const override;

private:
    /** Whether the scale is wide enough to map pointer positions (more than 16 px). */
    bool hasSpan() const noexcept { return getWidth() > (int) (2.0f * kInset); }
    juce::ParameterAttachment* activeAttachment() const noexcept
    {
        return draggingHigh ? highAttachment.get() : lowAttachment.get();
    }
    /** True when the handle nearer to `x` is the high one (the low one on a tie). */
    bool highIsNearer (float x) const;
    /** Sets the high (or low) cut to its parameter's default as one complete gesture, first
        moving the other cut, in one of its own, as far as needed to keep them kMinRatio apart. */
    void reset (bool isHigh);

    juce::RangedAudioParameter* low = nullptr;
    juce::RangedAudioParameter* high = nullptr;
    std::unique_ptr<juce::ParameterAttachment> lowAttachment, highAttachment;
    bool draggingHigh = false;
    bool dragging = false;
};

} // namespace qbdelay_m3::ui
