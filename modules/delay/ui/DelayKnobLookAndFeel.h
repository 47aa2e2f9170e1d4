#pragma once

#include "foundation/ui/KnobLookAndFeel.h"

namespace qbdelay_m3::ui
{
/** On a knob: how warm the drive is, 0..1 (double); the look-and-feel overlays the value arc in
    the drive colour at that strength. */
inline const juce::Identifier kWarmthProperty{"qbDelayWarmth"};
/** On a knob: the drive character is Grit (bool), so the overlay takes the grit colour. */
inline const juce::Identifier kGritProperty{"qbDelayGrit"};

/** The suite knob with a glowing value arc and, on the drive knob, a warm or gritty overlay.
    Reads the owner's Theme at every paint. Message thread only. */
class DelayKnobLookAndFeel : public qb::ui::KnobLookAndFeel
{
public:
    /** The drive colours (also used by the echo display's drive ticks). */
    static inline const juce::Colour kWarm{0xFFFF7A45};
    static inline const juce::Colour kGrit{0xFFFF4A2E};

    /** `t` must outlive this look-and-feel. */
    explicit DelayKnobLookAndFeel (const qb::ui::Theme& t);
    ~DelayKnobLookAndFeel() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};

} // namespace qbdelay_m3::ui
