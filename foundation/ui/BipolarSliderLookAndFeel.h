#pragma once

#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::ui
{
/** The look-and-feel of the Image and Attack editors' controls (KnobBlock, SliderRow): a machined
    rotary knob (a reduced, pixel-snapped form below 40 px), a slim horizontal slider with a round
    thumb, and value boxes and labels in semiBoldAt (12.5). Everything else falls back to
    juce::LookAndFeel_V4.

    Two slider properties change the drawing:
    - "bipolar" (bool): the value is drawn from the centre of the range (arc or fill), and the
      centre is marked (the knob's middle tick bright, a 1 px mark on a horizontal slider);
    - "accentArgb" (a 32-bit ARGB value held in an int64 var, set with setAccent): the slider's
      own accent for its arc, track, glow, fill and thumb ring while enabled; without it the
      Theme's accent. The Image editor never sets it; the Attack band cards tint with it.
    A disabled slider draws its arcs and fill in the Theme's textDim.

    The Image editor uses it as ImageSliderLookAndFeel, the Attack editor as
    AttackSliderLookAndFeel. Reads the owner's Theme at paint time; applyTheme copies the Theme
    into the JUCE colour ids of value boxes, labels and text editors and must run after every
    re-tint (the owner's lookAndFeelChanged is the place: it runs before the children's).
    Message thread only. */
class BipolarSliderLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static inline const juce::Identifier kBipolarProperty{"bipolar"};
    static inline const juce::Identifier kAccentProperty{"accentArgb"};

    /** Knobs whose shorter side is below this many pixels get the reduced drawing. */
    static constexpr int kFullKnobMinimum = 40;
    /** A value arc is drawn only when it is longer than this (radians). */
    static constexpr float kMinimumArc = 0.004f;

    /** `theme` must outlive this look-and-feel. */
    explicit BipolarSliderLookAndFeel (const Theme& theme);
    ~BipolarSliderLookAndFeel() override;

    /** Sets the slider, label and text-editor colour ids from the current Theme. */
    void applyTheme();

    /** True when the component carries "bipolar" and it converts to true. */
    static bool isBipolar (const juce::Component& component);

    /** The component's "accentArgb" colour, or the Theme's accent when it has none. */
    juce::Colour accentFor (const juce::Component& component) const;
    /** Stores `colour` as the component's "accentArgb" (the ARGB word as an unsigned number in an
        int64 var). Does not repaint. */
    static void setAccent (juce::Component& component, juce::Colour colour);

    //==============================================================================
    /** semiBoldAt (12.5) for every label, value boxes or not. */
    juce::Font getLabelFont (juce::Label&) override;
    /** LinearHorizontal only; any other linear style is LookAndFeel_V4's. */
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    /** LookAndFeel_V4's value box, centred, in semiBoldAt (12.5). */
    juce::Label* createSliderTextBox (juce::Slider&) override;

private:
    const Theme* theme;
};

} // namespace qb::ui
