/*
 * Fills the component's bounds with an ellipse in one theme colour and lets mouse clicks pass to
 * whatever lies beneath.
 */
#include "modules/color/ui/DriveBackdrop.h"

namespace qb::color
{
DriveBackdrop::DriveBackdrop (const qb::ui::Theme& t)
    : theme (t)
{
    setInterceptsMouseClicks (false, false);
}

DriveBackdrop::~DriveBackdrop() = default;

void DriveBackdrop::paint (juce::Graphics& g)
{
    g.setColour (theme.backgroundRaised);
    g.fillEllipse (getLocalBounds().toFloat());
}

} // namespace qb::color
