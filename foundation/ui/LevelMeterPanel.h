#pragma once

#include "foundation/ui/CachedLayer.h"
#include "foundation/ui/PeakHold.h"
#include "foundation/ui/RefreshClock.h"
#include "foundation/ui/ReleasableLayers.h"
#include "foundation/ui/Theme.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

namespace qb::ui
{
namespace meter
{
/** The shared level scale of the dynamics meter panels, in dBFS. */
inline constexpr float kFloorDb = -60.0f;
inline constexpr float kTopDb = 0.0f;
/** The labelled marks of the shared scale, top to bottom. */
inline constexpr std::array<float, 5> kScaleMarksDb{0.0f, -6.0f, -12.0f, -24.0f, -48.0f};

/** A linear peak in dB on the shared scale: kFloorDb at or below silence, never below it. */
inline float peakDb (float peak) noexcept
{
    return juce::Decibels::gainToDecibels (peak, kFloorDb);
}

/** Where a meter panel of W × H puts its parts (local pixels):
    - header: the top min(H, 14) px, full width; the body below it;
    - scale: the body's left 14 px when W < 56, else min(W / 4, 22) px (never more than W);
    - meters: the rest of the body, split into the In, GR and Out groups: each group
      (meters width − 6) / 3 px, with 3 px gaps, Out taking what is left. Every part shrinks to
      what remains, never below zero. */
struct PanelLayout
{
    juce::Rectangle<int> header, scale, meters, in, gr, out;

    bool operator== (const PanelLayout&) const = default;
};

/** The panel layout for a panel of `width` × `height`. */
PanelLayout layoutPanel (int width, int height);

/** The header cell of a group: the group's columns widened by 4 px on both sides, clipped to the
    panel (0 … panelWidth), on the header row. */
juce::Rectangle<int> headerCell (juce::Rectangle<int> group, const PanelLayout& layout, int panelWidth);

/** The y of `db` on the shared scale: the meters' bottom less (db + 60) / 60 of their height,
    clamped to the meters. */
float scaleY (const PanelLayout& layout, float db);

/** Bar `index` of a level group drawn with `bars` bars (one when bars < 2, else two): pitch =
    group width / bars, bar width pitch − 1 (1 when the pitch is under 3), full group height. */
juce::Rectangle<int> levelBar (juce::Rectangle<int> group, int bars, int index);

/** A labelled mark of a gain-reduction bar that grows down from `bar`'s top over 0 … fullScaleDb:
    its line's y, and whether the mark lies under the lit part (drawn dark on the fill: its line
    is not at least 6 px below the fill's end). */
struct GrMark
{
    int lineY = 0;
    bool onFill = false;
};
GrMark grMark (juce::Rectangle<int> bar, float reductionDb, float fullScaleDb, float markDb);

/** The end of the lit part of a gain-reduction bar: top + round (clamp (reduction / full) × height). */
int grFillEnd (juce::Rectangle<int> bar, float reductionDb, float fullScaleDb);

/** A level bar as the panels draw it: a surface body (radius 2), a hairline outline on the body
    moved by half a pixel, and paintLevelFill inset by 1 px on the shared scale. */
void paintLevelBar (juce::Graphics& g, juce::Rectangle<int> bar, const Theme& theme, float levelDb,
                    float peakDb);
} // namespace meter

/** The narrow In / GR / Out meter panel of the dynamics editors (Comp, De-Ess, Gate): level bars
    for input and output (one or two per group), a gain-reduction bar with its own full scale,
    a shared dB scale with labelled marks, and a peak hold per bar (meter::PeakHold: 1.5 s, then
    20 dB/s).

    The panel owns the display state, the layout, the painting and its 30 Hz refresh on the
    editor's RefreshClock; a kind derives from it, passes its Style, and
    implements readLevels() to fill in the values of one tick from its processor's published
    meters (smoothing or staleness included). Holds are updated here from the displayed values.

    While an ancestor switches the processing display off (isProcessingDisplayEnabled), every tick
    shows silence: levels −60, no reduction, every hold back at rest. While the audio stopped
    (the clock's audioStopped: the host calls no more), readLevels is not asked: the levels and
    the reduction fall at meter::kSilenceFallDbPerSecond from the last block on (a reduction to
    none: nothing is processed), and the holds follow as they do. A tick whose values draw
    the same as the last ones requests no repaint; a repaint covers only the bars (the header and
    scale are a cached layer, rebuilt on resize and look-and-feel change).

    Message thread only. */
class LevelMeterPanel : public juce::Component, public RefreshClock::Client, public ReleasableLayers
{
public:
    /** Frees the scale's cached image. */
    void releaseLayers() override { staticLayer.release(); }

    static constexpr int kRefreshHz = 30;

    /** What differs between the kinds' panels. */
    struct Style
    {
        /** Each level group is one bar over the group's full width (a kind that meters one level
            per group); otherwise one or two bars as meter::levelBar places them. */
        bool oneFullWidthBar = false;
        /** The reduction (positive dB) that fills the whole gain-reduction bar. */
        float grFullScaleDb = 60.0f;
        /** The gain-reduction bar leaves the group's last pixel column free (width − 1, at least 1). */
        bool grNarrowBar = false;
        /** A peak hold is kept and drawn on the gain-reduction bar. */
        bool grHoldsPeak = true;
        /** Labelled marks on the gain-reduction bar (positive dB), drawn dark where it is lit. */
        std::vector<float> grMarksDb;
    };

    /** What the panel shows. */
    struct Levels
    {
        /** Bars per level group: 1, or 2 for a stereo signal. */
        int bars = 1;
        /** Displayed levels per channel, dBFS (−60 is an empty bar). */
        std::array<float, 2> inDb{meter::kFloorDb, meter::kFloorDb};
        std::array<float, 2> outDb{meter::kFloorDb, meter::kFloorDb};
        /** Displayed gain reduction, positive dB. */
        float reductionDb = 0.0f;
        std::array<meter::PeakHold, 2> inHold, outHold;
        meter::PeakHold reductionHold;
    };

    /** `theme` and `clock` must outlive the panel. The panel starts active but stopped: the
        editor starts it through setActive. */
    LevelMeterPanel (const Theme& theme, RefreshClock& clock, Style style);
    ~LevelMeterPanel() override;

    /** Stores the flag; while active and the panel's own visible flag is set (on screen or not),
        ticks at 30 Hz, otherwise stops. */
    void setActive (bool active);
    bool isActive() const noexcept { return active; }

    const Levels& levels() const noexcept { return shown; }
    const meter::PanelLayout& panelLayout() const noexcept { return layout; }
    const Style& style() const noexcept { return panelStyle; }

    /** One 30 Hz tick: silence while the processing display is off; otherwise readLevels, then the
        holds. */
    void refreshTick (double nowMs) final;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void lookAndFeelChanged() override;

protected:
    /** Fills `next` (a copy of what is shown) with this tick's bars, levels and reduction. */
    virtual void readLevels (Levels& next, double nowMs) = 0;

    /** The in and out levels of `processor`'s first `channels` channels (up to two) from its
        published linear peaks, meterInPeak (c) and meterOutPeak (c); the floor for a channel it
        does not have. */
    template<typename Processor>
    static void readPeaks (Levels& next, const Processor& processor, int channels)
    {
        for (int c = 0; c < 2; ++c)
        {
            const auto has = c < channels;
            next.inDb[(size_t) c] = has ? meter::peakDb (processor.meterInPeak (c)) : meter::kFloorDb;
            next.outDb[(size_t) c] = has ? meter::peakDb (processor.meterOutPeak (c)) : meter::kFloorDb;
        }
    }

    /** A displayed level following `target`: rises at once, falls at most `maxFallDb` per tick. */
    static float fallingTowards (float shown, float target, float maxFallDb) noexcept;

    const Theme& theme;

private:
    void showSilence();
    static void fallToSilence (Levels& next, double silenceMs) noexcept;
    void applyIfChanged (const Levels& next);
    void paintStaticLayer (juce::Graphics& g) const;
    void paintLevelGroup (juce::Graphics& g, juce::Rectangle<int> group, const std::array<float, 2>& db,
                          const std::array<meter::PeakHold, 2>& holds) const;
    void paintGainReduction (juce::Graphics& g) const;

    Style panelStyle;
    Levels shown;
    meter::PanelLayout layout;
    CachedLayer staticLayer{true};
    SilenceSpan silence;
    bool active = true;
};

} // namespace qb::ui
