// The stereo-field analysis on a real Image processor: where left/right relations land in the
// position histogram, the band edges at 48 and 44.1 kHz, silence counting, a reader far behind
// the ring, the three-frames-per-update limit, sample sanitising, the display-rate fallback and
// that an update allocates nothing; digital silence only decays the spectra.
//
// The processor feeds its tap only within 500 ms of a stamp, and the analysis stamps on update:
// each test updates once before feeding, then alternates blocks and updates.

#include "modules/image/ui/StereoFieldAnalysis.h"
#include "tests/modules/image/ui/ImageUiFixture.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <numeric>

using qb::image::ui::StereoFieldAnalysis;

namespace
{
constexpr float kBinCentre48 = 48.5f / 96.0f;

struct AnalysisFixture : qb::image::test::ImageUiFixture
{
    void SetUp() override
    {
        // Mono Range off and Width 1: the processor passes its input through unchanged.
        set ("monoHz", 20.0f);
        prepare (48000.0);
    }

    /** 1.5 s of `signal` with one update per 1/30 s. */
    void analyse (StereoFieldAnalysis& analysis, const qb::image::test::Stereo& signal)
    {
        analysis.update();
        feed (signal, [&] { analysis.update(); });
    }

    /** Writes frames straight into the processor's ring, as if they had come through the tap. */
    void writeRing (float left, float right, int frames)
    {
        auto& ring = processor->scopeFanOut;
        for (int i = 0; i < frames; ++i)
        {
            const auto index =
                (size_t) (ring.writePosition & (std::uint64_t) (StereoFieldAnalysis::kRingFrames - 1));
            ring.left[index] = left;
            ring.right[index] = right;
            ++ring.writePosition;
        }
    }

    static double sumOf (const StereoFieldAnalysis& a, int from, int to)
    {
        double s = 0.0;
        for (int i = from; i <= to; ++i)
            s += a.fieldBins()[(size_t) i];
        return s;
    }
};
} // namespace

TEST_F (AnalysisFixture, StereoRelationsLandInTheirPositionBins)
{
    const auto n = (int) (1.5 * sampleRate);
    const auto noise = qb::test::noise (n, 7, 0.3f);
    std::vector<float> inverted (noise), silence ((size_t) n, 0.0f);
    for (auto& x : inverted)
        x = -x;

    struct Row
    {
        const char* label;
        qb::image::test::Stereo signal;
        int from, to; // the bins that must hold everything
    } rows[] = {
        {"identical channels sit on the centre", {noise, noise}, 48, 48},
        {"opposite channels sit beyond both ends", {noise, inverted}, 0, 95},
        {"the left channel alone sits fully left", {noise, silence}, 9, 9},
    };

    for (auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        StereoFieldAnalysis analysis (*processor);
        analyse (analysis, row.signal);
        ASSERT_TRUE (analysis.hasSignal());

        const auto total = sumOf (analysis, 0, 95);
        ASSERT_GT (total, 0.5);
        EXPECT_NEAR (sumOf (analysis, row.from, row.to), total, 1.0e-6 * total);
        if (row.from == 0)
        {
            // Half of each bin's magnitude at either end, nothing in phase.
            EXPECT_NEAR (sumOf (analysis, 3, 92), 0.0, 1.0e-9);
            EXPECT_NEAR (sumOf (analysis, 0, 2), sumOf (analysis, 93, 95), 1.0e-4 * total);
        }
    }
}

TEST_F (AnalysisFixture, IdenticalChannelsHaveTheirSpreadPointsInTheCentreBin)
{
    StereoFieldAnalysis analysis (*processor);
    const auto noise = qb::test::noise ((int) (2.0 * sampleRate), 3, 0.3f);
    analyse (analysis, {noise, noise});
    EXPECT_NEAR (analysis.spreadLow(), kBinCentre48, 1.0e-4);
    EXPECT_NEAR (analysis.spreadHigh(), kBinCentre48, 1.0e-4);
}

TEST (StereoFieldBands, SpanTheAxisFrom35HzToTheTopInFortyLogSteps)
{
    EXPECT_FLOAT_EQ (StereoFieldAnalysis::topHzFor (48000.0f), 20000.0f);
    EXPECT_FLOAT_EQ (StereoFieldAnalysis::topHzFor (44100.0f), 19845.0f);

    const auto first = StereoFieldAnalysis::bandEdges (0, 20000.0f);
    const auto last = StereoFieldAnalysis::bandEdges (39, 20000.0f);
    EXPECT_NEAR (first.getStart(), 35.0, 1.0e-9);
    EXPECT_NEAR (first.getEnd(), 41.0, 0.02);
    EXPECT_NEAR (last.getStart(), 17065.0, 1.0);
    EXPECT_NEAR (last.getEnd(), 20000.0, 1.0e-6);
    EXPECT_NEAR (first.getEnd() / first.getStart(), 1.17199, 1.0e-5);

    // At 44.1 kHz band 0 holds no whole FFT bin: it borrows the nearest one.
    const auto binHz = 44100.0 / 4096.0;
    const auto band0 = StereoFieldAnalysis::bandEdges (0, 19845.0f);
    EXPECT_GT (std::ceil (band0.getStart() / binHz), std::floor (band0.getEnd() / binHz));
}

TEST_F (AnalysisFixture, BandsFollowTheDisplayRateAndKeepTheLastGoodOne)
{
    prepare (44100.0);
    StereoFieldAnalysis analysis (*processor);
    const auto tone = qb::test::sine (40.0, sampleRate, (int) sampleRate, 0.5f);
    analyse (analysis, {tone, tone});
    EXPECT_FLOAT_EQ (analysis.topHz(), 19845.0f);
    // The borrowed bin is scaled to the band's width, so band 0 still shows the 40 Hz tone.
    EXPECT_GT (analysis.bands()[0].energy, 0.0f);
    EXPECT_NEAR (analysis.bands()[0].correlation, 1.0f, 1.0e-5);

    // A preparation at rate 0 publishes 0: the axis stays where it was.
    processor->prepareToPlay (0.0, 512);
    ASSERT_EQ (processor->displaySampleRate.load(), 0.0f);
    analysis.update();
    EXPECT_FLOAT_EQ (analysis.analysisRate(), 44100.0f);
    EXPECT_FLOAT_EQ (analysis.topHz(), 19845.0f);
}

TEST_F (AnalysisFixture, TwelveQuietUpdatesMeanNoSignal)
{
    StereoFieldAnalysis analysis (*processor);
    EXPECT_FALSE (analysis.hasSignal()); // silent until the first audible update
    const auto noise = qb::test::noise ((int) (0.5 * sampleRate), 5, 0.3f);
    analyse (analysis, {noise, noise});
    ASSERT_EQ (analysis.silentUpdates(), 0);

    for (int i = 1; i <= 12; ++i)
    {
        analysis.update(); // nothing new arrives
        EXPECT_EQ (analysis.silentUpdates(), i);
        EXPECT_EQ (analysis.hasSignal(), i < 12) << i;
    }
    // From then on the histogram only decays.
    const auto before = analysis.fieldBins()[48];
    analysis.update();
    EXPECT_NEAR (analysis.fieldBins()[48], 0.88f * before, 1.0e-6f);
}

TEST_F (AnalysisFixture, DigitalSilenceDecaysTheSpectraByTheSmoothingOnly)
{
    StereoFieldAnalysis analysis (*processor);
    const auto noise = qb::test::noise ((int) (0.25 * sampleRate), 3, 0.3f);
    analyse (analysis, {noise, noise});
    const auto energy = [&]
    {
        double e = 0.0;
        for (const auto& band : analysis.bands())
            e += band.energy;
        return e;
    };

    // The window still holds noise: a real transform, not a plain decay.
    auto before = energy();
    writeRing (0.0f, 0.0f, 1024);
    analysis.update();
    ASSERT_EQ (analysis.lastUpdate().analysisFrames, 1);
    EXPECT_GT (std::abs (energy() / before - 0.8), 0.01);

    // Once the whole window is silent, each analysis frame leaves 0.8 of every bin.
    writeRing (0.0f, 0.0f, 4096);
    analysis.update();
    before = energy();
    ASSERT_GT (before, 0.0);
    writeRing (0.0f, 0.0f, 1024);
    analysis.update();
    ASSERT_EQ (analysis.lastUpdate().analysisFrames, 1);
    EXPECT_NEAR (energy() / before, 0.8, 1.0e-5);
}

TEST_F (AnalysisFixture, AReaderMoreThanARingBehindResumesAtTheOldestFrameStillThere)
{
    StereoFieldAnalysis front (*processor), behind (*processor);
    const auto noise = qb::test::noise ((int) sampleRate, 9, 0.3f);
    analyse (front, {noise, noise}); // 48000 frames pass; `behind` never reads
    const auto write = processor->scopeFanOut.writePosition;
    ASSERT_GT (write, (std::uint64_t) (StereoFieldAnalysis::kRingFrames + 4096));

    behind.update();
    EXPECT_EQ (behind.lastUpdate().framesConsumed, StereoFieldAnalysis::kRingFrames);
    EXPECT_EQ (behind.readPosition(), write);
}

TEST_F (AnalysisFixture, AnUpdateRunsAtMostThreeAnalysisFrames)
{
    StereoFieldAnalysis analysis (*processor);
    analysis.update(); // stamps
    juce::AudioBuffer<float> block (2, 8192);
    qb::test::fill (block, qb::test::noise (8192, 4, 0.3f));
    run (block);

    analysis.update();
    EXPECT_EQ (analysis.lastUpdate().framesConsumed, 8192); // eight hops fall due
    EXPECT_EQ (analysis.lastUpdate().analysisFrames, 3);

    run (block);
    analysis.update();
    EXPECT_EQ (analysis.lastUpdate().analysisFrames, 3);
}

TEST_F (AnalysisFixture, SamplesAreSanitisedOnTheWayIn)
{
    StereoFieldAnalysis analysis (*processor);
    writeRing (std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 2048);
    analysis.update();
    EXPECT_EQ (analysis.level(), 0.0f); // not a number enters as 0
    EXPECT_FALSE (analysis.hasSignal());
    for (const auto& band : analysis.bands())
        EXPECT_TRUE (std::isfinite (band.energy));

    writeRing (5.0e6f, -5.0e6f, 2048);
    analysis.update();
    EXPECT_FLOAT_EQ (analysis.level(), 0.4f * 1.0e6f); // clamped to 1e6, then smoothed from 0
}

TEST_F (AnalysisFixture, AnUpdateWithThreeAnalysisFramesAllocatesNothing)
{
    StereoFieldAnalysis analysis (*processor);
    analysis.update();
    juce::AudioBuffer<float> block (2, 4096);
    qb::test::fill (block, qb::test::noise (4096, 8, 0.3f));
    run (block);
    run (block);

    qb::test::AllocationCounter counter;
    analysis.update();
    EXPECT_EQ (analysis.lastUpdate().analysisFrames, 3);
    EXPECT_EQ (counter.count(), 0u);
}

TEST_F (AnalysisFixture, RetargetingSkipsTheBacklogAndResets)
{
    StereoFieldAnalysis analysis (*processor);
    const auto noise = qb::test::noise ((int) (0.5 * sampleRate), 5, 0.3f);
    analyse (analysis, {noise, noise});
    juce::AudioBuffer<float> block (2, 4096);
    qb::test::fill (block, noise);
    run (block);

    analysis.retarget (*processor);
    EXPECT_FALSE (analysis.hasSignal());
    EXPECT_EQ (analysis.level(), 0.0f);
    EXPECT_EQ (analysis.readPosition(), processor->scopeFanOut.writePosition);
    analysis.update();
    EXPECT_EQ (analysis.lastUpdate().framesConsumed, 0);
}
