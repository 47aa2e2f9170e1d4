#pragma once

#include "foundation/ui/ColumnHistory.h"
#include "foundation/ui/FifoColumnDecimator.h"
#include "foundation/ui/RefreshClock.h"
#include "foundation/ui/ReleasableLayers.h"
#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdint>

namespace deess
{
class DeEssProcessor;
}

namespace deess::ui
{
namespace waveform
{
/** The time the view spans. */
inline constexpr double kSpanSeconds = 4.0;
/** A column whose input peak stays below this shows nothing ("No signal" when every column does). */
inline constexpr float kSilentPeak = 1.0e-4f;
/** Reduction below which no overlay is drawn, and the reduction at which it is at full strength. */
inline constexpr float kOverlayStartDb = 0.15f;
inline constexpr float kOverlayFullDb = 8.0f;
inline constexpr float kOverlayMaxAlpha = 0.95f;

/** The overlay's alpha for a gain reduction: none up to 0.15 dB, rising linearly to 0.95 at 8 dB. */
float overlayAlpha (float reductionDb) noexcept;

/** The opaque colours of the envelope and of the reduction overlay over it (the theme's accent),
    kept distinguishable in every theme. */
struct Colours
{
    juce::Colour envelope, overlay;
};
Colours colours (const qb::ui::Theme& theme);
} // namespace waveform

/** One column of the waveform: the input's largest magnitude (linear) and the largest gain
    reduction (dB, positive) over its samples. */
struct WaveformColumn
{
    float peak = 0.0f;
    float reductionDb = 0.0f;

    void merge (const WaveformColumn& other) noexcept
    {
        peak = std::max (peak, other.peak);
        reductionDb = std::max (reductionDb, other.reductionDb);
    }

    /** Nothing shows: the envelope (and with it the overlay, drawn inside it) has no height. */
    bool isBlank() const noexcept { return !(peak >= waveform::kSilentPeak); }
};

/** The De-Ess editor's scrolling picture of the last four seconds of input: the input's envelope
    mirrored about the centre line, lit in the accent colour wherever the de-esser reduced gain
    (stronger for more reduction, full at 8 dB), with guide lines at the centre and at half
    amplitude, and "No signal" while every column is silent.

    At 30 Hz on the editor's RefreshClock it drains the processor's waveform FIFO (it is its single
    reader) into one column per pixel (100 … 2000 columns), each the peak and the largest reduction
    of its samples; the newest column is the one being filled. A resize keeps the newest columns at
    the right. While an ancestor switches the processing display off, the columns are held empty
    (the FIFO is still drained) and no text shows.

    A tick requests a repaint only when something visible moved. The picture is a cached layer
    that scrolls by whole pixels and draws only its newest columns again (at one column per pixel;
    otherwise, and after a resize, theme change or clear, all of it). Message thread only. */
class WaveformView : public juce::Component,
                     public qb::ui::RefreshClock::Client,
                     public qb::ui::ReleasableLayers
{
public:
    /** Frees the waveform image; the next paint draws it from the columns kept. */
    void releaseLayers() override
    {
        layer = {};
        layerValid = false;
    }

    static constexpr int kRefreshHz = 30;

    using Columns = qb::ui::ColumnHistory<WaveformColumn>;

    /** `processor`, `theme` and `clock` must outlive the view. Starts its refresh at 30 Hz. */
    WaveformView (DeEssProcessor& processor, const qb::ui::Theme& theme, qb::ui::RefreshClock& clock);
    ~WaveformView() override;

    /** One tick: drain the FIFO, apply the processing-display rule, repaint what moved. */
    void refreshTick (double nowMs) override;

    const Columns& columns() const noexcept { return decimator.columns(); }
    /** True when "No signal" is drawn: every column silent and the processing display on. */
    bool showsNoSignal() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    void renderLayer();
    void renderColumns (juce::Graphics& g, int fromPx) const;

    DeEssProcessor& processor;
    const qb::ui::Theme& theme;
    qb::ui::FifoColumnDecimator<WaveformColumn> decimator;

    // The picture without its outline and text. New columns scroll it and draw only the newest
    // pixel columns again.
    juce::Image layer;
    bool layerValid = false;
    bool columnsDirty = false;
    std::uint64_t layerCompleted = 0;

    // What the last requested repaint showed.
    bool shownBlank = true;
    qb::ui::SilenceSpan silence; // what a host that calls no more leaves unplayed
    bool shownDisplayOn = true;
};

} // namespace deess::ui
