// X error handling of the test programs (see DisplayConnection.h).

#include "tests/support/DisplayConnection.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>

namespace qb::test
{
namespace
{
/** The leading fields of Xlib's XErrorEvent, enough to name the error. */
struct XErrorEventStart
{
    int type;
    void* display;
    unsigned long resourceId;
    unsigned long serial;
    unsigned char errorCode, requestCode, minorCode;
};

int noteXError (void*, XErrorEventStart* event)
{
    std::fprintf (stderr, "X error %d for request %d (carried on)\n", (int) event->errorCode,
                  (int) event->requestCode);
    return 0;
}

/** Xlib ends the process when this returns; we end it first, without running static destructors
    that would talk to the lost display again. */
int reportLostDisplay (void*)
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::fprintf (stderr,
                  "test program lost its connection to the X display%s%s%s%s: the display server "
                  "went away or reset while the program was running (a virtual display must be "
                  "started with -noreset so it outlives each program)\n",
                  test != nullptr ? " during " : "", test != nullptr ? test->test_suite_name() : "",
                  test != nullptr ? "." : "", test != nullptr ? test->name() : "");
    std::fflush (stderr);
    std::_Exit (EXIT_FAILURE);
}

void* libX11()
{
    static void* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
    return library;
}
} // namespace

std::string displayGivenByCTest (const std::function<const char*(const char*)>& variable)
{
    // CTest names each group's resource types in CTEST_RESOURCE_GROUP_<i> ("displays") and the
    // resources it holds of a type in CTEST_RESOURCE_GROUP_<i>_<TYPE> ("id:218,slots:1", more
    // separated by ';'). A display's id is its number.
    const char* count = variable ("CTEST_RESOURCE_GROUP_COUNT");
    const int groups = count != nullptr ? std::atoi (count) : 0;
    for (int i = 0; i < groups; ++i)
    {
        const auto group = "CTEST_RESOURCE_GROUP_" + std::to_string (i);
        const char* types = variable (group.c_str());
        if (types == nullptr || ("," + std::string (types) + ",").find (",displays,") == std::string::npos)
            continue;
        const char* held = variable ((group + "_DISPLAYS").c_str());
        const std::string resources = held != nullptr ? held : "";
        if (resources.rfind ("id:", 0) != 0)
            continue;
        const auto id = resources.substr (3, resources.find_first_of (",;") - 3);
        if (!id.empty())
            return ":" + id;
    }
    return {};
}

void useTheDisplayGivenByCTest()
{
    const auto display = displayGivenByCTest ([] (const char* name) { return std::getenv (name); });
    if (!display.empty())
        ::setenv ("DISPLAY", display.c_str(), 1);
}

void carryOnAfterXErrors()
{
    using Handler = int (*) (void*, XErrorEventStart*);
    using SetHandler = Handler (*) (Handler);
    if (auto* x11 = libX11())
        if (auto* set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set (noteXError);
}

void failClearlyWhenTheDisplayIsLost()
{
    std::signal (SIGPIPE, SIG_IGN);
    using Handler = int (*) (void*);
    using SetHandler = Handler (*) (Handler);
    if (auto* x11 = libX11())
        if (auto* set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetIOErrorHandler")))
            set (reportLostDisplay);
}
} // namespace qb::test
