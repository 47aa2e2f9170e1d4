#pragma once

#include "foundation/ui/KnobLookAndFeel.h"

namespace qb::color
{
/** On a Color knob: the measured colour activity (0 to 1) that the knob's glow arc shows. The
    editor's refresh writes it on the Drive knob only. */
inline const juce::Identifier kColorActivityProperty{"colorActivity"};

/** The look of every slider of the Color editor: the suite knob, plus, on a knob that carries
    "colorActivity", a glowing arc along the value path whose strength follows the activity (a
    wide faint band, a narrower stronger band and a thin bright core in the theme's accent).
    A disabled knob, one at its minimum, or a missing, zero or non-finite activity draws exactly
    the base knob. Reads the owner's Theme at every paint. Message thread only. */
class ColorKnobLookAndFeel final : public qb::ui::KnobLookAndFeel
{
public:
    /** `theme` must outlive this look-and-feel. */
    explicit ColorKnobLookAndFeel (const qb::ui::Theme& theme);
    ~ColorKnobLookAndFeel() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float startAngle, float endAngle, juce::Slider&) override;

    /** The arc's strength for an activity and slider position: clamp (1.12 × activity, 0, 1), or 0
        when the activity is not finite, the position is at the minimum (≤ 0.001), the result is
        ≤ 0.001 or the slider is disabled. */
    static float glowStrength (float activity, float sliderPos, bool enabled) noexcept;
};

} // namespace qb::color
