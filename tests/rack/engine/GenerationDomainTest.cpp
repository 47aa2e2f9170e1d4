/*
 * Checks when a generation domain may free a frame: publishing retires the previous frame, and
 * collecting frees retired frames that no open read section or pin protects. The count returned by
 * each collection is compared with a counter that the frames themselves keep, so both an early
 * free and a leak show. The last test repeats this with threads, where a cleared canary reveals a
 * frame read after its destruction.
 */
#include "rack/engine/runtime/GenerationDomain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
using qb::rack::runtime::GenerationDomain;

/** A frame that records its destruction, so early frees and leaks are visible. */
struct CountedFrame
{
    static constexpr int kAlive = 0x5EED;

    explicit CountedFrame (int v, std::atomic<int>* liveCount = nullptr)
        : value (v)
        , live (liveCount)
    {
        if (live != nullptr)
            live->fetch_add (1);
    }
    ~CountedFrame()
    {
        // Cleared first, so a reader still holding the frame sees a value other than kAlive.
        canary = 0;
        if (live != nullptr)
            live->fetch_sub (1);
    }

    int value;
    std::atomic<int>* live;
    // Volatile, so the compiler keeps the destructor's store, which it could otherwise drop as
    // dead, and rereads the value at each check.
    volatile int canary = kAlive;
};

using Domain = GenerationDomain<CountedFrame>;

struct GenerationDomainFixture : public ::testing::Test
{
    Domain domain;
    std::atomic<int> live{0};

    void publish (int v) { domain.publish (std::make_unique<CountedFrame> (v, &live)); }
};

TEST_F (GenerationDomainFixture, CollectFreesNothingWhileAReadSectionIsOpen)
{
    publish (1);
    publish (2);
    publish (3);
    {
        Domain::ReadSection section (domain);
        ASSERT_NE (section.frame(), nullptr);
        EXPECT_EQ (section.frame()->value, 3);
        // Frames 1 and 2 are retired, but the open section holds back both, though it looks at
        // frame 3. Once it closes, the same call frees 2.
        EXPECT_EQ (domain.collect(), 0);
        EXPECT_EQ (live.load(), 3);
    }
    EXPECT_EQ (domain.collect(), 2);
    EXPECT_EQ (live.load(), 1);
    EXPECT_EQ (domain.collect(), 0) << "the current frame is never freed";
}

TEST_F (GenerationDomainFixture, APinnedRetiredFrameSurvivesCollectionsUntilItsPinIsReleased)
{
    publish (1);
    Domain::Pin pin;
    {
        Domain::ReadSection section (domain);
        // The pin is taken inside the section but outlasts it, and from then on protects frame 1
        // alone.
        pin = section.pin();
    }
    publish (2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (domain.collect(), 0);
    ASSERT_TRUE (pin);
    EXPECT_EQ (pin.frame()->value, 1);

    pin.release();
    EXPECT_EQ (domain.collect(), 1);
    EXPECT_EQ (live.load(), 1);
}

TEST_F (GenerationDomainFixture, MovedPinsReleaseExactlyOnce)
{
    publish (1);
    Domain::Pin a;
    {
        Domain::ReadSection section (domain);
        a = section.pin();
    }
    Domain::Pin b (std::move (a));
    EXPECT_FALSE (a);
    publish (2);
    EXPECT_EQ (domain.collect(), 0);
    // Assigning an empty pin releases the one held. Had the move left a second claim in `a`, frame
    // 1 would survive the next collection.
    b = Domain::Pin();
    EXPECT_EQ (domain.collect(), 1);
}

TEST_F (GenerationDomainFixture, AnExceptionInsideAReadSectionLeavesNoReaderBehind)
{
    publish (1);
    publish (2);
    try
    {
        Domain::ReadSection section (domain);
        auto pin = section.pin();
        // Unwinding releases the pin, then closes the section. A section left open would make the
        // collection below return 0, not 1.
        throw std::runtime_error ("reader failed");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ (domain.collect(), 1);
}

TEST_F (GenerationDomainFixture, AClosedDomainShowsNoFrameAndRefusesPublication)
{
    publish (1);
    domain.close();
    // Closing frees the current frame too, which a collection never does.
    EXPECT_EQ (live.load(), 0);
    EXPECT_TRUE (domain.isClosed());

    Domain::ReadSection section (domain);
    EXPECT_EQ (section.frame(), nullptr);
    EXPECT_FALSE (section.pin());
    // The refused frame is destroyed and not kept, so the live count stays at 0.
    EXPECT_EQ (domain.publish (std::make_unique<CountedFrame> (2, &live)), nullptr);
    EXPECT_EQ (live.load(), 0);
}

TEST_F (GenerationDomainFixture, AnEmptyDomainHasNoFrame)
{
    Domain::ReadSection section (domain);
    EXPECT_EQ (section.frame(), nullptr);
    EXPECT_EQ (domain.collect(), 0);
}

/** Readers pin and read frames while a writer publishes and collects as fast as it can. Every
    frame a reader touches must still be alive, and nothing may be left over at the end. */
TEST_F (GenerationDomainFixture, ConcurrentReadersNeverSeeAFreedFrameAndNothingLeaks)
{
    publish (0);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};

    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
    {
        readers.emplace_back (
            [&, r]
            {
                // Declared outside the loop, so a pin lives on across rounds while the writer
                // retires its frame.
                Domain::Pin held;
                int n = 0;
                while (!stop.load())
                {
                    // Opened anew in each round, which gives the writer's collections moments
                    // without a reader.
                    Domain::ReadSection section (domain);
                    if (auto* f = section.frame(); f == nullptr || f->canary != CountedFrame::kAlive)
                        bad.fetch_add (1);
                    // The offset staggers the readers: reader 0 first pins in round 7, reader 1 in
                    // round 6 and reader 2 in round 5. Each new pin releases the one before it.
                    if (((++n + r) % 7) == 0)
                        held = section.pin();
                    if (held && held.frame()->canary != CountedFrame::kAlive)
                        bad.fetch_add (1);
                }
            });
    }

    std::mutex writerMutex;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (300);
    for (int v = 1; std::chrono::steady_clock::now() < end; ++v)
    {
        std::lock_guard<std::mutex> lock (writerMutex);
        publish (v);
        domain.collect();
    }
    stop = true;
    // Joining also ends each reader's pin, so the final collection can free what the pins had
    // kept.
    for (auto& t : readers)
        t.join();

    EXPECT_EQ (bad.load(), 0);
    domain.collect();
    EXPECT_EQ (live.load(), 1) << "only the current frame is left once every pin is gone";
    EXPECT_EQ (domain.size(), 1u);
}

} // namespace
