// Makes the virtual display look like a desktop with a window manager while the host tests run.
// JUCE reads the window-manager atoms (WM_STATE and others) only if they already exist, and a
// bare Xvfb has none. A JUCE program that is not a JUCEApplication installs no X error handler,
// so the first window property read with such an atom (adding a plug-in's editor window to the
// desktop) ends this host with BadAtom. On a real desktop the window manager made them long
// before any host starts. Kept apart from the tests: Xlib's macros clash with GoogleTest's.

#include "tests/host/WindowManagerAtoms.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <initializer_list>

void* openWindowManagerAtoms()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return nullptr;
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return nullptr;
    for (const char* name :
         {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
          "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
        XInternAtom (display, name, False);
    XSync (display, False);
    return display;
}

void closeWindowManagerAtoms (void* connection)
{
    if (connection != nullptr)
        XCloseDisplay (static_cast<Display*> (connection));
}
