// The built Standalone application as the system sees it: a session manager, a service stop
// or Ctrl+C in a terminal ends it with SIGTERM or SIGINT, and it must quit the way closing its
// window does, saving the plug-in state and the audio-device settings. Needs a display.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace
{
/** Whether the process has a handler of its own for `signal` (/proc/<pid>/status, SigCgt). */
bool catches (pid_t pid, int signal)
{
    const auto status = juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString();
    const auto mask =
        status.fromFirstOccurrenceOf ("SigCgt:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    return (mask.trim().getHexValue64() >> (signal - 1) & 1) != 0;
}

/** Polls until `done` holds or `seconds` pass: waiting on another process has no clock to inject. */
template<typename Condition>
bool waitFor (Condition done, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return true;
}

TEST (StandaloneApp, QuitsThroughItsNormalPathOnSigtermAndSigint)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "the Standalone needs a display: run under xvfb-run";

    // HostMain points HOME at a temporary folder; JUCE's Standalone keeps its settings there.
    const auto settings = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                              .getChildFile (".config")
                              .getChildFile ("QB Rozu.settings");
    for (int signal : {SIGTERM, SIGINT})
    {
        SCOPED_TRACE (signal == SIGTERM ? "SIGTERM" : "SIGINT");
        settings.deleteFile();

        char* argv[] = {const_cast<char*> (QB_TEST_STANDALONE), nullptr};
        pid_t pid = 0;
        ASSERT_EQ (::posix_spawn (&pid, QB_TEST_STANDALONE, nullptr, nullptr, argv, environ), 0);

        // Ready once its own SIGTERM handler is in place.
        int status = 0;
        const bool ready = waitFor ([&] { return catches (pid, SIGTERM); }, 60.0);
        if (ready)
            ::kill (pid, signal);
        const bool ended = waitFor ([&] { return ::waitpid (pid, &status, WNOHANG) == pid; }, 60.0);
        if (!ended)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
        }
        ASSERT_TRUE (ready) << "the Standalone never installed its signal handlers";
        ASSERT_TRUE (ended) << "the Standalone did not quit";
        ASSERT_TRUE (WIFEXITED (status)) << "ended by signal " << WTERMSIG (status);
        EXPECT_EQ (WEXITSTATUS (status), 0);

        const auto saved = settings.loadFileAsString();
        EXPECT_TRUE (saved.contains ("name=\"filterState\"")) << saved;
        EXPECT_TRUE (saved.contains ("name=\"audioSetup\"")) << saved;
    }
}

} // namespace
