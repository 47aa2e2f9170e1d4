#pragma once

// Points HOME at a fresh temporary folder (with ".config", JUCE's application-data folder on
// Linux) for the lifetime of the object, so tests of preference and preset files never touch
// the real home. mkdtemp, not a fixed name: ctest runs test programs in parallel.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

namespace qb::test
{
class TemporaryHome
{
public:
    TemporaryHome()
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
} // namespace qb::test
