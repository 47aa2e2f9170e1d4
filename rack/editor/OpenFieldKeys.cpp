#include "rack/editor/OpenFieldKeys.h"

#include "rack/editor/JuceX11.h"

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

#include <utility>

namespace qb::rack::ui
{
namespace
{
#if JUCE_LINUX || JUCE_BSD
bool hasProperty (::Display* display, ::Window window, ::Atom property)
{
    ::Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const auto status = juce::X11Symbols::getInstance()->xGetWindowProperty (
        display, window, property, 0, 1, False, AnyPropertyType, &type, &format, &items, &after, &data);
    if (data != nullptr)
        juce::X11Symbols::getInstance()->xFree (data);
    return status == Success && type != None;
}
#endif
} // namespace

OpenFieldKeys::OpenFieldKeys (juce::Component& r, bool host)
    : root (r)
    , inPluginHost (host)
{
    qb::ui::addOpenFieldListener (*this);
}

OpenFieldKeys::~OpenFieldKeys()
{
    cancelPendingUpdate();
    qb::ui::removeOpenFieldListener (*this);
}

bool OpenFieldKeys::isRootsWindow (const juce::Component& window) const
{
    return &window == &root || &window == root.getTopLevelComponent();
}

void OpenFieldKeys::openFieldOpened (juce::Component& window)
{
    // Once the field's grab is done, on the next turn of the message loop.
    if (isRootsWindow (window))
    {
        hearWindowSystem = true;
        triggerAsyncUpdate();
    }
}

void OpenFieldKeys::openFieldClosed (juce::Component& window)
{
    // On the next turn of the message loop: the field is on its way out now, and another may open
    // from what closed it.
    if (inPluginHost && isRootsWindow (window))
    {
        handKeysBack = true;
        triggerAsyncUpdate();
    }
}

bool OpenFieldKeys::takeKeysBackFromTheWindowHolding (juce::Component& window)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = root.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (!inPluginHost || !isRootsWindow (window) || peer == nullptr || windowSystem == nullptr ||
        windowSystem->getDisplay() == nullptr)
        return false;
    auto* display = windowSystem->getDisplay();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    ::Window focused = 0;
    int revert = 0;
    juce::X11Symbols::getInstance()->xGetInputFocus (display, &focused, &revert);
    if (focused == 0 || focused == PointerRoot)
        return false;
    // The host's top-level window: the outermost of the window's ancestors that a window manager
    // manages (WM_STATE), or without one the outermost below the root. The focus anywhere in it
    // (a toolkit's own focus window in it, say) is the host's window's.
    const auto own = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    const auto wmState = juce::X11Symbols::getInstance()->xInternAtom (display, "WM_STATE", False);
    ::Window managed = 0, outermost = 0;
    for (auto w = parentOf (display, own).value_or (0); w != 0; w = parentOf (display, w).value_or (0))
    {
        if (hasProperty (display, w, wmState))
            managed = w;
        outermost = w;
    }
    const auto host = managed != 0 ? managed : outermost;
    if (host == 0)
        return false;
    for (auto w = focused; w != 0; w = parentOf (display, w).value_or (0))
    {
        if (w == own)
            return false;
        if (w == host)
        {
            // Now, not as JUCE asks it with the window's last user time: the host's toolkit took it
            // with a later one, and the window system would refuse that.
            juce::X11Symbols::getInstance()->xSetInputFocus (display, own, RevertToParent, CurrentTime);
            return true;
        }
    }
    return false;
#else
    juce::ignoreUnused (window);
    return false;
#endif
}

void OpenFieldKeys::handleAsyncUpdate()
{
#if JUCE_LINUX || JUCE_BSD
    if (std::exchange (hearWindowSystem, false))
        if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
            windowSystem != nullptr && windowSystem->getDisplay() != nullptr)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (
                juce::X11Symbols::getInstance()->xConnectionNumber (windowSystem->getDisplay()));
#endif
    if (std::exchange (handKeysBack, false) && !qb::ui::hasOpenField (*root.getTopLevelComponent()))
        giveKeysBackToHost (root);
}

bool OpenFieldKeys::giveKeysBackToHost (juce::Component& root)
{
#if JUCE_LINUX || JUCE_BSD
    // A window on its way out (its host may already be taking its windows down) is left alone.
    auto* peer = root.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || !root.isShowing() || windowSystem == nullptr ||
        windowSystem->getDisplay() == nullptr)
        return false;
    auto* display = windowSystem->getDisplay();
    auto* x11 = juce::X11Symbols::getInstance();
    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();

    juce::XWindowSystemUtilities::ScopedXLock lock;
    ::Window focused = 0;
    int revert = 0;
    x11->xGetInputFocus (display, &focused, &revert);
    bool focusInWindow = false;
    for (auto w = focused; w != 0 && w != PointerRoot; w = parentOf (display, w).value_or (0))
        if (w == window)
        {
            focusInWindow = true;
            break;
        }
    if (!focusInWindow)
        return false;

    // The host's top-level window: the outermost of the window's ancestors that a window manager
    // manages (WM_STATE), or without one the outermost that takes the protocol; never a GTK
    // plug between (it would hand the keys straight back to the rack).
    const auto wmState = x11->xInternAtom (display, "WM_STATE", False);
    const auto protocols = x11->xInternAtom (display, "WM_PROTOCOLS", False);
    const auto takeFocus = x11->xInternAtom (display, "WM_TAKE_FOCUS", False);
    ::Window managed = 0, outermost = 0;
    for (auto w = parentOf (display, window).value_or (0); w != 0; w = parentOf (display, w).value_or (0))
    {
        if (hasProperty (display, w, wmState))
            managed = w;
        if (hasProperty (display, w, protocols))
            outermost = w;
    }
    const auto host = managed != 0 ? managed : outermost;
    if (host == 0)
        return false;

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = host;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) takeFocus;
    event.xclient.data.l[1] = CurrentTime;
    x11->xSendEvent (display, host, False, NoEventMask, &event);
    x11->xFlush (display);
    return true;
#else
    juce::ignoreUnused (root);
    return false;
#endif
}

} // namespace qb::rack::ui
