#pragma once

#include "foundation/ui/Theme.h"

#include <juce_graphics/juce_graphics.h>

/** Stateless painters that give every level and gain-reduction display the same look. Numbers
    are in the caller's unit (decibels everywhere). Message thread (paint). */
namespace qb::ui::meter
{
/** A level bar rising from the bottom on the scale floor … top, with a clip cap while
    level ≥ top and a two-pixel peak line; the caller has drawn the background. */
void paintLevelFill (juce::Graphics& g, juce::Rectangle<float> area, const Theme& theme, float level,
                     float peak, float floor, float top);

/** A framed gain-reduction bar hanging from the top on the scale 0 … range, with a hold marker
    when hold > 0.05. */
void paintGrBar (juce::Graphics& g, juce::Rectangle<float> area, const Theme& theme, float value, float hold,
                 float range);

/** The upper-case caption above a meter group. */
void paintHeader (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                  const Theme& theme);

} // namespace qb::ui::meter
