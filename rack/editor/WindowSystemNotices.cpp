#include "rack/editor/WindowSystemNotices.h"

#include <array>
#include <atomic>

#include "rack/editor/JuceX11.h"

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>
#endif

namespace qb::rack::ui
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
/** A connection's routine for one event type, turning the event from the wire into the form its
    readers get; False drops it (the X library's XESetWireToEvent, Xlibint.h, whose macros are
    kept out; the wire form is left opaque). */
using WireToEvent = Bool (*) (::Display*, XEvent*, void*);
using SetWireToEvent = WireToEvent (*) (::Display*, int, WireToEvent);

/** The routines that were there before ours, which ours hand each event to. */
std::atomic<WireToEvent> propertyBefore{nullptr};
std::atomic<WireToEvent> configureBefore{nullptr};

/** The windows whose size hints changed last, as a ring: `hintChanges` counts them all, the
    window of change n is in slot n % size. One thread at a time writes: the one reading the
    connection, which the X library holds locked meanwhile. */
constexpr std::size_t kRememberedHintChanges = 64;
std::array<std::atomic<unsigned long>, kRememberedHintChanges> hintChangeWindows{};
std::atomic<std::uint64_t> hintChanges{0};

std::atomic<std::uint64_t> moves{0};
std::atomic<std::uint64_t> maps{0};

/** A window JUCE's connection made that the root holds (a menu's, a tooltip's, a popup's, a
    dialog's where no window manager framed it), as the display last placed it, in its physical
    pixels. Read and written only by the routines, which one thread at a time runs. */
struct Popup
{
    unsigned long window = 0;
    int x = 0, y = 0, width = 0, height = 0;
    bool mapped = false;
};
constexpr std::size_t kRememberedPopups = 32;
std::array<Popup, kRememberedPopups> popups{};
std::size_t nextPopupSlot = 0;

/** The areas such windows left (unmapped, moved or shrunk, or framed by a window manager), as a
    ring like the hints' changes:
    each field written before the count that publishes it. */
struct LeftArea
{
    std::atomic<unsigned long> window{0};
    std::atomic<int> x{0}, y{0}, width{0}, height{0};
};
constexpr std::size_t kRememberedLeftAreas = 64;
std::array<LeftArea, kRememberedLeftAreas> leftAreas{};
std::atomic<std::uint64_t> areasLeft{0};

/** Whether JUCE's connection made `window` (its identifiers carry the connection's base). The
    base and mask are the third and fourth identifiers of the X library's display record
    (resource_base, resource_mask in Xlibint.h). */
bool madeBy (::Display* display, unsigned long window)
{
    const auto* d = reinterpret_cast<_XPrivDisplay> (display);
    return (window & ~d->private4) == d->private3;
}

Popup* popupOf (unsigned long window)
{
    for (auto& p : popups)
        if (p.window == window)
            return &p;
    return nullptr;
}

void noteLeft (unsigned long window, int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    const auto n = areasLeft.load (std::memory_order_relaxed);
    auto& slot = leftAreas[n % kRememberedLeftAreas];
    slot.window.store (window, std::memory_order_relaxed);
    slot.x.store (x, std::memory_order_relaxed);
    slot.y.store (y, std::memory_order_relaxed);
    slot.width.store (width, std::memory_order_relaxed);
    slot.height.store (height, std::memory_order_relaxed);
    areasLeft.store (n + 1, std::memory_order_release);
}

/** A notice reported to the parent of the window it is about (the root, where JUCE asks for
    them) about a window JUCE's connection made. */
void notePopup (::Display* display, const XEvent& event)
{
    switch (event.type)
    {
        case ConfigureNotify:
        {
            const auto& c = event.xconfigure;
            if (c.event == c.window || !madeBy (display, c.window))
                return;
            auto* p = popupOf (c.window);
            if (p == nullptr)
            {
                p = &popups[nextPopupSlot];
                nextPopupSlot = (nextPopupSlot + 1) % kRememberedPopups;
                *p = Popup{c.window};
            }
            const auto width = c.width + 2 * c.border_width, height = c.height + 2 * c.border_width;
            // Grown where it was, it left nothing; else the whole of where it was, which the
            // window's own new place then covers again.
            const bool grownInPlace = c.x <= p->x && c.y <= p->y && c.x + width >= p->x + p->width &&
                                      c.y + height >= p->y + p->height;
            if (p->mapped && !grownInPlace)
                noteLeft (p->window, p->x, p->y, p->width, p->height);
            p->x = c.x;
            p->y = c.y;
            p->width = width;
            p->height = height;
            return;
        }
        case MapNotify:
            if (event.xmap.event != event.xmap.window && !event.xmap.override_redirect)
                maps.fetch_add (1, std::memory_order_relaxed);
            if (event.xmap.event != event.xmap.window)
                if (auto* p = popupOf (event.xmap.window))
                    p->mapped = true;
            return;
        case UnmapNotify:
            if (event.xunmap.event != event.xunmap.window)
                if (auto* p = popupOf (event.xunmap.window); p != nullptr && p->mapped)
                {
                    p->mapped = false;
                    noteLeft (p->window, p->x, p->y, p->width, p->height);
                }
            return;
        case ReparentNotify:
            // Framed by a window manager (unmapped first, if it was mapped): the root no longer
            // holds it, and its notices come no more.
            if (event.xreparent.event != event.xreparent.window)
                if (auto* p = popupOf (event.xreparent.window))
                    *p = Popup{};
            return;
        case DestroyNotify:
            if (event.xdestroywindow.event != event.xdestroywindow.window)
                if (auto* p = popupOf (event.xdestroywindow.window))
                    *p = Popup{};
            return;
        default:
            return;
    }
}

Bool takePropertyNotify (::Display* display, XEvent* event, void* wire)
{
    const auto before = propertyBefore.load();
    const Bool kept = before != nullptr ? before (display, event, wire) : False;
    if (kept && event->type == PropertyNotify && event->xproperty.atom == XA_WM_NORMAL_HINTS)
    {
        const auto n = hintChanges.load (std::memory_order_relaxed);
        hintChangeWindows[n % kRememberedHintChanges].store (event->xproperty.window,
                                                             std::memory_order_relaxed);
        hintChanges.store (n + 1, std::memory_order_release);
    }
    return kept;
}

Bool takeConfigureNotify (::Display* display, XEvent* event, void* wire)
{
    const auto before = configureBefore.load();
    const Bool kept = before != nullptr ? before (display, event, wire) : False;
    if (!kept || event->type != ConfigureNotify)
        return kept;
    // Reported to a window's parent (the root, where JUCE asks for them), not to the window
    // itself; a window the window manager leaves alone is a menu's, a tooltip's or a popup's.
    if (event->xconfigure.event != event->xconfigure.window && !event->xconfigure.override_redirect)
        moves.fetch_add (1, std::memory_order_relaxed);
    notePopup (display, *event);
    return kept;
}

/** The routines that were there before ours for a window's mapping, unmapping and end. */
std::atomic<WireToEvent> mapBefore{nullptr};
std::atomic<WireToEvent> unmapBefore{nullptr};
std::atomic<WireToEvent> destroyBefore{nullptr};
std::atomic<WireToEvent> reparentBefore{nullptr};

template<std::atomic<WireToEvent>& before>
Bool takePopupNotify (::Display* display, XEvent* event, void* wire)
{
    const auto next = before.load();
    const Bool kept = next != nullptr ? next (display, event, wire) : False;
    if (kept)
        notePopup (display, *event);
    return kept;
}

/** The X library's setter, from the copy JUCE has loaded; null when that is not loaded. */
SetWireToEvent findSetWireToEvent()
{
    static const SetWireToEvent found = []
    {
        auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        if (x11 == nullptr)
            return SetWireToEvent{nullptr};
        auto* set = reinterpret_cast<SetWireToEvent> (dlsym (x11, "XESetWireToEvent"));
        dlclose (x11);
        return set;
    }();
    return found;
}

/** Puts `ours` on `display` for `type`, keeping the routine that was there unless that is ours
    already (set on the same connection before). */
void take (SetWireToEvent set, ::Display* display, int type, WireToEvent ours,
           std::atomic<WireToEvent>& before)
{
    const auto was = set (display, type, ours);
    if (was != ours)
        before.store (was);
}
} // namespace

namespace windowSystemNotices
{
void follow()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    const auto set = findSetWireToEvent();
    if (display == nullptr || set == nullptr)
        return;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    take (set, display, PropertyNotify, takePropertyNotify, propertyBefore);
    take (set, display, ConfigureNotify, takeConfigureNotify, configureBefore);
    take (set, display, MapNotify, takePopupNotify<mapBefore>, mapBefore);
    take (set, display, UnmapNotify, takePopupNotify<unmapBefore>, unmapBefore);
    take (set, display, DestroyNotify, takePopupNotify<destroyBefore>, destroyBefore);
    take (set, display, ReparentNotify, takePopupNotify<reparentBefore>, reparentBefore);
}

std::uint64_t screenMoves() noexcept
{
    return moves.load (std::memory_order_relaxed);
}

std::uint64_t screenMaps() noexcept
{
    return maps.load (std::memory_order_relaxed);
}
} // namespace windowSystemNotices

std::optional<juce::Point<int>> placeOnScreen (juce::Component& topLevel)
{
    auto* peer = topLevel.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (peer == nullptr || display == nullptr)
        return std::nullopt;
    auto* x11 = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    int x = 0, y = 0;
    ::Window child = 0;
    if (x11->xTranslateCoordinates (display, window, x11->xDefaultRootWindow (display), 0, 0, &x, &y,
                                    &child) == False)
        return std::nullopt;
    return juce::Desktop::getInstance().getDisplays().physicalToLogical (juce::Point<int> (x, y));
}

OwnWindowNotices::OwnWindowNotices()
    : seen (areasLeft.load (std::memory_order_acquire))
{
}

std::vector<OwnWindowNotices::Left> OwnWindowNotices::take (bool& complete)
{
    std::vector<Left> left;
    const auto now = areasLeft.load (std::memory_order_acquire);
    complete = now - seen <= kRememberedLeftAreas;
    if (complete)
        for (auto n = seen; n < now; ++n)
        {
            const auto& slot = leftAreas[n % kRememberedLeftAreas];
            const juce::Rectangle<int> physical (
                slot.x.load (std::memory_order_relaxed), slot.y.load (std::memory_order_relaxed),
                slot.width.load (std::memory_order_relaxed), slot.height.load (std::memory_order_relaxed));
            left.push_back ({(juce::pointer_sized_uint) slot.window.load (std::memory_order_relaxed),
                             juce::Desktop::getInstance().getDisplays().physicalToLogical (physical)});
        }
    // Overwritten while read: not all of it is known.
    complete = complete && areasLeft.load (std::memory_order_acquire) - seen <= kRememberedLeftAreas;
    seen = now;
    return left;
}

bool SizeHintsNotices::changedFor (juce::Component& topLevel)
{
    auto* peer = topLevel.getPeer();
    if (peer == nullptr)
        return false;
    const auto now = hintChanges.load (std::memory_order_acquire);
    const auto nativeWindow = (juce::pointer_sized_uint) peer->getNativeHandle();
    if (nativeWindow != window)
    {
        window = nativeWindow;
        seen = now;
        return true;
    }
    bool changed = now - seen > kRememberedHintChanges;
    for (auto n = seen; !changed && n < now; ++n)
        changed = hintChangeWindows[n % kRememberedHintChanges].load (std::memory_order_relaxed) == window;
    // Overwritten while read: taken as a change.
    changed = changed || hintChanges.load (std::memory_order_acquire) - seen > kRememberedHintChanges;
    seen = now;
    return changed;
}
#else
namespace windowSystemNotices
{
void follow() {}

std::uint64_t screenMoves() noexcept
{
    return 0;
}

std::uint64_t screenMaps() noexcept
{
    return 0;
}
} // namespace windowSystemNotices

std::optional<juce::Point<int>> placeOnScreen (juce::Component& topLevel)
{
    juce::ignoreUnused (topLevel);
    return std::nullopt;
}

OwnWindowNotices::OwnWindowNotices() = default;

std::vector<OwnWindowNotices::Left> OwnWindowNotices::take (bool& complete)
{
    complete = true;
    return {};
}

bool SizeHintsNotices::changedFor (juce::Component& topLevel)
{
    juce::ignoreUnused (topLevel);
    return false;
}
#endif
} // namespace qb::rack::ui
