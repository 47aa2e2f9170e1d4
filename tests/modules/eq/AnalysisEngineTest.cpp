#include "modules/eq/AnalysisEngine.h"

#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using qb::analysis::AnalysisEngine;
using qb::analysis::AnalyzerSettings;
using qb::analysis::DisplayFrame;

struct AnalysisFixture : ::testing::Test
{
    void prepare (double fs = 48000.0, AnalyzerSettings s = {})
    {
        sampleRate = fs;
        engine = std::make_unique<AnalysisEngine>();
        engine->setSettings (s);
        engine->prepare (fs, 512);
        engine->setCaptureEnabled (true);
    }

    /** Pushes `signal` as all three sources in 512-sample blocks (right channel optional). */
    void push (const std::vector<float>& left, const std::vector<float>* right = nullptr, int channels = 2)
    {
        for (size_t pos = 0; pos < left.size(); pos += 512)
        {
            const int n = (int) std::min<size_t> (512, left.size() - pos);
            const float* ch[2] = {left.data() + pos, (right != nullptr ? right->data() : left.data()) + pos};
            for (auto src : {qb::analysis::Pre, qb::analysis::Post, qb::analysis::Delta})
                engine->pushBlock (src, ch, channels, n);
        }
    }

    /** Processes everything pending (several ticks, as the timers would). */
    void analyse (int ticks = 200)
    {
        for (int i = 0; i < ticks; ++i)
            engine->processPending (8);
    }

    int pointNear (const DisplayFrame& f, double hz) const
    {
        int best = 0;
        for (int i = 0; i < DisplayFrame::kPoints; ++i)
            if (std::abs (std::log (f.freqHz[(size_t) i] / hz)) <
                std::abs (std::log (f.freqHz[(size_t) best] / hz)))
                best = i;
        return best;
    }

    double sampleRate = 48000.0;
    std::unique_ptr<AnalysisEngine> engine;
};
} // namespace

TEST_F (AnalysisFixture, WithoutCaptureNothingIsEverPublished)
{
    prepare();
    engine->setCaptureEnabled (false);
    push (qb::test::sine (1000, 48000, 48000, 0.5f));
    analyse();
    DisplayFrame f;
    f.sequence = 77;
    EXPECT_FALSE (engine->getLatestFrame (f));
    EXPECT_EQ (f.sequence, 77u);
    double freqs[2049], powers[2049];
    int count = -1;
    EXPECT_FALSE (engine->computeAutoGainSpectrum (freqs, powers, count));
    EXPECT_EQ (count, 0);
}

TEST_F (AnalysisFixture, ABlockLargerThanTheFreeSpaceIsDroppedWhole)
{
    qb::analysis::CaptureFifo fifo;
    fifo.prepare();
    std::vector<float> block (100000, 0.25f);
    const float* ch[2] = {block.data(), block.data()};
    fifo.push (ch, 2, 100000);
    EXPECT_EQ (fifo.numReady(), 100000);
    fifo.push (ch, 2, 40000); // only 31072 free
    EXPECT_EQ (fifo.numReady(), 100000);
    fifo.push (ch, 2, 31072);
    EXPECT_EQ (fifo.numReady(), 131072);
}

TEST_F (AnalysisFixture, AMonoBlockIsCapturedOnBothChannels)
{
    qb::analysis::CaptureFifo fifo;
    fifo.prepare();
    std::vector<float> stale (64, 0.9f), mono (64, 0.1f);
    const float* stereo[2] = {stale.data(), stale.data()};
    fifo.push (stereo, 2, 64);
    std::vector<float> a (64), b (64);
    fifo.pull (a.data(), b.data(), 64);
    const float* one[1] = {mono.data()};
    fifo.push (one, 1, 64);
    ASSERT_EQ (fifo.pull (a.data(), b.data(), 64), 64);
    EXPECT_EQ (a, mono);
    EXPECT_EQ (b, mono);
}

TEST_F (AnalysisFixture, TracesFollowSourceAndChannelMode)
{
    struct Row
    {
        const char* label;
        int source, channelMode;
        std::vector<std::pair<int, int>> traces; // (source, channel)
    };
    const Row rows[] = {
        {"pre+post left/right", 2, 1, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
        {"pre+post combined", 2, 0, {{0, 0}, {1, 0}}},
        {"delta mid/side", 3, 2, {{2, 0}, {2, 1}}},
        {"post combined", 1, 0, {{1, 0}}},
        {"unknown source acts as post", 9, 0, {{1, 0}}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        AnalyzerSettings s;
        s.profile = 0;
        s.source = row.source;
        s.channelMode = row.channelMode;
        prepare (48000, s);
        push (qb::test::noise (16384, 4, 0.5f));
        analyse();
        DisplayFrame f;
        ASSERT_TRUE (engine->getLatestFrame (f));
        ASSERT_EQ (f.traceCount, (int) row.traces.size());
        for (size_t t = 0; t < row.traces.size(); ++t)
        {
            EXPECT_EQ (f.traces[t].source, row.traces[t].first);
            EXPECT_EQ (f.traces[t].channel, row.traces[t].second);
        }
    }
}

TEST_F (AnalysisFixture, PointsRunFromTenHertzToTheTopFrequency)
{
    for (auto [fs, top] :
         {std::pair{44100.0, 20947.5}, std::pair{48000.0, 22800.0}, std::pair{96000.0, 30000.0}})
    {
        SCOPED_TRACE (fs);
        AnalyzerSettings s;
        s.profile = 0;
        prepare (fs, s);
        push (qb::test::noise (8192, 2, 0.5f));
        analyse();
        DisplayFrame f;
        ASSERT_TRUE (engine->getLatestFrame (f));
        EXPECT_FLOAT_EQ (f.freqHz[0], 10.0f);
        EXPECT_NEAR (f.freqHz[511], top, top * 1.0e-6);
        EXPECT_EQ (f.sampleRate, fs);
    }
}

TEST_F (AnalysisFixture, ASineReadsAtItsLevelAndFallsAtTheReleaseRate)
{
    AnalyzerSettings s;
    s.profile = 0; // 4096 points, hop 1024 = 21.3 ms
    s.source = 0;
    s.channelMode = 1;
    prepare (48000, s);
    push (qb::test::sine (1000, 48000, 48000, 0.5f));
    analyse();
    DisplayFrame f;
    ASSERT_TRUE (engine->getLatestFrame (f));
    const int p = pointNear (f, 1000);
    // ×4/N with a Hann window reads a sine's amplitude at its bin (within the scalloping of a bin).
    EXPECT_NEAR (f.avgDb[0][(size_t) p], 20.0 * std::log10 (0.5), 1.5);
    const double peakBefore = f.peakDb[0][(size_t) p];

    // Once the window holds only silence, the average falls 90 dB in 3.6 × 0.25 s: 2.133 dB per hop.
    push (std::vector<float> (8 * 1024, 0.0f));
    analyse();
    ASSERT_TRUE (engine->getLatestFrame (f));
    const double a = f.avgDb[0][(size_t) p];
    push (std::vector<float> (4 * 1024, 0.0f));
    analyse();
    ASSERT_TRUE (engine->getLatestFrame (f));
    const double hopSeconds = 1024.0 / 48000.0;
    EXPECT_NEAR (a - f.avgDb[0][(size_t) p], 4 * hopSeconds * 100.0, 1.0e-3);
    EXPECT_EQ (f.peakDb[0][(size_t) p], peakBefore);
}

TEST_F (AnalysisFixture, SlopeCompensationTiltsAroundOneKilohertz)
{
    AnalyzerSettings flat;
    flat.profile = 0;
    AnalyzerSettings tilted = flat;
    tilted.slopeComp = 3;

    const auto noise = qb::test::noise (16384, 9, 0.5f);
    prepare (48000, flat);
    push (noise);
    analyse();
    DisplayFrame a;
    ASSERT_TRUE (engine->getLatestFrame (a));

    prepare (48000, tilted);
    push (noise);
    analyse();
    DisplayFrame b;
    ASSERT_TRUE (engine->getLatestFrame (b));

    for (int i : {0, 100, 300, 400, 511})
    {
        const double f = a.freqHz[(size_t) i];
        EXPECT_NEAR (b.avgDb[0][(size_t) i] - a.avgDb[0][(size_t) i],
                     (std::log2 (f) - std::log2 (1000.0)) * 6.0, 1.0e-3);
    }
    const double at2k = (std::log2 (2000.0) - std::log2 (1000.0)) * 6.0;
    EXPECT_DOUBLE_EQ (at2k, 6.0);
}

TEST_F (AnalysisFixture, FrozenKeepsTheFrameWhileHistoryStillFills)
{
    AnalyzerSettings s;
    s.profile = 0;
    prepare (48000, s);
    push (qb::test::noise (8192, 3, 0.5f));
    analyse();
    DisplayFrame before;
    ASSERT_TRUE (engine->getLatestFrame (before));

    s.frozen = true;
    engine->setSettings (s);
    push (qb::test::sine (5000, 48000, 8192, 0.9f));
    analyse();
    DisplayFrame after;
    ASSERT_TRUE (engine->getLatestFrame (after));
    EXPECT_EQ (after.sequence, before.sequence);

    // The auto-gain spectrum reads the history regardless: the new sine is in it.
    std::vector<double> freqs (2049), powers (2049);
    int count = 0;
    ASSERT_TRUE (engine->computeAutoGainSpectrum (freqs.data(), powers.data(), count));
    EXPECT_EQ (count, 2049);
    const int bin = (int) std::lround (5000.0 / (48000.0 / 4096.0));
    EXPECT_NEAR (10.0 * std::log10 (powers[(size_t) bin]), 20.0 * std::log10 (0.9), 1.5);
    EXPECT_DOUBLE_EQ (freqs[1], 48000.0 / 4096.0);
}

TEST_F (AnalysisFixture, UnusableSettingsFallBackToDefaults)
{
    prepare();
    AnalyzerSettings s;
    s.profile = 7;
    s.avgSeconds = 0.0;
    engine->setSettings (s);
    EXPECT_EQ (engine->settings().profile, 1);
    EXPECT_EQ (engine->settings().avgSeconds, 0.25);
    push (qb::test::noise (40000, 3, 0.5f));
    analyse();
    DisplayFrame f;
    ASSERT_TRUE (engine->getLatestFrame (f));
    for (float v : f.avgDb[0])
        ASSERT_TRUE (std::isfinite (v));
}

TEST_F (AnalysisFixture, TheAnalysisBuffersExistOnlyWhileCaptureIsOn)
{
    // An EQ that nothing reads must not hold the ~8 MB of FIFOs, histories, spectra and FFTs.
    engine = std::make_unique<AnalysisEngine>();
    engine->prepare (48000, 512);
    EXPECT_FALSE (engine->hasBuffers());

    engine->setCaptureEnabled (true);
    EXPECT_TRUE (engine->hasBuffers());
    push (qb::test::sine (1000, 48000, 48000, 0.5f));
    analyse();
    DisplayFrame f;
    ASSERT_TRUE (engine->getLatestFrame (f));

    engine->setCaptureEnabled (false);
    EXPECT_FALSE (engine->hasBuffers());
    push (qb::test::sine (1000, 48000, 4096, 0.5f)); // dropped, nothing to write into
    analyse();
    DisplayFrame kept;
    ASSERT_TRUE (engine->getLatestFrame (kept)); // the last published frame stays
    EXPECT_EQ (kept.sequence, f.sequence);

    // On again: a fresh analysis that works as before.
    engine->setCaptureEnabled (true);
    push (qb::test::sine (1000, 48000, 48000, 0.5f));
    analyse();
    ASSERT_TRUE (engine->getLatestFrame (f));
    EXPECT_GT (f.sequence, kept.sequence);
}

TEST_F (AnalysisFixture, SwitchingCaptureWhileTheAudioThreadPushesIsSafe)
{
    // The message thread frees the buffers while pushes run on another thread; a push either
    // lands in live buffers or finds none (run under ThreadSanitizer in the TSan build).
    prepare();
    std::atomic<bool> stop{false};
    const auto block = qb::test::noise (512, 3, 0.5f);
    std::thread audio (
        [&]
        {
            const float* ch[2] = {block.data(), block.data()};
            while (!stop.load())
                engine->pushBlock (qb::analysis::Pre, ch, 2, 512);
        });
    for (int i = 0; i < 200; ++i)
    {
        engine->setCaptureEnabled ((i % 2) == 1);
        engine->processPending (2);
    }
    stop.store (true);
    audio.join();
    SUCCEED();
}

TEST_F (AnalysisFixture, ATickTakesAtMostWhatWasWaitingWhenItBeganWhileTheAudioThreadPushes)
{
    // The audio thread can push faster than the message thread copies. A tick must still return
    // after what was waiting when it began (at most one full FIFO per source), not chase the
    // producer for as long as it pushes; what arrives meanwhile waits for the next tick.
    prepare();
    const auto block = qb::test::noise (512, 5, 0.5f);
    std::atomic<bool> started{false};
    std::thread audio (
        [&]
        {
            const float* ch[2] = {block.data(), block.data()};
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (250);
            while (std::chrono::steady_clock::now() < end)
            {
                engine->pushBlock (qb::analysis::Pre, ch, 2, 512);
                started.store (true);
            }
        });
    while (!started.load())
        std::this_thread::yield();

    int ticks = 0, largest = 0;
    long long taken = 0;
    do
    {
        const int n = engine->processPending (2);
        largest = std::max (largest, n);
        taken += n;
        ++ticks;
    } while (ticks < 20);
    audio.join();
    EXPECT_LE (largest, qb::analysis::CaptureFifo::kCapacity) << "one tick took " << largest << " samples";
    EXPECT_GT (taken, 0);

    // Once the producer has stopped, the next tick takes what it left and the one after finds nothing.
    engine->processPending (2);
    EXPECT_EQ (engine->processPending (2), 0);
    DisplayFrame f;
    EXPECT_TRUE (engine->getLatestFrame (f));
}

TEST_F (AnalysisFixture, AHostThreadPreparingAtOtherRatesWhileTheMessageThreadDrainsIsSafe)
{
    // A host prepares on a thread of its own (its audio thread stopped around it, as hosts do)
    // while the analyser's timer goes on draining on the message thread: the buffers that drain
    // reads are rebuilt by the message thread itself, and nothing it reads is freed by the host's
    // thread (a report of AddressSanitizer or ThreadSanitizer otherwise).
    prepare();
    struct Setting
    {
        double rate;
        int block;
    };
    constexpr Setting settings[] = {{44100.0, 512},  {96000.0, 64},  {32000.0, 4096}, {192000.0, 1},
                                    {22050.0, 2048}, {48000.0, 333}, {88200.0, 8192}};
    const auto block = qb::test::noise (8192, 9, 0.5f);
    constexpr int rounds = 56;
    std::atomic<bool> done{false}, wantPause{false}, inBlock{false};
    std::atomic<int> blockSize{512};
    std::thread audio (
        [&]
        {
            const float* ch[2] = {block.data(), block.data()};
            while (!done.load())
            {
                // Raised before the pause is read: the host either sees the push under way and
                // waits, or this thread sees the pause (both sequentially consistent).
                inBlock.store (true);
                if (!wantPause.load())
                    for (auto src : {qb::analysis::Pre, qb::analysis::Post, qb::analysis::Delta})
                        engine->pushBlock (src, ch, 2, blockSize.load());
                inBlock.store (false);
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            }
        });
    std::thread host (
        [&]
        {
            for (int i = 0; i < rounds; ++i)
            {
                const auto& s = settings[(size_t) i % std::size (settings)];
                wantPause.store (true);
                while (inBlock.load())
                    std::this_thread::yield();
                engine->prepare (s.rate, s.block);
                blockSize.store (s.block);
                wantPause.store (false);
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
            done.store (true);
        });

    double freqs[2049], powers[2049];
    int count = 0;
    DisplayFrame f;
    while (!done.load())
    {
        engine->processPending (8);
        engine->addSilence (0.01);
        engine->computeAutoGainSpectrum (freqs, powers, count);
        engine->getLatestFrame (f);
    }
    host.join();
    audio.join();

    // The last preparation holds: its rate reaches the next frame (what the audio thread pushes
    // before the message thread has taken a preparation goes with the old buffers).
    engine->processPending (8);
    const double lastRate = settings[(size_t) (rounds - 1) % std::size (settings)].rate;
    push (qb::test::sine (1000, lastRate, (int) lastRate, 0.5f));
    analyse();
    ASSERT_TRUE (engine->getLatestFrame (f));
    EXPECT_EQ (f.sampleRate, lastRate);
}
