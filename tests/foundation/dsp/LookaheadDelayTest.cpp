/*
 * Pins down how the delay line turns times into sample counts, sizes its lines, clamps requests
 * and moves audio. A test calls prepare to fix capacity and line count, setDelaySamples to choose
 * a delay within them, then processSample once per sample and channel. Further cases cover
 * unusable settings, channels that do not exist, and the promise that running, resetting and
 * setting a delay allocate nothing.
 */
#include "foundation/dsp/LookaheadDelay.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using qb::dsp::LookaheadDelay;

namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST (LookaheadDelay, PrepareSizesTheLinesByTheRoundedLongestDelay)
{
    struct Row
    {
        const char* label;
        double rate;
        float maxMs;
        int channels;
        int capacity;
        int lines;
    };
    // Capacity is the rounded longest delay plus one: 48000 · 0.015 = 720 gives 721, and 220.5
    // rounds to 221 and gives 222. A time or rate that is zero, negative, not finite or far too
    // large falls back to 2, a longest delay of one sample. Channel counts below one still give
    // one line.
    const Row rows[] = {
        {"15 ms at 48 kHz, stereo", 48000.0, 15.0f, 2, 721, 2},
        {"5 ms at 44.1 kHz rounds 220.5 up", 44100.0, 5.0f, 1, 222, 1},
        {"one sample", 48000.0, 1.0f / 48.0f, 1, 2, 1},
        {"two samples", 48000.0, 2.0f / 48.0f, 1, 3, 1},
        {"no time", 44100.0, 0.0f, 1, 2, 1},
        {"no rate", 0.0, 10.0f, 1, 2, 1},
        {"negative time", 48000.0, -5.0f, 1, 2, 1},
        {"negative rate", -48000.0, 5.0f, 1, 2, 1},
        {"zero channels", 48000.0, 1.0f, 0, 49, 1},
        {"negative channels", 48000.0, 1.0f, -3, 49, 1},
        {"time not a number", 48000.0, kNaN, 2, 2, 2},
        {"infinite time", 48000.0, kInf, 2, 2, 2},
        {"rate not a number", std::nan (""), 10.0f, 2, 2, 2},
        {"infinite rate", std::numeric_limits<double>::infinity(), 10.0f, 2, 2, 2},
        {"time beyond any line", 48000.0, 1.0e30f, 1, 2, 1},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        LookaheadDelay delay;
        delay.prepare (row.rate, row.maxMs, row.channels);
        EXPECT_EQ (delay.getCapacity(), row.capacity);
        EXPECT_EQ (delay.getNumChannels(), row.lines);

        // The longest delay works on every line.
        delay.setDelaySamples (std::numeric_limits<int>::max());
        // The huge request above is clamped to capacity minus one. The impulse goes in on call 0
        // and must come out on call n, with zeros before it.
        const int n = delay.getCapacity() - 1;
        EXPECT_EQ (delay.getDelaySamples(), n);
        for (int ch = 0; ch < row.lines; ++ch)
            for (int i = 0; i <= n; ++i)
                EXPECT_EQ (delay.processSample (ch, i == 0 ? 1.0f : 0.0f), i == n ? 1.0f : 0.0f);
    }
}

TEST (LookaheadDelay, aLookaheadTimeBecomesTheNearestWholeSampleCount)
{
    struct Row
    {
        const char* label;
        double ms, rate;
        int samples;
    };
    // Samples are ms · rate / 1000, rounded to nearest with halves going up. Negative or NaN input
    // gives 0, while times above a million ms are cut to it: 1,000,000 · 1 / 1000 = 1000.
    const Row rows[] = {
        {"12 ms at 48 kHz", 12.0, 48000.0, 576},
        {"12 ms at 44.1 kHz rounds 529.2 down", 12.0, 44100.0, 529},
        {"5 ms at 44.1 kHz rounds 220.5 up", 5.0, 44100.0, 221},
        {"no time", 0.0, 48000.0, 0},
        {"negative time", -3.0, 48000.0, 0},
        {"time not a number", std::nan (""), 48000.0, 0},
        {"no rate", 12.0, 0.0, 0},
        {"rate not a number", 12.0, std::nan (""), 0},
        {"a billion ms count as a million", 1.0e9, 1.0, 1000},
        {"infinite time counts as a million ms", (double) kInf, 1.0, 1000},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        EXPECT_EQ (qb::dsp::lookaheadMsToSamples (row.ms, row.rate), row.samples);
    }
}

TEST (LookaheadDelay, ReturnsTheSampleWrittenDelayCallsEarlier)
{
    LookaheadDelay delay;
    delay.prepare (48000.0, 1.0f, 1);
    delay.setDelaySamples (3);
    std::vector<float> out;
    for (float x : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f})
        out.push_back (delay.processSample (0, x));
    // The first three calls return the silence the line starts with. The inputs 3, 4 and 5 are
    // still inside when the test goes on.
    EXPECT_EQ (out, (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f, 2.0f}));

    // Non-finite samples are stored as silence.
    delay.reset();
    // The reset above matters: without it the leftover 3, 4 and 5 would come out in the first
    // three calls.
    std::vector<float> cleaned;
    for (float x : {kInf, kNaN, -kInf, 7.0f, 0.0f, 0.0f, 0.0f})
        cleaned.push_back (delay.processSample (0, x));
    // 7 is input 3 and leaves at call 6; the three bad samples before it come out as zeros in
    // calls 3 to 5.
    EXPECT_EQ (cleaned, (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 7.0f}));

    // Without delay every sample comes back as it is, infinity included.
    delay.setDelaySamples (0);
    EXPECT_EQ (delay.processSample (0, 2.5f), 2.5f);
    EXPECT_EQ (delay.processSample (0, kInf), kInf);
    EXPECT_TRUE (std::isnan (delay.processSample (0, kNaN)));
}

TEST (LookaheadDelay, DelayRequestsAreClampedToTheLineAndKeptAcrossPrepare)
{
    LookaheadDelay delay;
    delay.prepare (48000.0, 15.0f, 2);
    delay.setDelaySamples (-5);
    EXPECT_EQ (delay.getDelaySamples(), 0);
    delay.setDelaySamples (100000);
    EXPECT_EQ (delay.getDelaySamples(), 720);

    delay.prepare (48000.0, 5.0f, 2);
    // 5 ms at 48 kHz holds at most 240 samples, so the earlier 720 is cut down by prepare.
    EXPECT_EQ (delay.getDelaySamples(), 240);
    delay.setDelaySamples (100);
    delay.prepare (96000.0, 5.0f, 1);
    // The setting is kept in samples, not in time: 100 fits the new limit of 480 and stays 100,
    // although at 96 kHz it lasts half as long.
    EXPECT_EQ (delay.getDelaySamples(), 100);
}

TEST (LookaheadDelay, AnImpulseComesOutExactlyTheLookaheadLateAtEveryRate)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE (rate);
        const float lookaheadMs = 5.0f;
        // At 44.1 kHz this is 220.5, which lround takes up to 221; the other rates give 240 and
        // 480.
        const int expected = static_cast<int> (std::lround (lookaheadMs * rate / 1000.0));

        LookaheadDelay delay;
        delay.prepare (rate, 15.0f, 2);
        delay.setDelaySamples (expected);

        const auto in = qb::test::impulse (4096, 100);
        std::vector<float> left (in.size()), right (in.size());
        // Created after the buffers exist, so the count covers the processing loop alone.
        qb::test::AllocationCounter counter;
        for (size_t i = 0; i < in.size(); ++i)
        {
            left[i] = delay.processSample (0, in[i]);
            // The negated input on the right makes a mix-up of the two lines visible in the sign
            // of the peak.
            right[i] = delay.processSample (1, -in[i]);
        }
        EXPECT_EQ (counter.count(), 0u);

        EXPECT_EQ (qb::test::peakIndex (left), 100 + expected);
        EXPECT_EQ (qb::test::peakIndex (right), 100 + expected);
        EXPECT_EQ (left[static_cast<size_t> (100 + expected)], 1.0f);
        EXPECT_EQ (right[static_cast<size_t> (100 + expected)], -1.0f);
    }
}

TEST (LookaheadDelay, ChannelsOutsideThePreparedOnesPassThroughAndTouchNothing)
{
    LookaheadDelay delay;
    delay.prepare (48000.0, 1.0f, 2);
    delay.setDelaySamples (2);
    delay.processSample (0, 1.0f);

    for (int channel : {-1, -2, 2, 7, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()})
    {
        SCOPED_TRACE (channel);
        EXPECT_EQ (delay.processSample (channel, 0.75f), 0.75f);
    }
    // With a delay of 2 the impulse is due on the second further call for channel 0. Had one of
    // the calls above written to this line or moved its position, it would come out at another
    // time.
    EXPECT_EQ (delay.processSample (0, 0.0f), 0.0f);
    EXPECT_EQ (delay.processSample (0, 0.0f), 1.0f);

    // A line that was never prepared passes through as well, even with a delay set.
    LookaheadDelay unprepared;
    unprepared.setDelaySamples (1);
    EXPECT_EQ (unprepared.getDelaySamples(), 1);
    // The request reads back as 1, yet without lines the sample returns at once.
    EXPECT_EQ (unprepared.processSample (0, 0.5f), 0.5f);
}

TEST (LookaheadDelay, ResetClearsTheAudioButKeepsTheDelayWithoutAllocating)
{
    LookaheadDelay delay;
    delay.prepare (48000.0, 1.0f, 1);
    delay.setDelaySamples (2);
    delay.processSample (0, 1.0f);
    delay.processSample (0, 1.0f);

    qb::test::AllocationCounter counter;
    delay.reset();
    delay.setDelaySamples (2);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (delay.getDelaySamples(), 2);
    // The delay of 2 still holds both ones written before the reset. If the audio were not
    // cleared, these two calls would return them.
    EXPECT_EQ (delay.processSample (0, 0.0f), 0.0f);
    EXPECT_EQ (delay.processSample (0, 0.0f), 0.0f);
}
