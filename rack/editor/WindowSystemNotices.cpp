#include "rack/editor/WindowSystemNotices.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

#include "rack/editor/JuceX11.h"

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>
#endif

namespace qb::rack::ui
{
#if JUCE_LINUX || JUCE_BSD
/** What the notices' routines do with a follower. */
struct ViewableNoticesAccess
{
    /** Wakes `f` when `window` is its window or one around it (while the connection is locked). */
    static void wakeIfAround (ViewableNotices& f, unsigned long window, bool parentChanged, bool destroyed)
    {
        if (std::find (f.around.begin(), f.around.end(), window) == f.around.end())
            return;
        f.parentsChanged = f.parentsChanged || parentChanged;
        // Nothing more is asked about a window gone (JUCE takes a window off the desktop without
        // telling its children; a host destroys its own window around the plug-in's).
        f.windowGone = f.windowGone || (destroyed && (window == f.window || f.window == 0));
        f.triggerAsyncUpdate();
    }

    /** Counts a placing of `f`'s outermost window when `c` (reported to the root) says it moved
        and kept its size (while the connection is locked). */
    static void notePlacing (ViewableNotices& f, const XConfigureEvent& c)
    {
        auto& known = f.outermost;
        if (known.window == 0 || c.window != known.window)
            return;
        const bool keptItsSize = c.width == known.width && c.height == known.height;
        const bool moved = c.x != known.x || c.y != known.y;
        if (keptItsSize && moved)
            f.placed.fetch_add (1, std::memory_order_relaxed);
        known = {c.window, c.x, c.y, c.width, c.height};
    }
};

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
    // The slot's new fields never show before the count that says the slot is being written
    // again (a reader that sees one of them sees that count when it looks again).
    std::atomic_thread_fence (std::memory_order_release);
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

/** The followers of windows (ViewableNotices), and the windows around theirs whose notices only
    they asked for on JUCE's connection (JUCE never did: they are not its windows). Both read by
    the routines and written on the message thread, each only while the connection is locked. */
std::vector<ViewableNotices*> followers;
std::vector<unsigned long> watchedForFollowers;

bool watchedOnlyForFollowers (unsigned long window)
{
    return std::find (watchedForFollowers.begin(), watchedForFollowers.end(), window) !=
           watchedForFollowers.end();
}

/** The window the notice is about, and whether its parent changed or it went. */
unsigned long subjectOf (const XEvent& event, bool& parentChanged)
{
    parentChanged = event.type == ReparentNotify || event.type == DestroyNotify;
    switch (event.type)
    {
        case MapNotify:
            return event.xmap.window;
        case UnmapNotify:
            return event.xunmap.window;
        case ReparentNotify:
            return event.xreparent.window;
        case DestroyNotify:
            return event.xdestroywindow.window;
        case ConfigureNotify:
            return event.xconfigure.window;
        default:
            return 0;
    }
}

/** Wakes the followers of the window a notice is about and of those it lies in. False when the
    notice is one JUCE never asked for (a host's window watched for the followers alone): the
    X library then drops it, and JUCE never sees it (JUCE asks the display about the windows
    around each of its own for every ConfigureNotify of a window it does not know). */
bool noteAround (const XEvent& event)
{
    bool parentChanged = false;
    const auto subject = subjectOf (event, parentChanged);
    if (subject == 0)
        return true;
    if (event.type != ConfigureNotify)
        for (auto* f : followers)
            ViewableNoticesAccess::wakeIfAround (*f, subject, parentChanged, event.type == DestroyNotify);
    else if (event.xconfigure.event != event.xconfigure.window)
        for (auto* f : followers)
            ViewableNoticesAccess::notePlacing (*f, event.xconfigure);
    const bool onlyOurs = event.xany.window == subject && watchedOnlyForFollowers (subject);
    if (onlyOurs && event.type == DestroyNotify)
        watchedForFollowers.erase (
            std::remove (watchedForFollowers.begin(), watchedForFollowers.end(), subject),
            watchedForFollowers.end());
    return !onlyOurs;
}

Bool takePropertyNotify (::Display* display, XEvent* event, void* wire)
{
    const auto before = propertyBefore.load();
    const Bool kept = before != nullptr ? before (display, event, wire) : False;
    if (kept && event->type == PropertyNotify && event->xproperty.atom == XA_WM_NORMAL_HINTS)
    {
        const auto n = hintChanges.load (std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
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
    return noteAround (*event) ? kept : False;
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
    if (!kept)
        return kept;
    notePopup (display, *event);
    return noteAround (*event) ? kept : False;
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

/** Puts `ours` on `display` for `type`, keeping the routine that was there. */
void take (SetWireToEvent set, ::Display* display, int type, WireToEvent ours,
           std::atomic<WireToEvent>& before)
{
    before.store (set (display, type, ours));
}

/** Marks the connections whose routines are ours: an entry of the connection's own (client-side)
    table, which goes with the connection when it closes, so a later connection at the same
    address is taken anew. Once per connection: a routine set over ours later (another library's,
    chaining back to ours) must never be saved as the one ours hands on to, nor taken out. */
bool markFollowed (::Display* display)
{
    auto* x11 = juce::X11Symbols::getInstance();
    static const auto mark = (XContext) x11->xrmUniqueQuark();
    const auto root = x11->xDefaultRootWindow (display);
    XPointer found = nullptr;
    if (x11->xFindContext (display, root, mark, &found) == 0)
        return false;
    static char followed = 0;
    x11->xSaveContext (display, root, mark, &followed);
    return true;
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
    if (!markFollowed (display))
        return;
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
    complete = now - seen < kRememberedLeftAreas;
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
    // Overwritten while read, or being overwritten (the slot of the count looked at is written
    // before the count grows): not all of it is known. The slot reads come before the look.
    std::atomic_thread_fence (std::memory_order_acquire);
    complete = complete && areasLeft.load (std::memory_order_relaxed) - seen < kRememberedLeftAreas;
    seen = now;
    return left;
}

ViewableNotices::ViewableNotices (std::function<void()> onChange)
    : changed (std::move (onChange))
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::XWindowSystemUtilities::ScopedXLock lock;
    followers.push_back (this);
}

ViewableNotices::~ViewableNotices()
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::XWindowSystemUtilities::ScopedXLock lock;
    followers.erase (std::remove (followers.begin(), followers.end(), this), followers.end());
    cancelPendingUpdate();
}

void ViewableNotices::follow (juce::pointer_sized_uint nativeWindow)
{
    if (nativeWindow == window)
        return;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        window = nativeWindow;
        windowGone = false;
    }
    windowSystemNotices::follow();
    lookAgain (true);
}

void ViewableNotices::handleAsyncUpdate()
{
    const auto was = viewable;
    bool parentsToo = false;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        parentsToo = std::exchange (parentsChanged, false);
    }
    lookAgain (parentsToo);
    if (viewable != was && changed)
        changed();
}

void ViewableNotices::lookAgain (bool parentsToo)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (windowGone)
    {
        window = 0;
        around.clear();
        outermost = {};
        viewable = false;
        return;
    }
    if (display == nullptr || window == 0)
    {
        around.clear();
        outermost = {};
        viewable = true;
        return;
    }
    auto* x11 = juce::X11Symbols::getInstance();
    if (parentsToo)
    {
        // The notices read meanwhile (in the answers' stream) still find the windows known
        // before; what they told is in the answer that ends this.
        std::vector<unsigned long> found{(unsigned long) window};
        constexpr int kDeepest = 64;
        for (auto w = (::Window) window; (int) found.size() < kDeepest;)
        {
            ::Window root = 0, parent = 0;
            ::Window* children = nullptr;
            unsigned int count = 0;
            if (x11->xQueryTree (display, w, &root, &parent, &children, &count) == 0)
                break;
            if (children != nullptr)
                x11->xFree (children);
            if (parent == 0 || parent == root)
                break;
            found.push_back (parent);
            // JUCE's own windows (the Standalone's, another instance's) have their notices.
            ::XWindowAttributes attributes{};
            if (!madeBy (display, parent) && !watchedOnlyForFollowers (parent) &&
                x11->xGetWindowAttributes (display, parent, &attributes) != 0 &&
                (attributes.your_event_mask & StructureNotifyMask) == 0)
            {
                x11->xSelectInput (display, parent, attributes.your_event_mask | StructureNotifyMask);
                watchedForFollowers.push_back (parent);
            }
            w = parent;
        }
        around = std::move (found);
        // Where the outermost window is now: its notices from here on say how it moves. One
        // found anew (a window manager's new frame) is no placing.
        if (const auto outer = (::Window) around.back(); outermost.window != outer)
        {
            ::XWindowAttributes placedNow{};
            outermost = x11->xGetWindowAttributes (display, outer, &placedNow) != 0
                            ? Outermost{outer, placedNow.x, placedNow.y, placedNow.width, placedNow.height}
                            : Outermost{};
        }
    }
    ::XWindowAttributes attributes{};
    // A window gone with the host's: not viewable (its error reaches nobody, WindowSystemErrors.h).
    viewable = x11->xGetWindowAttributes (display, (::Window) window, &attributes) != 0 &&
               attributes.map_state == IsViewable;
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
    bool changed = now - seen >= kRememberedHintChanges;
    for (auto n = seen; !changed && n < now; ++n)
        changed = hintChangeWindows[n % kRememberedHintChanges].load (std::memory_order_relaxed) == window;
    // Overwritten while read, or being overwritten: taken as a change. The slot reads come
    // before the look.
    std::atomic_thread_fence (std::memory_order_acquire);
    changed = changed || hintChanges.load (std::memory_order_relaxed) - seen >= kRememberedHintChanges;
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

ViewableNotices::ViewableNotices (std::function<void()> onChange)
    : changed (std::move (onChange))
{
}

ViewableNotices::~ViewableNotices() = default;

void ViewableNotices::follow (juce::pointer_sized_uint nativeWindow)
{
    window = nativeWindow;
}

void ViewableNotices::handleAsyncUpdate() {}

void ViewableNotices::lookAgain (bool) {}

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
