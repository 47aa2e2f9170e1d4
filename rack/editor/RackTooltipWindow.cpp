#include "rack/editor/RackTooltipWindow.h"

namespace qb::rack::ui
{
RackTooltipWindow::RackTooltipWindow (juce::Component* parent, bool tipsEnabled)
    : juce::TooltipWindow (parent, kDelayMs)
    , enabled (tipsEnabled)
{
}

RackTooltipWindow::~RackTooltipWindow() = default;

void RackTooltipWindow::setTipsEnabled (bool shouldBeEnabled)
{
    enabled = shouldBeEnabled;
    if (!enabled)
        hideTip();
}

void RackTooltipWindow::hideIfElsewhere (const juce::MouseEvent& event)
{
    if (isVisible() && getParentComponent() != nullptr && event.originalComponent != nullptr &&
        event.originalComponent->getPeer() != getPeer())
        hideTip();
}

void RackTooltipWindow::mouseEnter (const juce::MouseEvent& event)
{
    // As JUCE's own: the pointer over the tip itself hides it.
    if (event.eventComponent == this)
        hideTip();
    hideIfElsewhere (event);
}

void RackTooltipWindow::mouseExit (const juce::MouseEvent& event)
{
    hideIfElsewhere (event);
}

void RackTooltipWindow::mouseMove (const juce::MouseEvent& event)
{
    hideIfElsewhere (event);
}

juce::String RackTooltipWindow::getTipFor (juce::Component& component)
{
    return enabled ? juce::TooltipWindow::getTipFor (component) : juce::String();
}

} // namespace qb::rack::ui
