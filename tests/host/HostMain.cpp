// Entry of the plug-in host tests: JUCE initialised once, with a temporary HOME so that LV2's
// default search paths and the plug-in's preference files never touch the real home folder.

#include "tests/host/HostDisplayConnection.h"
#include "tests/support/DisplayConnection.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>

// LeakSanitizer, for a sanitizer run of the suite: the lilv library inside JUCE 7.0.5's LV2
// hosting leaks the search-path option (copied again on each scan, the old copy never freed)
// and the plug-in classes of every scan after the first (lilv_world_load_all loads them again;
// a class already in the world's set is dropped without being freed). Only those two frames
// are suppressed, so any other leak, in the host or the plug-in, still shows. Also fontconfig's
// FcInit, which keeps two blocks once per process (the plug-in's glyph fallback calls it).
extern "C" __attribute__ ((visibility ("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:lilv_world_set_option\n"
           "leak:lilv_world_load_plugin_classes\n"
           "leak:libfontconfig.so\n";
}

int main (int argc, char** argv)
{
    qb::test::useTheDisplayGivenByCTest();
    const auto home = juce::File::createTempFile ("qb-host-home");
    home.createDirectory();
    home.getChildFile (".config").createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    // The host's own errors (its JUCE's and the test's own connections: a window another program
    // destroys while this one asks about it) are noted; an error on the plug-in's connection
    // reached the host's handler, which ends a GTK host: it fails the test.
    qb::test::failOnXErrorsOfOtherConnections();
    qb::test::giveTheDisplayWindowManagerAtoms();
    qb::test::putBackAWorkAreaLeftBehind();
    qb::test::failClearlyWhenTheDisplayIsLost();
    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        qb::test::noteOwnDisplayConnection (hostDisplayConnection());
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return qb::test::xErrorsOutsideTests() > 0 ? EXIT_FAILURE : result;
}
