// Entry of the plug-in host tests: JUCE initialised once, with a temporary HOME so that LV2's
// default search paths and the plug-in's preference files never touch the real home folder.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>

/** Gives the virtual display the atoms a window manager makes (see WindowManagerAtoms.cpp);
    they stay until the returned connection is closed. */
void* openWindowManagerAtoms();
void closeWindowManagerAtoms (void* connection);

int main (int argc, char** argv)
{
    const auto home = juce::File::createTempFile ("qb-host-home");
    home.createDirectory();
    home.getChildFile (".config").createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    ::testing::InitGoogleTest (&argc, argv);
    void* desktop = openWindowManagerAtoms();
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        result = RUN_ALL_TESTS();
    }
    closeWindowManagerAtoms (desktop);
    home.deleteRecursively();
    return result;
}
