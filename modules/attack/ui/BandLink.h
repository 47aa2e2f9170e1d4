#pragma once

#include "modules/attack/ui/AttackControls.h"

#include <array>

namespace qb::attack::ui
{
/** Moves the same control of all four bands together while the processor's band link is on.
    Dragging (or Command-click resetting) one band's Attack, Sustain or Sensitivity moves the other
    three by the same amount in plain units, each keeping its offset (a band at a range end stays
    there and recovers its offset when the drag comes back), or, for a reset, sends them to their
    defaults. The dragged band's own parameter is moved by its slider's attachment; the link writes
    only the other three, each inside a host gesture of its own.

    One gesture at a time: a second slider's drag meanwhile is ignored. The link flag is read at
    drag start only. Message thread only. */
class BandLink : private juce::Slider::Listener
{
public:
    /** Control indices: 0 Attack knob, 1 Sustain knob, 2 Sensitivity slider. */
    static constexpr int kControls = 3;

    /** `processor` outlives the link. */
    explicit BandLink (QuillbrookAttackAudioProcessor& processor);
    ~BandLink() override;

    /** Follows `slider` as (band, control); it must outlive the link or be attached again. */
    void attach (int band, int control, TypeableSlider& slider);
    /** Ends the gesture in progress, as its drag end would. */
    void interruptGesture();
    bool isActive() const noexcept { return activeSlider != nullptr; }

    /** The parameter of (band, control), or null when the processor has none. */
    juce::RangedAudioParameter* param (int band, int control) const;

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    QuillbrookAttackAudioProcessor& processor;
    std::array<std::array<TypeableSlider*, kControls>, 4> sliders{};
    TypeableSlider* activeSlider = nullptr;
    int activeBand = -1, activeControl = -1;
    bool resetAtStart = false;
    std::array<float, 4> startValues{};

    JUCE_DECLARE_NON_COPYABLE (BandLink)
};

} // namespace qb::attack::ui
