/*
 * Paints level fills that rise from the bottom, gain-reduction bars that grow down from the top,
 * and header captions. Both bar painters turn a value into a fraction of its scale, cap it at 1,
 * and draw the peak or hold marker last so that it stays visible over the fill. Nothing is kept
 * between calls: the caller passes the current values each time.
 */
#include "foundation/ui/MeterPainters.h"

#include "foundation/ui/BrandTypefaces.h"

#include <algorithm>

namespace qb::ui::meter
{
namespace
{
/** v clamped to lo … hi, where lo wins when the two cross (a bar too short for the line). */
float clampLowWins (float v, float lo, float hi)
{
    // The outer max makes lo win: with lo 10 and hi 9 the result is 10.
    return std::max (std::min (v, hi), lo);
}
} // namespace

void paintLevelFill (juce::Graphics& g, juce::Rectangle<float> area, const Theme& theme, float level,
                     float peak, float floor, float top)
{
    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    const auto colour = theme.accentSecondary;

    if (top > floor)
    {
        auto f = (level - floor) / (top - floor);
        // A NaN fails this comparison too, so it draws no fill.
        if (f >= 0.0f)
        {
            f = std::min (f, 1.0f);
            if (f > 0.0f)
            {
                // The gradient spans the whole bar, not just the lit part, so a given height keeps
                // its colour as the level moves.
                g.setGradientFill (juce::ColourGradient (colour.brighter (0.2f), 0.0f, y,
                                                         colour.darker (0.25f), 0.0f, y + h, false));
                // With floor -60, top 0 and level -15, f is 0.75: a 100 px bar is lit from y + 25
                // down.
                g.fillRoundedRectangle ({x, y + h - f * h, w, f * h}, 1.5f);
            }
        }
    }

    if (level >= top)
    {
        g.setColour (theme.danger);
        g.fillRoundedRectangle ({x, y, w, 3.0f}, 1.0f);
    }

    if (peak > floor)
    {
        const auto p = top > floor ? juce::jlimit (0.0f, 1.0f, (peak - floor) / (top - floor)) : 0.0f;
        // The 2 px line is centred on the peak's height, then kept inside the bar at both ends.
        const auto lineY = clampLowWins (y + h - p * h - 1.0f, y, y + h - 2.0f);
        g.setColour (peak >= top ? theme.danger : colour.brighter (0.45f));
        g.fillRect (juce::Rectangle<float> (x, lineY, w, 2.0f));
    }
}

void paintGrBar (juce::Graphics& g, juce::Rectangle<float> area, const Theme& theme, float value, float hold,
                 float range)
{
    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();

    g.setColour (theme.surface);
    g.fillRoundedRectangle (area, 2.0f);
    g.setColour (theme.hairline);
    // The half-pixel inset puts the 1 px stroke on whole pixels.
    g.drawRoundedRectangle ({x + 0.5f, y + 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f)}, 2.0f,
                            1.0f);

    const auto iw = std::max (w - 2.0f, 0.0f);
    const auto ih = std::max (h - 2.0f, 0.0f);

    if (range > 0.0f)
    {
        auto f = value / range;
        if (f >= 0.0f)
        {
            f = std::min (f, 1.0f);
            if (f > 0.0f)
            {
                g.setGradientFill (juce::ColourGradient (theme.accent.brighter (0.15f), 0.0f, y + 1.0f,
                                                         theme.accent.darker (0.2f), 0.0f, y + 1.0f + ih,
                                                         false));
                g.fillRoundedRectangle ({x + 1.0f, y + 1.0f, iw, f * ih}, 1.5f);
            }
        }
    }

    if (hold > 0.05f)
    {
        const auto q = range > 0.0f ? std::min (hold / range, 1.0f) : 0.0f;
        // With ih 100, hold 6 and range 24, q is 0.25 and the marker covers y + 25 to y + 27,
        // centred where a fill of that value ends.
        const auto markerY = clampLowWins (y + 1.0f + q * ih - 1.0f, y + 1.0f, y + 1.0f + ih - 2.0f);
        g.setColour (theme.accent.brighter (0.4f));
        g.fillRect (juce::Rectangle<float> (x + 1.0f, markerY, iw, 2.0f));
    }
}

void paintHeader (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                  const Theme& theme)
{
    g.setFont (type::semiBoldAt (10.5f).withExtraKerningFactor (0.06f));
    g.setColour (theme.textDim);
    g.drawFittedText (text.toUpperCase(), area.toNearestInt(), juce::Justification::centred, 1, 0.9f);
}

} // namespace qb::ui::meter
