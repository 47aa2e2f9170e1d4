#pragma once

#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qbdelay_m3::ui
{
/** The 17 colours the Delay panel and its widgets paint with, derived from the suite theme by
    makePalette. The first ten are the theme's own; the rest are the Delay's hairlines, track and
    accent washes. A plain value, copied freely on the message thread. */
struct Palette
{
    juce::Colour background, backgroundRaised, surface, text, textDim, accent, accentDeep, accentBright,
        outline, panel;
    juce::Colour edge;       ///< white at alpha 0.086: one-pixel section lines and outlines
    juce::Colour edgeStrong; ///< white at alpha 0.14: outlines that must read on raised fills
    juce::Colour track;      ///< panel 40 % toward outline: unfilled slider tracks
    juce::Colour accentMid;  ///< accent halfway toward accentBright: markers and filled tracks
    juce::Colour washMedium; ///< backgroundRaised 3.5 % toward accent: header, cards, footer
    juce::Colour washStrong; ///< backgroundRaised 7 % toward accent
    juce::Colour washLight;  ///< backgroundRaised 2 % toward accent

    bool operator== (const Palette&) const = default;
};

/** `a` moved toward `b` by `t`: red, green and blue each a + (b − a)·t in floating point; opaque.
    Pure; any thread. */
juce::Colour moveToward (juce::Colour a, juce::Colour b, float t);

/** The palette of a theme. Pure; any thread. */
Palette makePalette (const qb::ui::Theme& theme);

/** Implemented by the component that owns a palette (the Delay panel); widgets find it by
    walking up their parents. */
class PaletteProvider
{
public:
    virtual ~PaletteProvider() = default;
    /** The owner's current palette; the reference stays valid for the owner's life and shows a
        re-tint on the next paint. */
    virtual const Palette& palette() const = 0;
};

/** The palette of the first of `component` and its parents that is a PaletteProvider, else the
    palette of theme 0 (made once, on first use). Message thread (paint). */
const Palette& paletteFor (const juce::Component& component);

/** The Delay's text font: the kit's Archivo faces (with their symbol fallback), SemiBold or, when
    `bold`, ExtraBold, at `height` pixels. Message thread. */
juce::Font archivo (float height, bool bold);

} // namespace qbdelay_m3::ui
