#pragma once

#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace qb::attack::ui
{
/** Palette slot of each band's colour (Theme::bandColour): Low, Low Mid, High Mid, High. */
inline constexpr int kBandColourSlots[4]{6, 5, 4, 3};

/** The colour of `band` (limited to 0..3) in `theme`. */
juce::Colour bandColourFor (const qb::ui::Theme& theme, int band);

/** The scrolling picture at the top of a band card: the last 120 meter frames of one band (about
    four seconds at the editor's 30 Hz pull). The band's level is a faint filled shape; the gain
    the band's shaping applies is a line around 0 dB, boosts filled in the band colour and cuts
    in white; a readout gives the smoothed biggest move in dB.

    The scale runs linearly from −27 dB at the bottom to +19 dB at the top. Background, grid and
    scale labels are a few solid fills and three short labels, drawn straight (cheaper than
    resampling a cached bitmap at the editor's fractional scales); a paint builds the three
    curves. The scope takes no mouse clicks (the card's tooltip covers it). Message thread only. */
class BandScope : public juce::Component
{
public:
    static constexpr int kHistory = 120;
    static constexpr float kTopDb = 19.0f;
    static constexpr float kBottomDb = -27.0f;

    /** `theme` must outlive the scope; the owner changes it in place and calls repaint. */
    BandScope (const qb::ui::Theme& theme, int band);

    /** Records one meter frame: level 0..1 and the band's smallest and largest linear gain over
        the frame. Returns true when the scope must be repainted (false while a silent history
        stays silent and the readout text is unchanged). Allocates only the two readout strings. */
    bool pushFrame (float level, bool valid, float gainMin, float gainMax);
    /** The readout as drawn: empty while not processing, "off" for a band that is off, else the
        smoothed move with one decimal and a sign ("+0.0 dB" under 0.05 dB either way). */
    juce::String readoutText() const;
    /** The readout's colour: textDim × 0.6 when off or under 0.1 dB, danger beyond the scale,
        else the band colour; halved in alpha while bypassed. */
    juce::Colour readoutColour() const;
    /** Forgets the history (the editor jumps to the present). */
    void clearHistory();

    void drawBaseLayer (juce::Graphics& g, juce::Rectangle<float> bounds) const;
    /** The scale labels, their alpha multiplied by `opacity`. */
    void drawLabelLayer (juce::Graphics& g, juce::Rectangle<float> bounds, float opacity = 1.0f) const;

    void paint (juce::Graphics&) override;

    /** The recorded move of history slot `i` (0 oldest … 119 newest), in dB. */
    float moveAt (int i) const noexcept { return moves[(size_t) ((writeIndex + i) % kHistory)]; }
    float levelAt (int i) const noexcept { return levels[(size_t) ((writeIndex + i) % kHistory)]; }
    float readout() const noexcept { return readoutDb; }
    int activeFrames() const noexcept { return activeCount; }

    /** The band colour; the card rewrites it on a theme change. */
    juce::Colour colour;
    /** Read at paint time; written by the card (on, audible) and the editor (the other two). */
    bool on = true;
    bool audible = true;
    bool bypassed = false;
    bool notProcessing = false;

private:
    struct Plot
    {
        float left, width, top, height;
        float bottom() const noexcept { return top + height; }
        float y (float db) const noexcept;
        float x (int i) const noexcept;
    };
    static Plot plotFor (juce::Rectangle<float> r) noexcept;
    /** The curves' alpha: dimmed while off, muted by another band's solo, or bypassed. */
    float curveAlpha() const noexcept;
    void paintCurves (juce::Graphics& g, const Plot& plot) const;

    const qb::ui::Theme& theme;
    std::array<float, kHistory> levels{};
    std::array<float, kHistory> moves{};
    int writeIndex = 0;
    int activeCount = 0;
    float readoutDb = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (BandScope)
};

} // namespace qb::attack::ui
