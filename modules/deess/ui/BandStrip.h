#pragma once

#include "foundation/parameters/RawParameterRead.h"
#include "foundation/ui/AuditionUiModel.h"
#include "foundation/ui/GrabPoints.h"
#include "foundation/ui/RefreshClock.h"
#include "foundation/ui/Theme.h"
#include "modules/deess/ui/BandAxis.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

namespace deess
{
class DeEssProcessor;
}

namespace deess::ui
{
/** The processor's audition selectors the editor asks for (−1, none, is AuditionUiModel::kNone). */
namespace audition
{
/** What the de-esser removes: played while the right button is held on the band strip. */
inline constexpr int kRemovedSignal = 0;
/** The detection band: latched by the Listen pill. */
inline constexpr int kDetectionBand = 1;
} // namespace audition

/** The De-Ess editor's strip for the sibilance detection band: a logarithmic axis from 1 kHz to
    20 kHz (or half the rate) with the band between "band_lo_hz" and "band_hi_hz" highlighted,
    its edges labelled with their frequencies and the top 15 dB of the detector's tilted spectrum shown inside
   it.

    Dragging an edge sets it (never closer than a third of an octave to the other), dragging the
    middle moves the band, a wheel turn that starts on the strip (WheelGesture) widens or narrows
    it (each step its own gesture; a scroll passing over it goes on to the parent); a double
    click, an Option-click or a Command-click returns both edges to their parameters' defaults
    as one gesture, as on every value control (ValueGesture); every edit
    writes both edges, the low one first, inside one gesture per press. Holding the right button
    on the band or an edge plays what the de-esser removes (a momentary request on the editor's
    audition model); the right button's release ends any audition, a latched Listen included.

    The edges are read through the processor's raw reads. At 30 Hz on the editor's RefreshClock it
    repaints only when what it draws changed (the band, the audition look, the spectrum columns).
    Message thread only. */
class BandStrip : public juce::Component,
                  public juce::SettableTooltipClient,
                  public qb::ui::RefreshClock::Client,
                  public qb::ui::GrabPoints
{
public:
    static constexpr int kRefreshHz = 30;

    /** `processor`, `theme`, `audition` and `clock` must outlive the strip. Starts its refresh. */
    BandStrip (DeEssProcessor& processor, const qb::ui::Theme& theme,
               qb::ui::model::AuditionUiModel& audition, qb::ui::RefreshClock& clock);
    ~BandStrip() override;

    /** Ends an open drag gesture on both edges (once) and lets go of the press, so its further drags
        change nothing. The editor calls it when its views go inactive; the destructor too. */
    void endGesture();
    bool isGestureOpen() const noexcept { return gestureOpen; }
    band::DragMode dragMode() const noexcept { return drag; }

    /** The axis over the strip's width at the processor's prepared rate. */
    band::Axis axis() const;
    /** The band the audio thread uses (the raw reads; 4 … 10 kHz without them). */
    band::Band currentBand() const;
    /** The texts the low and high edges of `b` are labelled with, as every editor writes a
        frequency (qb::ui::units::hertz: "10.2 kHz"). */
    static std::pair<juce::String, juce::String> edgeLabels (band::Band b);

    /** One tick: repaint when what the strip draws changed. */
    void refreshTick (double nowMs) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    /** The middle of the low edge, then of the high one. */
    std::vector<juce::Point<float>> grabPoints() const override;

private:
    /** Everything a paint draws from. */
    struct Drawn
    {
        band::Band band;
        band::Axis axis;
        bool auditionLook = false; // an audition (momentary or latched) is requested
        std::vector<band::SpectrumColumn> spectrum;

        bool operator== (const Drawn& other) const
        {
            return band == other.band && axis.left == other.axis.left && axis.width == other.axis.width &&
                   axis.topHz == other.axis.topHz && auditionLook == other.auditionLook &&
                   spectrum == other.spectrum;
        }
    };

    void readDrawn (Drawn& out) const;
    void beginGestures();
    void endGestures();
    void write (band::Band band);
    /** Both edges to their parameters' defaults, as one gesture unless a drag's is open. */
    void resetToDefaults();

    DeEssProcessor& processor;
    const qb::ui::Theme& theme;
    qb::ui::model::AuditionUiModel& listening;
    juce::RangedAudioParameter* lowParameter = nullptr;
    juce::RangedAudioParameter* highParameter = nullptr;
    qb::parameters::RawParameterRead lowRead, highRead;

    band::DragMode drag = band::DragMode::none;
    band::Band pressBand;
    float pressX = 0.0f;
    bool gestureOpen = false;

    Drawn shown;   // what the last requested repaint showed
    Drawn scratch; // reused by ticks and paints
};

} // namespace deess::ui
