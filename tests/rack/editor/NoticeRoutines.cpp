/*
 * Swaps a counting converter into the X connection's event table and keeps the count and the
 * converter it displaced in two atomics; builds for other platforms get stubs that do nothing and
 * return 0.
 */
#include "tests/rack/editor/NoticeRoutines.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

#include "rack/editor/JuceX11.h"

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>

namespace
{
using WireToEvent = Bool (*) (::Display*, XEvent*, void*);
using SetWireToEvent = WireToEvent (*) (::Display*, int, WireToEvent);

std::atomic<WireToEvent> replaced{nullptr};
std::atomic<long> handed{0};

Bool chained (::Display* display, XEvent* event, void* wire)
{
    handed.fetch_add (1, std::memory_order_relaxed);
    const auto next = replaced.load();
    // False tells Xlib not to queue the event.
    return next != nullptr ? next (display, event, wire) : False;
}
} // namespace

namespace qb::test
{
void chainOverPropertyNotices()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    // Looked up at run time, so a process without this symbol is left unchanged.
    const auto set = reinterpret_cast<SetWireToEvent> (dlsym (RTLD_DEFAULT, "XESetWireToEvent"));
    if (set == nullptr)
        return;
    // Held over both swap and store, so no other thread converts an event while `replaced` is
    // still null.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    replaced.store (set (display, PropertyNotify, chained));
}

long chainedPropertyNotices()
{
    return handed.load (std::memory_order_relaxed);
}
} // namespace qb::test
#else
namespace qb::test
{
void chainOverPropertyNotices() {}

long chainedPropertyNotices()
{
    return 0;
}
} // namespace qb::test
#endif
