// The built Standalone application as the system sees it: a session manager, a service stop
// or Ctrl+C in a terminal ends it with SIGTERM or SIGINT, and it must quit the way closing its
// window does, saving the plug-in state and the audio-device settings. Needs a display.

#include "tests/host/Processes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
using qb::test::waitFor;

/** Whether the process has a handler of its own for `signal` (/proc/<pid>/status, SigCgt). */
bool catches (pid_t pid, int signal)
{
    const auto status = juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString();
    const auto mask =
        status.fromFirstOccurrenceOf ("SigCgt:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    return (mask.trim().getHexValue64() >> (signal - 1) & 1) != 0;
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

        const auto pid = qb::test::spawnProcess ({QB_TEST_STANDALONE});
        ASSERT_GT (pid, 0);

        // Ready once its own SIGTERM handler is in place.
        const bool ready = waitFor ([&] { return catches (pid, SIGTERM); }, 60.0);
        if (ready)
            ::kill (pid, signal);
        const auto end = qb::test::waitForProcess (pid, 60.0);
        ASSERT_TRUE (ready) << "the Standalone never installed its signal handlers";
        EXPECT_TRUE (end.succeeded()) << "the Standalone " << end.describe();

        const auto saved = settings.loadFileAsString();
        EXPECT_TRUE (saved.contains ("name=\"filterState\"")) << saved;
        EXPECT_TRUE (saved.contains ("name=\"audioSetup\"")) << saved;
    }
}

} // namespace
