#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

/** The display's own pointer, moved and pressed through the XTEST extension as a person's mouse
    would: the events reach whichever window is under it, also a plug-in's window run by the
    plug-in's own copy of JUCE, which this program cannot reach otherwise. Needs a display (the
    host tests run under xvfb-run). Kept apart from the tests: Xlib's macros clash with
    GoogleTest's. Every call waits until the display has taken the request. */
namespace qb::test::pointer
{
/** The root window property where a trial work area keeps what to put back. */
inline constexpr const char* kWorkAreaBeforeTrial = "_QB_TEST_WORK_AREA_BEFORE";

/** True when the display is there and offers XTEST. */
bool available();

void moveTo (int x, int y);
void pressLeft();
void releaseLeft();

/** Turns the wheel by `notches` (positive away from the user: button 4; negative: button 5), a
    press and release each, as a mouse wheel does. */
void turnWheel (int notches);

/** Gives `window` the keyboard focus, as a window manager does for the window a person clicks
    (a bare virtual display has none: nothing would be focused, and a plug-in's copy of JUCE
    then closes its menus at once, taking its process for one in the background). */
void focus (unsigned long window);

/** From now on the presses in the top-level `window` go first to the test's connection, as to
    a window manager that focuses the window a person clicks (openbox grabs the buttons on the
    windows it manages): the display then tells the window under the pointer that the pointer
    left it and came back, and holds the press until passPressOn() lets it go on there. */
void takePressesFirst (unsigned long window);

/** Lets a press taken first (takePressesFirst) go on to the window under the pointer, as the
    window manager does once it has focused the window; the test's connection drops its copy. */
void passPressOn();

/** Moves the top-level `window` to (x, y), as a window manager does for a drag of its title bar,
    a keyboard move or a tiling. */
void moveWindow (unsigned long window, int x, int y);

/** Presses and releases the key that types the X keysym `keysym` (XK_4, XK_Return, ...; a
    capital letter with Shift held), as a person's keyboard would: the display sends it to the window with the
   keyboard focus, or to the window under the pointer when that lies inside the focused one. */
void typeKey (unsigned long keysym);

/** The window that has the display's keyboard focus (0 for none, 1 for the pointer's root). */
unsigned long focusedWindow();

/** For a window another connection (JUCE's) maps, asked again while waiting for it: gives
    `window` the keyboard focus once the display shows it (a window not yet viewable takes none,
    and asking is an error then), unless it has it already; true once it has the focus. */
bool focusOnceViewable (unsigned long window);

/** Whether `ancestor` is `window` or holds it. */
bool isWithin (unsigned long window, unsigned long ancestor);

/** The innermost window below `window` (depth first) that a toolkit made to be embedded in
    another program's window (_XEMBED_INFO): the plug-in's own window; 0 when none is. */
unsigned long embeddedWindowBelow (unsigned long window);

/** A host's window as a GTK host embeds a plug-in's: a top-level window of this connection (not
    JUCE's), which holds the display's keyboard focus, with the plug-in's window moved into it.
    Like a GTK window it takes the keyboard focus back when asked as a window manager asks
    (WM_TAKE_FOCUS), once answerRequests runs. On destruction the plug-in's window goes back to
    where it was. */
class ForeignHostWindow
{
public:
    /** Moves `embedded` into a new top-level window at (x, y) of its size, with `bareWidth` more
        of the host's own bare window on its right, and focuses that. */
    ForeignHostWindow (unsigned long embedded, int x, int y, int bareWidth = 0);
    ~ForeignHostWindow();

    ForeignHostWindow (const ForeignHostWindow&) = delete;
    ForeignHostWindow& operator= (const ForeignHostWindow&) = delete;

    unsigned long window() const { return topLevel; }
    /** Gives the top-level window the keyboard focus, as a window manager does on a click. */
    void takeFocus() const;
    /** Gives the keyboard focus to the window GTK 2 keeps in a top-level window for its focus
        (one pixel at -1, -1, shows nothing), as Ardour's plug-in window does as it takes the
        focus on a click. */
    void takeFocusToItsFocusWindow() const;
    /** Answers the requests sent to the window so far (WM_TAKE_FOCUS). */
    void answerRequests() const;
    /** Moves the top-level window to (x, y), as a window manager does for a drag of its title
        bar: the plug-in's window inside keeps its place in it. */
    void moveTo (int x, int y) const;
    /** Puts the top-level window above every other, as a window manager does on a click. */
    void raise() const;
    /** Makes the top-level window `width` × `height`, the plug-in's window inside left as it is,
        as a host restores its saved window around a plug-in's. */
    void resize (int width, int height) const;
    /** Makes the top-level window `width` × `height` (its edge dragged) and sizes the plug-in's
        window in it as suil does for a GTK host: the window's size within the plug-in's size
        hints (at least their minimum, at most their maximum), centred in the top-level window. */
    void allocateAsSuil (int width, int height) const;
    /** How many requests to take the focus (WM_TAKE_FOCUS) the window has had so far, those
        answered and those waiting; the waiting ones are left unanswered. */
    int takeFocusRequests() const;
    /** From now on the window's presses go first to the test's connection, as a window manager's
        do (takePressesFirst). */
    void takePressesFirst() const;
    /** As a host that sizes its window to the plug-in's (Ardour's plug-in window): once the
        plug-in's window has another size than the host gives it, the host's window takes that
        size (with its bare part beside it), asked of the window manager whose `frame` holds it;
        where it `growsOnly` (Ardour's window around an LV2's), never a smaller one than it has.
        True when it asked. */
    bool followPlugIn (const class WindowManagerFrame& frame, bool growsOnly = false) const;

private:
    unsigned long embedded = 0, formerParent = 0, topLevel = 0, focusWindow = 0, holder = 0;
    int formerX = 0, formerY = 0, bare = 0;
    mutable int requestsSeen = 0;
};

/** A top-level window of another program: made on a display connection of its own (not the
    test's, not the plug-in's), at (x, y),
    taking the focus when asked as the host's window does; `focus` gives it the keyboard focus
    from that connection, as a window manager does for the window a person clicks. */
class OtherProgramWindow
{
public:
    OtherProgramWindow (int x, int y, int width, int height);
    ~OtherProgramWindow();

    OtherProgramWindow (const OtherProgramWindow&) = delete;
    OtherProgramWindow& operator= (const OtherProgramWindow&) = delete;

    unsigned long window() const { return topLevel; }
    void focus() const;
    /** How many requests to take the focus (WM_TAKE_FOCUS) the window has had so far. */
    int takeFocusRequests() const;

private:
    void* connection = nullptr;
    unsigned long topLevel = 0;
    mutable int requestsSeen = 0;
};

/** What the display shows in the rectangle at (x, y), as a screenshot would: one value per
    pixel, row by row; empty without a display. The rectangle must lie on the screen. */
std::vector<std::uint32_t> screenPixels (int x, int y, int width, int height);

struct WindowBox
{
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

/** The mapped top-level windows of the display, in stacking order (bottom first), with their
    screen bounds. */
std::vector<WindowBox> mappedTopLevels();

/** Where `window` is on the screen (from the root's top-left corner) and its size, as the server
    has them now; nothing when it is gone. */
std::optional<WindowBox> screenBoxOf (unsigned long window);

/** The largest window mapped now that was not in `before` (a window just opened; a tooltip that
    opened with it is smaller); nothing when none is new. */
std::optional<WindowBox> largestNewWindow (const std::vector<WindowBox>& before);

/** Publishes `left`, `right`, `top` and `bottom` as the frame a window manager draws around the
    top-level `window` (_NET_FRAME_EXTENTS), as one that does not reparent its windows does. */
void setFrameExtents (unsigned long window, long left, long right, long top, long bottom);

/** The desktop's work area (_NET_WORKAREA on the root window, one x, y, width, height per
    virtual desktop) as it is now; nothing when the display has none (a bare virtual display) or
    no display is there. */
std::optional<std::vector<long>> workArea();

/** Publishes (x, y, width, height) as the desktop's work area, as a window manager does for the
    screen less its panels, for as long as it lives, then puts back what was there before (or
    removes it when there was none): on a desktop, the window manager's own work area is kept.
    The display must be kept from resetting (Xvfb -noreset), or it is lost with the last
    client. A program that dies while one lives leaves what to put back on the display (the
    root window's kWorkAreaBeforeTrial), and the next test program given the display puts it
    back as it starts (tests/support/DisplayConnection.h). */
class ScopedWorkArea
{
public:
    ScopedWorkArea (int x, int y, int width, int height);
    ~ScopedWorkArea();

    ScopedWorkArea (const ScopedWorkArea&) = delete;
    ScopedWorkArea& operator= (const ScopedWorkArea&) = delete;

private:
    std::optional<std::vector<long>> before;
};

/** The size hints a window gives whoever embeds or manages it (WM_NORMAL_HINTS), in the
    display's pixels: each present only when its flag is set. */
struct SizeHints
{
    std::optional<std::pair<int, int>> minimum, maximum, base;
};

/** The size hints of `window` as the server has them now; nothing when it has none or is gone. */
std::optional<SizeHints> sizeHintsOf (unsigned long window);

/** A reparenting window manager's frame (openbox's) around the top-level `window`, made on the
    test's connection: the window inside it at its corner, the frame where the window was. The
    window manager's moves are the frame's alone and tell the window inside nothing, as a window
    manager owes a window nothing when only its frame moves; the window's own moves and resizes
    are asked of it (answerRequests). On destruction the window goes back
    to the root where the frame is, as a window manager leaves a window it stops managing. */
class WindowManagerFrame
{
public:
    /** The frame holds the window inside a border of `border` on each side (openbox's is 1). */
    explicit WindowManagerFrame (unsigned long window, int border = 0);
    ~WindowManagerFrame();

    WindowManagerFrame (const WindowManagerFrame&) = delete;
    WindowManagerFrame& operator= (const WindowManagerFrame&) = delete;

    /** Moves the frame to (x, y), as the window manager does for a drag of its title bar or a
        move asked by another program (a pager, xdotool). */
    void moveTo (int x, int y) const;

    /** Answers the window's own requests to move or resize (redirected to the test, as to a
        window manager), as a window manager does: the frame goes where the window asked to be
        on the screen and takes its size, and the window is told so (a synthetic ConfigureNotify,
        in the screen's coordinates). */
    void answerRequests() const;

    /** Answers the window's program asking for its window to be `width` × `height`, as openbox
        does: the frame takes that size (with its border), and where it grew past the screen's
        right or bottom edge
        while its other edge stayed, it is pushed back onto the screen in the same move (a
        window that only resizes is kept wholly on the screen); the window is told its new
        place. */
    void resizeAsAsked (int width, int height) const;

    /** Where the frame is on the screen, and its size. */
    std::optional<WindowBox> box() const;

    /** As openbox hides a window its program unmapped and shows it again once it is mapped: the
        window unmapped and back on the root, the frame gone; then a new frame at the screen's
        corner with the window inside it, mapped there; once the window's program has had
        `settleMs` to see that (it reads its place as it is moved into the frame), the frame
        placed at (x, y) and mapped. */
    void hideAndShowAt (int x, int y, int settleMs);

private:
    void makeFrame (int x, int y);
    /** Tells the window it is `width` × `height` at (x, y) on the screen, as a window manager
        does (a synthetic ConfigureNotify). */
    void tellPlace (int x, int y, int width, int height) const;
    unsigned long window = 0, frame = 0;
    int border = 0;
};

/** Destroys `window` on the server, from the test's own connection, as another program (a host
    destroying its own window first) does; its subwindows, another program's too, go with it. */
void destroyWindow (unsigned long window);

/** Maps or unmaps `window` from the test's own connection, as a host shows or hides its window. */
void setMapped (unsigned long window, bool mapped);

} // namespace qb::test::pointer
