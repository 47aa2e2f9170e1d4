#pragma once

#include "modules/eq/ui/CoordMap.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>
#include <vector>

namespace qb::plugin
{
class QuillbrookEqAudioProcessor;
}

namespace qb::ui::model
{
/** Turns the curve view's mouse, wheel and keyboard gestures into EQ parameter edits and keeps
    the band selection (one selected band, or a multi-selection of two or more).

    Every value it writes is one complete host gesture on the processor's parameter object
    (begin, set notifying the host, end); every value it needs it reads through the processor's
    real-time readers, so it holds no copy of the EQ's state. A view-level gesture
    (beginGesture … endGesture) only brackets a series of such writes: it records where the
    dragged band started (for Shift's fine moves) and ends with the processor's
    flushParameterState().

    The drag, wheel and nudge operations (dragNode, dragRange, wheelOverBand, nudgeFrequency,
    nudgeGain, dragMultiSelected) neither open nor end a view-level gesture: the view opens one
    before them and ends it after them. Operations on one band ignore an index outside 0 … 23.
    `fine` is true while Shift is held. Message thread only. */
class GestureController
{
public:
    using Processor = qb::plugin::QuillbrookEqAudioProcessor;
    static constexpr int kBands = 24;

    /** The processor must outlive the controller. */
    explicit GestureController (Processor& processor);

    /** The plot mapping; the owner keeps it equal to its own. */
    CoordMap coords;

    //==============================================================================
    /** One complete gesture on band `band`'s parameter `name`; nothing when it does not exist. */
    void setBandParam (int band, const char* name, float value);

    /** Opens a view-level gesture; with band ≥ 0 records its frequency and gain as the start.
        The name only labels the gesture. */
    void beginGesture (int band, const juce::String& name);
    /** Ends the open gesture: flushParameterState(), then no gesture and no start. */
    void endGesture();

    /** Makes the first inactive band a band at p (HighPass below 60 Hz, LowPass above 17 kHz,
        else a Bell at the level under p) and selects it; −1 when all 24 are active. */
    int createBandAt (juce::Point<float> p);
    /** createBandAt inside a gesture of its own. */
    int doubleClickEmpty (juce::Point<float> p);
    /** Where the node of the band createBandAt (p) makes lies: at p for a Bell, on the 0 dB line
        (held inside the plot) below or above p for a pass band. */
    juce::Point<float> nodeOfBandMadeAt (juce::Point<float> p) const noexcept;

    /** Moves the band's node to p (frequency, and gain for gain types); with `fine` and a
        recorded start, a tenth of the movement from the start in log frequency and dB. */
    void dragNode (int band, juce::Point<float> p, bool fine);
    /** Where the open gesture's recorded start lies on the plot, not held inside it (px): the
        band's of beginGesture, the anchor's of beginMultiDrag; empty without one. A drag adds
        the pointer's movement to it, so it moves the band from its own values, also where its
        node is drawn held at the plot's edge. The gain counts for every type, as the
        multi-drag measures the other bands' gains from the anchor's. */
    std::optional<juce::Point<float>> dragStartPoint() const noexcept;

    /** Opens a gesture and records the band's dynamic range and the pointer's y. */
    void beginRangeDrag (int band, juce::Point<float> p);
    /** The dynamic range follows the pointer's level change since the start (a tenth when fine),
        clamped to ±30 dB. */
    void dragRange (int band, juce::Point<float> p, bool fine);
    /** A range under 0.5 dB in size switches the band's dynamics off at range 0; any other range
        switches them on. Ends the gesture. */
    void endRangeDrag (int band);

    /** Q × e^(delta × 0.2), or × e^(delta × 0.02) when fine. */
    void wheelOverBand (int band, float delta, bool fine);
    /** A gain type's gain to 0 dB, in a gesture of its own. */
    void resetNodeGain (int band);
    /** Deactivates the selected band, or every band of the multi-selection, in one gesture. */
    void deleteSelected();
    /** Copies `source` into the first inactive band, drops it under p and selects it; −1 when
        all 24 are active. */
    int optionDragDuplicate (int source, juce::Point<float> p);

    /** Frequency × or ÷ 2^(1/12) (2^(1/120) when fine), clamped to 10 … 30000 Hz. */
    void nudgeFrequency (int band, bool up, bool fine);
    /** A gain type's gain ± 0.5 dB (0.05 when fine), clamped to ±30 dB. */
    void nudgeGain (int band, bool up, bool fine);
    /** A gain type's gain negated, in a gesture of its own. */
    void invertGain (int band);
    /** Flips the band's bypass, in a gesture of its own. */
    void toggleNodeBypass (int band);

    /** Selects the distinct valid indices: two or more form a multi-selection, one a single
        selection, none clears the selection. */
    void setLassoSelection (const std::vector<int>& bands);
    /** Adds the band to, or removes it from, the multi-selection (a single selection becomes its
        first member; one remaining mark becomes the single selection again). */
    void toggleMultiSelection (int band);
    /** Opens a gesture and records the marked bands' frequencies and gains; `band` is the one
        under the pointer (the anchor), −1 or an unmarked band for none. */
    void beginMultiDrag (int band);
    /** Moves every marked band so that the anchor lands under p, keeping their frequency ratios
        and gain distances (a tenth of the movement when fine). */
    void dragMultiSelected (juce::Point<float> p, bool fine);

    //==============================================================================
    int selectedBand() const noexcept { return selected; }
    void setSelectedBand (int band) noexcept { selected = band; }
    bool isGestureOpen() const noexcept { return gestureOpen; }
    bool isMultiSelected (int band) const noexcept;
    int multiSelectionCount() const noexcept { return multiCount; }
    /** The marked bands in index order. */
    std::vector<int> multiSelection() const;
    void clearMultiSelection() noexcept;

    /** Band frequency at x and level at y on the current plot. */
    double freqAt (float x) const noexcept { return coords.frequencyAtX (x); }
    double gainAt (float y) const noexcept { return (double) coords.dbAtY (y); }

    /** Gain types carry a gain: Bell, LowShelf, HighShelf and TiltShelf. */
    static bool isGainType (int type) noexcept;

private:
    float read (int band, const char* name) const;
    bool isValidBand (int band) const noexcept { return band >= 0 && band < kBands; }
    int firstInactiveBand() const;
    void openGesture (bool withStartOf, int band);

    Processor& processor;
    int selected = -1;
    bool gestureOpen = false;
    double startFreq = 0.0, startGain = 0.0;
    bool hasStart = false;
    double rangeStartDb = 0.0;
    float rangeStartY = 0.0f;
    std::array<bool, kBands> multiSelected{};
    int multiCount = 0;
    std::array<double, kBands> multiStartFreq{}, multiStartGain{};
    int multiAnchor = -1;
};

} // namespace qb::ui::model
