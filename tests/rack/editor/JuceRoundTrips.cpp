#include "tests/rack/editor/JuceRoundTrips.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

#include "rack/editor/JuceX11.h"

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>

namespace
{
std::atomic<long> roundTrips{0};

::Display* jucesDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

using Reply = int (*) (::Display*, void*, int, int);
} // namespace

// The X library's own routine (Xlibint.h), which every request with an answer calls to wait for
// it; the library calls it through its symbol table, so this definition, exported, is the one
// it finds. The answer's type is left opaque.
extern "C" int _XReply (::Display* display, void* reply, int extra, int discard);
extern "C" int _XReply (::Display* display, void* reply, int extra, int discard)
{
    static const auto next = reinterpret_cast<Reply> (dlsym (RTLD_NEXT, "_XReply"));
    if (display != nullptr && display == jucesDisplay())
        roundTrips.fetch_add (1, std::memory_order_relaxed);
    return next != nullptr ? next (display, reply, extra, discard) : 0;
}

namespace qb::test
{
long juceRoundTrips()
{
    return roundTrips.load (std::memory_order_relaxed);
}

long juceRequests()
{
    auto* display = jucesDisplay();
    if (display == nullptr)
        return 0;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // The serial number the next request will carry.
    return (long) XNextRequest (display) - 1;
}

bool countsJuceRoundTrips()
{
    auto* display = jucesDisplay();
    if (display == nullptr)
        return false;
    const auto before = juceRoundTrips();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xSync (display, False);
    return juceRoundTrips() > before;
}
} // namespace qb::test
#else
namespace qb::test
{
long juceRoundTrips()
{
    return 0;
}

long juceRequests()
{
    return 0;
}

bool countsJuceRoundTrips()
{
    return false;
}
} // namespace qb::test
#endif
