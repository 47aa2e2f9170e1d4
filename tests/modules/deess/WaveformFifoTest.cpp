/*
 * Tests the FIFO that carries two parallel lanes of floats, the waveform and its reduction, from a
 * writer to a reader. It has to be prepared with a sample rate before it stores anything, and
 * preparing it again empties it. A push is stored whole or not at all, while a pull takes as much
 * as is ready.
 */
#include "modules/deess/WaveformFifo.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>
#include <vector>

using deess::analysis::WaveformFifo;

namespace
{
std::vector<float> ramp (int n, float from)
{
    std::vector<float> v ((size_t) n);
    std::iota (v.begin(), v.end(), from);
    return v;
}
} // namespace

TEST (WaveformFifo, refusesPushAndPullsNothingBeforeItIsPrepared)
{
    WaveformFifo fifo;
    float a[4] = {}, b[4] = {};
    EXPECT_FALSE (fifo.push (a, b, 4));
    // Without storage even an empty push is refused, whereas a prepared FIFO accepts one.
    EXPECT_FALSE (fifo.push (a, b, 0));
    EXPECT_EQ (fifo.pull (a, b, 4), 0);
    EXPECT_EQ (fifo.capacity(), 0);
}

TEST (WaveformFifo, holdsEightSecondsWithOneSpareSlotAtCommonRates)
{
    struct Row
    {
        double rate;
        int capacity;
    };
    // Eight seconds at 48 kHz are 384000 values. The extra slot stays unused, so that a full ring
    // can be told from an empty one.
    for (const auto& row : {Row{48000.0, 384001}, Row{44100.0, 352801}, Row{96000.0, 768001}})
    {
        SCOPED_TRACE (row.rate);
        WaveformFifo fifo;
        fifo.prepare (row.rate);
        EXPECT_EQ (fifo.capacity(), row.capacity);
    }
}

TEST (WaveformFifo, aPushThatDoesNotFitWholeIsDroppedWholeAndFitsAfterOnePull)
{
    WaveformFifo fifo;
    fifo.prepare (48000.0);
    const int storable = fifo.capacity() - 1;
    // Leaves 511 places free, one too few for the block of 512 that follows.
    auto fill = ramp (storable - 511, 0.0f);
    ASSERT_TRUE (fifo.push (fill.data(), fill.data(), (int) fill.size()));
    ASSERT_EQ (fifo.numReady(), storable - 511);

    auto block = ramp (512, 1.0e6f);
    EXPECT_FALSE (fifo.push (block.data(), block.data(), 512));
    EXPECT_EQ (fifo.numReady(), storable - 511) << "a refused push writes nothing";

    float a = 0.0f, b = 0.0f;
    ASSERT_EQ (fifo.pull (&a, &b, 1), 1);
    // The single value pulled makes 512 places free, so the same block now fits exactly and fills
    // the FIFO.
    EXPECT_TRUE (fifo.push (block.data(), block.data(), 512));
    EXPECT_EQ (fifo.numReady(), storable);
    EXPECT_TRUE (fifo.push (block.data(), block.data(), 0)) << "an empty push succeeds without writing";
}

TEST (WaveformFifo, wrapAroundKeepsOrderAndPairsTheLanes)
{
    WaveformFifo fifo;
    fifo.prepare (1.0); // 9 slots, 8 storable: small enough to wrap quickly
    ASSERT_EQ (fifo.capacity(), 9);

    float a[8], b[8];
    auto first = ramp (6, 0.0f);
    ASSERT_TRUE (fifo.push (first.data(), first.data(), 6));
    ASSERT_EQ (fifo.pull (a, b, 5), 5);

    // One value is left, so these seven fill all eight places. The lanes get different signs so
    // that swapped lanes would show.
    auto laneA = ramp (7, 100.0f);
    auto laneB = ramp (7, -100.0f);
    ASSERT_TRUE (fifo.push (laneA.data(), laneB.data(), 7)); // crosses the end of the storage

    ASSERT_EQ (fifo.pull (a, b, 100), 8) << "a large pull returns only what is ready";
    // The value left from the first push has to come out before the newer ones.
    EXPECT_EQ (a[0], 5.0f);
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (a[i + 1], 100.0f + (float) i);
        EXPECT_EQ (b[i + 1], -100.0f + (float) i);
    }
}

TEST (WaveformFifo, pushAndPullAllocateNothing)
{
    WaveformFifo fifo;
    fifo.prepare (48000.0);
    std::vector<float> a (512, 0.5f), b (512, -3.0f);
    qb::test::AllocationCounter counter;
    // Each round adds 212 values net, 21200 in the end, so no push is refused for lack of room.
    for (int i = 0; i < 100; ++i)
    {
        fifo.push (a.data(), b.data(), 512);
        fifo.pull (a.data(), b.data(), 300);
    }
    EXPECT_EQ (counter.count(), 0u);
}

TEST (WaveformFifo, preparingAgainDiscardsBufferedValuesWhileAReaderKeepsPulling)
{
    WaveformFifo fifo;
    fifo.prepare (48000.0);
    std::atomic<bool> stop{false};
    std::thread reader (
        [&]
        {
            std::vector<float> a (4096), b (4096);
            // The reader pulls without pause, so its calls can fall into the middle of a prepare
            // on the other thread.
            while (!stop.load())
                fifo.pull (a.data(), b.data(), 4096);
        });

    std::vector<float> block (512, 1.0f);
    for (int round = 0; round < 200; ++round)
    {
        for (int i = 0; i < 8; ++i)
            fifo.push (block.data(), block.data(), 512);
        // The rate alternates, so the capacity changes with each call. Pushing and preparing stay
        // on this one thread; only the pulls run alongside them.
        fifo.prepare (round % 2 == 0 ? 44100.0 : 48000.0); // storage replaced under a live reader
    }
    stop = true;
    // The reader uses the FIFO and the flag by reference, so it must end before they go out of
    // scope.
    reader.join();

    fifo.prepare (48000.0);
    EXPECT_EQ (fifo.numReady(), 0);
}
