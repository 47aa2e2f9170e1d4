/*
 * Works on the X11 connection JUCE already holds, so tests can alter what a window is told and
 * wait for the display. Each function looks up JUCE's window system without creating one and
 * returns with no effect when there is none. Direct Xlib calls run under JUCE's display lock and
 * end in a sync; placing a window again does not sync.
 */
#include "tests/rack/editor/ExposeEvents.h"

#include "rack/editor/JuceX11.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace qb::test
{
void stopExposeEvents (juce::Component& topLevel)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* peer = topLevel.getPeer();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr || peer == nullptr)
        return;
    auto* display = windowSystem->getDisplay();
    auto* x11 = juce::X11Symbols::getInstance();
    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    XWindowAttributes attributes{};
    if (x11->xGetWindowAttributes (display, window, &attributes) == 0)
        return;
    // XSelectInput replaces this client's whole mask, so the current one is read first and loses
    // only the Expose bit; mouse and key events keep arriving.
    x11->xSelectInput (display, window, attributes.your_event_mask & ~ExposureMask);
    // False keeps events already queued, so an Expose received earlier can still be handled.
    x11->xSync (display, False);
}

void placeAgainAsJuceDoes (juce::Component& topLevel)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* peer = topLevel.getPeer();
    if (windowSystem == nullptr || peer == nullptr)
        return;
    // Peer bounds are logical and X11 takes physical pixels: at scale 2, 400 x 300 becomes 800 x
    // 600.
    const auto scale = peer->getPlatformScaleFactor();
    const auto bounds = peer->getBounds();
    windowSystem->setBounds ((::Window) (juce::pointer_sized_uint) peer->getNativeHandle(),
                             (bounds.toDouble() * scale).toNearestInt(), false);
}

void syncJuceDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xSync (windowSystem->getDisplay(), False);
}
void hearJuceDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;
    auto* display = windowSystem->getDisplay();
    {
        // This scope releases the lock before JUCE's event handlers run below.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSync (display, False);
    }
    // The sync read them into the connection's queue, where nothing wakes JUCE's loop for them.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (
        juce::X11Symbols::getInstance()->xConnectionNumber (display));
}
} // namespace qb::test
