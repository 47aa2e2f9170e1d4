// The rack in the instance directory: registered while it lives, gone before anything of it is
// destroyed, on the message thread, on a worker holding the message-manager lock (JUCE's VST3
// wrapper) and on a worker whose message thread does not answer. Track reports are posted
// and find nothing of a rack destroyed meanwhile.

#include "foundation/directory/InstanceDirectory.h"
#include "rack/engine/RackV3Processor.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
using qb::rack::RackV3Processor;
using Directory = qb::directory::InstanceDirectory<RackV3Processor>;

bool listed (const juce::Uuid& id)
{
    for (const auto& info : Directory::instance().snapshot())
        if (info.id == id)
            return true;
    return false;
}

/** Counts directory notifications and where they ran, for the life of the fixture. */
struct NotificationLog
{
    NotificationLog()
        : token (Directory::instance().addListener (
              [this] { (juce::MessageManager::existsAndIsCurrentThread() ? onMessageThread : elsewhere)++; }))
    {
    }
    ~NotificationLog() { Directory::instance().removeListener (token); }

    std::atomic<int> onMessageThread{0}, elsewhere{0};
    const int token;
};

/** Sets how long a rack's destructor waits for the message thread, for one test. */
struct MessageThreadWait
{
    explicit MessageThreadWait (int ms) { RackV3Processor::messageThreadWaitMs = ms; }
    ~MessageThreadWait() { RackV3Processor::messageThreadWaitMs = previous; }
    const int previous = RackV3Processor::messageThreadWaitMs.load();
};
} // namespace

TEST (RackInstanceDirectory, ARackIsListedFromConstructionUntilItsDestruction)
{
    qb::test::pumpMessages();
    NotificationLog log;
    auto rack = std::make_unique<RackV3Processor>();
    const auto id = rack->getInstanceId();

    EXPECT_EQ (Directory::instance().find (id), rack.get());
    EXPECT_TRUE (listed (id));
    EXPECT_EQ (log.onMessageThread, 1);

    rack.reset();
    EXPECT_EQ (Directory::instance().find (id), nullptr);
    EXPECT_FALSE (listed (id));
    EXPECT_EQ (log.onMessageThread, 2);
    EXPECT_EQ (log.elsewhere, 0);
}

TEST (RackInstanceDirectory, TrackReportsReachTheEntryAndOnesLeftOverFromADestroyedRackDoNothing)
{
    auto rack = std::make_unique<RackV3Processor>();
    const auto id = rack->getInstanceId();
    const auto entry = [&]
    {
        for (const auto& info : Directory::instance().snapshot())
            if (info.id == id)
                return info;
        return Directory::Entry{};
    };

    rack->updateTrackProperties ({"Bass", juce::Colours::red});
    qb::test::pumpMessages();
    EXPECT_EQ (entry().trackName, "Bass");
    EXPECT_EQ (entry().trackColour, juce::Colours::red);

    rack->updateTrackProperties ({{}, juce::Colours::blue}); // no name: the stored one stays
    qb::test::pumpMessages();
    EXPECT_EQ (entry().trackName, "Bass");
    EXPECT_EQ (entry().trackColour, juce::Colours::blue);

    rack->updateTrackProperties ({"Drums", juce::Colours::green});
    rack.reset(); // before the posted report runs
    NotificationLog log;
    qb::test::pumpMessages();
    EXPECT_FALSE (listed (id));
    EXPECT_EQ (log.onMessageThread, 0) << "the late report found no entry to change";
}

TEST (RackInstanceDirectory, ARackDestroyedUnderTheMessageManagerLockLeavesAtOnceWithoutWaiting)
{
    qb::test::pumpMessages();
    auto rack = std::make_unique<RackV3Processor>();
    const auto id = rack->getInstanceId();
    NotificationLog log;

    // Longer than the test's time-out: a wait for the parked message thread would show.
    const MessageThreadWait wait (60 * 60 * 1000);
    std::atomic<bool> done{false};
    std::thread host (
        [&]
        {
            const juce::MessageManagerLock lock;
            rack.reset();
            done = true;
        });
    while (!done)
        juce::dispatchNextMessageOnSystemQueue (true); // grants the lock
    host.join();

    EXPECT_FALSE (listed (id));
    EXPECT_EQ (log.elsewhere, 1) << "listeners run under the lock, there and then";
    EXPECT_EQ (log.onMessageThread, 0);
}

TEST (RackInstanceDirectory, ARackDestroyedWhileTheMessageThreadDoesNotAnswerIsNeverHandedOut)
{
    qb::test::pumpMessages();
    auto rack = std::make_unique<RackV3Processor>();
    const auto id = rack->getInstanceId();
    NotificationLog log;

    // The message thread (this one) blocks in join and runs no message: the wait runs out.
    const MessageThreadWait wait (20);
    std::thread host ([&] { rack.reset(); });
    host.join();

    EXPECT_EQ (Directory::instance().find (id), nullptr);
    EXPECT_FALSE (listed (id));
    EXPECT_FALSE (Directory::instance().withProcessor (id, [] (RackV3Processor&) {}));
    EXPECT_EQ (log.onMessageThread + log.elsewhere, 0) << "told from a posted message";

    qb::test::pumpMessages(); // the notification, then the abandoned wait's message
    EXPECT_EQ (log.onMessageThread, 1);
    EXPECT_EQ (log.elsewhere, 0);
}
