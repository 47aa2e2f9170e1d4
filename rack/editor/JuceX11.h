#pragma once

// JUCE's own X11 layer: its connection to the display and the X library it loads at run time.
// juce_gui_basics.h declares it only behind a switch that must come before the header's first
// inclusion, which the precompiled header has already made; so the same declarations, with the
// X headers they need, are taken here once, after it. Include only in .cpp files, last: the X
// headers define macros (None, Bool, Status, KeyPress) that clash with other code.

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xmd.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#if JUCE_USE_XRANDR
#include <X11/extensions/Xrandr.h>
#endif
#if JUCE_USE_XINERAMA
#include <X11/extensions/Xinerama.h>
#endif
#if JUCE_USE_XSHM
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#endif
#if JUCE_USE_XRENDER
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xrender.h>
#endif
#if JUCE_USE_XCURSOR
#include <X11/Xcursor/Xcursor.h>
#endif
#undef SIZEOF
#undef KeyPress
#include <juce_gui_basics/native/x11/juce_linux_X11_Symbols.h>
#include <juce_gui_basics/native/x11/juce_linux_XWindowSystem.h>

#include <optional>

namespace qb::rack::ui
{
/** The parent of `window`: 0 when the root holds it; nothing when the server does not answer (the
    window is gone, say). Message thread only: one round trip. */
inline std::optional<::Window> parentOf (::Display* display, ::Window window)
{
    auto* x11 = juce::X11Symbols::getInstance();
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int childCount = 0;
    if (x11->xQueryTree (display, window, &root, &parent, &children, &childCount) == 0)
        return std::nullopt;
    if (children != nullptr)
        x11->xFree (children);
    return parent == root ? 0 : parent;
}
} // namespace qb::rack::ui
#endif
