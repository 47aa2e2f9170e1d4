// A test program whose display goes away fails with a message that names the display and the
// running test, not with a bare SIGPIPE. Measured for real: a private Xvfb, this program run again
// as a child that shows a window on it, then the server stopped under it. And a test program takes
// the display CTest gave it from the run's pool.

#include "tests/support/DisplayConnection.h"
#include "tests/support/SystemQueue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr const char* kXvfb = "/usr/bin/Xvfb";

/** A child process with its output (stdout and stderr together) on a pipe; killed and reaped
    when dropped, so a failed check leaves nothing running. */
class Child
{
public:
    /** Runs `argv` with DISPLAY set to `display` (unset when empty). */
    Child (std::vector<std::string> argv, const std::string& display)
    {
        int fds[2];
        if (::pipe (fds) != 0)
            return;
        pid = ::fork();
        if (pid == 0)
        {
            ::dup2 (fds[1], STDOUT_FILENO);
            ::dup2 (fds[1], STDERR_FILENO);
            ::close (fds[0]);
            ::close (fds[1]);
            if (display.empty())
                ::unsetenv ("DISPLAY");
            else
                ::setenv ("DISPLAY", display.c_str(), 1);
            std::vector<char*> args;
            for (auto& a : argv)
                args.push_back (a.data());
            args.push_back (nullptr);
            ::execv (args[0], args.data());
            std::_Exit (127);
        }
        ::close (fds[1]);
        output = fds[0];
    }

    ~Child()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
        if (output >= 0)
            ::close (output);
    }

    /** Reads output until it holds `text` or the stream ends or `timeoutMs` passes. */
    bool readUntil (const std::string& text, int timeoutMs)
    {
        return readUntilSeen ([&] { return !text.empty() && seen.find (text) != std::string::npos; },
                              timeoutMs);
    }

    /** Reads output until one of its lines is `line`, or as readUntil. */
    bool readUntilLine (const std::string& line, int timeoutMs)
    {
        return readUntilSeen ([&] { return ("\n" + seen).find ("\n" + line + "\n") != std::string::npos; },
                              timeoutMs);
    }

    /** Waits for the child to end; its raw wait status, or -1 on a timeout. */
    int wait (int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (std::chrono::steady_clock::now() < end)
        {
            int status = 0;
            if (::waitpid (pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                return status;
            }
            ::usleep (10000);
        }
        return -1;
    }

    void signal (int number) const { ::kill (pid, number); }

    std::string seen;

private:
    template<typename Done>
    bool readUntilSeen (Done done, int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (!done())
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds> (end - std::chrono::steady_clock::now())
                    .count();
            pollfd p{output, POLLIN, 0};
            if (left <= 0 || ::poll (&p, 1, (int) left) <= 0)
                return false;
            char buffer[4096];
            const auto n = ::read (output, buffer, sizeof (buffer));
            if (n <= 0)
                return false;
            seen.append (buffer, (size_t) n);
        }
        return true;
    }

    pid_t pid = -1;
    int output = -1;
};

std::string thisProgram()
{
    char path[4096] = {};
    const auto n = ::readlink ("/proc/self/exe", path, sizeof (path) - 1);
    return n > 0 ? std::string (path, (size_t) n) : std::string();
}

/** Starts a private Xvfb; `display` names it, empty when it did not start. */
void startPrivateDisplay (std::unique_ptr<Child>& server, std::string& display)
{
    // A display number far from :0, which JUCE connects to when DISPLAY is unset, as it is for
    // the tests that run beside this one without a display: none of them may meet this server.
    // The server writes its number (-displayfd) once it is ready; a number in use makes it quit.
    const auto base = 300 + static_cast<int> (::getpid() % 500);
    for (int attempt = 0; attempt < 20 && display.empty(); ++attempt)
    {
        const auto number = std::to_string (base + attempt);
        server = std::make_unique<Child> (std::vector<std::string>{kXvfb, ":" + number, "-displayfd", "1",
                                                                   "-screen", "0", "320x240x24", "-nolisten",
                                                                   "tcp", "-noreset"},
                                          "");
        if (server->readUntilLine (number, 20000))
            display = ":" + number;
    }
}

/** Asks the display about a window that is not there (GetGeometry), on a connection that the
    program notes as its own or not: each child case below. */
void askAboutNoWindow (bool ownConnection)
{
    void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
    ASSERT_NE (x11, nullptr);
    using OpenDisplay = void* (*) (const char*);
    using GetGeometry = int (*) (void*, unsigned long, unsigned long*, int*, int*, unsigned int*,
                                 unsigned int*, unsigned int*, unsigned int*);
    auto* open = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    auto* geometry = reinterpret_cast<GetGeometry> (dlsym (x11, "XGetGeometry"));
    ASSERT_TRUE (open != nullptr && geometry != nullptr);
    void* connection = open (nullptr);
    ASSERT_NE (connection, nullptr);
    if (ownConnection)
        qb::test::noteOwnDisplayConnection (connection);
    unsigned long root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    EXPECT_EQ (geometry (connection, 0x7ffffe01ul, &root, &x, &y, &width, &height, &border, &depth), 0);
    std::cout << "asked" << std::endl;
}
} // namespace

TEST (DisplayConnection, ATestTakesTheDisplayCTestGaveItAndNoneWhenItGaveNone)
{
    struct Row
    {
        const char* label;
        std::map<std::string, std::string> variables;
        std::string display;
    };
    const Row rows[] = {
        {"one display",
         {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
          {"CTEST_RESOURCE_GROUP_0", "displays"},
          {"CTEST_RESOURCE_GROUP_0_DISPLAYS", "id:218,slots:1"}},
         ":218"},
        {"the displays in the second group, the first of two held",
         {{"CTEST_RESOURCE_GROUP_COUNT", "2"},
          {"CTEST_RESOURCE_GROUP_0", "cores"},
          {"CTEST_RESOURCE_GROUP_0_CORES", "id:3,slots:1"},
          {"CTEST_RESOURCE_GROUP_1", "cores,displays"},
          {"CTEST_RESOURCE_GROUP_1_CORES", "id:4,slots:1"},
          {"CTEST_RESOURCE_GROUP_1_DISPLAYS", "id:7,slots:1;id:8,slots:1"}},
         ":7"},
        {"resources of another type only",
         {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
          {"CTEST_RESOURCE_GROUP_0", "cores"},
          {"CTEST_RESOURCE_GROUP_0_CORES", "id:3,slots:1"}},
         ""},
        {"a run without the pool", {}, ""},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        const auto read = [&] (const char* name) -> const char*
        {
            const auto found = row.variables.find (name);
            return found != row.variables.end() ? found->second.c_str() : nullptr;
        };
        EXPECT_EQ (qb::test::displayGivenByCTest (read), row.display);
    }
}

TEST (DisplayConnection, AProgramThatLosesItsDisplayFailsNamingTheDisplayAndTheTest)
{
    if (::access (kXvfb, X_OK) != 0)
        GTEST_SKIP() << "needs Xvfb (Debian package xvfb, installed by scripts/setup.sh)";

    std::unique_ptr<Child> server;
    std::string display;
    startPrivateDisplay (server, display);
    ASSERT_FALSE (display.empty()) << "Xvfb did not start: " << server->seen;

    Child program ({thisProgram(), "--gtest_also_run_disabled_tests",
                    "--gtest_filter=DisplayConnection.DISABLED_ShowsAWindowUntilTheDisplayGoes"},
                   display);
    ASSERT_TRUE (program.readUntil ("window shown", 30000)) << program.seen;

    server->signal (SIGTERM);
    const auto status = program.wait (30000);
    program.readUntil ("", 1000);
    server->wait (5000); // lets it remove its socket and lock file

    ASSERT_NE (status, -1) << "the program went on without its display: " << program.seen;
    EXPECT_FALSE (WIFSIGNALED (status)) << "ended by signal " << WTERMSIG (status) << ": " << program.seen;
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) != 0) << program.seen;
    EXPECT_NE (program.seen.find ("lost its connection to the X display during "
                                  "DisplayConnection.DISABLED_ShowsAWindowUntilTheDisplayGoes"),
               std::string::npos)
        << program.seen;
}

// Run only as the child of the test above: shows a window and repaints it until the display goes.
TEST (DisplayConnection, DISABLED_ShowsAWindowUntilTheDisplayGoes)
{
    juce::Component window;
    window.setOpaque (true);
    window.setBounds (0, 0, 200, 100);
    window.addToDesktop (0);
    window.setVisible (true);
    std::cout << "window shown" << std::endl;
    const auto end = juce::Time::getMillisecondCounter() + 20000;
    while (juce::Time::getMillisecondCounter() < end)
    {
        window.repaint();
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (5);
    }
    FAIL() << "the display did not go away";
}

TEST (DisplayConnection, AnXErrorFailsTheTestNamingTheRequestUnlessItCameOnAConnectionOfTheProgramsOwn)
{
    if (::access (kXvfb, X_OK) != 0)
        GTEST_SKIP() << "needs Xvfb (Debian package xvfb, installed by scripts/setup.sh)";
    std::unique_ptr<Child> server;
    std::string display;
    startPrivateDisplay (server, display);
    ASSERT_FALSE (display.empty()) << "Xvfb did not start: " << server->seen;

    struct Row
    {
        const char* child;
        bool fails;
        const char* says;
    };
    const Row rows[]{
        // A plug-in's connection in a host, or JUCE's where the test program runs the rack.
        {"DISABLED_AsksAboutNoWindowOnAnotherConnection", true,
         "X error BadDrawable (9) for GetGeometry (14) on a connection the test program did not open"},
        // A window another program destroyed while the test asked about it.
        {"DISABLED_AsksAboutNoWindowOnAConnectionOfItsOwn", false,
         "X error on the program's own connection: BadDrawable (9) for GetGeometry (14) (carried on)"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.child);
        Child program ({thisProgram(), "--gtest_also_run_disabled_tests",
                        std::string ("--gtest_filter=DisplayConnection.") + row.child},
                       display);
        const auto status = program.wait (30000);
        program.readUntil ("", 1000);
        ASSERT_NE (status, -1) << program.seen;
        EXPECT_TRUE (WIFEXITED (status)) << program.seen;
        EXPECT_EQ (WEXITSTATUS (status) != 0, row.fails) << program.seen;
        EXPECT_NE (program.seen.find ("asked"), std::string::npos) << "the program went on: " << program.seen;
        EXPECT_NE (program.seen.find (row.says), std::string::npos) << program.seen;
    }
    server->signal (SIGTERM);
    server->wait (5000);
}

// Run only as children of the test above.
TEST (DisplayConnection, DISABLED_AsksAboutNoWindowOnAnotherConnection)
{
    askAboutNoWindow (false);
}

TEST (DisplayConnection, DISABLED_AsksAboutNoWindowOnAConnectionOfItsOwn)
{
    askAboutNoWindow (true);
}
