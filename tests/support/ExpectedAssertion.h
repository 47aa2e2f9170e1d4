#pragma once

// Debug builds turn every failed JUCE assertion into a test failure (TestMain.cpp). A test that
// deliberately breaks a precondition the code asserts, and checks that it is handled safely all
// the same, says so with this guard: inside its scope the assertions of that one source file are
// expected and counted, every other assertion still fails the test.

#include <juce_core/juce_core.h>

#include <atomic>

namespace qb::test
{
/** Expects JUCE assertions from the source file `fileName` (its name without folders, e.g.
    "ProcessorModule.h") for its lifetime, on any thread. In a build with assertions on, the test
    fails when none fired by the end of the scope; in a Release build, where they are compiled
    out, none are expected. Guards may nest. */
class ScopedExpectedAssertion
{
public:
    explicit ScopedExpectedAssertion (juce::String fileName);
    ~ScopedExpectedAssertion();

    ScopedExpectedAssertion (const ScopedExpectedAssertion&) = delete;
    ScopedExpectedAssertion& operator= (const ScopedExpectedAssertion&) = delete;

    /** How many expected assertions fired so far. */
    int count() const noexcept { return hits.load(); }

    /** True, and counted, when `message` (as JUCE logs a failed assertion) is expected by a
        guard now alive. TestMain's logger asks this. */
    static bool expects (const juce::String& message);

private:
    const juce::String file;
    std::atomic<int> hits{0};
    ScopedExpectedAssertion* outer;
};
} // namespace qb::test
