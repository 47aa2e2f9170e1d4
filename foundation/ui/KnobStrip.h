#pragma once

#include "foundation/ui/KnobPanel.h"
#include "foundation/ui/ParameterSliderAttachment.h"
#include "foundation/ui/RefreshClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <span>

namespace qb::ui
{
/** The bottom control strip of a dynamics editor (Comp, De-Ess, Gate): a KnobPanel whose sliders
    are bound through ParameterSliderAttachments and that the editor's RefreshClock ticks at one
    rate while the editor is visible. It paints the raised surface with a hairline along its top
    edge and shows the detector's level on the threshold knob's arc.

    A kind lists its attachment slots in sliderAttachments() and calls releaseControls() first
    thing in its destructor, while its controls still exist. Message thread only. */
class KnobStrip : public KnobPanel, public RefreshClock::Client
{
public:
    /** Ends an open drag on any bound slider (the host sees the gesture end). */
    void interruptGestures();

    /** True: refresh at the strip's rate (a running strip carries on). False: end open drags and
        stop. */
    void setActive (bool active);

    void paint (juce::Graphics& g) override;

protected:
    /** `theme` and `clock` (the editor's) must outlive the strip; it starts stopped. */
    KnobStrip (const Theme& theme, RefreshClock& clock, int refreshHz);

    using SliderAttachments = std::span<std::unique_ptr<ParameterSliderAttachment>>;
    /** The kind's slider attachment slots (a slot may be null). */
    virtual SliderAttachments sliderAttachments() noexcept = 0;

    /** Shows `detectorDb` on `thresholdKnob`'s arc (0 while the processing display is off) and
        repaints the knob through the clock when the level shown moved. */
    void showDetectorLevel (juce::Slider& thresholdKnob, float detectorDb);

    /** For the kind's destructor: ends open drags, stops the refresh, drops every slider
        attachment (the last first) and takes knobLook() off each slider of `knobs`. */
    template<typename Sliders>
    void releaseControls (Sliders& knobs)
    {
        releaseBindings();
        for (auto& k : knobs)
            k.setLookAndFeel (nullptr);
    }

private:
    void releaseBindings();

    int stripRefreshHz;
};

} // namespace qb::ui
