#include "rack/editor/WindowSystemAreas.h"

#include <algorithm>
#include <cmath>

#if JUCE_LINUX || JUCE_BSD
// JUCE's own X11 layer: its connection to the display and the X library it loads at run time.
// juce_gui_basics.h declares it only behind a switch that must come before the header's first
// inclusion, which the precompiled header has already made; so the same declarations, with the
// X headers they need, are taken here once, after it.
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
#endif

namespace qb::rack::ui
{
#if JUCE_LINUX || JUCE_BSD
std::optional<juce::Point<int>> hostAreaAround (juce::Component& topLevel)
{
    auto* peer = topLevel.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return std::nullopt;

    auto* display = windowSystem->getDisplay();
    auto* x11 = juce::X11Symbols::getInstance();
    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();

    juce::XWindowSystemUtilities::ScopedXLock lock;
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int childCount = 0;
    if (x11->xQueryTree (display, window, &root, &parent, &children, &childCount) == 0)
        return std::nullopt;
    if (children != nullptr)
        x11->xFree (children);
    if (parent == 0 || parent == root)
        return std::nullopt;

    // Both in the display's physical pixels: the window's offset inside its parent, and the
    // parent's size.
    ::Window ignoredRoot = 0;
    int x = 0, y = 0, parentX = 0, parentY = 0;
    unsigned int width = 0, height = 0, parentWidth = 0, parentHeight = 0, border = 0, depth = 0;
    if (x11->xGetGeometry (display, (::Drawable) window, &ignoredRoot, &x, &y, &width, &height, &border,
                           &depth) == 0 ||
        x11->xGetGeometry (display, (::Drawable) parent, &ignoredRoot, &parentX, &parentY, &parentWidth,
                           &parentHeight, &border, &depth) == 0)
        return std::nullopt;

    const double scale = std::max (0.01, peer->getPlatformScaleFactor());
    const auto toLogical = [scale] (int physical)
    { return static_cast<int> (std::floor (physical / scale)); };
    return juce::Point<int> (toLogical ((int) parentWidth - x), toLogical ((int) parentHeight - y));
}

juce::Rectangle<int> userAreaOf (const juce::Displays::Display& display)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* x11Display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (x11Display == nullptr)
        return display.userArea;

    using juce::XWindowSystemUtilities::Atoms;
    using juce::XWindowSystemUtilities::GetXProperty;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto workAreaAtom = Atoms::getIfExists (x11Display, "_NET_WORKAREA");
    if (workAreaAtom == None)
        return display.userArea;
    const auto root = juce::X11Symbols::getInstance()->xDefaultRootWindow (x11Display);

    // One rectangle (x, y, width, height) per virtual desktop: the current one's.
    long desktop = 0;
    if (const auto currentAtom = Atoms::getIfExists (x11Display, "_NET_CURRENT_DESKTOP"); currentAtom != None)
    {
        GetXProperty current (x11Display, root, currentAtom, 0, 1, false, XA_CARDINAL);
        if (current.success && current.numItems == 1 && current.actualFormat == 32)
            desktop = (long) *reinterpret_cast<const unsigned long*> (current.data);
    }
    GetXProperty area (x11Display, root, workAreaAtom, desktop * 4, 4, false, XA_CARDINAL);
    if (!area.success || area.numItems != 4 || area.actualFormat != 32)
        return display.userArea;
    // Format-32 properties arrive as longs, whatever their width.
    const auto* v = reinterpret_cast<const unsigned long*> (area.data);
    const juce::Rectangle<int> physical ((int) v[0], (int) v[1], (int) v[2], (int) v[3]);

    // From the display's physical pixels to the desktop's logical ones, as JUCE places it.
    const double scale = std::max (0.01, display.scale);
    const auto logical = juce::Rectangle<double> (
                             display.totalArea.getX() + (physical.getX() - display.topLeftPhysical.x) / scale,
                             display.totalArea.getY() + (physical.getY() - display.topLeftPhysical.y) / scale,
                             physical.getWidth() / scale, physical.getHeight() / scale)
                             .getSmallestIntegerContainer();
    const auto usable = display.userArea.getIntersection (logical);
    return usable.isEmpty() ? display.userArea : usable;
}
#else
std::optional<juce::Point<int>> hostAreaAround (juce::Component& topLevel)
{
    juce::ignoreUnused (topLevel);
    return std::nullopt;
}

juce::Rectangle<int> userAreaOf (const juce::Displays::Display& display)
{
    return display.userArea;
}
#endif

} // namespace qb::rack::ui
