#include "rack/editor/OpenFieldKeys.h"

#include "rack/editor/JuceX11.h"

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

#include <algorithm>
#include <utility>
#include <vector>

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

/** True when the display's pointer is in `window` (or a window inside it) now: it never left the
    window since the press there that opened a field, which a click on another window needs. */
bool pointerIsIn (::Display* display, ::Window window)
{
    auto* x11 = juce::X11Symbols::getInstance();
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    // From the root down through the child windows that hold the pointer.
    for (auto w = DefaultRootWindow (display); w != 0; w = child)
    {
        if (w == window)
            return true;
        child = 0;
        if (!x11->xQueryPointer (display, w, &root, &child, &rootX, &rootY, &x, &y, &mask))
            return false;
    }
    return false;
}

/** True when `w` is a window a toolkit keeps for its top-level window's keyboard focus, not a
    window that shows anything (another plug-in's, another instance's): a window with nothing in
    it that shows nothing, being input-only (GTK 3's) or lying wholly outside its parent (GTK 2's,
    Ardour's: one pixel at -1, -1). */
bool isFocusProxy (::Display* display, ::Window w)
{
    auto* x11 = juce::X11Symbols::getInstance();
    XWindowAttributes attributes{};
    if (x11->xGetWindowAttributes (display, w, &attributes) == 0)
        return false;
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int childCount = 0;
    if (x11->xQueryTree (display, w, &root, &parent, &children, &childCount) == 0)
        return false;
    if (children != nullptr)
        x11->xFree (children);
    if (childCount != 0)
        return false;
    if (attributes.c_class == InputOnly)
        return true;
    XWindowAttributes parentAttributes{};
    if (parent == 0 || x11->xGetWindowAttributes (display, parent, &parentAttributes) == 0)
        return false;
    const auto border = attributes.border_width;
    const juce::Rectangle<int> own (attributes.x, attributes.y, attributes.width + 2 * border,
                                    attributes.height + 2 * border);
    return !own.intersects (juce::Rectangle<int> (parentAttributes.width, parentAttributes.height));
}
#endif
} // namespace

OpenFieldKeys::OpenFieldKeys (juce::Component& r, bool host)
    : root (r)
    , inPluginHost (host)
    , trace (OpenFieldTrace::createIfWanted (r))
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
    if (trace != nullptr)
        trace->note (juce::String ("field registered") +
                     (isRootsWindow (window) ? "" : " in another window") + ", open fields " +
                     juce::String ((int) qb::ui::openFieldCount()));
    // Once the field's grab is done, on the next turn of the message loop.
    if (isRootsWindow (window))
    {
        hearWindowSystem = true;
        triggerAsyncUpdate();
    }
}

void OpenFieldKeys::openFieldClosed (juce::Component& window)
{
    if (trace != nullptr)
        trace->note (juce::String ("field closed") + (isRootsWindow (window) ? "" : " in another window") +
                     ", open fields " + juce::String ((int) qb::ui::openFieldCount()));
    // On the next turn of the message loop: the field is on its way out now, and another may open
    // from what closed it.
    if (isRootsWindow (window))
    {
        focusTheRoot = true;
        handKeysBack = inPluginHost;
        triggerAsyncUpdate();
    }
}

bool OpenFieldKeys::takeKeysBackFromTheWindowHolding (juce::Component& window)
{
#if JUCE_LINUX || JUCE_BSD
    if (!takeTheSystemsFocusBack (window))
        return false;
    // JUCE hears at once what the window system has for the window: the host's focus events,
    // still queued, come before the one this brings. Heard later, they would drop JUCE's focus
    // (and so close the field) after the field's watch had taken it back, and none would be
    // taken back again; heard now, JUCE ends with the focus back where it was, on the field.
    auto* display = juce::XWindowSystem::getInstanceWithoutCreating()->getDisplay();
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSync (display, False);
    }
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (
        juce::X11Symbols::getInstance()->xConnectionNumber (display));
    if (trace != nullptr)
        trace->note ("the window system's events heard after taking the focus back");
    return true;
#else
    juce::ignoreUnused (window);
    return false;
#endif
}

bool OpenFieldKeys::takeTheSystemsFocusBack (juce::Component& window)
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
    // manages (WM_STATE), or without one the outermost below the root.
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
    // Only the host's window that embeds this rack: the focus on one of the windows that hold the
    // rack's (up to the host's top-level window), or on the toolkit's focus window right inside one
    // of them. Never another window inside the same top-level window (another instance's,
    // another plug-in's, a panel of the host's).
    std::vector<::Window> holding;
    for (auto w = parentOf (display, own).value_or (0); w != 0; w = parentOf (display, w).value_or (0))
    {
        holding.push_back (w);
        if (w == host)
            break;
    }
    const auto holds = [&holding] (::Window w)
    { return std::find (holding.begin(), holding.end(), w) != holding.end(); };
    const auto focusIsTheHosts = holds (focused) || (isFocusProxy (display, focused) &&
                                                     holds (parentOf (display, focused).value_or (0)));
    // For the press that opened the field: the pointer is still in the rack's window. A click on
    // the host's window elsewhere took the pointer there first.
    const bool pointerInRack = pointerIsIn (display, own);
    if (trace != nullptr)
        trace->note (juce::String ("asked to take the focus back from the host: the focus is ") +
                     (focusIsTheHosts ? "the host window's" : "elsewhere") + ", the pointer " +
                     (pointerInRack ? "in the rack's window" : "elsewhere"));
    if (!focusIsTheHosts || !pointerInRack)
        return false;
    // Now, not as JUCE asks it with the window's last user time: the host's toolkit took it with
    // a later one, and the window system would refuse that.
    juce::X11Symbols::getInstance()->xSetInputFocus (display, own, RevertToParent, CurrentTime);
    return true;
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
    // JUCE leaves its focus on nothing as a field goes: a key would then go to the window around
    // the rack (the Standalone's, a plug-in wrapper's), which knows none of the rack's keys
    // (Escape for the Instances panel). The rack itself takes it, while its window has the
    // system's focus (never taken from another window).
    if (std::exchange (focusTheRoot, false) && juce::Component::getCurrentlyFocusedComponent() == nullptr &&
        !qb::ui::hasOpenField (*root.getTopLevelComponent()) && root.isShowing() &&
        root.getPeer() != nullptr && root.getPeer()->isFocused())
    {
        root.grabKeyboardFocus();
        if (trace != nullptr)
            trace->note ("the rack took the focus a closed field left on nothing");
    }
    // Tab from a box moves the keys on to a control of the rack that takes them (it shows a
    // ring): they stay there. A box that closed otherwise leaves JUCE's focus on none of them
    // (or on the rack itself).
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const bool keysMovedOnInTheRack = focused != nullptr && root.isParentOf (focused);
    if (std::exchange (handKeysBack, false) && !keysMovedOnInTheRack &&
        !qb::ui::hasOpenField (*root.getTopLevelComponent()))
    {
        const bool gave = giveKeysBackToHost (root);
        if (trace != nullptr)
            trace->note (gave ? "keys handed back to the host" : "keys left where they are");
    }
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
