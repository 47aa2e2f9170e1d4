/*
 * Paints labels and rotary sliders from a theme that the caller owns. drawRotarySlider first
 * settles the colours and two separate positions: the pointer follows the slider, while the arc
 * follows the detector level if that property is present. It then takes one of two paths by size:
 * a reduced drawing snapped to whole pixels, or the full one, layered from the track up to the
 * pointer. Sizes in both are fractions of the smaller side, so the knob scales as one piece.
 */
#include "foundation/ui/KnobLookAndFeel.h"

#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/KnobPainting.h"

#include <algorithm>
#include <cmath>

namespace qb::ui
{
namespace
{
constexpr float kDisabledLabelAlpha = 0.72f;
using namespace knob;
} // namespace

KnobLookAndFeel::KnobLookAndFeel (const Theme& t)
    : theme (&t)
{
}

KnobLookAndFeel::~KnobLookAndFeel() = default;

juce::Font KnobLookAndFeel::getLabelFont (juce::Label&)
{
    return type::semiBoldAt (11.5f);
}

void KnobLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    const auto alpha = label.isEnabled() ? 1.0f : kDisabledLabelAlpha;

    // While the label is edited its text editor shows the text, so drawing it here as well would
    // double it.
    if (!label.isBeingEdited())
    {
        const auto font = getLabelFont (label);
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);

        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        // The line limit is how many font heights fit: a 24 px area with an 11.5 px font allows 2,
        // and a very low one still gets 1.
        g.drawFittedText (
            label.getText(), textArea, label.getJustificationType(),
            std::max (1, static_cast<int> (static_cast<float> (textArea.getHeight()) / font.getHeight())),
            label.getMinimumHorizontalScale());
    }
    g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    g.drawRect (label.getLocalBounds());
}

void KnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                        float sliderPos, float startAngle, float endAngle,
                                        juce::Slider& slider)
{
    const auto& t = *theme;
    const auto d = static_cast<float> (std::min (width, height));
    const auto span = endAngle - startAngle;
    const auto angle = [&] (float f) { return startAngle + f * span; };

    const auto inactive =
        !slider.isEnabled() ||
        static_cast<bool> (slider.getProperties().getWithDefault (kInactiveKnobProperty, false));
    const auto valueColour = inactive ? t.textDim : t.accent;
    const auto k = inactive ? 0.55f : 1.0f;
    const auto hovered = slider.isMouseOverOrDragging (false);

    auto f = sliderPos;
    auto levelReached = false;
    if (const auto* level = slider.getProperties().getVarPointer (kDetectionLevelProperty))
    {
        // A level of 0.6 on a knob at 0.5 runs the arc to 0.6 and counts as reached, which turns
        // an enabled slider's pointer to the accent.
        const auto l = juce::jlimit (0.0f, 1.0f, static_cast<float> (static_cast<double> (*level)));
        f = l;
        levelReached = l >= sliderPos;
    }
    const auto pointerColour = (slider.isEnabled() && levelReached) ? t.accent
                               : inactive                           ? t.textDim.withAlpha (0.5f)
                                                                    : t.text;

    juce::Point<float> c (static_cast<float> (x) + static_cast<float> (width) * 0.5f,
                          static_cast<float> (y) + static_cast<float> (height) * 0.5f);

    if (std::min (width, height) < kFullKnobMinimum)
    {
        // Whole-pixel geometry keeps small shapes crisp: at d = 30 the arc radius 12.6 becomes 13,
        // the body radius is 9 and the pointer runs from 2 to 7.
        c = {std::round (c.x), std::round (c.y)};

        if (f > 0.001f)
        {
            g.setColour (valueColour.withAlpha (k));
            g.strokePath (arc (c, std::round (0.42f * d), startAngle, angle (f)),
                          roundStroke (std::max (std::round (0.06f * d), 1.0f)));
        }

        const auto b = std::round (0.3f * d);
        fillBody (g, c, b, false);
        strokeRims (g, c, b, std::max (std::round (0.012f * d), 1.0f));

        g.setColour (pointerColour);
        g.strokePath (radialLine (c, std::round (0.2f * b), std::round (0.78f * b), angle (sliderPos)),
                      roundStroke (std::max (std::round (0.022f * d), 1.0f)));
        return;
    }

    const auto radius = 0.42f * d;
    // The track's alpha is 0.1 at rest and 0.2 under the mouse; inactive, 0.055 and 0.155.
    g.setColour (valueColour.withAlpha (juce::jlimit (0.0f, 1.0f, 0.1f * k + (hovered ? 0.1f : 0.0f))));
    g.strokePath (arc (c, radius, startAngle, endAngle), roundStroke (0.055f * d));

    if (f > 0.001f)
    {
        const auto value = arc (c, radius, startAngle, angle (f));
        juce::Path glow;
        // A drop shadow fills its path, so the arc must first become a stroke outline; the bare
        // arc would cast a filled segment.
        roundStroke (0.06f * d).createStrokedPath (glow, value);
        juce::DropShadow (valueColour.withAlpha (0.16f * k),
                          std::max (static_cast<int> (std::lround (0.028f * d)), 1), {})
            .drawForPath (g, glow);
        g.setColour (valueColour.withAlpha (k));
        g.strokePath (value, roundStroke (0.027f * d));
    }

    for (int i = 0; i <= 10; ++i)
    {
        const auto end = i == 0 || i == 10;
        g.setColour (juce::Colours::white.withAlpha (end ? 0.5f : 0.24f));
        g.strokePath (radialLine (c, 0.355f * d, 0.4f * d, angle (static_cast<float> (i) * 0.1f)),
                      roundStroke (std::max (0.011f * d, 1.0f)));
    }

    // Well, shadow, body, rims and pointer go on in this order because each must lie over the one
    // before.
    fillWell (g, c, 0.345f * d);

    const auto b = 0.3f * d;
    const auto shadow = static_cast<int> (std::lround (0.028f * d));
    juce::Path body;
    body.addEllipse (c.x - b, c.y - b, 2.0f * b, 2.0f * b);
    juce::DropShadow (juce::Colours::black.withAlpha (0.55f), std::max (shadow, 1), {0, shadow})
        .drawForPath (g, body);
    fillBody (g, c, b, hovered);
    strokeRims (g, c, b, 0.012f * d);

    const auto pointer = radialLine (c, 0.2f * b, 0.78f * b, angle (sliderPos));
    const auto pointerWidth = std::max (0.022f * d, 1.6f);
    juce::Path pointerShadow;
    roundStroke (pointerWidth).createStrokedPath (pointerShadow, pointer);
    // At 40 px, 0.009 d rounds to 0, while a JUCE drop shadow needs a radius above 0.
    juce::DropShadow (juce::Colours::black.withAlpha (0.55f),
                      std::max (static_cast<int> (std::lround (0.009f * d)), 1), {0, 1})
        .drawForPath (g, pointerShadow);
    g.setColour (pointerColour);
    g.strokePath (pointer, roundStroke (pointerWidth));
}

} // namespace qb::ui
