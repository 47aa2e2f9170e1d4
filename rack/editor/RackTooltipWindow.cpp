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

juce::String RackTooltipWindow::getTipFor (juce::Component& component)
{
    return enabled ? juce::TooltipWindow::getTipFor (component) : juce::String();
}

} // namespace qb::rack::ui
