#pragma once

#include "foundation/parameters/RawParameterRead.h"
#include "foundation/ui/CachedLayer.h"
#include "foundation/ui/RefreshClock.h"
#include "foundation/ui/ReleasableLayers.h"
#include "foundation/ui/Theme.h"
#include "modules/gate/ui/BlockHeartbeat.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace gate
{
class GateProcessor;
}

namespace gate::ui
{
/** The bottom of the Gate displays' level scale (the top is 0 dBFS). */
inline constexpr float kFloorDb = -60.0f;

namespace curve
{
/** The settings the curve is drawn from (plain units). */
struct Settings
{
    float thresholdDb = -45.0f;
    float ratio = 100.0f;
    float kneeDb = 3.0f;
    float rangeDb = 40.0f;

    bool operator== (const Settings&) const = default;
};

/** What a press on the plot starts. */
enum class Drag
{
    none,
    threshold,
    range
};

/** The plot inside a view of `width` × `height`: inset 6 px left, 8 px top, 34 px right and 20 px
    bottom, never negative. */
juce::Rectangle<float> plotArea (int width, int height) noexcept;

/** Screen position of a level (−60 … 0 dB across the plot; y clamped to the plot). */
float xFor (juce::Rectangle<float> plot, float db) noexcept;
float yFor (juce::Rectangle<float> plot, float db) noexcept;
/** The input level under screen x, clamped to −60 … 0 dB (−60 when the plot has no width). */
float levelAtX (juce::Rectangle<float> plot, float x) noexcept;

/** The curve's output level for `inputDb`: the input plus the gate's static gain (the engine's own
    curve). */
float outputDb (const Settings& settings, float inputDb) noexcept;

/** The drag a press at `p` starts: within 16 px of the threshold handle the threshold (when it has
    a parameter); else, left of the handle and within 16 px vertically of the curve, the range
    (when it has a parameter); else none. */
Drag dragAt (juce::Rectangle<float> plot, const Settings& settings, juce::Point<float> p, bool hasThreshold,
             bool hasRange) noexcept;

/** The range after dragging from `startY` to `y` with `startRange`: down deepens it by 60 dB per
    plot height, clamped to 0 … 100 dB. */
float rangeAfterDrag (juce::Rectangle<float> plot, float startRange, float startY, float y) noexcept;

/** The live level one 30 Hz tick later: rises with 0.02 s, falls with 0.25 s towards `target`. */
float smoothLevel (float shown, float target) noexcept;
} // namespace curve

/** The Gate editor's transfer curve: output against input level from −60 to 0 dB with the gate's
    static curve as set now, a dashed unity line, the dashed threshold marker with its handle, and
    a live dot riding the curve at the detector level.

    Dragging the handle sideways sets the threshold, dragging the lower shelf left of it up or down
    sets the range; every drag is one gesture, closed on release, on cancelDrag (the editor hides)
    and on destruction.

    At 30 Hz on the editor's RefreshClock it follows the processor's detector level (falling to the
    floor from one second after the last processed block; gone at once while the processing display
    is off) and repaints only when the dot or the settings moved. Grid, scales and the curve are a
    cached layer, drawn again when the settings, size or theme change. Message thread only. */
class CurveView : public juce::Component,
                  public juce::SettableTooltipClient,
                  public qb::ui::RefreshClock::Client,
                  public qb::ui::ReleasableLayers
{
public:
    /** Frees the cached grid, scales and curve. */
    void releaseLayers() override { layer.release(); }

    static constexpr int kRefreshHz = 30;

    /** `processor`, `theme` and `clock` must outlive the view. Starts its refresh at 30 Hz. */
    CurveView (GateProcessor& processor, const qb::ui::Theme& theme, qb::ui::RefreshClock& clock);
    ~CurveView() override;

    /** Ends the drag in progress (its gesture closes); nothing without one. */
    void cancelDrag();

    curve::Drag dragMode() const noexcept { return drag; }
    /** The live level as drawn, dB (the dot shows above −59.5). */
    float displayedLevelDb() const noexcept { return displayedDb; }
    bool showsDot() const noexcept { return displayedDb > kFloorDb + 0.5f; }
    curve::Settings settings() const;
    juce::Rectangle<float> plot() const noexcept { return curve::plotArea (getWidth(), getHeight()); }

    void refreshTick (double nowMs) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    void paintStatic (juce::Graphics& g, const curve::Settings& s) const;
    void setParameter (juce::RangedAudioParameter* parameter, float value);
    juce::RangedAudioParameter* draggedParameter() const noexcept;

    GateProcessor& processor;
    const qb::ui::Theme& theme;
    juce::RangedAudioParameter* thresholdParameter = nullptr;
    juce::RangedAudioParameter* rangeParameter = nullptr;
    std::array<qb::parameters::RawParameterRead, 4> reads; // threshold, ratio, knee, range

    BlockHeartbeat heartbeat;
    float displayedDb = 0.0f;

    curve::Drag drag = curve::Drag::none;
    juce::Point<float> dragStart;
    float rangeAtStart = 40.0f;

    qb::ui::CachedLayer layer{true};
    curve::Settings layerSettings;
    // What the last requested repaint shows: the settings and the live dot.
    curve::Settings shownSettings;
    float shownDotY = 0.0f, shownDotX = 0.0f;
    bool shownDot = false;
};

} // namespace gate::ui
