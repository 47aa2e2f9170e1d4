// The echo display's two views. Each has a static step (cached by the display as an image) and a
// marks step drawn over it on every paint. Geometry comes from DisplayGeometry; coordinates are
// in the display's 736 × 364 units.

#include "modules/delay/ui/DelayDisplay.h"

#include "modules/delay/ui/DelayKnobLookAndFeel.h"
#include "modules/delay/ui/DisplayGeometry.h"
#include "modules/delay/ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace qbdelay_m3::ui
{
namespace
{
using R = juce::Rectangle<float>;

const juce::Colour kWhite = juce::Colours::white;

// Turns a centre and a size into a corner-based rectangle: centre 100, 50 with size 8 × 20 gives
// left 96 and top 40.
R centredRect (float x, float y, float width, float height)
{
    return {x - 0.5f * width, y - 0.5f * height, width, height};
}

/** Fills a small rounded rectangle with the clip narrowed to it first: the renderer builds a
    shape's coverage table over the whole clip's height, so a mark filled under the display-wide
    clip would cost hundreds of lines instead of its own few dozen. */
void fillSmall (juce::Graphics& g, R r, float corner)
{
    // The saved state puts the old clip back on return. Without it the clips of successive marks
    // would intersect, and later marks would vanish.
    juce::Graphics::ScopedSaveState saved (g);
    // The container is rounded outwards to whole units, so the soft edges of the shape are not cut
    // off.
    g.reduceClipRegion (r.getSmallestIntegerContainer());
    g.fillRoundedRectangle (r, corner);
}

// The same narrowing for a path. The clip comes from the bounds of the path being filled, so a
// dashed outline has to be stroked into a shape before it is passed in.
void fillSmall (juce::Graphics& g, const juce::Path& path)
{
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (path.getBounds().getSmallestIntegerContainer());
    g.fillPath (path);
}

/** A soft glow around `r`: three rounded rectangles grown in total by s, 2s/3 and s/3, each
    more opaque than the last. */
void glowRect (juce::Graphics& g, R r, juce::Colour c, float spread, float alpha)
{
    // Half the shorter side plus half the growth keeps the ends round in each layer: a 7 × 40
    // block with spread 14 becomes 21 wide in the first layer, with a corner of 10.5.
    const auto base = 0.5f * std::min (r.getWidth(), r.getHeight());
    const float growth[] = {spread, spread * 2.0f / 3.0f, spread / 3.0f};
    const float share[] = {0.12f, 0.24f, 0.36f};
    for (int i = 0; i < 3; ++i)
    {
        // The layers lie over one another, so the glow builds up towards the block: at alpha 1 the
        // three shares together cover about 57 percent where they overlap.
        g.setColour (c.withAlpha (share[i] * alpha));
        fillSmall (g, r.expanded (0.5f * growth[i]), 0.5f * growth[i] + base);
    }
}

/** How far a repeat's glow reaches: further for louder repeats. */
float glowSpread (const TimelineBlock& b)
{
    // The level is squared, so quiet repeats stay close to the minimum: level 0 gives 4, 0.5 gives
    // 6.5 and 1 gives 14. This is the total growth, half of it on each side.
    return 10.0f * b.level * b.level + 4.0f;
}

/** The drive fraction 0..1 and the colour of the drive ticks. */
float driveOf (const RawValues& v)
{
    return std::clamp (v.drivePct / 100.0f, 0.0f, 1.0f);
}

juce::Colour driveColour (const RawValues& v)
{
    return v.driveCharacter == 1 ? DelayKnobLookAndFeel::kGrit : DelayKnobLookAndFeel::kWarm;
}
} // namespace

//==============================================================================
void DelayDisplay::paintTimelineStatic (juce::Graphics& g) const
{
    const auto& p = paletteFor (*this);
    const auto span = preview.windowBeats;
    const float dashes[] = {3.0f, 4.0f};

    g.setFont (archivo (9.5f, false));
    for (int i = 0; i <= 8; ++i)
    {
        // Nine lines split the window into eighths, both ends included: a window of 4 beats gets a
        // line every half beat.
        const auto v = i * span / 8.0;
        const auto x = timelineX (v, span);
        g.setColour (p.outline.withAlpha (0.25f));
        g.drawDashedLine ({x, 66.0f, x, 290.0f}, dashes, 2, 1.0f);
        g.setColour (p.textDim);
        g.drawText (tickLabel (v), R (x - 16.0f, 296.0f, 32.0f, 12.0f), juce::Justification::centred, true);
    }
    g.drawText ("beats", R (4.0f, 296.0f, 36.0f, 12.0f), juce::Justification::centredLeft, true);

    g.setColour (p.edge);
    // The axis runs from 36 to 724 and has the same extent as the lane lines in the marks step, so
    // the two must change together.
    g.fillRect (R (36.0f, 290.0f, 688.0f, 1.0f));
}

void DelayDisplay::paintTimelineMarks (juce::Graphics& g) const
{
    const auto& p = paletteFor (*this);
    const auto& f = shown();
    // Outside the intro this stays 0 and is not used, because the opacities below are then simply
    // 1.
    const auto elapsed = introActive ? introElapsedMs() : 0.0;
    const auto lanes = timelineLanes (preview, values);
    const auto input = f.inputLevel;

    // Lanes, their names and the dry hit at time zero.
    for (int i = 0; i < lanes.count; ++i)
    {
        const auto& lane = lanes.lane[(size_t) i];
        g.setColour (p.accent.withAlpha (0.06f));
        g.fillRect (R (36.0f, lane.y - 1.5f, 688.0f, 3.0f));
        // The thin centre line brightens with the input halo, from 0.22 at rest to 0.47 at a halo
        // of 1.
        g.setColour (p.accentMid.withAlpha (0.22f + 0.25f * f.inputHalo));
        g.fillRect (R (36.0f, lane.y - 0.5f, 688.0f, 1.0f));

        g.setColour (p.text);
        g.setFont (archivo (12.5f, false));
        g.drawText (lane.name, R (10.0f, lane.y - 8.0f, 16.0f, 16.0f), juce::Justification::centred, true);
        if (lane.note.isNotEmpty())
        {
            g.setColour (p.textDim);
            g.setFont (archivo (9.5f, false));
            g.drawText (lane.note, R (1.0f, lane.y + 9.0f, 34.0f, 12.0f), juce::Justification::centred, true);
        }

        const auto e = introActive ? introEntryOpacity (elapsed) : 1.0f;
        // A dry hit that has not faded in yet is skipped, but its lane and name are already drawn,
        // so they show from the first intro frame. The negated test also skips a value that is not
        // a number.
        if (!(e > 0.0f))
            continue;
        const auto bw = preview.voice == 0 ? 7.0f : 6.0f;
        const auto block = centredRect (display::kAxisX, lane.y, bw, lane.height);
        const auto corner = 0.5f * std::min (lane.height, bw);
        // Growth per side for the fixed halo. The corner grows by the same amount, which keeps the
        // outlines concentric with the block.
        const float halo[] = {4.0f, 2.6666667f, 1.3333334f};
        const float haloAlpha[] = {0.03f, 0.06f, 0.09f};
        for (int k = 0; k < 3; ++k)
        {
            g.setColour (kWhite.withAlpha (haloAlpha[k] * e));
            fillSmall (g, block.expanded (halo[k]), corner + halo[k]);
        }
        if (input > 0.0f)
            glowRect (g, block, kWhite, 14.0f * input + 10.0f, 0.5f * input * e);
        g.setColour (kWhite.withAlpha (e));
        fillSmall (g, block, 0.5f * bw);
    }

    // One block per repeat, glowing while its echo sounds.
    const auto drive = driveOf (values);
    const auto tick = driveColour (values);
    const float ghostDashes[] = {2.0f, 2.0f};
    for (const auto& r : preview.repeats)
    {
        const auto b = timelineBlock (r, preview, lanes, values.motionPct);
        if (!b.shown)
            continue;
        const auto e = introActive ? introRepeatOpacity (elapsed, r.index) : 1.0f;
        if (!(e > 0.0f))
            continue;

        auto colour = p.accentMid;
        // In voice 2 later repeats sink towards the deep accent: index 3 is halfway there, and
        // index 6 and beyond are fully there.
        if (preview.voice == 2)
            colour = moveToward (colour, p.accentDeep, std::min ((float) r.index / 6.0f, 1.0f));
        colour = moveToward (colour, kWhite, 0.25f * b.level);

        // When the glows live in their own layer, collectRepeatGlows() and paintRepeatGlows()
        // supply them, and drawing them here too would double them. Only the glows drawn here fade
        // with the intro; the collected ones carry no intro opacity.
        if (!glowsInLayer)
            glowRect (g, centredRect (b.x, b.y, b.width, b.height), p.accent, glowSpread (b),
                      0.3f * b.level * e);

        const auto glow = liveGlow (f, r.index, r.lane);
        // A sounding echo swells its block by up to a fifth about its own centre: at glow 1 a
        // width of 6 becomes 7.2.
        const auto grown = 1.0f + 0.2f * glow;
        const auto shape = centredRect (b.x, b.y, b.width * grown, b.height * grown);
        // Level sets the base opacity and the live glow lifts it, capped at 1 before the intro
        // fade: level 0.2 gives 0.48 at rest and 0.73 at full glow.
        g.setColour (moveToward (colour, kWhite, 0.35f * glow)
                         .withAlpha (std::min (0.65f * b.level + 0.35f + 0.25f * glow, 1.0f) * e));
        fillSmall (g, shape, 0.5f * shape.getWidth());

        if (drive > 0.0f)
        {
            // The tick is 40 percent of the block's width but at least 1.5, so it stays visible in
            // narrow blocks: a width of 3 would otherwise give 1.2.
            const auto tw = std::max (0.4f * shape.getWidth(), 1.5f);
            // The live glow is left out here, so the tick keeps its strength while the block
            // around it brightens. At level 1 and half drive the opacity is 0.425.
            g.setColour (tick.withAlpha (std::min (0.65f * b.level + 0.35f, 1.0f) * e * 0.85f * drive));
            fillSmall (g, centredRect (b.x, b.y, tw, 0.8f * shape.getHeight()), 0.5f * tw);
        }

        if (b.duckGhost)
        {
            // The unducked height, outlined around the ducked block.
            const auto gw = b.width + 3.0f;
            juce::Path outline, dashed;
            outline.addRoundedRectangle (centredRect (b.x, b.y, gw, b.ghostHeight),
                                         0.5f * std::min (b.ghostHeight, gw));
            // Turning the dashes into a filled shape lets the outline go through fillSmall(), with
            // a clip that includes the thickness of the line.
            juce::PathStrokeType (1.0f).createDashedStroke (dashed, outline, ghostDashes, 2);
            g.setColour (p.accentMid.withAlpha (0.4f * e));
            fillSmall (g, dashed);
        }
    }
}

// Gathers the block, spread and strength of each shown repeat's glow for paintRepeatGlows(). It
// uses the same lanes, block and spread functions as paintTimelineMarks(), and the two must stay
// in step or the glows would drift away from their blocks.
void DelayDisplay::collectRepeatGlows (std::vector<RepeatGlow>& out) const
{
    out.clear();
    const auto lanes = timelineLanes (preview, values);
    for (const auto& r : preview.repeats)
    {
        const auto b = timelineBlock (r, preview, lanes, values.motionPct);
        if (b.shown)
            out.push_back ({centredRect (b.x, b.y, b.width, b.height), glowSpread (b), 0.3f * b.level});
    }
}

// Draws glows gathered earlier. The accent is looked up here and not stored with them, so a list
// collected before a theme change still paints in the new colour.
void DelayDisplay::paintRepeatGlows (juce::Graphics& g, const std::vector<RepeatGlow>& glows) const
{
    const auto accent = paletteFor (*this).accent;
    for (const auto& glow : glows)
        glowRect (g, glow.block, accent, glow.spread, glow.alpha);
}

//==============================================================================
void DelayDisplay::paintSpaceHaze (juce::Graphics& g, float alpha) const
{
    const auto& p = paletteFor (*this);
    const auto w = (float) getWidth(), h = (float) getHeight();
    const juce::Point<float> centre (display::kSpaceCentreX, 0.8f * h);
    // The gradient ends in the same accent at zero opacity, so only the strength changes on the
    // way out. At 736 × 364 the centre lies at y 291.2 and the radius is 404.8.
    g.setGradientFill (juce::ColourGradient (p.accent.withAlpha (alpha), centre, p.accent.withAlpha (0.0f),
                                             centre.translated (0.55f * w, 0.0f), true));
    g.fillRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 10.0f);
}

void DelayDisplay::paintSpaceStatic (juce::Graphics& g, float haze) const
{
    paintSpaceHaze (g, haze);
    g.setColour (paletteFor (*this).accentMid.withAlpha (0.06f));
    // Depth lines at doubling times. Each runs from 120 to 616 and so is centred on 368, the
    // middle of the display.
    for (const auto seconds : {0.5, 1.0, 2.0, 4.0})
        g.fillRect (R (120.0f, spaceDepthY (seconds), 496.0f, 1.0f));
}

void DelayDisplay::paintSpaceMarks (juce::Graphics& g) const
{
    const auto& p = paletteFor (*this);
    const auto& f = shown();
    const auto elapsed = introActive ? introElapsedMs() : 0.0;
    const auto input = f.inputLevel;

    // Side markers at the listener's edge of the floor, under each side's first mark.
    const auto markers = spaceSideMarkers (preview, spaceMarks, values);
    const auto v = introActive ? introEntryOpacity (elapsed) : 1.0f;
    g.setFont (archivo (10.5f, false));
    for (int i = 0; i < markers.count; ++i)
    {
        const auto& m = markers.marker[(size_t) i];
        // Only the bar and its halo wait for the intro; the label below is drawn regardless.
        if (v > 0.0f)
        {
            if (input > 0.0f)
            {
                // The halo grows about the bar's own centre line at y 290: it is 32 × 12 from y
                // 284 as input nears 0, and 48 × 16 from y 282 at input 1.
                g.setColour (kWhite.withAlpha (0.28f * input * v));
                fillSmall (g,
                           R (m.x - 16.0f - 8.0f * input, 284.0f - 2.0f * input, 32.0f + 16.0f * input,
                              12.0f + 4.0f * input),
                           8.0f);
            }
            g.setColour (kWhite.withAlpha (v));
            fillSmall (g, R (m.x - 11.0f, 288.0f, 22.0f, 4.0f), 2.0f);
        }
        g.setColour (p.textDim);
        g.drawText (m.label, R (m.x - 40.0f, 298.0f, 80.0f, 12.0f), juce::Justification::centred, true);
    }

    // The marks, near ones low and wide, far ones high and narrow.
    const auto drive = driveOf (values);
    const auto tick = driveColour (values);
    for (const auto& m : spaceMarks)
    {
        const auto e = introActive ? introRepeatOpacity (elapsed, m.index) : 1.0f;
        if (!(e > 0.0f))
            continue;
        // The resting shape is worked out first because it tells whether the mark is a ghost.
        // Ghosts take no live glow and no drive tick; other marks are shaped again only when their
        // echo is sounding.
        auto s = spaceShape (m, preview, 0.0f);
        auto glow = 0.0f;
        if (!s.ghost)
        {
            glow = liveGlow (f, m.index, m.lane);
            if (glow > 0.0f)
                s = spaceShape (m, preview, glow);
        }

        const auto colour = moveToward (moveToward (p.accentMid, kWhite, s.whiten), kWhite, 0.35f * glow);
        g.setColour (colour.withAlpha (std::min (0.25f * glow + s.baseAlpha, 1.0f) * e));
        fillSmall (g, centredRect (s.centre.x, s.centre.y, s.width, s.height), 0.5f * s.height);

        if (!s.ghost && drive > 0.0f)
        {
            // The tick is 45 percent of the mark's height but at least 1, since far marks are
            // thin: a height of 2 would otherwise give 0.9.
            const auto th = std::max (0.45f * s.height, 1.0f);
            g.setColour (tick.withAlpha (e * std::min (s.baseAlpha, 1.0f) * 0.85f * drive));
            fillSmall (g, centredRect (s.centre.x, s.centre.y, 0.8f * s.width, th), 0.5f * th);
        }
    }
}

} // namespace qbdelay_m3::ui
