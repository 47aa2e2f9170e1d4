/*
 * Ties a strip's slider bindings to its refresh clock: stopping or tearing down ends open drags
 * first, while the attachments still exist to report them.
 */
#include "foundation/ui/KnobStrip.h"

#include "foundation/ui/ControlStyling.h"
#include "foundation/ui/InterfaceIds.h"

namespace qb::ui
{
KnobStrip::KnobStrip (const Theme& t, RefreshClock& clock, int refreshHz)
    : KnobPanel (t)
    , RefreshClock::Client (clock)
    , stripRefreshHz (refreshHz)
{
}

void KnobStrip::interruptGestures()
{
    // The qualified name is needed: unqualified, it would find this member, which takes no
    // argument.
    qb::ui::interruptGestures (sliderAttachments());
}

void KnobStrip::setActive (bool active)
{
    if (active)
    {
        startRefresh (stripRefreshHz);
        return;
    }
    interruptGestures();
    stopRefresh();
}

void KnobStrip::paint (juce::Graphics& g)
{
    paintRaisedPanel (g, false);
}

void KnobStrip::showDetectorLevel (juce::Slider& thresholdKnob, float detectorDb)
{
    // A host that calls no more leaves the last block's detector level: silence shows none.
    const auto live = isProcessingDisplayEnabled (*this) && !refreshClock().audioStopped();
    // Only a change in the level shown costs a repaint.
    if (showDetectionLevel (thresholdKnob, detectorDb, live))
        refreshClock().repaint (thresholdKnob);
}

void KnobStrip::releaseBindings()
{
    interruptGestures();
    stopRefresh();
    const auto attachments = sliderAttachments();
    // Slots may be null; reset then does nothing.
    for (auto it = attachments.rbegin(); it != attachments.rend(); ++it)
        it->reset();
}

} // namespace qb::ui
