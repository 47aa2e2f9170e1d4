/*
 * Draws a rounded pill button and turns a press and release, or an accessibility press, into a
 * click. Both routes end in click(), which writes the opposite state to a bound parameter and then
 * runs onClick. The state comes back through the attachment's callback, which sets `on`, repaints
 * and runs onToggle, so a change made by the host and one made by a click take the same path.
 * paint() reads the public fields afresh each time, and drawIcon() strokes the icons from points
 * on a 16-unit grid.
 */
#include "modules/delay/ui/PillButton.h"

#include "foundation/ui/ValueGesture.h"
#include "modules/delay/ui/Palette.h"

#include <algorithm>

namespace qbdelay_m3::ui
{
namespace
{
constexpr float kCorner = 5.0f;
// In pixels, not grid units: a stroke keeps this width whatever size the icon is drawn at.
constexpr float kIconStroke = 1.6f;

juce::PathStrokeType iconStroke (float width = kIconStroke)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

/** Points of the 16-unit icon grid placed in a box. */
struct Grid
{
    juce::Rectangle<float> box;
    // Pixels per grid unit: 1 in a 16-pixel box, 0.75 in a 12-pixel one.
    float u;

    juce::Point<float> operator() (float x, float y) const
    {
        return {box.getX() + x * u, box.getY() + y * u};
    }
};

// Joins `points`, given in grid units, into one open path; the first starts the sub-path and the
// rest are lines from the point before.
juce::Path polyline (const Grid& at, std::initializer_list<juce::Point<float>> points)
{
    juce::Path p;
    bool first = true;
    for (auto q : points)
    {
        const auto pt = at (q.x, q.y);
        if (first)
            p.startNewSubPath (pt);
        else
            p.lineTo (pt);
        first = false;
    }
    return p;
}

juce::Path lockBody (const Grid& at)
{
    juce::Path p;
    const auto tl = at (4.0f, 7.5f);
    const auto br = at (12.0f, 13.5f);
    p.addRoundedRectangle (juce::Rectangle<float> (tl, br), 1.2f * at.u);
    return p;
}

/** The shackle: up from (6, 7.5) to (6, top), over the top on a radius-2 arc to (10, top). */
juce::Path shackle (const Grid& at, float top, bool closed)
{
    juce::Path p;
    p.startNewSubPath (at (6.0f, 7.5f));
    p.lineTo (at (6.0f, top));
    const auto c = at (8.0f, top);
    // JUCE measures arc angles clockwise from twelve o'clock, so this runs from the left end (6,
    // top) over the top to the right end (10, top). It carries on from the line above, as no new
    // sub-path is asked for.
    p.addCentredArc (c.x, c.y, 2.0f * at.u, 2.0f * at.u, 0.0f, -juce::MathConstants<float>::halfPi,
                     juce::MathConstants<float>::halfPi);
    // Only the closed lock gets its right leg down to the body; the open one ends in the air at
    // (10, top).
    if (closed)
        p.lineTo (at (10.0f, 7.5f));
    return p;
}

/** An arrow for Undo/Redo: the head, then a stem that turns back in two quadratic bends. */
juce::Path turnArrow (const Grid& at, bool redo)
{
    // Redo is Undo mirrored about the middle of the grid: the tip at x 2.5 moves to 13.5, while y
    // stays as it is.
    const auto x = [redo] (float v) { return redo ? 16.0f - v : v; };
    auto p = polyline (at, {{x (5.0f), 4.0f}, {x (2.5f), 6.5f}, {x (5.0f), 9.0f}});
    p.startNewSubPath (at (x (2.5f), 6.5f));
    p.lineTo (at (x (9.5f), 6.5f));
    p.quadraticTo (at (x (13.5f), 6.5f), at (x (13.5f), 10.0f));
    p.quadraticTo (at (x (13.5f), 13.0f), at (x (9.5f), 13.0f));
    p.lineTo (at (x (6.0f), 13.0f));
    return p;
}
} // namespace

PillButton::PillButton()
{
    // paint() tints the fill under the pointer, so entering and leaving must repaint.
    setRepaintsOnMouseActivity (true);
}

PillButton::~PillButton() = default;

void PillButton::bindToggle (juce::RangedAudioParameter& p)
{
    boundParameter = &p;
    // The callback receives the plain value, so a switch reads 0 or 1 and 0.5 divides off from on.
    attachment = std::make_unique<juce::ParameterAttachment> (
        p,
        [this] (float value)
        {
            on = value > 0.5f;
            repaint();
            if (onToggle)
                onToggle();
        },
        nullptr);
    // Runs the callback at once, so `on` matches the parameter from the start. An onToggle set
    // before binding is called here too.
    attachment->sendInitialUpdate();
}

void PillButton::mouseDown (const juce::MouseEvent& e)
{
    valuePress.begin (e);
}

// The click happens on release, so dragging off the pill before letting go cancels it. The verdict
// on the button comes from valuePress, which mouseDown() must have begun for this press.
void PillButton::mouseUp (const juce::MouseEvent& e)
{
    // The right button (or its stand-in) clicks no pill: it is left to the editor.
    if (inactive || !getLocalBounds().toFloat().contains (e.position) || !valuePress.mayChangeValue())
        return;
    click();
}

void PillButton::click()
{
    // `on` is not touched here: the write changes the parameter, and its callback updates `on`
    // before onClick runs. An unbound pill keeps its `on`, and the owner changes it if it should.
    if (boundParameter != nullptr && attachment != nullptr)
        attachment->setValueAsCompleteGesture (on ? 0.0f : 1.0f);
    if (onClick)
        onClick();
}

std::unique_ptr<juce::AccessibilityHandler> PillButton::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                [this]
                                                {
                                                    // This route does not pass through mouseUp(), so it
                                                    // has to test `inactive` itself.
                                                    if (!inactive)
                                                        click();
                                                }));
}

void PillButton::paint (juce::Graphics& g)
{
    const auto& p = paletteFor (*this);
    // Half a pixel in on each side, so the 1-pixel outline falls on whole pixels and inside the
    // bounds. The size is held at 0 or more for a pill narrower or lower than one pixel.
    const juce::Rectangle<float> r (0.5f, 0.5f, std::max ((float) getWidth() - 1.0f, 0.0f),
                                    std::max ((float) getHeight() - 1.0f, 0.0f));

    auto labelColour = p.text;
    if (inactive)
    {
        g.setColour (p.edge.withMultipliedAlpha (0.6f));
        g.drawRoundedRectangle (r, kCorner, 1.0f);
        labelColour = p.outline.withMultipliedAlpha (0.7f);
    }
    else
    {
        // The on state mixes 17 % of the accent into the panel colour; hovering then mixes 7 % of
        // the text colour into whichever fill resulted, so both can show together.
        auto fill = on ? p.panel.interpolatedWith (p.accent, 0.17f) : p.panel;
        if (isEnabled() && isMouseOverOrDragging (true))
            fill = fill.interpolatedWith (p.text, 0.07f);
        g.setColour (fill);
        g.fillRoundedRectangle (r, kCorner);
        g.setColour (on ? p.accent.withAlpha (0.35f) : p.edge);
        g.drawRoundedRectangle (r, kCorner, 1.0f);
    }

    if (icon != Icon::None)
    {
        // The two lock icons carry their state in their colour as well as their shape; other icons
        // use the text colour. An inactive pill overrides all of them with the dimmed label
        // colour.
        auto iconColour = icon == Icon::LockClosed ? p.accentMid
                          : icon == Icon::LockOpen ? p.textDim
                                                   : p.text;
        if (inactive)
            iconColour = labelColour;
        drawIcon (g, icon, juce::Rectangle<float> (16.0f, 16.0f).withCentre (r.getCentre()), iconColour);
    }

    if (text.isNotEmpty())
    {
        g.setFont (archivo (fontSize, bold));
        g.setColour (labelColour);
        if (trailingIcon != Icon::None)
        {
            // The icon takes up to 26 pixels at the right and the left padding up to 12 of what
            // remains; the text gets the rest. At width 100 that is 26, 12 and 62; at width 30 it
            // is 26, 4 and 0, so the text gives way before the icon does.
            const auto w = (float) getWidth();
            const auto tw = std::min (w, 26.0f);
            const auto pad = std::min (w - tw, 12.0f);
            const juce::Rectangle<float> iconArea (w - tw, 0.0f, tw, (float) getHeight());
            drawIcon (g, trailingIcon,
                      juce::Rectangle<float> (12.0f, 12.0f).withCentre (iconArea.getCentre()),
                      inactive ? labelColour : p.textDim);
            // drawIcon() has left its own colour in `g`, so the label's must be set again.
            g.setColour (labelColour);
            g.drawText (
                text, juce::Rectangle<float> (pad, 0.0f, std::max (w - tw - pad, 0.0f), (float) getHeight()),
                juce::Justification::centredLeft, true);
        }
        else
        {
            g.drawText (text, r, juce::Justification::centred, true);
        }
    }

    if (showDot)
    {
        g.setColour (p.accentMid);
        // Sits just left of the trailing icon's area: at width 100 the dot spans 66.5 to 71.5 and
        // that area begins at 74. It is drawn last and so lies over the end of a long label.
        g.fillEllipse (r.getRight() - 33.0f, r.getCentreY() - 2.5f, 5.0f, 5.0f);
    }
}

void PillButton::drawIcon (juce::Graphics& g, Icon icon, juce::Rectangle<float> box, juce::Colour colour)
{
    // The scale comes from the width alone, so `box` should be square for the icon to stay
    // centred.
    const Grid at{box, box.getWidth() / 16.0f};
    g.setColour (colour);
    switch (icon)
    {
        case Icon::None:
            return;
        case Icon::Previous:
            g.strokePath (polyline (at, {{10.0f, 4.0f}, {6.0f, 8.0f}, {10.0f, 12.0f}}), iconStroke());
            return;
        case Icon::Next:
            g.strokePath (polyline (at, {{6.0f, 4.0f}, {10.0f, 8.0f}, {6.0f, 12.0f}}), iconStroke());
            return;
        case Icon::ChevronDown:
            g.strokePath (polyline (at, {{4.0f, 6.0f}, {8.0f, 10.0f}, {12.0f, 6.0f}}), iconStroke());
            return;
        case Icon::ChevronUp:
            g.strokePath (polyline (at, {{4.0f, 10.0f}, {8.0f, 6.0f}, {12.0f, 10.0f}}), iconStroke());
            return;
        case Icon::Undo:
            g.strokePath (turnArrow (at, false), iconStroke());
            return;
        case Icon::Redo:
            g.strokePath (turnArrow (at, true), iconStroke());
            return;
        case Icon::Settings:
        {
            // Three lines with a filled knob on each; the knobs' y values must match the lines'
            // for them to sit on them.
            for (const auto y : {4.5f, 8.0f, 11.5f})
                g.strokePath (polyline (at, {{2.5f, y}, {13.5f, y}}), iconStroke());
            const auto d = 3.6f * at.u;
            // Each point is a knob's centre, hence the shift by half the diameter.
            for (const auto c : {at (10.5f, 4.5f), at (5.5f, 8.0f), at (9.0f, 11.5f)})
                g.fillEllipse (c.x - d * 0.5f, c.y - d * 0.5f, d, d);
            return;
        }
        case Icon::LockOpen:
        case Icon::LockClosed:
        {
            const auto closed = icon == Icon::LockClosed;
            g.strokePath (lockBody (at), iconStroke (1.5f));
            // The open shackle stands half a unit higher (its crown at y 3 instead of 3.5) and
            // lacks the right leg.
            g.strokePath (shackle (at, closed ? 5.5f : 5.0f, closed), iconStroke());
            return;
        }
        case Icon::Help:
            g.setFont (archivo (13.0f, true));
            // The text area is 4 pixels larger on every side than the box, which gives the
            // 13-pixel glyph room; being centred, it stays in the middle of the icon.
            g.drawText ("?", box.expanded (4.0f), juce::Justification::centred, false);
            return;
        case Icon::Swap:
            g.strokePath (polyline (at, {{2.5f, 5.5f}, {13.5f, 5.5f}}), iconStroke());
            g.strokePath (polyline (at, {{10.5f, 2.5f}, {13.5f, 5.5f}, {10.5f, 8.5f}}), iconStroke());
            g.strokePath (polyline (at, {{13.5f, 10.5f}, {2.5f, 10.5f}}), iconStroke());
            g.strokePath (polyline (at, {{5.5f, 7.5f}, {2.5f, 10.5f}, {5.5f, 13.5f}}), iconStroke());
            return;
    }
}

} // namespace qbdelay_m3::ui
