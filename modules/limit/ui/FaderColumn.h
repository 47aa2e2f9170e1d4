#pragma once

#include "foundation/parameters/RawParameterRead.h"
#include "foundation/ui/PeakHold.h"
#include "foundation/ui/RefreshClock.h"
#include "foundation/ui/Theme.h"
#include "modules/limit/ui/ColumnGeometry.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qb::limit
{
class QuillbrookLimitAudioProcessor;
}

namespace qb::limit::ui
{
/** Which scale a fader column's thumb uses: `level` 0 … −30 dB, `trim` +12 … −12 dB. */
enum class ThumbScale
{
    level,
    trim
};

/** One vertical fader of the Limit editor: caption, a level meter with a peak-hold line on the
    0 … −30 dBFS scale, the thumb of its parameter with tick marks of the thumb's own scale left of
    the track and the parameter's value text, at the fixed geometry of ColumnGeometry. The In
    column's thumb moves on the trim's +12 … −12 dB: its meter's own 0 … −30 marks stand right of
    the track, so the meter and the trim each read against the labels of their own scale.

    A vertical drag sets the parameter; while the link partner's predicate holds at the press, the
    partner moves by the same number of dB and both stop together at the edge of the range; a
    wheel turn that starts on the column steps it the same way. Double-click, Option-click or
    Cmd-click resets the column's own parameter to its default (never the partner's).

    The editor pumps the meter at 30 Hz; a pump repaints (through the editor's RefreshClock) only
    when the drawn meter, peak line or thumb moved. Every begun change gesture ends exactly once:
    on release, interruptGesture() or destruction. A column being destroyed unlinks itself from
    both sides first: a column dragging it along ends the gesture it began on its parameter and
    drags on alone.

    Message thread only. */
class FaderColumn : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** `processor`, `theme` and `clock` must outlive the column. A parameter id the processor does
        not know gives a column that ignores the mouse and shows no value. */
    FaderColumn (QuillbrookLimitAudioProcessor& processor, const juce::String& parameterId,
                 const qb::ui::Theme& theme, qb::ui::RefreshClock& clock, juce::String caption,
                 ThumbScale thumbScale, bool showMeter);
    ~FaderColumn() override;

    /** `partner` moves along with this column's drags while `isLinked` (asked once per press)
        returns true, until either column is destroyed. Replaces an earlier partner (ending a
        drag under way first); a column is never its own partner. */
    void setLinkPartner (FaderColumn& partner, std::function<bool()> isLinked);

    /** One meter update with the level `levelDb` (dBFS) after `dtSeconds`, at the clock's time
        `nowMs`: ballistics, then the peak hold (qb::ui::meter::PeakHold). The meter starts empty,
        at −30 dB with no peak line, so it rises to the first level it is fed and holds only peaks
        that were fed. While the processing display is off the meter is empty with no peak line,
        and starts again from −30 dB. Also repaints the thumb when the parameter was changed
        elsewhere (host, card, partner). */
    void pumpMeter (float levelDb, double dtSeconds, double nowMs);

    /** Empties the meter as a new column's is (−30 dB, no peak line): the editor restarts its
        meters when its views stop, so levels and peaks from before do not show when it is shown
        again. */
    void resetMeter();

    /** Ends an open drag: this parameter's gesture and, if it was dragged along, the partner's. */
    void interruptGesture();

    /** Sets the parameter to `db` clamped to its range, notifying the host; repaints when it moved. */
    void applyDb (float db);

    /** The parameter's current plain value (0 without a raw read). */
    float currentValue() const;

    juce::RangedAudioParameter* parameter() const noexcept { return param; }
    ThumbScale thumbScale() const noexcept { return scale; }
    bool isDragging() const noexcept { return dragging; }
    bool isDraggingPartner() const noexcept { return partnerDragging; }
    float smoothedLevelDb() const noexcept { return smoothedDb; }
    const qb::ui::meter::PeakHold& peakHold() const noexcept { return peak; }

    /** The part a meter or thumb change repaints: the track with the thumb's reach. */
    static juce::Rectangle<int> liveArea() noexcept;

    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    /** A wheel turn that starts on the column steps its value (WheelGesture), else goes on to the
        parent. */
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

private:
    /** What a paint shows that a pump can change. */
    struct Drawn
    {
        float levelDb = 0.0f;
        float peakDb = 0.0f;
        float value = 0.0f;
        bool operator== (const Drawn&) const = default;
    };
    Drawn drawnNow() const;
    void resetToDefault();
    void endGestures();
    /** Ends the gesture this column began on its partner's parameter and forgets the partner. */
    void dropPartner();

    const qb::ui::Theme& theme;
    qb::ui::RefreshClock& clock;
    juce::RangedAudioParameter* param = nullptr;
    qb::parameters::RawParameterRead read;
    juce::String captionText;
    ThumbScale scale;
    bool meterShown;

    FaderColumn* partner = nullptr;
    /** The columns whose partner this one is (each drops it when this one is destroyed). */
    juce::Array<FaderColumn*> linkedFrom;
    std::function<bool()> linked;
    bool dragging = false;
    bool partnerDragging = false;
    float dragStartDb = 0.0f;
    float partnerStartDb = 0.0f;

    float smoothedDb;
    qb::ui::meter::PeakHold peak;
    Drawn drawn;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FaderColumn)
};

} // namespace qb::limit::ui
