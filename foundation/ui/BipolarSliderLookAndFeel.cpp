/*
 * Paints rotary knobs and horizontal sliders straight from the Theme it points to, and hands JUCE
 * the colour ids, font and text box for the rest of a slider. Two component properties steer both
 * painters: one moves the start of the value fill to the middle, the other replaces the accent.
 * The painters read these, with the enabled and hover state, afresh on each call, so one object
 * can serve many sliders. The colour ids are copies: they keep the old tint until applyTheme runs
 * again, while the painted parts follow the Theme at the next repaint.
 */
#include "foundation/ui/BipolarSliderLookAndFeel.h"

#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/KnobPainting.h"
#include "foundation/ui/StudioGlassLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace qb::ui
{
namespace
{
using namespace knob;

constexpr float kDisabledAlpha = 0.45f;
constexpr float kThumbDiameter = 14.0f;

// Rounds to a whole pixel but stays a float, the type the path geometry takes.
float rounded (float v)
{
    return static_cast<float> (juce::roundToInt (v));
}
} // namespace

BipolarSliderLookAndFeel::BipolarSliderLookAndFeel (const Theme& t)
    : theme (&t)
{
    applyTheme();
}

BipolarSliderLookAndFeel::~BipolarSliderLookAndFeel() = default;

void BipolarSliderLookAndFeel::applyTheme()
{
    const auto& t = *theme;
    setColour (juce::Slider::textBoxTextColourId, t.text);
    setColour (juce::Slider::textBoxOutlineColourId, t.hairline);
    setColour (juce::Slider::textBoxBackgroundColourId, t.surface);
    setColour (juce::Slider::textBoxHighlightColourId, t.accentDeep);
    setColour (juce::Label::textColourId, t.text);
    setColour (juce::Label::textWhenEditingColourId, t.text);
    setColour (juce::Label::backgroundWhenEditingColourId, t.panel);
    setColour (juce::Label::outlineWhenEditingColourId, t.accent);
    setColour (juce::TextEditor::backgroundColourId, t.panel);
    setColour (juce::TextEditor::textColourId, t.text);
    setColour (juce::TextEditor::highlightColourId, t.accentDeep);
    setColour (juce::TextEditor::focusedOutlineColourId, t.accent);
    setColour (juce::CaretComponent::caretColourId, t.accentBright);
}

bool BipolarSliderLookAndFeel::isBipolar (const juce::Component& component)
{
    return static_cast<bool> (component.getProperties().getWithDefault (kBipolarProperty, false));
}

juce::Colour BipolarSliderLookAndFeel::accentFor (const juce::Component& component) const
{
    if (const auto* argb = component.getProperties().getVarPointer (kAccentProperty))
        return juce::Colour (static_cast<juce::uint32> (static_cast<juce::int64> (*argb) & 0xFFFFFFFF));
    return theme->accent;
}

void BipolarSliderLookAndFeel::setAccent (juce::Component& component, juce::Colour colour)
{
    // Widened to 64 bits because an opaque colour does not fit a signed 32-bit int: 0xFF000000 is
    // 4278190080.
    component.getProperties().set (kAccentProperty, static_cast<juce::int64> (colour.getARGB()));
}

juce::Font BipolarSliderLookAndFeel::getLabelFont (juce::Label&)
{
    return type::semiBoldAt (12.5f);
}

juce::Label* BipolarSliderLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* box = juce::LookAndFeel_V4::createSliderTextBox (slider);
    box->setFont (type::semiBoldAt (12.5f));
    box->setJustificationType (juce::Justification::centred);
    return box;
}

void BipolarSliderLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                 float sliderPos, float startAngle, float endAngle,
                                                 juce::Slider& slider)
{
    const auto& t = *theme;
    const auto size = static_cast<float> (std::min (width, height));
    juce::Point<float> c (static_cast<float> (x) + static_cast<float> (width) * 0.5f,
                          static_cast<float> (y) + static_cast<float> (height) * 0.5f);

    // sliderPos is a proportion from 0 to 1 here. With angles from 1.2 pi to 2.8 pi, a position of
    // 0.25 gives 1.6 pi; a bipolar arc then joins 1.6 pi to the middle at 2.0 pi, a plain one
    // joins 1.2 pi to 1.6 pi.
    const auto valueAngle = startAngle + sliderPos * (endAngle - startAngle);
    const auto bipolar = isBipolar (slider);
    const auto arcFrom = bipolar ? (startAngle + endAngle) * 0.5f : startAngle;
    const auto enabled = slider.isEnabled();
    const auto arcColour = enabled ? accentFor (slider) : t.textDim;
    const auto pointerColour = enabled ? t.text : t.textDim.withAlpha (0.5f);
    const auto alphaFactor = enabled ? 1.0f : kDisabledAlpha;
    // False leaves child components out, so the mouse over the slider's value box does not light
    // the knob.
    const auto over = slider.isMouseOverOrDragging (false);
    const auto drawValueArc = std::abs (valueAngle - arcFrom) > kMinimumArc;
    // Put in ascending order because a bipolar value below the middle lies before arcFrom.
    const auto arcStart = std::min (valueAngle, arcFrom);
    const auto arcEnd = std::max (valueAngle, arcFrom);

    // The reduced form draws the value arc, body and pointer, without track, ticks, well, shadows
    // or hover light. A 32 px knob gets an arc radius of 13 (from 13.44), a 2 px arc stroke, a
    // body radius of 10 and a 1 px pointer; the lower limit of 1 keeps strokes from rounding to
    // nothing.
    if (std::min (width, height) < kFullKnobMinimum)
    {
        // Snapped to whole pixels: at this size a half-pixel blur reads as a smudge.
        c = {rounded (c.x), rounded (c.y)};
        if (drawValueArc)
        {
            g.setColour (arcColour.withAlpha (alphaFactor));
            g.strokePath (arc (c, rounded (0.42f * size), arcStart, arcEnd),
                          roundStroke (std::max (rounded (0.06f * size), 1.0f)));
        }
        const auto bodyR = rounded (0.3f * size);
        fillBody (g, c, bodyR, false);
        g.setColour (pointerColour);
        g.strokePath (radialLine (c, 0.2f * bodyR, 0.78f * bodyR, valueAngle),
                      roundStroke (std::max (rounded (0.022f * size), 1.0f)));
        return;
    }

    // 1. Track.
    const auto radius = 0.42f * size;
    // The track's alpha is 0.1 at rest, 0.2 under the mouse and 0.045 when disabled and not
    // hovered.
    g.setColour (arcColour.withAlpha (juce::jlimit (0.0f, 1.0f, 0.1f * alphaFactor + (over ? 0.1f : 0.0f))));
    g.strokePath (arc (c, radius, startAngle, endAngle), roundStroke (0.055f * size));

    // 2. Value arc with its glow; thinner than the track.
    if (drawValueArc)
    {
        const auto value = arc (c, radius, arcStart, arcEnd);
        // A drop shadow is cast by a filled shape, so the arc is first turned into the outline of
        // a stroke. That outline is wider than the visible line: at 100 px it is 6 px with a 3 px
        // blur, under a line of 2.7 px. The glow goes first so that the line lies on top of it.
        juce::Path glow;
        roundStroke (0.06f * size).createStrokedPath (glow, value);
        juce::DropShadow (arcColour.withAlpha (0.2f * alphaFactor),
                          std::max (juce::roundToInt (0.03f * size), 1), {})
            .drawForPath (g, glow);
        g.setColour (arcColour.withAlpha (alphaFactor));
        g.strokePath (value, roundStroke (0.027f * size));
    }

    // 3. Ticks: both ends bright, and the middle too on a bipolar knob.
    for (int i = 0; i <= 10; ++i)
    {
        // Eleven ticks stand at tenths of the travel, so tick 5 falls on the angle where a bipolar
        // arc starts.
        const auto bright = i == 0 || i == 10 || (i == 5 && bipolar);
        const auto angle = startAngle + static_cast<float> (i) * 0.1f * (endAngle - startAngle);
        g.setColour (juce::Colours::white.withAlpha (bright ? 0.5f : 0.22f));
        g.strokePath (radialLine (c, 0.355f * size, 0.4f * size, angle),
                      roundStroke (std::max (0.011f * size, 1.0f)));
    }

    // 4. Well, 5. body with its shadow, 6. rim light.
    fillWell (g, c, 0.345f * size);
    // The radii nest and must change together: at 100 px the ticks begin at 35.5, the well ends at
    // 34.5 and the body at 30, so the well does not cover the ticks and leaves a ring around the
    // body.
    const auto bodyR = 0.3f * size;
    const auto shadow = juce::roundToInt (0.028f * size);
    juce::Path body;
    body.addEllipse (c.x - bodyR, c.y - bodyR, 2.0f * bodyR, 2.0f * bodyR);
    // Cast before the body is filled, which then hides all of the shadow but the part that spreads
    // past its edge, mostly below.
    juce::DropShadow (juce::Colours::black.withAlpha (0.55f), std::max (shadow, 1), {0, shadow})
        .drawForPath (g, body);
    fillBody (g, c, bodyR, over);
    strokeRims (g, c, bodyR, 0.012f * size);

    // 7. Pointer with a one-pixel shadow.
    const auto thickness = std::max (0.022f * size, 1.6f);
    // The pointer becomes an outline once, so that its shadow and its fill share one shape. The
    // 1.6 px minimum thickness takes effect on knobs smaller than about 73 px.
    juce::Path pointer;
    roundStroke (thickness).createStrokedPath (pointer,
                                               radialLine (c, 0.2f * bodyR, 0.78f * bodyR, valueAngle));
    juce::DropShadow (juce::Colours::black.withAlpha (0.55f), 1, {0, 1}).drawForPath (g, pointer);
    g.setColour (pointerColour);
    g.fillPath (pointer);
}

void BipolarSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                 float sliderPos, float minSliderPos, float maxSliderPos,
                                                 juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // The shared painter is horizontal, so vertical, bar and multi-thumb styles go to the base
    // class unchanged.
    if (style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                                style, slider);
        return;
    }

    const auto enabled = slider.isEnabled();
    const auto bipolar = isBipolar (slider);
    StudioGlassLookAndFeel::HorizontalSliderLook look;
    // The fill runs between this anchor and sliderPos, which for a linear slider is a pixel
    // position and not a proportion. With x 10 and width 200 the anchor is 110 when bipolar, else
    // 10.
    look.anchor =
        bipolar ? static_cast<float> (x) + static_cast<float> (width) * 0.5f : static_cast<float> (x);
    look.fill = enabled ? accentFor (slider) : theme->textDim;
    look.enabled = enabled;
    look.over = slider.isMouseOverOrDragging (false);
    look.thumbRadius = kThumbDiameter * 0.5f;
    look.centreMark = bipolar;
    StudioGlassLookAndFeel::paintHorizontalSlider (
        g, *theme, juce::Rectangle<int> (x, y, width, height).toFloat(), sliderPos, look);
}

} // namespace qb::ui
