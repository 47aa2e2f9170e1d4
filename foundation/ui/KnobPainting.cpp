/*
 * Builds the paths and gradient fills from which a knob is drawn. The path helpers only return
 * geometry; the fill and rim helpers paint at once and leave their last colour or gradient set in
 * the Graphics, so a caller must set its own before drawing more. The well has to be filled before
 * the body and the rims stroked after it, since each covers what lies beneath.
 */
#include "foundation/ui/KnobPainting.h"

#include <algorithm>
#include <cmath>

namespace qb::ui::knob
{
namespace
{
constexpr float kRimHalfAngle = 1.2217305f; // 70° either side of twelve o'clock
constexpr float kShadeStart = 2.1816616f;   // 125°
constexpr float kShadeEnd = 4.1015239f;     // 235°
} // namespace

juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

juce::Path arc (juce::Point<float> c, float radius, float from, float to)
{
    juce::Path p;
    // The last argument starts a new sub-path, so no line leads in from elsewhere.
    p.addCentredArc (c.x, c.y, radius, radius, 0.0f, from, to, true);
    return p;
}

juce::Path radialLine (juce::Point<float> c, float inner, float outer, float angle)
{
    juce::Path p;
    p.startNewSubPath (c.getPointOnCircumference (inner, angle));
    p.lineTo (c.getPointOnCircumference (outer, angle));
    return p;
}

juce::Colour brightenedBody (juce::Colour c)
{
    // 63 becomes 68 (68.04 rounded). The cap matters for bright channels: 240 would reach 259,
    // which wraps to 3 in eight bits.
    const auto scale = [] (juce::uint8 v)
    { return static_cast<juce::uint8> (std::min (255, static_cast<int> (std::lround (v * 1.08)))); };
    return juce::Colour (scale (c.getRed()), scale (c.getGreen()), scale (c.getBlue()), c.getAlpha());
}

void fillBody (juce::Graphics& g, juce::Point<float> c, float b, bool hovered)
{
    const auto top = hovered ? brightenedBody (kBodyTop) : kBodyTop;
    const auto mid = hovered ? brightenedBody (kBodyMid) : kBodyMid;
    const auto bottom = hovered ? brightenedBody (kBodyBottom) : kBodyBottom;
    juce::ColourGradient gradient (top, c.x, c.y - b, bottom, c.x, c.y + b, false);
    gradient.addColour (0.45, mid);
    g.setGradientFill (gradient);
    g.fillEllipse (c.x - b, c.y - b, 2.0f * b, 2.0f * b);
}

void strokeRims (juce::Graphics& g, juce::Point<float> c, float b, float width)
{
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.strokePath (arc (c, b, -kRimHalfAngle, kRimHalfAngle), roundStroke (width));
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.strokePath (arc (c, b, kShadeStart, kShadeEnd), roundStroke (width));
}

void fillWell (juce::Graphics& g, juce::Point<float> c, float well)
{
    g.setColour (kWell);
    g.fillEllipse (c.x - well, c.y - well, 2.0f * well, 2.0f * well);
    // The shade ends 0.7 of a radius below the top, still above the centre; past that it stays
    // fully transparent and the plain disc shows.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.65f), c.x, c.y - well,
                                             juce::Colours::black.withAlpha (0.0f), c.x,
                                             c.y - well + 0.7f * well, false));
    g.fillEllipse (c.x - well, c.y - well, 2.0f * well, 2.0f * well);
}

} // namespace qb::ui::knob
