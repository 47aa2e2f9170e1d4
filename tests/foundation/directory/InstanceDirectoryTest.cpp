/*
 * Exercises the shared directory of registered processors through its public calls: entries are
 * added under fresh ids, looked up, named and removed, and snapshots are compared with the
 * expected names. A second group of tests registers listeners and counts or records their calls,
 * including changes made while listeners are being called and changes made on worker threads. The
 * directory outlives each test, while its entries and listeners refer to the test's local
 * variables, so a test removes what it added before it returns. The thread test also has to run
 * the JUCE message queue itself, because nothing else dispatches it.
 */
#include "foundation/directory/InstanceDirectory.h"

#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using qb::directory::InstanceDirectory;

// Each test registers its own processor type, so it starts from a fresh directory with
// numbering at 1, as the first rack of a process does.

namespace
{
// Takes a single snapshot, so the names all belong to one state of the directory, and keeps its
// order; comparing the result checks order as well as content.
template<typename T>
std::vector<juce::String> names (const InstanceDirectory<T>& d)
{
    std::vector<juce::String> out;
    for (const auto& info : d.snapshot())
        out.push_back (info.displayName());
    return out;
}

using Names = std::vector<juce::String>;
} // namespace

TEST (InstanceDirectory, NumbersInstancesInRegistrationOrderAndNeverReusesANumber)
{
    // A struct local to a test body is a distinct type even where other tests use the same name,
    // so InstanceDirectory<Rack> is a different object here than in the other tests.
    struct Rack
    {
    };
    auto& d = InstanceDirectory<Rack>::instance();
    EXPECT_EQ (&d, &InstanceDirectory<Rack>::instance());
    EXPECT_TRUE (d.snapshot().empty());

    Rack one, two, three, four;
    const auto id1 = d.add (one);
    const auto id2 = d.add (two);
    EXPECT_NE (id1, id2);
    EXPECT_EQ (names (d), (Names{"#1", "#2"}));

    // Leaves only #2, so a number derived from the count of entries would give the next rack #2
    // again; it must get #3.
    d.remove (id1);
    const auto id3 = d.add (three);
    EXPECT_EQ (names (d), (Names{"#2", "#3"}));
    EXPECT_EQ (d.find (id1), nullptr);
    EXPECT_EQ (d.find (id2), &two);
    EXPECT_EQ (d.find (id3), &three);

    // The same processor added twice is two entries.
    const auto id4 = d.add (four);
    const auto id4again = d.add (four);
    EXPECT_NE (id4, id4again);
    EXPECT_EQ (names (d), (Names{"#2", "#3", "#4", "#5"}));
    // #2 and #3 come first, so the two entries of the same processor sit at indices 2 and 3.
    const auto snap = d.snapshot();
    EXPECT_EQ (snap[2].processor, &four);
    EXPECT_EQ (snap[3].processor, &four);
    // An entry has a fully transparent colour until setTrackInfo gives it one.
    EXPECT_EQ (snap[0].trackColour, juce::Colour (0x00000000));

    // The processor added twice needs both of its ids removed, since each id stands for one entry.
    for (const auto& id : {id2, id3, id4, id4again})
        d.remove (id);
    EXPECT_TRUE (d.snapshot().empty());
}

TEST (InstanceDirectory, DisplayNamePrefersTheCustomNameThenTheTrackNameThenTheNumber)
{
    struct Rack
    {
    };
    auto& d = InstanceDirectory<Rack>::instance();
    Rack rack;
    const auto id = d.add (rack);

    d.setTrackInfo (id, "Vocals", juce::Colours::red);
    EXPECT_EQ (names (d), (Names{"Vocals"}));

    d.rename (id, " Lead  ");
    EXPECT_EQ (names (d), (Names{" Lead  "})) << "the directory stores names unchanged";

    // An empty custom name gives way to the track name, which the renames above left in place.
    d.rename (id, {});
    EXPECT_EQ (names (d), (Names{"Vocals"}));

    // A host report with a new colour and no name passes the stored name on.
    const auto stored = d.snapshot()[0].trackName;
    // setTrackInfo replaces name and colour together, so a caller that knows only the colour has
    // to hand the stored name back; the empty name below erases it.
    d.setTrackInfo (id, stored, juce::Colours::blue);
    EXPECT_EQ (d.snapshot()[0].trackName, "Vocals");
    EXPECT_EQ (d.snapshot()[0].trackColour, juce::Colours::blue);

    // Custom name and track name are now both empty, which leaves the number.
    d.setTrackInfo (id, {}, juce::Colours::blue);
    EXPECT_EQ (names (d), (Names{"#1"}));

    // Unknown ids change nothing.
    d.rename (juce::Uuid(), "Ghost");
    // A default-constructed juce::Uuid is a new random id, not a null one, so it matches no entry.
    d.setTrackInfo (juce::Uuid(), "Ghost", juce::Colours::green);
    EXPECT_EQ (names (d), (Names{"#1"}));
    d.remove (id);
}

TEST (InstanceDirectory, EveryChangeNotifiesEachListenerOnceAndNothingElseDoes)
{
    struct Rack
    {
    };
    auto& d = InstanceDirectory<Rack>::instance();
    int first = 0, second = 0;
    const auto t1 = d.addListener ([&] { ++first; });
    const auto t2 = d.addListener ([&] { ++second; });
    EXPECT_EQ (t1, 1);
    EXPECT_EQ (t2, 2);
    // The empty callable still uses up a token, so the numbering continues, and the notifications
    // below must pass over it without calling it.
    const auto t3 = d.addListener ({}); // an empty callable is skipped
    EXPECT_EQ (t3, 3);

    Rack rack;
    // The steps share one directory and depend on their order: "add" fills the id that the later
    // steps read by reference, and "remove again" needs the removal before it. Setting a name or
    // track info to its present value still counts as a change.
    struct Step
    {
        const char* label;
        std::function<void()> action;
        int expectedCalls;
    };
    juce::Uuid id;
    const Step steps[] = {
        {"add", [&] { id = d.add (rack); }, 1},
        {"rename", [&] { d.rename (id, "Bass"); }, 1},
        {"rename to the same name", [&] { d.rename (id, "Bass"); }, 1},
        {"track info", [&] { d.setTrackInfo (id, "Bass", juce::Colours::red); }, 1},
        {"same track info", [&] { d.setTrackInfo (id, "Bass", juce::Colours::red); }, 1},
        {"find", [&] { d.find (id); }, 0},
        {"snapshot", [&] { d.snapshot(); }, 0},
        {"remove an unknown id", [&] { d.remove (juce::Uuid()); }, 0},
        {"rename an unknown id", [&] { d.rename (juce::Uuid(), "x"); }, 0},
        {"remove", [&] { d.remove (id); }, 1},
        {"remove again", [&] { d.remove (id); }, 0},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.label);
        first = second = 0;
        step.action();
        EXPECT_EQ (first, step.expectedCalls);
        EXPECT_EQ (second, step.expectedCalls);
    }

    d.removeListener (t2);
    // 99 was not handed out as a token, so removing it must leave the first listener registered.
    d.removeListener (99);
    first = second = 0;
    // A direct notify() reaches the listeners although no entry has changed.
    d.notify();
    EXPECT_EQ (first, 1);
    EXPECT_EQ (second, 0);
    d.removeListener (t1);
    d.removeListener (t3);
}

TEST (InstanceDirectory, ListenersChangedDuringAWalkTakeEffectWithTheNextWalk)
{
    struct Rack
    {
    };
    auto& d = InstanceDirectory<Rack>::instance();
    std::vector<int> calls;
    // The first listener captures this by reference, so it sees the token assigned further down,
    // before the first walk starts.
    int late = 0;
    int addedDuringWalk = 0;

    const auto t1 = d.addListener (
        [&]
        {
            calls.push_back (1);
            // Registers the third listener on the first walk only; without the check each walk
            // would add another one.
            if (addedDuringWalk == 0)
                addedDuringWalk = d.addListener ([&] { calls.push_back (3); });
            // On the second walk this token is already gone, and removing it again has no effect.
            d.removeListener (late);
        });
    late = d.addListener ([&] { calls.push_back (2); });

    d.notify();
    EXPECT_EQ (calls, (std::vector<int>{1, 2})) << "added: not yet; removed later in the walk: still called";

    calls.clear();
    d.notify();
    EXPECT_EQ (calls, (std::vector<int>{1, 3}));

    d.removeListener (t1);
    d.removeListener (addedDuringWalk);
}

TEST (InstanceDirectory, WithProcessorReachesOnlyARegisteredProcessorAndMayCallTheDirectoryAgain)
{
    struct Rack
    {
        int value = 7;
    };
    auto& d = InstanceDirectory<Rack>::instance();
    Rack rack;
    const auto id = d.add (rack);

    int seen = 0;
    size_t entriesSeen = 0;
    // The return value tells whether the entry was found and the callback ran.
    EXPECT_TRUE (d.withProcessor (id,
                                  [&] (Rack& r)
                                  {
                                      seen = r.value;
                                      entriesSeen = d.snapshot().size(); // the lock is taken again
                                  }));
    EXPECT_EQ (seen, 7);
    EXPECT_EQ (entriesSeen, 1u);

    // The rack itself is still alive here: it is the registration, not the object's lifetime, that
    // decides whether the callback runs.
    d.remove (id);
    EXPECT_FALSE (d.withProcessor (id, [&] (Rack&) { ADD_FAILURE() << "called for a removed entry"; }));
}

TEST (InstanceDirectory, ChangesOnAnotherThreadTakeEffectAtOnceAndListenersRunOnTheMessageThread)
{
    struct Rack
    {
    };
    auto& d = InstanceDirectory<Rack>::instance();
    // Needs no lock of its own: the first part fills it on this thread after the join, the second
    // on a worker that is joined before the vector is read.
    std::vector<bool> onMessageThread;
    const auto token =
        d.addListener ([&] { onMessageThread.push_back (juce::MessageManager::existsAndIsCurrentThread()); });

    // A plain worker: the entry changes at once; the listeners are told from posted messages.
    Rack rack;
    juce::Uuid id;
    bool foundOnWorker = false;
    std::thread worker (
        [&]
        {
            id = d.add (rack);
            d.rename (id, "Keys");
            foundOnWorker = d.find (id) == &rack;
            d.remove (id);
        });
    // Joining before any message is dispatched separates the two effects: the entry changes are
    // complete, while the notifications still wait in the queue.
    worker.join();
    EXPECT_TRUE (foundOnWorker);
    EXPECT_EQ (d.find (id), nullptr);
    EXPECT_TRUE (d.snapshot().empty());
    EXPECT_TRUE (onMessageThread.empty()) << "no listener runs on the worker";
    qb::test::pumpMessages();
    // One call each for add, rename and remove; find adds none.
    EXPECT_EQ (onMessageThread, (std::vector<bool>{true, true, true}));

    // A worker holding the message-manager lock (how JUCE's VST3 wrapper destroys plug-ins):
    // the listeners run there and then. The message thread grants the lock from its queue.
    onMessageThread.clear();
    // Atomic because this thread polls it while the worker sets it.
    std::atomic<bool> done{false};
    std::thread locked (
        [&]
        {
            // The constructor blocks until the message thread grants the lock, so joining at once
            // instead of dispatching would leave both threads waiting for each other.
            const juce::MessageManagerLock lock;
            // Two changes, so two calls. Both record false, because the check asks which thread is
            // running, not which one holds the lock.
            d.remove (d.add (rack));
            done = true;
        });
    // Passing true makes the call return when no message is pending, so the loop gets to test done
    // again.
    while (!done)
        juce::dispatchNextMessageOnSystemQueue (true);
    locked.join();
    EXPECT_EQ (onMessageThread, (std::vector<bool>{false, false}));
    EXPECT_TRUE (d.snapshot().empty());

    // The listener writes to a local vector, so it must be gone before the test returns.
    d.removeListener (token);
}
