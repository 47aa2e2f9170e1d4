/*
 * Pins the sample-exact behaviour of the stage that mixes a module's output with its dry input,
 * and of the delay line that keeps the dry signal in time with the module's latency. runChunk
 * plays the caller's part: it fills the stage's dry copy, says how many samples of it are valid,
 * and has blend mix in place. Tests prepare the stage fully wet or fully dry, then move `target`,
 * which starts a gain glide, or pass a new latency, which starts a crossfade between delay taps.
 * Gain, delay and fades carry over from chunk to chunk, so the order of calls matters.
 */
#include "rack/engine/ModuleStage.h"

#include "tests/support/AllocationCounter.h"

#include "tests/support/TestSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

namespace
{
using qb::rack::AlignDelay;
using qb::rack::ModuleStage;

using qb::test::kRate;
constexpr int kBlock = 512;

/** Runs one chunk through a stage: `input` is the stage's input (dry), `wet` what the module
    produced; returns the stage's output. */
std::vector<std::vector<float>> runChunk (ModuleStage& stage, const std::vector<std::vector<float>>& input,
                                          const std::vector<std::vector<float>>& wet, int latency)
{
    const auto channels = (int) input.size();
    const auto n = (int) input[0].size();
    juce::AudioBuffer<float> buffer (channels, n);
    for (int ch = 0; ch < channels; ++ch)
    {
        // The stage must already be prepared for at least this many channels and samples, since
        // copyFrom writes into its dry buffer without growing it. The inner vectors all need the
        // length of input[0].
        stage.dry.copyFrom (ch, 0, input[(size_t) ch].data(), n);
        buffer.copyFrom (ch, 0, wet[(size_t) ch].data(), n);
    }
    // blend leaves a chunk alone when it is longer than the valid dry samples, so a count left too
    // small would give back `wet` unmixed.
    stage.dryValidSamples = n;
    stage.blend (buffer, latency);

    std::vector<std::vector<float>> out ((size_t) channels, std::vector<float> ((size_t) n));
    for (int ch = 0; ch < channels; ++ch)
        std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n, out[(size_t) ch].begin());
    return out;
}

std::vector<std::vector<float>> constant (int channels, int n, float v)
{
    return std::vector<std::vector<float>> ((size_t) channels, std::vector<float> ((size_t) n, v));
}

std::vector<std::vector<float>> noise (int channels, int n, unsigned seed)
{
    // The caller picks the seed, so a failure repeats with the same samples, and different seeds
    // keep wet and dry signals apart.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    auto out = constant (channels, n, 0.0f);
    for (auto& ch : out)
        for (auto& s : ch)
            s = dist (rng);
    return out;
}

TEST (AlignDelay, CapacityFollowsTheLatencyInMillisecondsPlusOne)
{
    struct Row
    {
        const char* label;
        double rate;
        float ms;
        int capacity;
    };
    // Capacity is the latency in samples plus one, and at least 2. 200 ms at 48 kHz is 9600
    // samples, so 9601; 1 ms at 44.1 kHz is 44.1, so 45; 0.02 ms is 0.96, which would end below
    // two and is raised.
    const Row rows[] = {{"200 ms at 48 kHz", 48000.0, 200.0f, 9601},
                        {"1 ms at 44.1 kHz", 44100.0, 1.0f, 45},
                        {"0 ms", 48000.0, 0.0f, 2},
                        {"no sample rate", 0.0, 10.0f, 2},
                        {"below two samples", 48000.0, 0.02f, 2}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        AlignDelay d;
        d.prepare (row.rate, row.ms, 2);
        EXPECT_EQ (d.getCapacity(), row.capacity);
    }

    AlignDelay d;
    // Asking for zero channels still gives one. The fade lasts 5 ms, 240 samples at 48 kHz, and
    // stays at least 1 when there is no sample rate.
    d.prepare (48000.0, 10.0f, 0);
    EXPECT_EQ (d.getNumChannels(), 1);
    EXPECT_EQ (d.getFadeLength(), 240);
    d.prepare (0.0, 10.0f, 2);
    EXPECT_EQ (d.getFadeLength(), 1);
}

TEST (AlignDelay, BlocksGiveThePerSampleResultsAcrossRingWrapsOddSizesAndDelayChanges)
{
    // One line runs sample by sample, the other in blocks of odd and ring-sized lengths, in and
    // out of place, fully dry (processBlock) or fully wet (pushBlock); the delay moves now and
    // then, also within a running fade and beyond the ring. Outputs and fades must agree exactly.
    struct Row
    {
        const char* label;
        float maxMs;
    };
    const Row rows[] = {{"1 ms ring of 49", 1.0f}, {"10 ms ring of 481", 10.0f}, {"two-sample ring", 0.0f}};
    // The sizes lie around the ring lengths 49 and 481 and go well past them, so blocks end just
    // before, at and after a wrap, or overwrite the whole ring.
    const int sizes[] = {1, 2, 7, 13, 47, 48, 49, 50, 97, 241, 480, 481, 512, 1000};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        AlignDelay perSample, blocks;
        perSample.prepare (kRate, row.maxMs, 2);
        blocks.prepare (kRate, row.maxMs, 2);
        const int capacity = perSample.getCapacity();

        std::mt19937 rng (11);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        for (int step = 0; step < 400; ++step)
        {
            SCOPED_TRACE (step);
            if (step % 5 == 0)
            {
                // A ring holds a delay of capacity - 1 at most, so a draw from 0 to capacity + 2
                // includes three values that must be clamped.
                const auto delay = (int) (rng() % (unsigned) (capacity + 3));
                perSample.setDelaySamples (delay);
                blocks.setDelaySamples (delay);
            }
            if (step == 200)
            {
                perSample.jumpToCurrentDelay();
                blocks.jumpToCurrentDelay();
            }
            const int n = sizes[rng() % std::size (sizes)];
            const bool wet = rng() % 4 == 0;
            const bool inPlace = rng() % 2 == 0;

            for (int ch = 0; ch < 2; ++ch)
            {
                std::vector<float> in ((size_t) n);
                for (auto& x : in)
                    x = dist (rng);
                // NaN is unequal to itself, so the comparison of the outputs below fails if one
                // gets through to either of them.
                if (n > 3 && step % 7 == 0)
                    in[2] = std::numeric_limits<float>::quiet_NaN();

                std::vector<float> expected ((size_t) n), got ((size_t) n);
                for (int i = 0; i < n; ++i)
                {
                    // push stores the sample and gives no output, so a wet block has nothing to
                    // compare but the fades, which must move on all the same.
                    if (wet)
                        perSample.push (ch, in[(size_t) i]);
                    else
                        expected[(size_t) i] = perSample.processSample (ch, in[(size_t) i]);
                }
                if (wet)
                    blocks.pushBlock (ch, in.data(), n);
                else if (inPlace)
                {
                    got = in;
                    blocks.processBlock (ch, got.data(), got.data(), n);
                }
                else
                {
                    blocks.processBlock (ch, in.data(), got.data(), n);
                }

                if (!wet)
                {
                    ASSERT_EQ (got, expected) << "channel " << ch << ", block of " << n;
                }
                const auto& f = perSample.fade (ch);
                const auto& g = blocks.fade (ch);
                ASSERT_EQ (std::tie (f.from, f.to, f.count, f.active),
                           std::tie (g.from, g.to, g.count, g.active))
                    << "channel " << ch << ", block of " << n;
            }
        }
    }
}

struct ModuleStageFixture : public ::testing::Test
{
    ModuleStage stage;

    // `active` picks the end to start from: true is fully wet at gain 1, false fully dry at gain
    // 0. The default 10 ms makes a ring of 481 samples at 48 kHz, so latencies up to 480 fit.
    void prepare (bool active, int latency, float maxMs = 10.0f, int channels = 2)
    {
        stage.prepare (kRate, kBlock, channels, maxMs, active, latency);
    }
};

TEST_F (ModuleStageFixture, FullyWetPassesTheModuleOutputBitExact)
{
    prepare (true, 7);
    for (int block = 0; block < 3; ++block)
    {
        const auto wet = noise (2, kBlock, 10u + (unsigned) block);
        // The dry input is other noise, so the slightest leak of it into the mix breaks the exact
        // match.
        const auto out = runChunk (stage, noise (2, kBlock, 99u), wet, 7);
        EXPECT_EQ (out, wet);
    }
}

TEST_F (ModuleStageFixture, FullyDryOutputsTheInputDelayedByTheLatency)
{
    constexpr int latency = 37;
    prepare (false, latency);
    auto input = constant (2, kBlock, 0.0f);
    input[0][5] = 1.0f;
    input[1][9] = -0.5f;
    // The latency equals the prepared one, so no crossfade runs: the pulses come out whole at
    // samples 42 and 46, and nothing of the module's noise may be heard.
    const auto out = runChunk (stage, input, noise (2, kBlock, 3u), latency);
    for (int i = 0; i < kBlock; ++i)
    {
        EXPECT_EQ (out[0][(size_t) i], i == 5 + latency ? 1.0f : 0.0f) << i;
        EXPECT_EQ (out[1][(size_t) i], i == 9 + latency ? -0.5f : 0.0f) << i;
    }
}

TEST_F (ModuleStageFixture, APowerChangeGlidesOverTenMillisecondsWithEqualPowerGains)
{
    // Channel 0 is wet 1 / dry 0 and shows the wet gain; channel 1 is wet 0 / dry 1 and shows
    // the dry gain. 10 ms at 48 kHz is 480 samples of 1/480 each.
    prepare (true, 0);
    stage.target = 0.0f;
    const auto n = 600;
    std::vector<std::vector<float>> input{std::vector<float> (n, 0.0f), std::vector<float> (n, 1.0f)};
    std::vector<std::vector<float>> wet{std::vector<float> (n, 1.0f), std::vector<float> (n, 0.0f)};
    // The fixture's 512 samples of dry copy would not hold this chunk. 600 samples cover the 480
    // of the glide and leave 120 to check the settled output.
    stage.prepare (kRate, n, 2, 10.0f, true, 0);
    stage.target = 0.0f;
    const auto out = runChunk (stage, input, wet, 0);

    float g = 1.0f;
    const auto step = (float) (1.0 / (kRate * 0.01));
    EXPECT_FLOAT_EQ (step, 1.0f / 480.0f);
    int settledAt = -1;
    for (int i = 0; i < n; ++i)
    {
        if (settledAt < 0)
        {
            // The gain moves before it is used, so sample 0 already plays at 479/480.
            g = std::max (g - step, 0.0f);
            if (g == 0.0f)
                settledAt = i;
        }
        // 1.5707964 is pi/2: gain 1 gives sine 1 and cosine 0, and half way both are about 0.7071,
        // whose squares add up to 1.
        const auto expectedWet = settledAt >= 0 ? 0.0f : std::sin (g * 1.5707964f);
        const auto expectedDry = settledAt >= 0 ? 1.0f : std::cos (g * 1.5707964f);
        ASSERT_NEAR (out[0][(size_t) i], expectedWet, 1e-6f) << i;
        ASSERT_NEAR (out[1][(size_t) i], expectedDry, 1e-6f) << i;
        // Equal power: the two gains always square-sum to one.
        ASSERT_NEAR (out[0][(size_t) i] * out[0][(size_t) i] + out[1][(size_t) i] * out[1][(size_t) i], 1.0f,
                     1e-5f);
    }
    // float steps of 1/480 land within a sample of 480.
    EXPECT_NEAR (settledAt, 479, 1);
    // Exactly 0, with no remainder from the rounded steps; otherwise the stage would not count as
    // settled.
    EXPECT_EQ (stage.gain, 0.0f);
}

TEST_F (ModuleStageFixture, AGlideToWetIsFullyWetFromTheSampleWhereTheGainArrives)
{
    const auto n = 600;
    stage.prepare (kRate, n, 1, 10.0f, false, 0);
    stage.target = 1.0f;
    const auto wet = noise (1, n, 5u);
    const auto out = runChunk (stage, constant (1, n, 0.0f), wet, 0);
    // The dry input is silent, so the output is the wet signal scaled by its gain. The search
    // starts after sample 400 to skip chance matches within the glide, such as a wet sample of 0.
    int firstExact = -1;
    for (int i = 0; i < n; ++i)
        if (out[0][(size_t) i] == wet[0][(size_t) i] && firstExact < 0 && i > 400)
            firstExact = i;
    ASSERT_GE (firstExact, 0);
    for (int i = firstExact; i < n; ++i)
        ASSERT_EQ (out[0][(size_t) i], wet[0][(size_t) i]);
    EXPECT_EQ (stage.gain, 1.0f);
    EXPECT_NEAR (firstExact, 479, 1);
}

TEST_F (ModuleStageFixture, ALatencyChangeCrossfadesTheDryTapsOverFiveMilliseconds)
{
    // A ramp makes every tap identifiable: the output of a fully dry stage at sample i reads
    // i - delay.
    const auto n = 400;
    stage.prepare (kRate, n, 1, 10.0f, false, 0);
    std::vector<std::vector<float>> ramp{std::vector<float> (n)};
    // Starting at 1000 keeps real samples apart from the zeros of the still empty delay line.
    for (int i = 0; i < n; ++i)
        ramp[0][(size_t) i] = (float) (i + 1000);
    const auto out = runChunk (stage, ramp, constant (1, n, 0.0f), 64);

    for (int i = 0; i < n; ++i)
    {
        const auto oldTap = ramp[0][(size_t) i];
        // For its first 64 samples the new tap reads from before the chunk, where the line holds
        // silence.
        const auto newTap = i >= 64 ? ramp[0][(size_t) (i - 64)] : 0.0f;
        if (i < 240)
        {
            // At i = 120, t is 0.5 and both taps weigh about 0.7071, so 1056 and 1120 mix to about
            // 1538.7. Values this large explain the tolerance of 0.05. From sample 240 on, only
            // the new tap is left and the match is exact.
            const auto t = (float) i / 240.0f;
            ASSERT_NEAR (out[0][(size_t) i],
                         newTap * std::sin (t * 1.5707964f) + oldTap * std::cos (t * 1.5707964f), 0.05f)
                << i;
        }
        else
        {
            ASSERT_EQ (out[0][(size_t) i], newTap) << i;
        }
    }
}

TEST_F (ModuleStageFixture, AFullyWetStageTracksALatencyChangeWhileTheOutputStaysWet)
{
    prepare (true, 0);
    const auto wet = noise (2, 100, 8u);
    auto out = runChunk (stage, noise (2, 100, 9u), wet, 64);
    EXPECT_EQ (out, wet);
    // The wet output does not show the delay, but the line has to follow anyway, or a later switch
    // to dry would start from the old latency.
    EXPECT_EQ (stage.alignDelay.getDelaySamples(), 64);
    EXPECT_TRUE (stage.alignDelay.fade (0).active);
    EXPECT_EQ (stage.alignDelay.fade (0).count, 100) << "the sample that starts the fade counts as done";

    // 100 and 140 samples make up the 240 of the fade, so it ends with the last sample of this
    // chunk.
    out = runChunk (stage, noise (2, 140, 9u), noise (2, 140, 10u), 64);
    EXPECT_FALSE (stage.alignDelay.fade (0).active);
    EXPECT_EQ (stage.alignDelay.fade (0).to, 64);
}

TEST_F (ModuleStageFixture, WhileFadingInANewLatencyWaitsUntilTheFadeCompletes)
{
    prepare (false, 0);
    stage.target = 1.0f;
    // After 100 of the glide's 480 samples the gain is only about 0.21, so the new latency is
    // noted as pending and the delay stays where it was.
    runChunk (stage, constant (2, 100, 0.0f), constant (2, 100, 0.0f), 32);
    EXPECT_EQ (stage.alignDelay.getDelaySamples(), 0);
    EXPECT_EQ (stage.pendingLatency, 32);

    // The glide needs 380 more samples and ends inside this chunk of 512; the waiting latency is
    // then taken up within the same call.
    runChunk (stage, constant (2, kBlock, 0.0f), constant (2, kBlock, 0.0f), 32);
    EXPECT_EQ (stage.gain, 1.0f);
    EXPECT_EQ (stage.alignDelay.getDelaySamples(), 32);
}

TEST_F (ModuleStageFixture, ALatencyBeyondTheCapacityIsClamped)
{
    prepare (false, 20000);
    // The ring of 481 holds a delay of 480 at most. The limit applies in prepare and again when
    // blend is given the latency.
    EXPECT_EQ (stage.alignDelay.getDelaySamples(), 480);
    runChunk (stage, constant (2, 8, 0.0f), constant (2, 8, 0.0f), 20000);
    EXPECT_EQ (stage.alignDelay.getDelaySamples(), 480);
}

TEST_F (ModuleStageFixture, NonFiniteSamplesBecomeZeroWhereTheStageMixesOrStoresThem)
{
    prepare (true, 0);
    stage.target = 0.0f;
    // Each bad sample on channel 0 meets a good one from the other side at the same index, so what
    // is left in the mix shows that the bad one counted as 0.
    auto wet = constant (2, 64, 0.5f);
    wet[0][10] = std::numeric_limits<float>::quiet_NaN();
    wet[1][11] = std::numeric_limits<float>::infinity();
    auto input = constant (2, 64, 0.25f);
    input[0][12] = std::numeric_limits<float>::quiet_NaN();
    const auto out = runChunk (stage, input, wet, 0);
    for (const auto& ch : out)
        for (auto s : ch)
            ASSERT_TRUE (std::isfinite (s));
    // Sample i of the glide runs at gain 1 - (i + 1) / 480.
    EXPECT_NEAR (out[0][10], 0.25f * std::cos ((1.0f - 11.0f / 480.0f) * 1.5707964f), 1e-5f)
        << "the NaN output mixes as 0";
    EXPECT_NEAR (out[0][12], 0.5f * std::sin ((1.0f - 13.0f / 480.0f) * 1.5707964f), 1e-5f)
        << "the NaN input is stored as 0";
}

TEST_F (ModuleStageFixture, AChunkLongerThanTheDryCopyIsLeftAsTheModuleMadeIt)
{
    prepare (false, 0);
    juce::AudioBuffer<float> buffer (2, 32);
    buffer.clear();
    buffer.setSample (0, 3, 0.75f);
    // Only 16 dry samples are valid for a chunk of 32. A fully dry stage would otherwise have
    // replaced the 0.75, so finding it unchanged shows that blend did not mix.
    stage.dryValidSamples = 16;
    stage.blend (buffer, 0);
    EXPECT_EQ (buffer.getSample (0, 3), 0.75f);

    // Here the count claims 32 samples while the dry buffer of a stage that was not prepared is
    // still empty, so the count alone must not decide.
    ModuleStage unprepared;
    unprepared.dryValidSamples = 32;
    unprepared.blend (buffer, 0);
    EXPECT_EQ (buffer.getSample (0, 3), 0.75f);
}

TEST_F (ModuleStageFixture, BlendingAllocatesNothing)
{
    prepare (true, 16);
    juce::AudioBuffer<float> buffer (2, kBlock);
    buffer.clear();
    stage.dry.clear();
    // Made after the buffers and the stage are ready, so that only the blending is counted.
    qb::test::AllocationCounter counter;
    for (int block = 0; block < 50; ++block)
    {
        stage.dryValidSamples = kBlock;
        // The target flips every 5 blocks and the latency moves between 16 and 40, so glides, tap
        // crossfades, waiting latencies and settled blocks all occur. A glide of 480 samples fits
        // in one block of 512.
        stage.target = (block / 5) % 2 == 0 ? 0.0f : 1.0f;
        stage.blend (buffer, block % 3 == 0 ? 16 : 40);
    }
    EXPECT_EQ (counter.count(), 0u);
}

} // namespace
