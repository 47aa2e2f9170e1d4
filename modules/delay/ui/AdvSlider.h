#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qbdelay_m3::ui
{
/** A flat slider of the Advanced drawer, filled from its start or, centred, from the middle.
    Shows its bound parameter; dragging is not part of this class yet. A binding asked for during
    a drag waits until the drag ends. Message thread only. */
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

    void paint (juce::Graphics& g) override;

private:
    const bool centred;
    bool inactive = false;
    bool dragging = false;
    juce::RangedAudioParameter* pendingParameter = nullptr;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
};

} // namespace qbdelay_m3::ui
