// X error handling of the test programs (see DisplayConnection.h).

#include "tests/support/DisplayConnection.h"

#include "tests/host/RealPointer.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace qb::test
{
namespace
{
/** The leading fields of Xlib's XErrorEvent, enough to name the error. */
struct XErrorEventStart
{
    // Xlib passes a pointer to its own struct, so the order and types of these fields must match
    // its layout. Moving one would make the handler read the wrong codes.
    int type;
    void* display;
    unsigned long resourceId;
    unsigned long serial;
    unsigned char errorCode, requestCode, minorCode;
};

/** The core protocol's request names, by major opcode from 1 (libX11's XErrorDB, without a
    display). */
const char* requestName (int code)
{
    // Split once, on the first call. The vector is static and const, so the pointers returned into
    // its strings stay valid.
    static const std::vector<std::string> names = []
    {
        // The empty first entry moves CreateWindow to index 1, so a word's position equals its
        // opcode: QueryTree, the fifteenth word, is found at 15.
        std::vector<std::string> split{""};
        std::istringstream words (
            "CreateWindow ChangeWindowAttributes GetWindowAttributes DestroyWindow DestroySubwindows "
            "ChangeSaveSet ReparentWindow MapWindow MapSubwindows UnmapWindow UnmapSubwindows "
            "ConfigureWindow CirculateWindow GetGeometry QueryTree InternAtom GetAtomName "
            "ChangeProperty DeleteProperty GetProperty ListProperties SetSelectionOwner "
            "GetSelectionOwner ConvertSelection SendEvent GrabPointer UngrabPointer GrabButton "
            "UngrabButton ChangeActivePointerGrab GrabKeyboard UngrabKeyboard GrabKey UngrabKey "
            "AllowEvents GrabServer UngrabServer QueryPointer GetMotionEvents TranslateCoords "
            "WarpPointer SetInputFocus GetInputFocus QueryKeymap OpenFont CloseFont QueryFont "
            "QueryTextExtents ListFonts ListFontsWithInfo SetFontPath GetFontPath CreatePixmap "
            "FreePixmap CreateGC ChangeGC CopyGC SetDashes SetClipRectangles FreeGC ClearArea "
            "CopyArea CopyPlane PolyPoint PolyLine PolySegment PolyRectangle PolyArc FillPoly "
            "PolyFillRectangle PolyFillArc PutImage GetImage PolyText8 PolyText16 ImageText8 "
            "ImageText16 CreateColormap FreeColormap CopyColormapAndFree InstallColormap "
            "UninstallColormap ListInstalledColormaps AllocColor AllocNamedColor AllocColorCells "
            "AllocColorPlanes FreeColors StoreColors StoreNamedColor QueryColors LookupColor "
            "CreateCursor CreateGlyphCursor FreeCursor RecolorCursor QueryBestSize QueryExtension "
            "ListExtensions ChangeKeyboardMapping GetKeyboardMapping ChangeKeyboardControl "
            "GetKeyboardControl Bell ChangePointerControl GetPointerControl SetScreenSaver "
            "GetScreenSaver ChangeHosts ListHosts SetAccessControl SetCloseDownMode KillClient "
            "RotateProperties ForceScreenSaver SetPointerMapping GetPointerMapping SetModifierMapping "
            "GetModifierMapping");
        for (std::string word; words >> word;)
            split.push_back (word);
        return split;
    }();
    // Null for 0 and for codes past the list, which describe() takes to mean an extension's
    // request.
    return code > 0 && code < (int) names.size() ? names[(size_t) code].c_str() : nullptr;
}

// Names the core errors 1 to 17 by index, with an empty entry at 0 as in requestName(). Other
// codes, such as an extension's errors, give null.
const char* errorName (int code)
{
    static const char* const names[] = {
        "",          "BadRequest", "BadValue",    "BadWindow",   "BadPixmap", "BadAtom",
        "BadCursor", "BadFont",    "BadMatch",    "BadDrawable", "BadAccess", "BadAlloc",
        "BadColor",  "BadGC",      "BadIDChoice", "BadName",     "BadLength", "BadImplementation"};
    return code > 0 && code < (int) std::size (names) ? names[code] : nullptr;
}

/** "BadWindow (3) for QueryTree (15)"; an extension's request by its major and minor codes. */
std::string describe (int errorCode, int requestCode, int minorCode)
{
    // Unknown codes still give a readable text: error 150 from major 130, minor 2 becomes "X error
    // (150) for extension request 130.2".
    const auto* error = errorName (errorCode);
    std::string text =
        std::string (error != nullptr ? error : "X error") + " (" + std::to_string (errorCode) + ")";
    if (const auto* request = requestName (requestCode))
        return text + " for " + request + " (" + std::to_string (requestCode) + ")";
    return text + " for extension request " + std::to_string (requestCode) + "." + std::to_string (minorCode);
}

/** The connections the program opened for requests of its own. */
std::array<std::atomic<void*>, 16> ownConnections{};
// Both counters are atomic because Xlib calls the error handler on whichever thread is using the
// connection at the time.
std::atomic<int> outsideTests{0};
std::atomic<int> ownErrors{0};

bool isOwn (void* display)
{
    // Unused slots hold null, so without the null test a null display would match one of them and
    // pass for the program's own.
    for (auto& own : ownConnections)
        if (display != nullptr && own.load() == display)
            return true;
    return false;
}

// The handler for the whole process, which sorts errors by connection: one on a noted connection
// is printed and counted, any other goes to failOnXError(). It returns in both cases, so the
// program carries on, whereas Xlib's default handler would exit. Xlib ignores the returned value.
// It must not send X requests itself, as Xlib forbids that inside an error handler.
int judgeXError (void* display, XErrorEventStart* event)
{
    if (isOwn (display))
    {
        std::fprintf (stderr, "X error on the program's own connection: %s (carried on)\n",
                      describe (event->errorCode, event->requestCode, event->minorCode).c_str());
        ++ownErrors;
        return 0;
    }
    failOnXError (event->errorCode, event->requestCode, event->minorCode,
                  "on a connection the test program did not open (a plug-in's)");
    return 0;
}

/** Xlib ends the process when this returns; we end it first, without running static destructors
    that would talk to the lost display again. */
int reportLostDisplay (void*)
{
    // Null when no test is running. The four name pieces in the message are then empty strings, so
    // the sentence still reads properly.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::fprintf (stderr,
                  "test program lost its connection to the X display%s%s%s%s: the display server "
                  "went away or reset while the program was running (a virtual display must be "
                  "started with -noreset so it outlives each program)\n",
                  test != nullptr ? " during " : "", test != nullptr ? test->test_suite_name() : "",
                  test != nullptr ? "." : "", test != nullptr ? test->name() : "");
    // _Exit need not flush stdio buffers, so the message is pushed out first.
    std::fflush (stderr);
    std::_Exit (EXIT_FAILURE);
}

// Loaded on first use and never closed, so function pointers taken from it stay valid. If the
// process already has this library loaded, dlopen returns that same copy, and handlers set through
// it also apply to other users of it. Null when it cannot be loaded, which callers check.
void* libX11()
{
    static void* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
    return library;
}
} // namespace

// Returns the display name for the first group that holds a display, such as ":218" for
// "id:218,slots:1", or an empty string when no group does. Variables are read through the function
// passed in, so a caller can supply values without changing the environment.
std::string displayGivenByCTest (const std::function<const char*(const char*)>& variable)
{
    // CTest names each group's resource types in CTEST_RESOURCE_GROUP_<i> ("displays") and the
    // resources it holds of a type in CTEST_RESOURCE_GROUP_<i>_<TYPE> ("id:218,slots:1", more
    // separated by ';'). A display's id is its number.
    const char* count = variable ("CTEST_RESOURCE_GROUP_COUNT");
    // An unset count, or one that is not a number, gives 0 and the loop is skipped.
    const int groups = count != nullptr ? std::atoi (count) : 0;
    for (int i = 0; i < groups; ++i)
    {
        // Each string appended to, never "…" + std::string: GCC 12 warns falsely (-Wrestrict)
        // on that operator+.
        const auto group = std::string ("CTEST_RESOURCE_GROUP_") + std::to_string (i);
        const char* types = variable (group.c_str());
        // Commas around both the list and the word make this match whole entries: "gpus,displays"
        // matches, while "mydisplays" does not.
        if (types == nullptr || (std::string (",") + types + ",").find (",displays,") == std::string::npos)
            continue;
        const char* held = variable ((group + "_DISPLAYS").c_str());
        const std::string resources = held != nullptr ? held : "";
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. An unset variable has become an empty string and fails it too.
        if (resources.rfind ("id:", 0) != 0)
            continue;
        // substr takes a length, hence the second - 3: in "id:218,slots:1" the comma is at 6,
        // which leaves three characters, "218". With no separator, npos - 3 is still far beyond
        // the end, so the rest of the string is taken.
        const auto id = resources.substr (3, resources.find_first_of (",;") - 3);
        if (!id.empty())
            return ":" + id;
    }
    return {};
}

// Has to run before anything connects to the display, ownConnection() included, because
// XOpenDisplay (nullptr) reads DISPLAY at that moment. Call it before other threads start, since
// setenv can race with their getenv. Without a display from CTest, DISPLAY stays as it was.
void useTheDisplayGivenByCTest()
{
    const auto display = displayGivenByCTest ([] (const char* name) { return std::getenv (name); });
    if (!display.empty())
        ::setenv ("DISPLAY", display.c_str(), 1);
}

namespace
{
using ErrorHandler = int (*) (void*, XErrorEventStart*);
using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

// Null when libX11 or the symbol is missing; both callers check for that.
SetErrorHandler setErrorHandler()
{
    auto* x11 = libX11();
    return x11 != nullptr ? reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")) : nullptr;
}
} // namespace

// Xlib keeps one error handler per process, so this covers every connection made through the
// library, until other code sets a handler of its own. programsXErrorHandlerIsInstalled() detects
// that.
void failOnXErrorsOfOtherConnections()
{
    if (auto* set = setErrorHandler())
        set (judgeXError);
}

int ownConnectionXErrors()
{
    return ownErrors.load();
}

bool programsXErrorHandlerIsInstalled()
{
    auto* set = setErrorHandler();
    if (set == nullptr)
        return false;
    // Xlib has no call that reads the current handler, but setting one returns the one before. So
    // ours is set, and whatever was installed is put straight back, leaving the state as found.
    const auto installed = set (judgeXError);
    set (installed);
    return installed == judgeXError;
}

// Makes judgeXError() treat errors on this connection as the program's own. Null and connections
// already noted are ignored, so noting one twice uses one slot. A seventeenth different connection
// finds no slot and aborts.
void noteOwnDisplayConnection (void* display)
{
    if (display == nullptr || isOwn (display))
        return;
    for (auto& own : ownConnections)
    {
        // Reset for each slot, because a failed exchange overwrites it with the value found there.
        // The exchange claims a slot only while it is null, so two threads cannot take the same
        // one.
        void* empty = nullptr;
        if (own.compare_exchange_strong (empty, display))
            return;
    }
    std::fprintf (stderr, "too many display connections of the test program's own\n");
    std::abort();
}

// Reports to the running test as a non-fatal failure, so the test continues. X errors arrive some
// time after the request that caused them, so the test named may be a later one than the culprit.
void failOnXError (int errorCode, int requestCode, int minorCode, const char* where)
{
    const auto what = "X error " + describe (errorCode, requestCode, minorCode) + " " + where;
    if (::testing::UnitTest::GetInstance()->current_test_info() != nullptr)
    {
        ADD_FAILURE() << what;
        return;
    }
    // No test can carry the failure here, so it is counted for xErrorsOutsideTests().
    ++outsideTests;
    std::fprintf (stderr, "%s, while no test ran\n", what.c_str());
}

int xErrorsOutsideTests()
{
    return outsideTests.load();
}

namespace
{
/** The Xlib calls the program's own connection makes, looked up at run time. */
struct Xlib
{
    // The signatures are written without Xlib's headers: void* stands for a Display pointer,
    // unsigned long for windows and atoms, int for Bool. They must match the library's own.
    void* (*openDisplay) (const char*) = nullptr;
    unsigned long (*internAtom) (void*, const char*, int) = nullptr;
    unsigned long (*defaultRootWindow) (void*) = nullptr;
    int (*getWindowProperty) (void*, unsigned long, unsigned long, long, long, int, unsigned long,
                              unsigned long*, int*, unsigned long*, unsigned long*,
                              unsigned char**) = nullptr;
    int (*changeProperty) (void*, unsigned long, unsigned long, unsigned long, int, int, const unsigned char*,
                           int) = nullptr;
    int (*deleteProperty) (void*, unsigned long, unsigned long) = nullptr;
    int (*free) (void*) = nullptr;
    int (*sync) (void*, int) = nullptr;
    int (*warpPointer) (void*, unsigned long, unsigned long, int, int, unsigned int, unsigned int, int,
                        int) = nullptr;
    int (*defaultScreen) (void*) = nullptr;
    int (*displayWidth) (void*, int) = nullptr;
    int (*displayHeight) (void*, int) = nullptr;
};

// The cast takes its type from the field being filled. dlsym checks only the name, so a wrong
// signature in Xlib would go unnoticed here.
template<typename Function>
bool lookUp (Function& function, const char* name)
{
    function = reinterpret_cast<Function> (libX11() != nullptr ? dlsym (libX11(), name) : nullptr);
    return function != nullptr;
}

/** The calls, and a connection of the program's own kept open for its life (a server started
    without -noreset forgets its atoms when its last client leaves); null without a display. */
std::pair<const Xlib*, void*> ownConnection()
{
    // Filled in by the initialiser below, which runs once. A null result is kept as well, so
    // setting DISPLAY after the first call has no effect.
    static Xlib x;
    static void* const connection = []() -> void*
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return nullptr;
        // Every call is looked up before connecting, so a non-null connection means all the
        // pointers are set. That is why callers test only the connection.
        if (!lookUp (x.openDisplay, "XOpenDisplay") || !lookUp (x.internAtom, "XInternAtom") ||
            !lookUp (x.defaultRootWindow, "XDefaultRootWindow") ||
            !lookUp (x.getWindowProperty, "XGetWindowProperty") ||
            !lookUp (x.changeProperty, "XChangeProperty") || !lookUp (x.deleteProperty, "XDeleteProperty") ||
            !lookUp (x.free, "XFree") || !lookUp (x.sync, "XSync") ||
            !lookUp (x.warpPointer, "XWarpPointer") || !lookUp (x.defaultScreen, "XDefaultScreen") ||
            !lookUp (x.displayWidth, "XDisplayWidth") || !lookUp (x.displayHeight, "XDisplayHeight"))
            return nullptr;
        auto* opened = x.openDisplay (nullptr);
        // Noted before any request is made on it, so an error from the first one already counts as
        // the program's own. A failed open passes null, which is ignored.
        noteOwnDisplayConnection (opened);
        return opened;
    }();
    return {&x, connection};
}
} // namespace

// The final 0 passed to internAtom creates an atom that does not exist yet. Atoms last until the
// server resets, which the connection held open here prevents. Does nothing without a display.
void giveTheDisplayWindowManagerAtoms()
{
    const auto [x, connection] = ownConnection();
    if (connection == nullptr)
        return;
    for (const char* name :
         {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
          "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
        x->internAtom (connection, name, 0);
    x->sync (connection, 0);
}

// A marker property on the root window holds the work area as it was before a trial. If it is
// still there, its value is copied back to _NET_WORKAREA and the marker is removed; otherwise
// nothing changes.
void putBackAWorkAreaLeftBehind()
{
    const auto [x, connection] = ownConnection();
    if (connection == nullptr)
        return;
    constexpr unsigned long cardinal = 6; // XA_CARDINAL
    const auto root = x->defaultRootWindow (connection);
    // The 1 asks only for an existing atom. A result of 0 means no client has used that name on
    // this server, so there is nothing to put back.
    const auto marker = x->internAtom (connection, qb::test::pointer::kWorkAreaBeforeTrial, 1);
    if (marker == 0)
        return;
    unsigned long type = 0, count = 0, after = 0;
    int format = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so at most 256 values are read. A non-zero return is
    // a failure.
    if (x->getWindowProperty (connection, root, marker, 0, 4 * 64, 0, cardinal, &type, &format, &count,
                              &after, &data) != 0)
        return;
    // An absent property comes back with type 0 and format 0 and is skipped. Format 32 data is
    // held as an array of longs both when read and when written, so it can be handed back
    // unchanged.
    if (type == cardinal && format == 32)
    {
        const auto workArea = x->internAtom (connection, "_NET_WORKAREA", 0);
        std::fprintf (stderr,
                      "the display's work area was left by a program that ended before it could put it "
                      "back: put back\n");
        // None before the trial: the display had none.
        if (count == 0)
            x->deleteProperty (connection, root, workArea);
        else
            x->changeProperty (connection, root, workArea, cardinal, 32, 0, data, (int) count);
        // Removed last: the server handles one connection's requests in order, so if the program
        // ends early the marker is still there and the next run repeats the repair.
        x->deleteProperty (connection, root, marker);
    }
    // Xlib allocated this buffer, so it must be released with XFree, whether or not the type
    // matched.
    if (data != nullptr)
        x->free (data);
    x->sync (connection, 0);
}

void parkThePointerInTheScreensFarCorner()
{
    const auto [x, connection] = ownConnection();
    if (connection == nullptr)
        return;
    const auto screen = x->defaultScreen (connection);
    // With no source window and the root as destination, the position is absolute. Coordinates
    // start at 0, so a 1920 by 1080 screen gives 1919, 1079.
    x->warpPointer (connection, 0, x->defaultRootWindow (connection), 0, 0, 0, 0,
                    x->displayWidth (connection, screen) - 1, x->displayHeight (connection, screen) - 1);
    // Waits until the server has handled the move, so the pointer is in place on return.
    x->sync (connection, 0);
}

void failClearlyWhenTheDisplayIsLost()
{
    // Writing to a closed display socket raises SIGPIPE, which by default kills the process
    // without a message. Ignored, the write fails instead, and Xlib calls reportLostDisplay().
    // This applies to the whole process.
    std::signal (SIGPIPE, SIG_IGN);
    using Handler = int (*) (void*);
    using SetHandler = Handler (*) (Handler);
    if (auto* x11 = libX11())
        if (auto* set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetIOErrorHandler")))
            set (reportLostDisplay);
}
} // namespace qb::test
