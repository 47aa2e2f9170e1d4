#include "modules/delay/ui/DelayDisplay.h"

namespace qbdelay_m3::ui
{
DelayDisplay::DelayDisplay()
{
    setInterceptsMouseClicks (false, false);
}

DelayDisplay::~DelayDisplay() = default;

void DelayDisplay::setView (View v)
{
    if (v == view)
        return;
    view = v;
    live.inputHalo = latestActivity;
    repaint();
}

void DelayDisplay::setLive (const LiveFrame& frame)
{
    latestActivity = frame.inputHalo;
    live = frame;
}

void DelayDisplay::startIntro()
{
    introActive = true;
    introStartMs = juce::Time::getMillisecondCounterHiRes();
}

void DelayDisplay::paint (juce::Graphics&) {}

} // namespace qbdelay_m3::ui
