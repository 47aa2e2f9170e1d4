/*
 * Sends a map request for a window already destroyed over JUCE's own X connection; on platforms
 * other than Linux and BSD it does nothing.
 */
#include "tests/rack/editor/JuceConnectionErrors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "rack/editor/JuceX11.h"

namespace qb::test
{
void raiseXErrorOnJucesConnection()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    auto* x11 = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto root = x11->xRootWindow (display, x11->xDefaultScreen (display));
    ::XSetWindowAttributes attributes{};
    // An InputOnly window must have border width and depth 0; a zero width or height would itself
    // be an error.
    const auto gone =
        x11->xCreateWindow (display, root, 0, 0, 1, 1, 0, 0, InputOnly, nullptr, 0, &attributes);
    x11->xDestroyWindow (display, gone);
    x11->xMapWindow (display, gone);
    // Flushes the buffered requests and waits, so the error arrives before returning; False keeps
    // queued events for JUCE.
    x11->xSync (display, False);
#endif
}
} // namespace qb::test
