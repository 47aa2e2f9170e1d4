#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qbdelay_m3::ui
{
/** The low and high cut of the repeats as one bar on a logarithmic 20 Hz … 20 kHz scale, the
    span between the two cuts filled. Shows its two bound parameters; the handles' dragging is
    not part of this class yet. Message thread only. */
class ToneRange : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** Pixels kept free at each end of the scale. */
    static constexpr float kInset = 8.0f;

    ToneRange();
    ~ToneRange() override;

    /** Binds the low- and high-cut parameters (which must outlive the binding); each change
        repaints and runs onChange. The low one sends its initial value first. */
    void bind (juce::RangedAudioParameter& low, juce::RangedAudioParameter& high);

    juce::RangedAudioParameter* lowParameter() const noexcept { return low; }
    juce::RangedAudioParameter* highParameter() const noexcept { return high; }

    /** Runs after either bound parameter changed. */
    std::function<void()> onChange;

    /** Where `hz` sits on a scale of width `width`: 8 + (width − 16) × ln (f / 20) / ln 1000. */
    static float xForHz (float hz, float width) noexcept;

    void paint (juce::Graphics& g) override;

private:
    juce::RangedAudioParameter* low = nullptr;
    juce::RangedAudioParameter* high = nullptr;
    std::unique_ptr<juce::ParameterAttachment> lowAttachment, highAttachment;
};

} // namespace qbdelay_m3::ui
