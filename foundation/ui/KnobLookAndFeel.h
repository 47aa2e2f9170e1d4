#pragma once

#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::ui
{
/** Draws every rotary control of the suite: a machined dark knob in a recessed well with an
    accent value arc, a tick scale and a pointer; below 40 pixels a reduced form. Reads the
    slider properties "qbInactiveKnob" (dim drawing) and "detectionLevelNorm" (a live level
    shown on the arc). Reads the owner's Theme at every paint. Message thread only. */
class KnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Knobs narrower than this (in pixels, the smaller side) get the reduced drawing. */
    static constexpr int kFullKnobMinimum = 40;

    /** `theme` must outlive this look-and-feel. */
    explicit KnobLookAndFeel (const Theme& theme);
    ~KnobLookAndFeel() override;

    /** JUCE's label drawing, but a disabled label dims to 72 % instead of 50 %. */
    void drawLabel (juce::Graphics&, juce::Label&) override;
    /** semiBoldAt (11.5) for every label. */
    juce::Font getLabelFont (juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

protected:
    const Theme& currentTheme() const noexcept { return *theme; }

private:
    const Theme* theme;
};

} // namespace qb::ui
