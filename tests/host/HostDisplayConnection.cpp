// The host test program's copy of JUCE (qb_host_juce) opens its own connection to the display;
// a plug-in's copy opens another.

#include "tests/host/HostDisplayConnection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "rack/editor/JuceX11.h"

void* hostDisplayConnection()
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

void syncHostDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xSync (windowSystem->getDisplay(), False);
}
