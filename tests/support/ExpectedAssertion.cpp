/*
 * Keeps the live guards as a linked stack threaded through the guards themselves: construction
 * pushes, destruction pops, and a failed assertion's message is matched against each guard's file
 * name, all under one mutex.
 */
#include "tests/support/ExpectedAssertion.h"

#include <gtest/gtest.h>

#include <mutex>

namespace qb::test
{
namespace
{
std::mutex guardsLock;
ScopedExpectedAssertion* innermostGuard = nullptr;
} // namespace

ScopedExpectedAssertion::ScopedExpectedAssertion (juce::String fileName)
    : file (std::move (fileName))
{
    const std::scoped_lock lock (guardsLock);
    outer = innermostGuard;
    innermostGuard = this;
}

ScopedExpectedAssertion::~ScopedExpectedAssertion()
{
    {
        // Guards are scoped, so they end in the reverse order of their start.
        const std::scoped_lock lock (guardsLock);
        innermostGuard = outer;
    }
#if JUCE_DEBUG
    // Checked after the unlinking, when no other thread can still add a hit.
    EXPECT_GT (hits.load(), 0) << "the expected assertion in " << file << " did not fire";
#endif
}

bool ScopedExpectedAssertion::expects (const juce::String& message)
{
    const std::scoped_lock lock (guardsLock);
    // With two nested guards for the same file, only the inner one counts the hit.
    for (auto* guard = innermostGuard; guard != nullptr; guard = guard->outer)
        if (message.startsWith ("JUCE Assertion failure in " + guard->file + ":"))
        {
            ++guard->hits;
            return true;
        }
    return false;
}
} // namespace qb::test
