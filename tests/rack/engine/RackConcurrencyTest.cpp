// The whole rack with every kind in play: the audio thread processes random block sizes while
// another thread edits the chain and toggles rack A/B and a third writes host parameters. The
// audio thread must allocate nothing, take no lock, and the output must stay finite. Runs briefly in CI; the
// ThreadSanitizer build runs it longer (QB_STRESS_MS, see README).

#include "rack/engine/RackV3Processor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LockCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

namespace
{
using qb::rack::RackV3Processor;
using qb::rack::schema::Identity;
using qb::rack::schema::ModuleType;

int concurrencyMilliseconds()
{
    if (const char* ms = std::getenv ("QB_STRESS_MS"))
        return std::max (50, std::atoi (ms));
    return 400;
}

TEST (RackConcurrency, EditsTogglesAndHostWritesDuringProcessingLeaveTheAudioThreadAllocationAndLockFree)
{
    RackV3Processor rack;
    for (auto type : {ModuleType::DeEss, ModuleType::Gate, ModuleType::Image, ModuleType::Attack})
        ASSERT_TRUE (rack.addModule (type));
    ASSERT_TRUE (rack.removeModule ({ModuleType::Image, 1}));
    ASSERT_TRUE (rack.addModule (ModuleType::Delay)); // Image parked; the editor swaps them below

    for (auto* p : rack.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            ranged->getParameterID().startsWith ("rack.power."))
            ranged->setValueNotifyingHost (1.0f);
    rack.prepareToPlay (48000.0, 512);

    // Besides random writes, the host flips the settings that change a module's latency in its
    // block processing (Limit's HQ and Style, Comp's HQ and Lookahead) on every round, so the
    // audio thread meets a latency change in nearly every block it counts.
    std::vector<juce::RangedAudioParameter*> latencySettings;
    for (const char* id : {"limit.hq", "limit.style", "comp.hq", "comp.lookahead_ms"})
    {
        latencySettings.push_back (rack.parameter (id));
        ASSERT_NE (latencySettings.back(), nullptr) << id;
    }

    std::atomic<bool> stop{false};
    std::atomic<std::size_t> audioAllocations{0};
    std::atomic<std::size_t> audioLocks{0};
    std::atomic<bool> finite{true};
    std::atomic<int> blocks{0};

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (rack.getTotalNumInputChannels(), 2048);
            juce::MidiBuffer midi;
            std::mt19937 rng (1);
            std::uniform_int_distribution<int> sizes (1, 2048);
            std::uniform_real_distribution<float> sample (-0.5f, 0.5f);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < 2048; ++i)
                    buffer.setSample (ch, i, sample (rng));
            juce::AudioBuffer<float> input;
            input.makeCopyOf (buffer);

            // Each module's first blocks may set up lazily; count from then on.
            for (int i = 0; i < 8; ++i)
                rack.processBlock (buffer, midi);

            qb::test::AllocationCounter counter;
            qb::test::LockCounter locks;
            while (!stop.load())
            {
                const int n = sizes (rng);
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    view.copyFrom (ch, 0, input, ch, 0, n);
                rack.processBlock (view, midi);
                for (int ch = 0; ch < 2; ++ch)
                    if (!std::isfinite (view.getSample (ch, n - 1)))
                        finite.store (false);
                blocks.fetch_add (1);
            }
            audioAllocations.store (counter.count());
            audioLocks.store (locks.count());
        });

    std::thread editor (
        [&]
        {
            std::mt19937 rng (2);
            const Identity image{ModuleType::Image, 1}, delay{ModuleType::Delay, 1};
            while (!stop.load())
            {
                auto order = rack.liveOrder();
                std::shuffle (order.begin(), order.end(), rng);
                rack.reorderModules (order, rack.revision());
                rack.toggleRackAB();
                const auto live = rack.liveOrder();
                const bool delayLive = std::find (live.begin(), live.end(), delay) != live.end();
                rack.removeModule (delayLive ? delay : image);
                rack.restoreModule (delayLive ? image : delay);
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        });

    std::thread host (
        [&]
        {
            std::mt19937 rng (3);
            const auto& params = rack.getParameters();
            std::uniform_int_distribution<int> which (0, params.size() - 1);
            std::uniform_real_distribution<float> value (0.0f, 1.0f);
            for (int round = 0; !stop.load(); ++round)
            {
                params[which (rng)]->setValue (value (rng));
                for (auto* setting : latencySettings)
                    setting->setValue ((round & 1) != 0 ? 1.0f : 0.0f);
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

    // At least the stress time, and long enough for the audio thread to get its share of blocks
    // on a loaded machine (the count, not the clock, is what the test needs).
    constexpr int minimumBlocks = 50;
    std::this_thread::sleep_for (std::chrono::milliseconds (concurrencyMilliseconds()));
    for (int waited = 0; blocks.load() < minimumBlocks && waited < 60000; waited += 10)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    stop.store (true);
    audio.join();
    editor.join();
    host.join();

    EXPECT_GE (blocks.load(), minimumBlocks);
    EXPECT_TRUE (finite.load());
    EXPECT_EQ (audioAllocations.load(), 0u);
    EXPECT_EQ (audioLocks.load(), 0u);
}

} // namespace
