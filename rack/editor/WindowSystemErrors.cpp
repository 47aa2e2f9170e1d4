#include "rack/editor/WindowSystemErrors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

#include "rack/editor/JuceX11.h"

namespace qb::rack::ui
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
using Handler = int (*) (::Display*, XErrorEvent*);

/** The handler's state. Written on the message thread; read by the handler on whichever thread
    reads a connection (the host's own, for the host's errors), hence atomics. */
struct Shield
{
    /** Rack windows alive. */
    int holders = 0;
    /** Whether our handler is in the X library's chain: installed by us and not given back. */
    bool inChain = false;
    std::atomic<Handler> previous{nullptr};
    /** JUCE's connection while errors on it are ours; null otherwise (everything passes on). */
    std::atomic<::Display*> display{nullptr};
    std::atomic<ScopedWindowSystemErrors::Witness> witness{nullptr};
};

Shield& shield()
{
    static Shield s;
    return s;
}

int takeError (::Display* display, XErrorEvent* event)
{
    auto& s = shield();
    if (display != nullptr && display == s.display.load())
    {
        if (const auto witness = s.witness.load())
            witness ((int) event->error_code, (int) event->request_code, (int) event->minor_code);
        return 0;
    }
    if (const auto previous = s.previous.load())
        return previous (display, event);
    return 0;
}

/** Gives the previous handler back once every request made so far on JUCE's connection has been
    answered (an error of ours reported late reaches ours, not the host's). */
void giveBack()
{
    auto& s = shield();
    if (!s.inChain)
        return;
    auto* x11 = juce::X11Symbols::getInstance();
    if (auto* display = s.display.load())
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x11->xSync (display, False);
    }
    s.display = nullptr;
    const auto current = x11->xSetErrorHandler (s.previous.load());
    if (current == takeError)
    {
        s.inChain = false;
        return;
    }
    // Another handler was set over ours and may forward to it: it stays, and ours passes every
    // error on from now.
    x11->xSetErrorHandler (current);
}

/** Gives the handler back on the message loop's next turn, when no JUCE window is left (the
    wrapper destroys the plug-in's X window after the editor), and at JUCE's shutdown whatever
    is left. Made after JUCE's window system, so deleted before it closes its connection. */
class GiveBack final : private juce::AsyncUpdater, public juce::DeletedAtShutdown
{
public:
    GiveBack() = default;
    ~GiveBack() override
    {
        cancelPendingUpdate();
        giveBack();
        clearSingletonInstance();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (GiveBack)

    void soon() { triggerAsyncUpdate(); }

private:
    void handleAsyncUpdate() override
    {
        if (shield().holders == 0 && juce::ComponentPeer::getNumPeers() == 0)
            giveBack();
    }
};

JUCE_IMPLEMENT_SINGLETON (GiveBack)
} // namespace

ScopedWindowSystemErrors::ScopedWindowSystemErrors()
{
    auto& s = shield();
    if (s.holders++ > 0)
        return;
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    GiveBack::getInstance();
    s.display = display;
    if (!s.inChain)
    {
        s.previous = juce::X11Symbols::getInstance()->xSetErrorHandler (takeError);
        s.inChain = true;
    }
}

ScopedWindowSystemErrors::~ScopedWindowSystemErrors()
{
    auto& s = shield();
    if (--s.holders == 0 && s.inChain)
        if (auto* giveBackSoon = GiveBack::getInstanceWithoutCreating())
            giveBackSoon->soon();
}

void ScopedWindowSystemErrors::setWitness (Witness witness)
{
    shield().witness = witness;
}

bool ScopedWindowSystemErrors::handlerIsOurs()
{
    auto& s = shield();
    if (!s.inChain)
        return false;
    // The X library tells its handler only by setting one: set it back at once.
    auto* x11 = juce::X11Symbols::getInstance();
    const auto current = x11->xSetErrorHandler (takeError);
    x11->xSetErrorHandler (current);
    return current == takeError;
}
#else
ScopedWindowSystemErrors::ScopedWindowSystemErrors() = default;
ScopedWindowSystemErrors::~ScopedWindowSystemErrors() = default;

void ScopedWindowSystemErrors::setWitness (Witness) {}

bool ScopedWindowSystemErrors::handlerIsOurs()
{
    return false;
}
#endif

} // namespace qb::rack::ui
