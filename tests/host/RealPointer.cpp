/*
 * Plays the user, the host and the window manager against a real X server: XTest fakes pointer and
 * key input, and plain Xlib calls create, move, focus, reparent and read windows. The free
 * functions, ForeignHostWindow and WindowManagerFrame share one lazily opened connection, while
 * OtherProgramWindow lives on a second one, so the server sees it as another client. A
 * ForeignHostWindow takes in a plug-in's window and, in followPlugIn, hands the size it wants to
 * the WindowManagerFrame around it. No event loop runs here: messages and resize requests wait in
 * the connection's queue until answerRequests or takeFocusRequests is called. Functions that
 * change something generally end in XSync, so the server has handled the request before a test
 * looks at the result.
 */
#include "tests/host/RealPointer.h"

#include "tests/support/DisplayConnection.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace qb::test::pointer
{
namespace
{
/** One connection for the program's life, the test's own (its errors are noted, not failed);
    null without a display. */
Display* display()
{
    // The initialiser runs on the first call only, and its result is kept even when it is null: a
    // display that appears later in the program's life is not picked up.
    static Display* const d = []
    {
        auto* opened = XOpenDisplay (nullptr);
        qb::test::noteOwnDisplayConnection (opened);
        return opened;
    }();
    return d;
}
} // namespace

// Faked input needs the XTEST extension as well as a connection, so the functions that send it ask
// here first; those that use core requests alone check display() instead. The null test has to
// come first, as the query needs a connection. The four numbers are required by the call and
// dropped.
bool available()
{
    int event = 0, error = 0, major = 0, minor = 0;
    return display() != nullptr && XTestQueryExtension (display(), &event, &error, &major, &minor) == True;
}

void moveTo (int x, int y)
{
    if (!available())
        return;
    // Screen -1 means the screen the pointer is on; x and y count from that screen's root window,
    // not from a window under test.
    XTestFakeMotionEvent (display(), -1, x, y, CurrentTime);
    XSync (display(), False);
}

// The button stays down on the server until releaseLeft, so a moveTo between the two is a drag.
void pressLeft()
{
    if (!available())
        return;
    XTestFakeButtonEvent (display(), 1, True, CurrentTime);
    XSync (display(), False);
}

void releaseLeft()
{
    if (!available())
        return;
    XTestFakeButtonEvent (display(), 1, False, CurrentTime);
    XSync (display(), False);
}

// X reports a wheel as buttons: 4 for up, 5 for down, with a press and a release for each notch.
// So -3 clicks button 5 three times, and 0 sends nothing because the loop does not run.
void turnWheel (int notches)
{
    if (!available())
        return;
    const unsigned int button = notches > 0 ? 4 : 5;
    for (int i = 0; i < std::abs (notches); ++i)
    {
        XTestFakeButtonEvent (display(), button, True, CurrentTime);
        XTestFakeButtonEvent (display(), button, False, CurrentTime);
        XSync (display(), False);
    }
}

// Sets a passive grab on the window, which beats one on a window inside it, as the server looks
// for grabs from the root downwards. GrabModeSync freezes the pointer at the press: no further
// pointer events are delivered until passPressOn lets them go.
void takePressesFirst (unsigned long window)
{
    if (auto* d = display())
    {
        XGrabButton (d, AnyButton, AnyModifier, static_cast<Window> (window), False, ButtonPressMask,
                     GrabModeSync, GrabModeAsync, None, None);
        XSync (d, False);
    }
}

void passPressOn()
{
    if (auto* d = display())
    {
        // ReplayPointer ends the grab and has the server handle the frozen press again, this time
        // passing over grabs on the grabbing window and its ancestors, so it reaches the window
        // below.
        XAllowEvents (d, ReplayPointer, CurrentTime);
        XSync (d, False);
        XEvent event;
        // The grab left its own copy of the press in this connection's queue; it is dropped here,
        // after the XSync that brought it in, so that such copies do not pile up.
        while (XCheckTypedEvent (d, ButtonPress, &event))
        {
        }
    }
}

// x and y are relative to the window's parent, which makes them screen coordinates only for a
// child of the root window.
void moveWindow (unsigned long window, int x, int y)
{
    if (auto* d = display())
    {
        XMoveWindow (d, static_cast<Window> (window), x, y);
        XSync (d, False);
    }
}

// The window has to be viewable: otherwise the server answers with a BadMatch error and the focus
// stays where it was. With RevertToParent, the focus falls to the nearest viewable ancestor if the
// window is later hidden.
void focus (unsigned long window)
{
    if (display() == nullptr)
        return;
    XSetInputFocus (display(), static_cast<Window> (window), RevertToParent, CurrentTime);
    XSync (display(), False);
}

// Keys are sent as keycodes, so the server's keyboard layout decides what arrives. 'Q' becomes
// Shift down, the Q key down and up, Shift up; a keysym outside 'A' to 'Z' is sent as its bare
// key, without Shift.
void typeKey (unsigned long keysym)
{
    if (!available())
        return;
    const auto code = XKeysymToKeycode (display(), static_cast<KeySym> (keysym));
    // A capital letter is its key with Shift held.
    const KeyCode shift =
        keysym >= 'A' && keysym <= 'Z' ? XKeysymToKeycode (display(), XK_Shift_L) : KeyCode (0);
    if (shift != 0)
        XTestFakeKeyEvent (display(), shift, True, CurrentTime);
    XTestFakeKeyEvent (display(), code, True, CurrentTime);
    XSync (display(), False);
    XTestFakeKeyEvent (display(), code, False, CurrentTime);
    if (shift != 0)
        XTestFakeKeyEvent (display(), shift, False, CurrentTime);
    XSync (display(), False);
}

// Besides a window, the server may answer None (0) or PointerRoot (1), neither of which is a
// window id; isWithin stops at both.
unsigned long focusedWindow()
{
    if (display() == nullptr)
        return 0;
    Window focused = 0;
    int revert = 0;
    XGetInputFocus (display(), &focused, &revert);
    return focused;
}

// Makes a single attempt and does not wait, so a false result may turn true on a later call. The
// viewable test, which covers the ancestors too, avoids the error focus would cause, and the focus
// is read back because setting it gives no reply.
bool focusOnceViewable (unsigned long window)
{
    auto* d = display();
    if (d == nullptr)
        return false;
    if (focusedWindow() == window)
        return true;
    XWindowAttributes a{};
    if (XGetWindowAttributes (d, static_cast<Window> (window), &a) == 0 || a.map_state != IsViewable)
        return false;
    focus (window);
    return focusedWindow() == window;
}

// Climbs from `window` through its parents, so a window counts as within itself. The climb ends
// below the root: asking with the root as ancestor gives false for its descendants.
bool isWithin (unsigned long window, unsigned long ancestor)
{
    auto* d = display();
    for (auto w = static_cast<Window> (window); d != nullptr && w != 0 && w != PointerRoot;)
    {
        if (w == ancestor)
            return true;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (d, w, &root, &parent, &children, &count) == 0)
            return false;
        // Only the parent is wanted, but XQueryTree allocates the list of children as well, and it
        // has to be freed at each step.
        if (children != nullptr)
            XFree (children);
        if (parent == root)
            return false;
        w = parent;
    }
    return false;
}

// Searches depth first and returns the first marked window found that has no marked one inside it;
// `window` itself is not tested. The result is 0 when nothing below carries the property.
unsigned long embeddedWindowBelow (unsigned long window)
{
    auto* d = display();
    if (d == nullptr)
        return 0;
    const auto info = XInternAtom (d, "_XEMBED_INFO", False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (d, static_cast<Window> (window), &root, &parent, &children, &count) == 0)
        return 0;
    unsigned long found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        // The innermost: a JUCE host may put a window of its own, marked the same, around it.
        if ((found = embeddedWindowBelow (children[i])) != 0)
            break;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // The call returns Success for a missing property too, so the type tells whether it
        // exists: None means it does not. Its contents are not looked at.
        if (XGetWindowProperty (d, children[i], info, 0, 2, False, AnyPropertyType, &type, &format, &items,
                                &after, &data) == Success &&
            type != None)
            found = children[i];
        if (data != nullptr)
            XFree (data);
    }
    if (children != nullptr)
        XFree (children);
    return found;
}

// Wraps the embedded window in a new top-level one at its present size. A 400x300 plug-in with a
// bareWidth of 100 gets a 500x300 top-level window and a 400x300 holder at its left edge, leaving
// a 100-pixel strip on the right. With a bareWidth of 0 the top-level window is the holder.
ForeignHostWindow::ForeignHostWindow (unsigned long e, int x, int y, int bareWidth)
    : embedded (e)
{
    auto* d = display();
    if (d == nullptr)
        return;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (d, static_cast<Window> (embedded), &root, &parent, &children, &count) == 0)
        return;
    if (children != nullptr)
        XFree (children);
    // Parent and position are noted before anything moves, for the destructor to put the window
    // back. The position is relative to that parent, as XReparentWindow expects it.
    formerParent = parent;
    XWindowAttributes attributes{};
    XGetWindowAttributes (d, static_cast<Window> (embedded), &attributes);
    formerX = attributes.x;
    formerY = attributes.y;

    XSetWindowAttributes set{};
    set.background_pixel = BlackPixel (d, DefaultScreen (d));
    topLevel = XCreateWindow (d, root, x, y, (unsigned int) std::max (1, attributes.width + bareWidth),
                              (unsigned int) std::max (1, attributes.height), 0, CopyFromParent, InputOutput,
                              nullptr /* the parent's visual */, CWBackPixel, &set);
    // With a bare part, the plug-in's window goes into a window of its size inside the top-level
    // one, as a toolkit's socket holds it: a plug-in that follows its parent's size keeps its own.
    holder = topLevel;
    // A negative bareWidth makes the window open narrower than the plug-in but counts as 0 from
    // then on, so followPlugIn asks for the plug-in's full width.
    bare = std::max (0, bareWidth);
    if (bareWidth > 0)
    {
        holder = XCreateWindow (d, topLevel, 0, 0, (unsigned int) std::max (1, attributes.width),
                                (unsigned int) std::max (1, attributes.height), 0, CopyFromParent,
                                InputOutput, nullptr, CWBackPixel, &set);
        XMapWindow (d, holder);
    }
    // GTK 2's focus window: one pixel outside the top-level window, nothing in it.
    focusWindow =
        XCreateWindow (d, topLevel, -1, -1, 1, 1, 0, CopyFromParent, InputOutput, nullptr, CWBackPixel, &set);
    // It has to be mapped although nobody can see it, since X gives the focus to viewable windows
    // only.
    XMapWindow (d, focusWindow);
    // Like a GTK window: it takes the keyboard focus when asked (answerRequests).
    Atom takeFocusAtom = XInternAtom (d, "WM_TAKE_FOCUS", False);
    XSetWMProtocols (d, topLevel, &takeFocusAtom, 1);
    XMapWindow (d, topLevel);
    XReparentWindow (d, static_cast<Window> (embedded), holder, 0, 0);
    // Reparenting restores the mapped state a window had before; this call covers one that was not
    // mapped yet.
    XMapWindow (d, static_cast<Window> (embedded));
    XSync (d, False);
    takeFocus();
}

// The embedded window has to leave first: destroying a window destroys those inside it, whichever
// client created them.
ForeignHostWindow::~ForeignHostWindow()
{
    auto* d = display();
    if (d == nullptr || topLevel == 0)
        return;
    if (formerParent != 0)
        XReparentWindow (d, static_cast<Window> (embedded), formerParent, formerX, formerY);
    XDestroyWindow (d, topLevel);
    XSync (d, False);
}

void ForeignHostWindow::takeFocus() const
{
    focus (topLevel);
}

void ForeignHostWindow::takeFocusToItsFocusWindow() const
{
    focus (focusWindow);
}

namespace
{
/** Takes the requests to take the focus (WM_TAKE_FOCUS) sent to `window` of `d` so far. */
int takeFocusRequestsTo (Display* d, unsigned long window)
{
    // A WM_TAKE_FOCUS request is a client message of type WM_PROTOCOLS with the protocol's atom in
    // its first long. The XSync brings in what the server has already sent. Other client messages
    // to the window are taken from the queue too, but not counted.
    const auto protocols = XInternAtom (d, "WM_PROTOCOLS", False);
    const auto takeFocusAtom = XInternAtom (d, "WM_TAKE_FOCUS", False);
    XSync (d, False);
    int requests = 0;
    XEvent event;
    while (XCheckTypedWindowEvent (d, static_cast<Window> (window), ClientMessage, &event))
        if (event.xclient.message_type == protocols && (Atom) event.xclient.data.l[0] == takeFocusAtom)
            ++requests;
    return requests;
}
} // namespace

// However many requests are waiting, the focus is set once; the count goes into the same total
// that takeFocusRequests returns.
void ForeignHostWindow::answerRequests() const
{
    auto* d = display();
    if (d == nullptr)
        return;
    const auto requests = takeFocusRequestsTo (d, topLevel);
    requestsSeen += requests;
    if (requests > 0)
        focus (topLevel);
}

// Returns the total so far, including the requests already answered. It takes new ones off the
// queue without giving the focus, so a later answerRequests no longer sees them.
int ForeignHostWindow::takeFocusRequests() const
{
    if (auto* d = display())
        requestsSeen += takeFocusRequestsTo (d, topLevel);
    return requestsSeen;
}

namespace
{
/** The other program's connection, as display(): one for the program's life, so no later
    connection (the plug-in's own among them) can take its place among the program's own. */
Display* otherProgramsDisplay()
{
    static Display* const d = []
    {
        auto* opened = XOpenDisplay (nullptr);
        qb::test::noteOwnDisplayConnection (opened);
        return opened;
    }();
    return d;
}
} // namespace

// Created on the second connection, which makes it a different client's window to the server. It
// offers WM_TAKE_FOCUS like ForeignHostWindow, but its requests are only counted, not answered.
OtherProgramWindow::OtherProgramWindow (int x, int y, int width, int height)
{
    auto* d = otherProgramsDisplay();
    connection = d;
    if (d == nullptr)
        return;
    XSetWindowAttributes set{};
    set.background_pixel = WhitePixel (d, DefaultScreen (d));
    topLevel = XCreateWindow (d, DefaultRootWindow (d), x, y, (unsigned int) width, (unsigned int) height, 0,
                              CopyFromParent, InputOutput, nullptr, CWBackPixel, &set);
    Atom takeFocusAtom = XInternAtom (d, "WM_TAKE_FOCUS", False);
    XSetWMProtocols (d, topLevel, &takeFocusAtom, 1);
    // Selecting key events has keys typed while this window holds the focus delivered to this
    // client.
    XSelectInput (d, topLevel, KeyPressMask | KeyReleaseMask);
    XMapWindow (d, topLevel);
    XSync (d, False);
}

// Only the window goes; the connection is shared by the instances and stays open.
OtherProgramWindow::~OtherProgramWindow()
{
    auto* d = static_cast<Display*> (connection);
    if (d == nullptr)
        return;
    if (topLevel != 0)
        XDestroyWindow (d, topLevel);
    XSync (d, False);
}

// Goes through the window's own connection, so the focus is taken by the other client and not by
// the test's.
void OtherProgramWindow::focus() const
{
    auto* d = static_cast<Display*> (connection);
    if (d == nullptr || topLevel == 0)
        return;
    XSetInputFocus (d, static_cast<Window> (topLevel), RevertToParent, CurrentTime);
    XSync (d, False);
}

int OtherProgramWindow::takeFocusRequests() const
{
    if (auto* d = static_cast<Display*> (connection))
        requestsSeen += takeFocusRequestsTo (d, topLevel);
    return requestsSeen;
}

void ForeignHostWindow::moveTo (int x, int y) const
{
    if (topLevel != 0)
        moveWindow (topLevel, x, y);
}

// Makes the host follow the plug-in's present size and returns whether it asked for a change. With
// a bare part of 100 and a plug-in now 600x400, a 500x300 host asks for 700x400. If the plug-in
// shrinks to 300x200 instead, growsOnly keeps 500x300 and the result is false. `frame` has to be
// the one around this top-level window, as resizeAsAsked resizes the window it frames.
bool ForeignHostWindow::followPlugIn (const WindowManagerFrame& frame, bool growsOnly) const
{
    auto* d = display();
    XWindowAttributes plugIn{}, host{};
    if (d == nullptr || topLevel == 0 ||
        XGetWindowAttributes (d, static_cast<Window> (embedded), &plugIn) == 0 ||
        XGetWindowAttributes (d, static_cast<Window> (topLevel), &host) == 0)
        return false;
    const int width = growsOnly ? std::max (plugIn.width + bare, host.width) : plugIn.width + bare;
    const int height = growsOnly ? std::max (plugIn.height, host.height) : plugIn.height;
    if (host.width == width && host.height == height)
        return false;
    // A separate holder has to be given the plug-in's size here; when the holder is the top-level
    // window, the frame resizes it below.
    if (holder != topLevel)
        XResizeWindow (d, static_cast<Window> (holder), (unsigned int) plugIn.width,
                       (unsigned int) plugIn.height);
    frame.resizeAsAsked (width, height);
    return true;
}

// The grab sits on the top-level window, so presses on the plug-in inside it are caught first. The
// qualified name is needed: the plain one would call this method again.
void ForeignHostWindow::takePressesFirst() const
{
    if (topLevel != 0)
        pointer::takePressesFirst (topLevel);
}

void ForeignHostWindow::raise() const
{
    if (auto* d = display(); d != nullptr && topLevel != 0)
    {
        XRaiseWindow (d, static_cast<Window> (topLevel));
        XSync (d, False);
    }
}

// X refuses a window size of zero, hence the minimum of 1 in each direction.
void ForeignHostWindow::resize (int width, int height) const
{
    if (auto* d = display(); d != nullptr && topLevel != 0)
    {
        XResizeWindow (d, static_cast<Window> (topLevel), (unsigned int) std::max (1, width),
                       (unsigned int) std::max (1, height));
        XSync (d, False);
    }
}

// Gives the top-level window the full size, limits the plug-in's window to its own size hints and
// centres it. At 800x600 with a maximum of 600x400 the plug-in lies at (100, 100); with a minimum
// of 1000x700 it lies at (-100, -50) and is cut off on each side. The minimum is applied last, so
// it wins over a smaller maximum. Without hints the flags stay 0 and the plug-in fills the window.
void ForeignHostWindow::allocateAsSuil (int width, int height) const
{
    auto* d = display();
    if (d == nullptr || topLevel == 0)
        return;
    resize (width, height);
    // suil's forward_size_request (x11_in_gtk2.c, x11_in_gtk3.c).
    XSizeHints hints{};
    long supplied = 0;
    XGetWMNormalHints (d, static_cast<Window> (embedded), &hints, &supplied);
    int w = width, h = height;
    if ((hints.flags & PMaxSize) != 0)
    {
        w = std::min (w, hints.max_width);
        h = std::min (h, hints.max_height);
    }
    if ((hints.flags & PMinSize) != 0)
    {
        w = std::max (w, hints.min_width);
        h = std::max (h, hints.min_height);
    }
    XResizeWindow (d, static_cast<Window> (embedded), (unsigned int) std::max (1, w),
                   (unsigned int) std::max (1, h));
    XMoveWindow (d, static_cast<Window> (embedded), (width - w) / 2, (height - h) / 2);
    XSync (d, False);
}

// Pixels come row by row, so with a width of 100 the one at column 5, row 2 is element 205. Values
// are in the screen's own pixel format. The result is empty when the image can't be had, as for a
// rectangle that reaches beyond the screen.
std::vector<std::uint32_t> screenPixels (int x, int y, int width, int height)
{
    std::vector<std::uint32_t> pixels;
    auto* d = display();
    if (d == nullptr || width <= 0 || height <= 0)
        return pixels;
    // The root window's image is the screen itself, whichever program's windows lie on it.
    XImage* image = XGetImage (d, DefaultRootWindow (d), x, y, (unsigned int) width, (unsigned int) height,
                               AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;
    pixels.reserve ((size_t) width * (size_t) height);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            pixels.push_back ((std::uint32_t) XGetPixel (image, column, row));
    XDestroyImage (image);
    return pixels;
}

// No value means the window has no size hints at all. With hints, a field is filled only when its
// flag is set, because the numbers mean nothing without it.
std::optional<SizeHints> sizeHintsOf (unsigned long window)
{
    auto* d = display();
    if (d == nullptr)
        return std::nullopt;
    XSync (d, False);
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints (d, (Window) window, &hints, &supplied) == 0)
        return std::nullopt;
    SizeHints result;
    if ((hints.flags & PMinSize) != 0)
        result.minimum = std::pair (hints.min_width, hints.min_height);
    if ((hints.flags & PMaxSize) != 0)
        result.maximum = std::pair (hints.max_width, hints.max_height);
    if ((hints.flags & PBaseSize) != 0)
        result.base = std::pair (hints.base_width, hints.base_height);
    return result;
}

// Lists the root's viewable children from the bottom of the stack to the top. A window inside a
// WindowManagerFrame does not appear, but its frame does.
std::vector<WindowBox> mappedTopLevels()
{
    std::vector<WindowBox> found;
    auto* d = display();
    if (d == nullptr)
        return found;

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (d, DefaultRootWindow (d), &root, &parent, &children, &count) == 0)
        return found;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes a;
        // A window may be destroyed between the query and this call; it is then skipped like an
        // unmapped one.
        if (XGetWindowAttributes (d, children[i], &a) == 0 || a.map_state != IsViewable)
            continue;
        found.push_back ({children[i], a.x, a.y, a.width, a.height});
    }
    if (children != nullptr)
        XFree (children);
    return found;
}

// A window's own x and y are relative to its parent, so its corner is translated to the root. In a
// frame at (100, 50) with a border of 5, the window's own position is (5, 5) and its box starts at
// (105, 55).
std::optional<WindowBox> screenBoxOf (unsigned long window)
{
    auto* d = display();
    if (d == nullptr || window == 0)
        return std::nullopt;
    XWindowAttributes a;
    int x = 0, y = 0;
    Window child = 0;
    if (XGetWindowAttributes (d, static_cast<Window> (window), &a) == 0 ||
        XTranslateCoordinates (d, static_cast<Window> (window), DefaultRootWindow (d), 0, 0, &x, &y,
                               &child) == 0)
        return std::nullopt;
    return WindowBox{window, x, y, a.width, a.height};
}

// Windows are told apart by id, so one that existed unmapped when `before` was taken counts as new
// once it is shown. Of two equally large ones the lower in the stack is kept, as only a larger one
// replaces it.
std::optional<WindowBox> largestNewWindow (const std::vector<WindowBox>& before)
{
    std::optional<WindowBox> found;
    for (const auto& w : mappedTopLevels())
        if (std::none_of (before.begin(), before.end(), [&] (const auto& b) { return b.id == w.id; }) &&
            (!found || w.width * w.height > found->width * found->height))
            found = w;
    return found;
}

namespace
{
Atom workAreaAtom (Display* d)
{
    return XInternAtom (d, "_NET_WORKAREA", False);
}

// Xlib takes format-32 data as an array of long, even where long has 64 bits, and the count is in
// elements rather than bytes.
void writeWorkArea (Display* d, const std::vector<long>& values)
{
    XChangeProperty (d, DefaultRootWindow (d), workAreaAtom (d), XA_CARDINAL, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (values.data()), (int) values.size());
    XSync (d, False);
}
} // namespace

void setFrameExtents (unsigned long window, long left, long right, long top, long bottom)
{
    auto* d = display();
    if (d == nullptr)
        return;
    const long values[] = {left, right, top, bottom};
    XChangeProperty (d, static_cast<Window> (window), XInternAtom (d, "_NET_FRAME_EXTENTS", False),
                     XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (values), 4);
    XSync (d, False);
}

// Gives x, y, width and height for each desktop in turn. No value means the property is missing or
// of another type, which ScopedWorkArea's destructor treats differently from a list: it then
// deletes the property.
std::optional<std::vector<long>> workArea()
{
    auto* d = display();
    if (d == nullptr)
        return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // One rectangle per virtual desktop: far more than any desktop has.
    const bool read = XGetWindowProperty (d, DefaultRootWindow (d), workAreaAtom (d), 0, 4 * 64, False,
                                          XA_CARDINAL, &type, &format, &count, &after, &data) == Success;
    std::optional<std::vector<long>> values;
    // Format-32 properties arrive as longs, whatever their width.
    if (read && type == XA_CARDINAL && format == 32)
        values = std::vector<long> (reinterpret_cast<const long*> (data),
                                    reinterpret_cast<const long*> (data) + count);
    if (data != nullptr)
        XFree (data);
    return values;
}

namespace
{
/** Trial work areas alive in this program: only the outermost one keeps the marker. */
int trialWorkAreas = 0;
} // namespace

// `before` is read in the initialiser, ahead of any change. The marker is written before the trial
// area, so there is no moment at which the old value exists only in this program.
ScopedWorkArea::ScopedWorkArea (int x, int y, int width, int height)
    : before (workArea())
{
    auto* d = display();
    if (d == nullptr)
        return;
    // What to put back, kept on the display too: a program that dies before it can (a crash, a
    // sanitizer's report) leaves it for the next program given the display, which puts it back
    // as it starts (putBackAWorkAreaLeftBehind, called by every test program's main).
    if (trialWorkAreas++ == 0)
    {
        // An empty marker records that there was no work area to begin with.
        const auto& values = before.value_or (std::vector<long>());
        XChangeProperty (d, DefaultRootWindow (d), XInternAtom (d, kWorkAreaBeforeTrial, False), XA_CARDINAL,
                         32, PropModeReplace, reinterpret_cast<const unsigned char*> (values.data()),
                         (int) values.size());
    }
    writeWorkArea (d, {x, y, width, height});
}

// Each instance restores what it found, so nested ones have to end in reverse order: the inner
// puts back the outer's trial area, the outer the original. The marker is deleted only after the
// original is back.
ScopedWorkArea::~ScopedWorkArea()
{
    auto* d = display();
    if (d == nullptr)
        return;
    if (before.has_value())
        writeWorkArea (d, *before);
    else
        XDeleteProperty (d, DefaultRootWindow (d), workAreaAtom (d));
    if (--trialWorkAreas == 0)
        XDeleteProperty (d, DefaultRootWindow (d), XInternAtom (d, kWorkAreaBeforeTrial, False));
    XSync (d, False);
}

void destroyWindow (unsigned long window)
{
    if (auto* d = display())
    {
        XDestroyWindow (d, static_cast<Window> (window));
        XSync (d, False);
    }
}

// The frame is placed where the window was, which moves the window itself inwards by the border.
// If the window can't be read, no frame is made.
WindowManagerFrame::WindowManagerFrame (unsigned long w, int b)
    : window (w)
    , border (std::max (0, b))
{
    XWindowAttributes attributes{};
    if (auto* d = display();
        d != nullptr && XGetWindowAttributes (d, static_cast<Window> (window), &attributes) != 0)
        makeFrame (attributes.x, attributes.y);
}

// The window goes back to the root at the place it has on screen, (105, 55) for a frame at (100,
// 50) with a border of 5. This comes before the frame is destroyed, which would destroy the window
// with it.
WindowManagerFrame::~WindowManagerFrame()
{
    auto* d = display();
    if (d == nullptr || frame == 0)
        return;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes (d, static_cast<Window> (frame), &attributes) != 0)
        XReparentWindow (d, static_cast<Window> (window), DefaultRootWindow (d), attributes.x + border,
                         attributes.y + border);
    XDestroyWindow (d, static_cast<Window> (frame));
    XSync (d, False);
}

// Makes the frame larger by the border on each side, 410x310 around a 400x300 window with a border
// of 5, and leaves its id in `frame`.
void WindowManagerFrame::makeFrame (int x, int y)
{
    auto* d = display();
    XWindowAttributes attributes{};
    if (d == nullptr || XGetWindowAttributes (d, static_cast<Window> (window), &attributes) == 0)
        return;
    XSetWindowAttributes set{};
    set.background_pixel = BlackPixel (d, DefaultScreen (d));
    frame = XCreateWindow (d, DefaultRootWindow (d), x, y,
                           (unsigned int) std::max (1, attributes.width + 2 * border),
                           (unsigned int) std::max (1, attributes.height + 2 * border), 0, CopyFromParent,
                           InputOutput, nullptr /* the parent's visual */, CWBackPixel, &set);
    // From here on, another client's attempt to move or resize the framed window is not carried
    // out but arrives as a ConfigureRequest for answerRequests. The server does not redirect this
    // connection's own calls, so the code here can still resize the window directly.
    XSelectInput (d, frame, SubstructureRedirectMask);
    XReparentWindow (d, static_cast<Window> (window), frame, border, border);
    XMapWindow (d, static_cast<Window> (window));
    XMapWindow (d, frame);
    XSync (d, False);
}

// Until this is called, a plug-in's request to resize or move its window has no effect. Requests
// are carried out in order, and the frame is read again for each, so a later one builds on the
// earlier.
void WindowManagerFrame::answerRequests() const
{
    auto* d = display();
    if (d == nullptr || frame == 0)
        return;
    XSync (d, False);
    XEvent event;
    while (XCheckTypedWindowEvent (d, frame, ConfigureRequest, &event))
    {
        const auto& asked = event.xconfigurerequest;
        XWindowAttributes now{};
        if (XGetWindowAttributes (d, frame, &now) == 0)
            return;
        // The window's place is inside the frame's border.
        const int x = (asked.value_mask & CWX) != 0 ? asked.x : now.x + border;
        const int y = (asked.value_mask & CWY) != 0 ? asked.y : now.y + border;
        const int width = (asked.value_mask & CWWidth) != 0 ? asked.width : now.width - 2 * border;
        const int height = (asked.value_mask & CWHeight) != 0 ? asked.height : now.height - 2 * border;
        XMoveResizeWindow (d, frame, x - border, y - border, (unsigned int) std::max (1, width + 2 * border),
                           (unsigned int) std::max (1, height + 2 * border));
        XResizeWindow (d, asked.window, (unsigned int) std::max (1, width),
                       (unsigned int) std::max (1, height));
        tellPlace (x, y, width, height);
    }
    XSync (d, False);
}

// The server's own notice gives the position inside the frame, which stays at the border's width.
// This one, marked as sent, carries the place on screen, so x and y have to be root coordinates.
// It does not sync; the callers do.
void WindowManagerFrame::tellPlace (int x, int y, int width, int height) const
{
    auto* d = display();
    XEvent told{};
    told.xconfigure.type = ConfigureNotify;
    told.xconfigure.send_event = True;
    told.xconfigure.display = d;
    told.xconfigure.event = static_cast<Window> (window);
    told.xconfigure.window = static_cast<Window> (window);
    told.xconfigure.x = x;
    told.xconfigure.y = y;
    told.xconfigure.width = width;
    told.xconfigure.height = height;
    XSendEvent (d, static_cast<Window> (window), False, StructureNotifyMask, &told);
}

// Resizes the framed window as if it had asked, keeping the frame's corner unless growth takes it
// over the right or bottom edge. On a 1280-pixel-wide screen, a 410-pixel frame at x = 900 asked
// for width 600 becomes 610 wide and moves to 1280 - 610 = 670. A frame wider than the screen
// starts at 0, and shrinking does not move it.
void WindowManagerFrame::resizeAsAsked (int width, int height) const
{
    auto* d = display();
    XWindowAttributes now{};
    if (d == nullptr || frame == 0 || XGetWindowAttributes (d, static_cast<Window> (frame), &now) == 0)
        return;
    width = std::max (1, width);
    height = std::max (1, height);
    const int framedWidth = width + 2 * border, framedHeight = height + 2 * border;
    const int screenWidth = DisplayWidth (d, DefaultScreen (d)),
              screenHeight = DisplayHeight (d, DefaultScreen (d));
    int x = now.x, y = now.y;
    // openbox's client_find_onscreen, rude in each direction the window grew without moving: the
    // frame, its border too, is pushed back onto the screen.
    if (framedWidth > now.width && x + framedWidth > screenWidth)
        x = std::max (0, screenWidth - framedWidth);
    if (framedHeight > now.height && y + framedHeight > screenHeight)
        y = std::max (0, screenHeight - framedHeight);
    XMoveResizeWindow (d, static_cast<Window> (frame), x, y, (unsigned int) framedWidth,
                       (unsigned int) framedHeight);
    XResizeWindow (d, static_cast<Window> (window), (unsigned int) width, (unsigned int) height);
    tellPlace (x + border, y + border, width, height);
    XSync (d, False);
}

// The box is the frame's, border included, not the window's.
std::optional<WindowBox> WindowManagerFrame::box() const
{
    return screenBoxOf (frame);
}

// Only the frame is moved, and the window goes along inside it; no tellPlace follows.
void WindowManagerFrame::moveTo (int x, int y) const
{
    if (auto* d = display(); d != nullptr && frame != 0)
    {
        XMoveWindow (d, static_cast<Window> (frame), x, y);
        XSync (d, False);
    }
}

// Hides the window, replaces its frame with a new one at (0, 0), and moves that to (x, y) after
// settleMs, during which the caller is blocked. The window has to leave the old frame before that
// is destroyed. The new frame has another id, so an id taken from the old one is no longer valid.
void WindowManagerFrame::hideAndShowAt (int x, int y, int settleMs)
{
    auto* d = display();
    if (d == nullptr || frame == 0)
        return;
    XWindowAttributes attributes{};
    XGetWindowAttributes (d, static_cast<Window> (frame), &attributes);
    XUnmapWindow (d, static_cast<Window> (window));
    XReparentWindow (d, static_cast<Window> (window), DefaultRootWindow (d), attributes.x, attributes.y);
    XDestroyWindow (d, static_cast<Window> (frame));
    // Cleared so that, if makeFrame can't read the window, later calls and the destructor see no
    // frame rather than a destroyed one.
    frame = 0;
    XSync (d, False);
    makeFrame (0, 0);
    std::this_thread::sleep_for (std::chrono::milliseconds (settleMs));
    moveTo (x, y);
}

// Unmapping keeps the window and its place in the tree, so it can be mapped again, unlike after
// destroyWindow.
void setMapped (unsigned long window, bool mapped)
{
    if (auto* d = display())
    {
        if (mapped)
            XMapWindow (d, static_cast<Window> (window));
        else
            XUnmapWindow (d, static_cast<Window> (window));
        XSync (d, False);
    }
}

} // namespace qb::test::pointer
