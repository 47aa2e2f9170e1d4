#include "rack/editor/WindowSystemErrors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

#include "rack/editor/JuceX11.h"

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xproto.h>
#include <dlfcn.h>
#endif

namespace qb::rack::ui
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
/** A connection's routine for one error code, converting the error from the wire before any
    handler sees it; False drops it (the X library's XESetWireToError, Xlibint.h, whose macros
    are kept out). */
using WireToError = Bool (*) (::Display*, XErrorEvent*, xError*);
using SetWireToError = WireToError (*) (::Display*, int, WireToError);

/** The largest error code the protocol carries (one byte). */
constexpr int kLastErrorCode = 255;

std::atomic<ScopedWindowSystemErrors::Witness> witness{nullptr};

Bool takeError (::Display*, XErrorEvent* event, xError*)
{
    if (const auto w = witness.load())
        w ((int) event->error_code, (int) event->request_code, (int) event->minor_code);
    return False;
}

/** The X library's setter, from the copy JUCE has loaded (it is not one of JUCE's symbols); null
    when that is not loaded. JUCE holds the library while its connection is open. */
SetWireToError findSetWireToError()
{
    auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (x11 == nullptr)
        return nullptr;
    auto* set = reinterpret_cast<SetWireToError> (dlsym (x11, "XESetWireToError"));
    dlclose (x11);
    return set;
}
} // namespace

ScopedWindowSystemErrors::ScopedWindowSystemErrors()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    const auto set = findSetWireToError();
    if (set == nullptr)
        return;
    // Every code, each time a window is made: an extension the connection starts using later
    // sets routines of its own for its error codes, over ours.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    for (int code = 1; code <= kLastErrorCode; ++code)
        set (display, code, takeError);
}

ScopedWindowSystemErrors::~ScopedWindowSystemErrors() = default;

ScopedWindowSystemErrors::Witness ScopedWindowSystemErrors::setWitness (Witness w)
{
    return witness.exchange (w);
}
#else
ScopedWindowSystemErrors::ScopedWindowSystemErrors() = default;
ScopedWindowSystemErrors::~ScopedWindowSystemErrors() = default;

ScopedWindowSystemErrors::Witness ScopedWindowSystemErrors::setWitness (Witness)
{
    return nullptr;
}
#endif

} // namespace qb::rack::ui
