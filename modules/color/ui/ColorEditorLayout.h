#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace qb::color
{
/** Where the Color editor puts its parts at a size (editor pixels). The five lower columns are in
    the order Character, Dynamics, Tone, Mix, Output. The Utilities rectangles are placed whether
    or not the panel is open; the editor shows them only while it is. */
struct ColorEditorLayout
{
    static constexpr int kColumns = 5;

    // Header and style rows.
    juce::Rectangle<int> previous, presetBox, next, abStrip, bypass, utilities;
    juce::Rectangle<int> preamp, tube, tape;

    // The ribbon with the Drive knob in its centre.
    juce::Rectangle<int> ribbon;
    int ribbonCentreY = 0; ///< c: the ribbon's centre line
    int knobSpan = 0;      ///< A: the Drive knob's span inside the ribbon
    juce::Rectangle<int> driveKnob, driveCaption, driveBackdrop;
    juce::Rectangle<int> lowCutToggle, lowCutSlider, highCutToggle, highCutSlider;

    // The row of five knobs.
    std::array<juce::Rectangle<int>, kColumns> captions, knobs, rangeLabels;
    juce::Rectangle<int> dynamicsOn;

    // The Utilities panel.
    juce::Rectangle<int> utilitiesLeft, utilitiesRight, inputCaption, inputSlider, animation, compensate,
        autoGain, autoGainReadout;

    juce::Rectangle<int> status;

    bool operator== (const ColorEditorLayout&) const = default;
};

/** The layout of a `width` × `height` editor. It grows from 800 × 480 by spreading the ribbon and
    the knob row; below 480 high the knobs keep 93 px and the ribbon shrinks, and a ribbon under
    148 px gives a 110 px Drive knob. The Utilities panel's halves leave the ribbon's meters whole. Pill
   widths come from the kit's toggle-pill rule with floors (Dynamics On 40, the cut toggles 65, Auto Gain 92).
   Sizes never go negative. */
ColorEditorLayout layoutColorEditor (int width, int height);

/** The knob span A of a ribbon `ribbonHeight` px high: 88 below 148, ribbonHeight − 60 below
    202, else 142. */
int driveKnobSpan (int ribbonHeight) noexcept;

/** The width of a toggle pill `height` px high labelled `text`, rounded up, at least `floor`. */
int pillWidth (const juce::String& text, int height, int floor);

} // namespace qb::color
