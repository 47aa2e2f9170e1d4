#include "rack/editor/WindowSystemAreas.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "rack/editor/JuceX11.h"

namespace qb::rack::ui
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
/** The X display and window of a component's peer, and the peer's scale. */
struct PeerWindow
{
    ::Display* display = nullptr;
    ::Window window = 0;
    double scale = 1.0;
};

std::optional<PeerWindow> peerWindowOf (juce::Component& topLevel)
{
    auto* peer = topLevel.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return std::nullopt;
    return PeerWindow{windowSystem->getDisplay(),
                      (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(),
                      std::max (0.01, peer->getPlatformScaleFactor())};
}

/** A window's place in its parent and its size, in the display's physical pixels. */
struct Box
{
    int x = 0, y = 0, width = 0, height = 0, border = 0;
};

std::optional<Box> boxOf (::Display* display, ::Window window)
{
    ::Window ignoredRoot = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (juce::X11Symbols::getInstance()->xGetGeometry (display, (::Drawable) window, &ignoredRoot, &x, &y,
                                                       &width, &height, &border, &depth) == 0)
        return std::nullopt;
    return Box{x, y, (int) width, (int) height, (int) border};
}

/** The four _NET_FRAME_EXTENTS (left, right, top, bottom) a window manager put on `window`, if
    any. */
std::optional<std::array<long, 4>> frameExtentsOf (::Display* display, ::Window window)
{
    using juce::XWindowSystemUtilities::Atoms;
    using juce::XWindowSystemUtilities::GetXProperty;
    const auto atom = Atoms::getIfExists (display, "_NET_FRAME_EXTENTS");
    if (atom == None)
        return std::nullopt;
    GetXProperty extents (display, window, atom, 0, 4, false, XA_CARDINAL);
    if (!extents.success || extents.numItems != 4 || extents.actualFormat != 32)
        return std::nullopt;
    // Format-32 properties arrive as longs, whatever their width.
    const auto* v = reinterpret_cast<const unsigned long*> (extents.data);
    return std::array<long, 4>{(long) v[0], (long) v[1], (long) v[2], (long) v[3]};
}

/** Whether a window manager manages `window` as a top-level window of its own (WM_STATE). */
bool isManagedTopLevel (::Display* display, ::Window window)
{
    using juce::XWindowSystemUtilities::Atoms;
    using juce::XWindowSystemUtilities::GetXProperty;
    const auto atom = Atoms::getIfExists (display, "WM_STATE");
    if (atom == None)
        return false;
    GetXProperty state (display, window, atom, 0, 2, false, atom);
    return state.success && state.numItems > 0;
}
} // namespace

std::optional<juce::Point<int>> hostAreaAround (juce::Component& topLevel)
{
    const auto peerWindow = peerWindowOf (topLevel);
    if (!peerWindow.has_value())
        return std::nullopt;
    const auto [display, window, scale] = *peerWindow;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto parent = parentOf (display, window);
    if (!parent.has_value() || *parent == 0)
        return std::nullopt;

    // Both in the display's physical pixels: the window's offset inside its parent, and the
    // parent's size.
    const auto own = boxOf (display, window);
    const auto around = boxOf (display, *parent);
    if (!own.has_value() || !around.has_value())
        return std::nullopt;

    const auto toLogical = [scale = scale] (int physical)
    { return static_cast<int> (std::floor (physical / scale)); };
    return juce::Point<int> (toLogical (around->width - own->x), toLogical (around->height - own->y));
}

std::optional<juce::BorderSize<int>> hostFrameAround (juce::Component& topLevel)
{
    const auto peerWindow = peerWindowOf (topLevel);
    if (!peerWindow.has_value())
        return std::nullopt;
    const auto [display, window, scale] = *peerWindow;

    auto* x11 = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // In the display's physical pixels: the area the plug-in's window is given, then the
    // outermost window around it (the one the root holds: a window manager's frame, or the
    // host's window itself).
    const auto own = boxOf (display, window);
    const auto firstParent = parentOf (display, window);
    if (!own.has_value() || !firstParent.has_value())
        return std::nullopt;
    juce::Point<int> area (own->width, own->height);
    if (*firstParent != 0 && !isManagedTopLevel (display, window))
    {
        const auto parent = boxOf (display, *firstParent);
        if (!parent.has_value())
            return std::nullopt;
        // A host's window that has not caught up with the plug-in's yet (JUCE's own LV2 host
        // gives it a 1 x 1 window at first) still holds it: never less than the plug-in's window.
        area = {std::max (own->width, parent->width - own->x),
                std::max (own->height, parent->height - own->y)};
    }
    ::Window outermost = window;
    for (auto parent = firstParent; parent.has_value() && *parent != 0;
         parent = parentOf (display, outermost))
        outermost = *parent;
    const auto outer = boxOf (display, outermost);
    if (!outer.has_value())
        return std::nullopt;
    // Both on the root: the outermost window with its own border (its place is its border's
    // corner), and the plug-in's window inside it.
    juce::Rectangle<int> outerBox (outer->x, outer->y, outer->width + 2 * outer->border,
                                   outer->height + 2 * outer->border);
    int left = 0, top = 0;
    ::Window child = 0;
    if (x11->xTranslateCoordinates (display, window, x11->xDefaultRootWindow (display), 0, 0, &left, &top,
                                    &child) == 0)
        return std::nullopt;
    if (const auto extents = frameExtentsOf (display, outermost))
        outerBox = juce::BorderSize<int> ((int) (*extents)[2], (int) (*extents)[0], (int) (*extents)[3],
                                          (int) (*extents)[1])
                       .addedTo (outerBox);
    const juce::Rectangle<int> given (left, top, area.x, area.y);

    const auto toLogical = [scale = scale] (int physical)
    { return std::max (0, static_cast<int> (std::ceil (physical / scale))); };
    return juce::BorderSize<int> (toLogical (given.getY() - outerBox.getY()),
                                  toLogical (given.getX() - outerBox.getX()),
                                  toLogical (outerBox.getBottom() - given.getBottom()),
                                  toLogical (outerBox.getRight() - given.getRight()));
}

std::optional<juce::Point<int>> screenPositionOf (juce::Component& topLevel)
{
    const auto peerWindow = peerWindowOf (topLevel);
    if (!peerWindow.has_value())
        return std::nullopt;
    const auto [display, window, scale] = *peerWindow;

    auto* x11 = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto root = x11->xDefaultRootWindow (display);
    int x = 0, y = 0;
    ::Window child = 0;
    if (x11->xTranslateCoordinates (display, window, root, 0, 0, &x, &y, &child) == 0)
        return std::nullopt;
    return juce::Desktop::getInstance().getDisplays().physicalToLogical (juce::Point<int> (x, y));
}

bool isViewableOnScreen (juce::Component& topLevel)
{
    const auto peerWindow = peerWindowOf (topLevel);
    if (!peerWindow.has_value())
        return false;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    XWindowAttributes attributes{};
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (peerWindow->display, peerWindow->window,
                                                               &attributes) == 0)
        return false;
    return attributes.map_state == IsViewable;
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
void giveSizeHints (juce::Component& topLevel, juce::Point<int> minimum, juce::Point<int> asked,
                    juce::Point<int> maximum)
{
    const auto peerWindow = peerWindowOf (topLevel);
    if (!peerWindow.has_value())
        return;
    const auto [display, window, scale] = *peerWindow;
    const auto toPhysical = [scale = scale] (int logical)
    { return std::max (1, static_cast<int> (std::lround (logical * scale))); };
    const int width = toPhysical (asked.x), height = toPhysical (asked.y);
    const int minWidth = std::min (width, toPhysical (minimum.x));
    const int minHeight = std::min (height, toPhysical (minimum.y));
    const auto bounds = topLevel.getPeer()->getBounds();

    const int maxWidth = std::max (width, toPhysical (maximum.x));
    const int maxHeight = std::max (height, toPhysical (maximum.y));

    auto* x11 = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // Written only when the window's hints are not these already: JUCE replaces them whenever
    // it places the window, with no word to the window's listeners when the size stays (the
    // VST3 wrapper's onSize places it again so), and the rack looks at them whenever the
    // display says they changed, its own writes among them.
    {
        const juce::XWindowSystemUtilities::GetXProperty now (display, window, XA_WM_NORMAL_HINTS, 0, 18,
                                                              false, XA_WM_SIZE_HINTS);
        // The property's 18 longs: flags, x, y, width, height, the minimum, the maximum, the
        // steps, the aspects, the base size and the gravity.
        const auto* v = reinterpret_cast<const long*> (now.data);
        const long wanted = PMinSize | PMaxSize | PBaseSize;
        if (now.success && now.actualFormat == 32 && now.numItems >= 17 && (v[0] & wanted) == wanted &&
            v[5] == minWidth && v[6] == minHeight && v[7] == maxWidth && v[8] == maxHeight &&
            v[15] == width && v[16] == height)
            return;
    }
    auto* hints = x11->xAllocSizeHints();
    if (hints == nullptr)
        return;
    // Where JUCE places the window and the size it gives it, as JUCE writes them; then the
    // smallest, the size asked as the base size, and the largest.
    hints->flags = USSize | USPosition | PMinSize | PMaxSize | PBaseSize;
    hints->x = static_cast<int> (std::lround (bounds.getX() * scale));
    hints->y = static_cast<int> (std::lround (bounds.getY() * scale));
    hints->width = toPhysical (bounds.getWidth());
    hints->height = toPhysical (bounds.getHeight());
    hints->min_width = minWidth;
    hints->min_height = minHeight;
    hints->base_width = width;
    hints->base_height = height;
    hints->max_width = maxWidth;
    hints->max_height = maxHeight;
    x11->xSetWMNormalHints (display, window, hints);
    x11->xFree (hints);
    // The host reads them on a connection of its own, as it lays out its window next.
    x11->xFlush (display);
}
#else
void giveSizeHints (juce::Component& topLevel, juce::Point<int> minimum, juce::Point<int> asked,
                    juce::Point<int> maximum)
{
    juce::ignoreUnused (topLevel, minimum, asked, maximum);
}

std::optional<juce::Point<int>> hostAreaAround (juce::Component& topLevel)
{
    juce::ignoreUnused (topLevel);
    return std::nullopt;
}

std::optional<juce::BorderSize<int>> hostFrameAround (juce::Component& topLevel)
{
    juce::ignoreUnused (topLevel);
    return std::nullopt;
}

std::optional<juce::Point<int>> screenPositionOf (juce::Component& topLevel)
{
    juce::ignoreUnused (topLevel);
    return std::nullopt;
}

bool isViewableOnScreen (juce::Component& topLevel)
{
    return topLevel.isShowing();
}

juce::Rectangle<int> userAreaOf (const juce::Displays::Display& display)
{
    return display.userArea;
}
#endif

} // namespace qb::rack::ui
