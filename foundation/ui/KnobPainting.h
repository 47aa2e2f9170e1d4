#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qb::ui::knob
{
/** The pieces of the machined knob that the suite's knob look-and-feel and the Image/Attack
    slider look-and-feel both draw: the dark body with its vertical gradient, the rim light, the
    recessed well, and the round-capped strokes for arcs and pointers. Angles are JUCE's rotary
    angles (radians clockwise from twelve o'clock). Message thread (paint). */

/** Body gradient stops, top to bottom (0, 0.45, 1). */
inline const juce::Colour kBodyTop{0xFF31383F};
inline const juce::Colour kBodyMid{0xFF1A2025};
inline const juce::Colour kBodyBottom{0xFF0C1013};
/** The dark disc of the well behind the body. */
inline const juce::Colour kWell{0xFF060809};

/** A stroke with curved joints and rounded ends. */
juce::PathStrokeType roundStroke (float width);

/** The arc of `radius` around `centre` from angle `from` to `to`. */
juce::Path arc (juce::Point<float> centre, float radius, float from, float to);

/** The radial segment from `inner` to `outer` along `angle`. */
juce::Path radialLine (juce::Point<float> centre, float inner, float outer, float angle);

/** Red, green and blue times 1.08 (capped); the body's hover tint. */
juce::Colour brightenedBody (juce::Colour colour);

/** The body disc of radius `radius`, brightened while `hovered`. */
void fillBody (juce::Graphics& g, juce::Point<float> centre, float radius, bool hovered);

/** The rim light: white (α 0.2) from −70° to +70°, black (α 0.45) from 125° to 235°. */
void strokeRims (juce::Graphics& g, juce::Point<float> centre, float radius, float width);

/** The well: a dark disc with a shade inside its top (black α 0.65 at the top edge fading out
    over 0.7 of the radius). */
void fillWell (juce::Graphics& g, juce::Point<float> centre, float radius);

} // namespace qb::ui::knob
