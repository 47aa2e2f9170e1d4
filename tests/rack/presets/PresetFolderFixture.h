#pragma once

// A temporary HOME with ".config" for the file operation and store tests (the real home is
// never touched), plus small helpers to plant files, links and FIFOs in the preset folder and
// to hold its lock from a second process.

#include "rack/presets/native/FaultInjection.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qb::test
{
class PresetFolderFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* previous = std::getenv ("HOME"))
            savedHome = previous;
        // mkdtemp, not a "nonexistent child" name: ctest runs these programs in parallel and
        // two of them must never share (and delete) one home.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("qb-presets-home-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        ASSERT_NE (::mkdtemp (pattern.data()), nullptr);
        home = juce::File (juce::String (pattern));
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ASSERT_TRUE (config().createDirectory().wasOk());
        ASSERT_EQ (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory), config());
    }

    void TearDown() override
    {
        rack::presets::native::testing::setFaultHook (nullptr, nullptr);
        ::setenv ("HOME", savedHome.c_str(), 1);
        home.deleteRecursively (false);
    }

    juce::File config() const { return home.getChildFile (".config"); }
    juce::File rackFolder() const { return config().getChildFile ("QuillbrookRack"); }
    juce::File presetFolder() const { return rackFolder().getChildFile ("Chain Presets"); }
    std::string presetPath (const std::string& name) const
    {
        return presetFolder().getFullPathName().toStdString() + "/" + name;
    }

    void makePresetFolder() const { ASSERT_TRUE (presetFolder().createDirectory().wasOk()); }

    void writeFile (const std::string& name, const std::string& bytes) const
    {
        const auto file = presetFolder().getChildFile (juce::String::fromUTF8 (name.c_str()));
        if (bytes.empty()) // replaceWithData deletes the file for no data
            ASSERT_TRUE (file.deleteFile() && file.create().wasOk()) << name;
        else
            ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size())) << name;
    }

    std::string readFile (const std::string& name) const
    {
        juce::MemoryBlock block;
        presetFolder().getChildFile (juce::String::fromUTF8 (name.c_str())).loadFileAsData (block);
        return {static_cast<const char*> (block.getData()), block.getSize()};
    }

    bool exists (const std::string& name) const
    {
        struct stat st
        {
        };
        return ::lstat (presetPath (name).c_str(), &st) == 0;
    }

    /** Entry names of the preset folder, sorted. */
    std::vector<std::string> folderEntries() const
    {
        std::vector<std::string> names;
        if (auto* dir = ::opendir (presetFolder().getFullPathName().toRawUTF8()))
        {
            while (const auto* entry = ::readdir (dir))
                if (std::string (entry->d_name) != "." && std::string (entry->d_name) != "..")
                    names.emplace_back (entry->d_name);
            ::closedir (dir);
        }
        std::sort (names.begin(), names.end());
        return names;
    }

    /** Staged temporary files left in the preset folder. */
    std::vector<std::string> temporaries() const
    {
        std::vector<std::string> found;
        for (const auto& name : folderEntries())
            if (name.rfind (".qbrack-", 0) == 0)
                found.push_back (name);
        return found;
    }

    juce::File home;

private:
    std::string savedHome;
};

/** A second process that holds the exclusive lock of a folder for `holdMs`, as another copy of
    the plug-in saving would. The constructor returns once the lock is held; the destructor
    ends the process (releasing the lock) if it still runs. */
class LockHolder
{
public:
    LockHolder (const std::string& folder, int holdMs)
    {
        int ready[2];
        if (::pipe (ready) != 0)
            return;
        pid = ::fork();
        if (pid == 0)
        {
            ::close (ready[0]);
            const int fd = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const char ok = fd >= 0 && ::flock (fd, LOCK_EX) == 0 ? 1 : 0;
            (void) ::write (ready[1], &ok, 1);
            ::usleep ((useconds_t) holdMs * 1000);
            ::_exit (0);
        }
        ::close (ready[1]);
        char ok = 0;
        locked = pid > 0 && ::read (ready[0], &ok, 1) == 1 && ok == 1;
        ::close (ready[0]);
    }

    ~LockHolder()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            int status = 0;
            ::waitpid (pid, &status, 0);
        }
    }

    bool locked = false;

private:
    pid_t pid = -1;
};

/** Runs `body` in a child process that ends abruptly (as a crash would) when the file
    operations reach `step` for the `occurrence`-th time. Returns true when the child ended
    there, false when it finished `body` without reaching that point. */
template<typename Body>
bool runUntilCrash (rack::presets::native::testing::Step step, int occurrence, Body&& body)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        struct Crash
        {
            rack::presets::native::testing::Step step;
            int remaining;
        };
        static Crash crash;
        crash = {step, occurrence};
        rack::presets::native::testing::setFaultHook (
            [] (rack::presets::native::testing::Step s, void*) -> int
            {
                if (s == crash.step && --crash.remaining == 0)
                    ::_exit (42);
                return 0;
            },
            nullptr);
        body();
        ::_exit (0);
    }
    int status = 0;
    ::waitpid (pid, &status, 0);
    return WIFEXITED (status) && WEXITSTATUS (status) == 42;
}
} // namespace qb::test
