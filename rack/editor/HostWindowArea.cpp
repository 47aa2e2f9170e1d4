// JUCE declares its X11 window system only to files that ask for it before its header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "rack/editor/HostWindowArea.h"

#include <cmath>

namespace qb::rack::ui
{
#if JUCE_LINUX || JUCE_BSD
std::optional<juce::Point<int>> hostAreaAround (juce::Component& topLevel)
{
    auto* peer = topLevel.getPeer();
    // Looks up the window system without creating it, so a mere question does not open a display
    // connection.
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return std::nullopt;

    auto* display = windowSystem->getDisplay();
    auto* x11 = juce::X11Symbols::getInstance();
    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();

    // Held until the function returns, so the calls below run as one locked sequence.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int childCount = 0;
    // Zero means the query failed, and the returned ids must not be used.
    if (x11->xQueryTree (display, window, &root, &parent, &children, &childCount) == 0)
        return std::nullopt;
    // Xlib allocates the child list and the caller must free it, though only the parent is wanted
    // here.
    if (children != nullptr)
        x11->xFree (children);
    if (parent == 0 || parent == root)
        return std::nullopt;

    // Both in the display's physical pixels: the window's offset inside its parent, and the
    // parent's size.
    ::Window ignoredRoot = 0;
    int x = 0, y = 0, parentX = 0, parentY = 0;
    unsigned int width = 0, height = 0, parentWidth = 0, parentHeight = 0, border = 0, depth = 0;
    if (x11->xGetGeometry (display, (::Drawable) window, &ignoredRoot, &x, &y, &width, &height, &border, &depth) ==
            0 ||
        x11->xGetGeometry (display, (::Drawable) parent, &ignoredRoot, &parentX, &parentY, &parentWidth,
                           &parentHeight, &border, &depth) == 0)
        return std::nullopt;

    // The lower limit keeps a zero scale from causing a division by zero.
    const double scale = std::max (0.01, peer->getPlatformScaleFactor());
    const auto toLogical = [scale] (int physical) { return static_cast<int> (std::floor (physical / scale)); };
    // Subtracting the offset leaves what lies right of and below the window's corner. A parent
    // 1000 high with y = 40 leaves 960 physical pixels, or 480 at scale 2.
    return juce::Point<int> (toLogical ((int) parentWidth - x), toLogical ((int) parentHeight - y));
}
#else
std::optional<juce::Point<int>> hostAreaAround (juce::Component& topLevel)
{
    juce::ignoreUnused (topLevel);
    return std::nullopt;
}
#endif

} // namespace qb::rack::ui
