// Concurrency stress of the frame publication: one thread plays chunks reading parameters
// through bank-source raw reads, two threads automate host parameters, one thread publishes
// frames and collects. Meant to run under ThreadSanitizer as well (QB_SANITIZE_THREAD);
// QB_STRESS_MS sets the running time (default 300 ms, the CI run); the README gives the command.

#include "EngineTestSupport.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace
{
using namespace qb::test;
using BankSource = ParameterAuthority::BankSource;

// The running time is at least 10 ms: text that is not a number makes atoi return 0, which is
// raised to 10.
int stressMilliseconds()
{
    if (const char* env = std::getenv ("QB_STRESS_MS"))
        return std::max (10, std::atoi (env));
    return 300;
}

/** The normalised values the automation threads write. */
std::vector<float> writtenValues()
{
    // Gives 17 values, 0, 0.0625 and so on up to 1. Sixteenths are exact in float, so the sets
    // built from them can be compared bit by bit.
    std::vector<float> v;
    for (int i = 0; i <= 16; ++i)
        v.push_back ((float) i / 16.0f);
    return v;
}

/** Every processing value a cell can hold for those writes: the host path, the fresh-cell path
    of frame building, and the default. */
std::set<std::uint32_t> allowedProcessingValues (const juce::RangedAudioParameter& layout)
{
    std::set<std::uint32_t> allowed;
    // Covers reads made before any automation thread has written to the parameter.
    allowed.insert (bitsOf (layout.convertFrom0to1 (layout.getDefaultValue())));
    for (auto v : writtenValues())
    {
        // A switch takes the written value as its plain value; other parameters convert it through
        // their range.
        const auto plain = layout.isBoolean() ? v : layout.convertFrom0to1 (v);
        // The two conversions may round differently, so the results of both are allowed. Where
        // they agree, the set keeps one entry.
        allowed.insert (ScalarValue::snappedBits (ScalarValue::freshWord (layout, plain)));
        allowed.insert (bitsOf (layout.convertFrom0to1 (ScalarValue::normalisePlain (layout, plain))));
    }
    return allowed;
}

TEST (EngineStress, RawReadsSeeOnlyWrittenValuesWhileFramesArePublishedAndCollected)
{
    HostStub host;
    TestAuthority authority;
    authority.registerParameters (host);

    const Identity comp1 = identityOf (ModuleType::Comp, 1);
    const Identity eq1 = identityOf (ModuleType::Eq, 1);
    const juce::StringArray compIds{"threshold_db", "ratio", "attack_ms", "makeup_db"};
    const juce::StringArray eqIds{"b00_freq", "b00_gain", "b01_active"};

    // One parameter as both sides see it: the writers go through hostParameter, while the audio
    // thread looks up ownId in the source of identity's bank and checks the result against
    // allowed.
    struct Watched
    {
        juce::String hostId;
        juce::String ownId;
        Identity identity;
        std::set<std::uint32_t> allowed;
        juce::AudioProcessorParameter* hostParameter = nullptr;
    };
    std::vector<Watched> watched;
    for (auto& id : compIds)
        watched.push_back ({"comp." + id, id, comp1, {}, nullptr});
    for (auto& id : eqIds)
        watched.push_back ({"eq." + id, id, eq1, {}, nullptr});
    for (auto& w : watched)
    {
        w.hostParameter = authority.parameter (w.hostId);
        ASSERT_NE (w.hostParameter, nullptr) << w.hostId;
        const auto row = authority.rowOf (w.hostId);
        w.allowed = allowedProcessingValues (*authority.bindings[(size_t) row].meta);
    }

    std::atomic<bool> stop{false};
    std::atomic<int> badReads{0};
    std::atomic<long> chunks{0};

    // Audio thread: per chunk pin the published frame, read every parameter through the
    // sources the "plan" holds (refreshed now and then, as plans are), unpin.
    std::thread audio (
        [&]
        {
            std::vector<std::shared_ptr<BankSource>> sources;
            std::vector<qb::parameters::RawParameterRead> readers;
            for (long n = 0; !stop.load(); ++n)
            {
                // Outlives the read section below, so the frame is held by the pin alone while the
                // parameters are read.
                ParameterAuthority::Domain::Pin pin;
                {
                    ParameterAuthority::Domain::ReadSection section (authority.domain);
                    pin = section.pin();
                }
                // A frame has to be published at all times, so an empty pin counts as a failure.
                if (!pin)
                {
                    badReads.fetch_add (1);
                    continue;
                }
                // Refreshed at chunks 0, 64, 128 and so on. In between, the editor may replace a
                // bank, so some readers belong to outdated sources, and their values must be
                // allowed ones too.
                if (n % 64 == 0)
                {
                    // Readers carry a bare context pointer and own nothing, so they are renewed
                    // together with the sources that were asked for them.
                    sources.clear();
                    readers.clear();
                    for (auto& w : watched)
                    {
                        sources.push_back (
                            pin.frame()->sources[(size_t) ParameterAuthority::bankOf (w.identity)]);
                        readers.push_back (sources.back()->findRawParameter (w.ownId));
                    }
                }
                ParameterAuthority::readFrame = pin.frame();
                for (size_t i = 0; i < readers.size(); ++i)
                {
                    const auto v = readers[i].read (readers[i].context);
                    // Compares bits, so a torn or half-converted value is caught even if it lies
                    // close to a written one.
                    if (watched[i].allowed.count (bitsOf (v)) == 0)
                        badReads.fetch_add (1);
                }
                // Cleared before the pin is released, since the frame may be collected from then
                // on.
                ParameterAuthority::readFrame = nullptr;
                pin.release();
                chunks.fetch_add (1);
            }
            sources.clear();
        });

    // Two automation threads.
    std::vector<std::thread> writers;
    for (unsigned seed : {1u, 2u})
    {
        writers.emplace_back (
            [&, seed]
            {
                // Fixed seeds repeat each thread's sequence of choices; how the threads interleave
                // still varies from run to run.
                std::mt19937 rng (seed);
                const auto values = writtenValues();
                while (!stop.load())
                {
                    auto& w = watched[rng() % watched.size()];
                    w.hostParameter->setValue (values[rng() % values.size()]);
                    (void) w.hostParameter->getValue();
                }
            });
    }

    // The editing thread: rebuilds, replaces banks, collects; keeps weak references to every
    // bank value it saw so leaks show at the end.
    std::vector<std::weak_ptr<ParameterAuthority::BankValues>> seen;
    // Neither this counter nor seen is atomic: only the editor thread touches them until it has
    // been joined.
    int published = 0;
    std::thread editor (
        [&]
        {
            std::mt19937 rng (3u);
            while (!stop.load())
            {
                ParameterAuthority::BankFlags replace = TestAuthority::allBanks (false);
                // 0 publishes without replacing a bank, 1 replaces Comp 1's and 2 replaces Eq 1's.
                const auto pick = rng() % 3;
                if (pick == 1)
                    replace[(size_t) ParameterAuthority::bankOf (comp1)] = true;
                if (pick == 2)
                    replace[(size_t) ParameterAuthority::bankOf (eq1)] = true;
                {
                    ParameterAuthority::Hold hold (authority);
                    authority.withCurrent (
                        [&] (auto& f)
                        {
                            // Weak references do not keep the banks alive. A bank that lasts
                            // several rounds is entered once for each round.
                            seen.push_back (f.banks[1]);
                            seen.push_back (f.banks[0]);
                            return 0;
                        });
                }
                // Only successful publications count, so the check at the end shows that frames
                // really did change during the run.
                if (authority.publish (replace))
                    ++published;
                // Runs in every round, while the audio thread may still have an older frame
                // pinned; such a frame has to wait for a later collection.
                authority.collect();
            }
        });

    std::this_thread::sleep_for (std::chrono::milliseconds (stressMilliseconds()));
    // All threads are joined before the checks, so no pin or source of theirs can keep a frame or
    // bank alive.
    stop = true;
    audio.join();
    for (auto& t : writers)
        t.join();
    editor.join();

    EXPECT_EQ (badReads.load(), 0);
    EXPECT_GT (chunks.load(), 0);
    EXPECT_GT (published, 0);

    // Frees what was still pinned at the editor's last collection, which should leave only the
    // current frame.
    authority.collect();
    EXPECT_EQ (authority.domain.size(), 1u) << "every retired frame is freed once unpinned";
    // Counts entries, not distinct banks. A current bank recorded in five rounds adds five here
    // and five to stillCurrent, so the totals differ only if a replaced bank has survived.
    int alive = 0;
    for (auto& w : seen)
        alive += w.expired() ? 0 : 1;
    auto currentBanks =
        authority.withCurrent ([] (auto& f) { return std::make_pair (f.banks[0], f.banks[1]); });
    int stillCurrent = 0;
    for (auto& w : seen)
    {
        auto p = w.lock();
        stillCurrent += (p != nullptr && (p == currentBanks.first || p == currentBanks.second)) ? 1 : 0;
    }
    EXPECT_EQ (alive, stillCurrent) << "only the current frame's bank values are still alive";
    pumpMessages();
}

} // namespace
