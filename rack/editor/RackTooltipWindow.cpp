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

bool RackTooltipWindow::isUnderThePointer (juce::Component& component)
{
    // Where the pointer is now, as the window system tells it, not where the window last heard
    // of it: JUCE keeps the component of the last event it heard, and places the tip at the
    // pointer.
    auto* peer = component.getPeer();
    if (peer == nullptr || !component.isShowing())
        return false;
    auto& window = peer->getComponent();
    const auto at =
        window.getLocalPoint (nullptr, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition());
    if (!window.contains (at))
        return false;
    auto* hit = window.getComponentAt (at);
    return hit == &component || component.isParentOf (hit);
}

juce::String RackTooltipWindow::getTipFor (juce::Component& component)
{
    if (!enabled || !isUnderThePointer (component))
        return {};
    return juce::TooltipWindow::getTipFor (component);
}

} // namespace qb::rack::ui
