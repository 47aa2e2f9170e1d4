// The process keeps one read-only instance of each module kind's layout while anything holds it;
// module processors verify their sources against it instead of owning parameter objects.

#include "foundation/parameters/SharedLayout.h"
#include "tests/foundation/parameters/TestLayouts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using qb::parameters::SharedLayout;

// Counts how often countedLayout has run, which is how the tests tell a shared instance from a
// rebuilt one. The count outlives a single test, so whoever reads it first sets it to 0. It is
// atomic because the threaded test can reach countedLayout from several threads.
std::atomic<int>& builds()
{
    static std::atomic<int> count{0};
    return count;
}

juce::AudioProcessorValueTreeState::ParameterLayout countedLayout()
{
    ++builds();
    return qb::test::smallLayout();
}

// Same ids as countedLayout, but the threshold starts at -30 instead of -60, so the start of that
// range shows which function built an instance.
juce::AudioProcessorValueTreeState::ParameterLayout otherLayout()
{
    return qb::test::smallLayout ({-30.0f, 0.0f, 0.5f, 1.0f});
}

// The cast is to a reference, so a parameter that is not ranged throws std::bad_cast and fails the
// test instead of being read through a null pointer.
juce::String idAt (const SharedLayout& layout, int index)
{
    return dynamic_cast<juce::RangedAudioParameter&> (*layout.parameters()[index]).getParameterID();
}
} // namespace

TEST (SharedLayout, OneInstancePerLayoutWhileAnythingHoldsItThenBuiltAgain)
{
    builds() = 0;
    auto first = SharedLayout::of (countedLayout);
    auto second = SharedLayout::of (countedLayout);
    EXPECT_EQ (first, second);
    EXPECT_EQ (builds().load(), 1);

    // Fatal on purpose: the loop below indexes by the expected count and must not run on a list of
    // another length.
    ASSERT_EQ (first->parameters().size(), qb::test::kSmallLayoutIds.size());
    for (int i = 0; i < qb::test::kSmallLayoutIds.size(); ++i)
        EXPECT_EQ (idAt (*first, i), qb::test::kSmallLayoutIds[i]) << "layout order";
    EXPECT_EQ (first->parameter ("ratio"), first->parameters()[2]);
    EXPECT_EQ (first->parameter ("b00_freq"), nullptr);
    EXPECT_EQ (first->state().getParameter ("mode"), first->parameters()[4]);

    auto other = SharedLayout::of (otherLayout);
    EXPECT_NE (other, first) << "one instance per layout function";
    EXPECT_EQ (other->parameter ("threshold_db")->getNormalisableRange().start, -30.0f);

    // Both handles have to go, since either alone keeps the instance alive and the count at 1.
    // `other` stays held, but it comes from otherLayout, which does not touch the count.
    first.reset();
    second.reset();
    auto again = SharedLayout::of (countedLayout);
    EXPECT_EQ (builds().load(), 2) << "freed with its last holder, built anew for the next";
    EXPECT_EQ (again->parameters().size(), qb::test::kSmallLayoutIds.size());
}

TEST (SharedLayout, ThreadsAskingAtOnceShareOneInstance)
{
    builds() = 0;
    constexpr int kThreads = 4;
    // Sized before any thread starts, so no element moves. Each thread writes only its own slot,
    // and the slots are read after the joins, so no lock is needed.
    std::vector<std::shared_ptr<const SharedLayout>> got (kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back ([&got, t] { got[(size_t) t] = SharedLayout::of (countedLayout); });
    for (auto& thread : threads)
        thread.join();

    // The handles in `got` keep the instance alive until the end, so even a thread that starts
    // after another has finished must find it rather than build a second.
    EXPECT_EQ (builds().load(), 1);
    for (const auto& layout : got)
        EXPECT_EQ (layout, got.front());
}
