#pragma once

// Points HOME at a fresh temporary folder (with ".config", JUCE's application-data folder on
// Linux, unless asked to leave it out as on a new account) for the lifetime of the object, so
// tests of preference and preset files never touch the real home. mkdtemp, not a fixed name:
// ctest runs test programs in parallel. ReadOnlyFolder makes a folder refuse new entries.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::test
{
class TemporaryHome
{
public:
    /** Whether the home has ".config" from the start; a new account's has none. */
    enum class ConfigFolder
    {
        created,
        missing
    };

    explicit TemporaryHome (ConfigFolder configFolder = ConfigFolder::created)
    {
        if (const char* previous = std::getenv ("HOME"))
            savedHome = previous;
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("qb-home-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        if (::mkdtemp (pattern.data()) != nullptr)
        {
            home = juce::File (juce::String (pattern));
            ::setenv ("HOME", pattern.c_str(), 1);
            if (configFolder == ConfigFolder::created)
                config().createDirectory();
        }
    }

    ~TemporaryHome()
    {
        ::setenv ("HOME", savedHome.c_str(), 1);
        if (home != juce::File())
            home.deleteRecursively (false);
    }

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

    bool ok() const { return home.isDirectory(); }
    const juce::File& folder() const { return home; }
    /** The application-data folder inside it (~/.config). */
    juce::File config() const { return home.getChildFile (".config"); }

private:
    juce::File home;
    std::string savedHome;
};

/** Makes a folder refuse new entries for the lifetime of the object: mode 0555 and, since the
    tests may run as root (whom modes do not stop), the file system's immutable flag where it
    has one. holds() tells whether a folder can really no longer be created in it; a test skips
    when it cannot. The folder gets its mode and flag back on destruction. */
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder (const juce::File& f)
        : folder (f)
    {
        ::chmod (path(), 0555);
        if (const int fd = ::open (path(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0)
        {
            int flags = 0;
            if (::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0)
            {
                flags |= FS_IMMUTABLE_FL;
                immutable = ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
            }
            ::close (fd);
        }
        const auto probe = folder.getChildFile ("probe");
        refuses = ::mkdir (probe.getFullPathName().toRawUTF8(), 0700) != 0;
        if (!refuses)
            ::rmdir (probe.getFullPathName().toRawUTF8());
    }

    ~ReadOnlyFolder()
    {
        if (immutable)
            if (const int fd = ::open (path(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0)
            {
                int flags = 0;
                if (::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0)
                {
                    flags &= ~FS_IMMUTABLE_FL;
                    ::ioctl (fd, FS_IOC_SETFLAGS, &flags);
                }
                ::close (fd);
            }
        ::chmod (path(), 0700);
    }

    ReadOnlyFolder (const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator= (const ReadOnlyFolder&) = delete;

    bool holds() const { return refuses; }

private:
    const char* path() const { return folder.getFullPathName().toRawUTF8(); }

    juce::File folder;
    bool immutable = false;
    bool refuses = false;
};
} // namespace qb::test
