/*
 * Tests the sibilance detector sample by sample, without the processor around it. The first
 * argument of process feeds the spectral analysis and the second feeds the band level, so a test
 * can hold one still while it drives the other. In full-band mode the output follows from the band
 * level and the threshold; in voice mode a score from the 1024-point spectrum must also pass a
 * floor that depends on the threshold. A detector is prepared first and then given its parameters,
 * and later parameter changes keep its state.
 */
#include "modules/deess/SibilanceDetector.h"
#include "tests/support/Signals.h"
#include "tests/support/TestSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using deess::dsp::SibilanceDetector;
using deess::model::DeEssParams;

namespace
{
using qb::test::kRate;

/** A prepared detector with the given mode and threshold handed over, as the engine does. */
std::unique_ptr<SibilanceDetector> makeDetector (int detectMode, float thresholdDb, float character = 1.0f)
{
    auto d = std::make_unique<SibilanceDetector>();
    d->prepare (kRate, 512);
    DeEssParams p;
    p.detectMode = detectMode;
    p.thresholdDb = thresholdDb;
    p.character = character;
    d->setParams (p);
    return d;
}

/** Drives the band input with a constant whose power is `levelDb`, long enough for the band
    power to settle exactly (0.5 s is ~170 fall time constants). */
float settleAtBandLevel (SibilanceDetector& d, double levelDb)
{
    // The power of a constant is its square, so the amplitude is the root of the power: -20 dB is
    // a power of 0.01 and an amplitude of 0.1.
    const auto amplitude = (float) std::sqrt (std::pow (10.0, levelDb / 10.0));
    float out = 0.0f;
    for (int i = 0; i < (int) kRate / 2; ++i)
        out = d.process (0.0f, amplitude);
    return out;
}
} // namespace

TEST (SibilanceDetector, fullBandOutputRisesFromZeroAtTheThresholdToOneThreeDecibelsAbove)
{
    struct Row
    {
        double levelDb;
        float expected;
    };
    // The output is the distance above the threshold divided by 3 dB and limited to 0 to 1: -34.25
    // lies 0.75 dB above -35 and gives 0.25.
    for (const auto& row : {Row{-50.0, 0.0f}, Row{-35.0, 0.0f}, Row{-34.25, 0.25f}, Row{-33.5, 0.5f},
                            Row{-32.0, 1.0f}, Row{-10.0, 1.0f}})
    {
        SCOPED_TRACE (row.levelDb);
        // A new detector for each row keeps the level of the previous row from carrying over.
        auto dOwner = makeDetector (1, -35.0f);
        auto& d = *dOwner;
        EXPECT_NEAR (settleAtBandLevel (d, row.levelDb), row.expected, 1.0e-4f);
        EXPECT_NEAR (d.bandLevelDb(), row.levelDb, 1.0e-3);
    }
}

TEST (SibilanceDetector, startsWithBandLevelMinus120AndNoSpectrumAfterPrepare)
{
    SibilanceDetector d;
    d.prepare (kRate, 512);
    EXPECT_EQ (d.bandLevelDb(), -120.0);
    EXPECT_FALSE (d.hasSpectrum());
    // The attack parameter starts at 0.1 ms, so no real setting can equal -1 and be taken for
    // already handed over.
    EXPECT_EQ (d.rememberedParams().attackMs, -1.0f) << "the first block must always hand parameters over";
}

TEST (SibilanceDetector, voiceModeStaysSilentUntilTheFirstAnalysisAndTheScorePassesTheVoiceFloor)
{
    auto dOwner = makeDetector (0, -35.0f);
    auto& d = *dOwner;
    const auto noise = qb::test::noise ((int) kRate, 7, 0.5f);
    int firstActive = -1;
    for (int i = 0; i < (int) noise.size(); ++i)
    {
        const auto out = d.process (noise[(size_t) i], noise[(size_t) i]);
        // The check comes after process, so index 1022 is the last one without a spectrum, and the
        // call with index 1023 completes the first frame.
        if (i < 1023)
        {
            ASSERT_FALSE (d.hasSpectrum()) << "no analysis before the 1024th sample";
        }
        if (out > 0.0f && firstActive < 0)
            firstActive = i;
    }
    EXPECT_TRUE (d.hasSpectrum());
    // The start value of -1 fails this too, so the test also proves that the output did become
    // active.
    EXPECT_GE (firstActive, 1023)
        << "the band is far above threshold, yet the weight must wait for the score";
    // At a threshold of -35 dB the voice floor is 1, so this is the score passing the floor.
    EXPECT_GT (d.smoothedScore(), 1.0f) << "loud white noise reads as sibilance";
}

TEST (SibilanceDetector, aVoicedToneWithoutBandEnergyNeverPassesTheVoiceFloor)
{
    auto dOwner = makeDetector (0, -35.0f);
    auto& d = *dOwner;
    const auto voice = qb::test::sine (440.0, kRate, (int) kRate, 0.5f);
    float largest = 0.0f;
    // The constant 0.1 is a band level of -20 dB, which would give 1 in full-band mode. The zero
    // output therefore comes from the score alone.
    for (auto x : voice)
        largest = std::max (largest, d.process (x, 0.1f)); // band level forced above threshold
    EXPECT_EQ (largest, 0.0f);
    EXPECT_LT (d.smoothedScore(), 1.0f);
}

TEST (SibilanceDetector, voiceModeWithTheLowestThresholdMatchesFullBandFromTheFirstSample)
{
    auto voiceOwner = makeDetector (0, -80.0f);
    auto& voice = *voiceOwner;
    auto fullOwner = makeDetector (1, -80.0f);
    auto& full = *fullOwner;
    // At the bottom of the threshold range the floor drops to -1, low enough that the score no
    // longer holds anything back, even before the first analysis.
    EXPECT_EQ (voice.voiceFloor(), -1.0);
    const auto noise = qb::test::noise (4096, 3, 0.01f);
    for (size_t i = 0; i < noise.size(); ++i)
        ASSERT_EQ (voice.process (noise[i], noise[i]), full.process (noise[i], noise[i])) << "sample " << i;
}

TEST (SibilanceDetector, voiceFloorFollowsTheThreshold)
{
    struct Row
    {
        float thresholdDb;
        double k;
    };
    // The floor stays at 1 down to -45 dB and then falls to -1 at -80 dB, but not along a straight
    // line: -62.5 is halfway and still gives 0.75, where a line would give 0.
    for (const auto& row : {Row{0.0f, 1.0}, Row{-45.0f, 1.0}, Row{-62.5f, 0.75}, Row{-80.0f, -1.0}})
    {
        SCOPED_TRACE (row.thresholdDb);
        EXPECT_NEAR (makeDetector (0, row.thresholdDb)->voiceFloor(), row.k, 1.0e-9);
    }
}

TEST (SibilanceDetector, aFullScaleBinCentredSineReadsAboutOneInTheSpectrum)
{
    auto dOwner = makeDetector (0, -35.0f);
    auto& d = *dOwner;
    const int bin = 64; // 3000 Hz at 46.875 Hz per bin
    // The frequency is a whole number of cycles per frame, 64 in 1024 samples, which keeps the
    // energy in the bins next to bin 64.
    const auto s = qb::test::sine (bin * kRate / SibilanceDetector::kFftSize, kRate, 8192, 1.0f);
    for (auto x : s)
        d.process (x, 0.0f);
    EXPECT_NEAR (d.slowSpectrum()[(size_t) bin], 1.0f, 0.05f);
    // The spectrum holds power, so 1e-6 at eight bins away means at least 60 dB below full scale.
    EXPECT_LT (d.slowSpectrum()[(size_t) bin + 8], 1.0e-6f);
}

TEST (SibilanceDetector, fullBandFreezesTheSpectralStateAndVoiceResumesIt)
{
    auto dOwner = makeDetector (0, -35.0f);
    auto& d = *dOwner;
    const auto noise = qb::test::noise (4096, 11, 0.3f);
    for (auto x : noise)
        d.process (x, x);
    const auto score = d.smoothedScore();
    // This is a copy, so it keeps the old values while the detector runs on.
    const auto spectrum = d.slowSpectrum();

    // Starting from the remembered parameters changes the mode and nothing else.
    DeEssParams p = d.rememberedParams();
    p.detectMode = 1;
    d.setParams (p);
    // Another 4096 samples are four frames' worth of input, so a spectral state that was still
    // being updated would have changed.
    for (auto x : noise)
        d.process (x, x);
    EXPECT_EQ (d.smoothedScore(), score);
    EXPECT_EQ (d.slowSpectrum(), spectrum);
}

TEST (SibilanceDetector, theFirstAnalysisMatchesAPlainRealTransformOfTheWindowedFrame)
{
    auto dOwner = makeDetector (0, -35.0f);
    auto& d = *dOwner;
    // Exactly one frame goes in, so the slow spectrum must hold the first analysis as it is, not
    // smoothed up from zero.
    const auto x = qb::test::noise (SibilanceDetector::kFftSize, 77, 0.8f);
    for (auto v : x)
        d.process (v, 0.0f);
    ASSERT_TRUE (d.hasSpectrum());

    // Reference: the 1024-point real-only forward transform, unnormalised, of x under the
    // symmetric Hann window, scaled so a full-scale sine reads about 1.
    juce::dsp::FFT fft (SibilanceDetector::kFftOrder);
    // The real-only transform works in place and writes interleaved real and imaginary parts, so
    // it needs twice the frame length.
    std::vector<float> frame (2 * SibilanceDetector::kFftSize, 0.0f);
    for (int k = 0; k < SibilanceDetector::kFftSize; ++k)
        frame[(size_t) k] =
            x[(size_t) k] *
            (float) (0.5 * (1.0 - std::cos (2.0 * juce::MathConstants<double>::pi * k / 1023.0)));
    fft.performRealOnlyForwardTransform (frame.data(), false);
    for (int b = 0; b < SibilanceDetector::kNumBins; ++b)
    {
        // A full-scale sine on a bin gives 1024 / 2, halved again by the mean of the Hann window:
        // 256. Multiplying by 4 / 1024 brings that to 1.
        const auto magnitude =
            std::hypot ((double) frame[(size_t) (2 * b)], (double) frame[(size_t) (2 * b + 1)]) * 4.0 /
            1024.0;
        const auto q = std::pow (std::max (1.0e-9, magnitude), 2.0);
        // The relative part of the tolerance covers ordinary bins, and the small absolute part
        // keeps nearly empty ones from failing on rounding.
        ASSERT_NEAR (d.slowSpectrum()[(size_t) b], q, 1.0e-4 * q + 1.0e-12) << "bin " << b;
    }
}

TEST (SibilanceDetector, bandAndVoiceRangesCoverTheExpectedBins)
{
    struct Row
    {
        const char* label;
        double fromHz, toHz;
        int first, end;
    };
    const double width = kRate / SibilanceDetector::kFftSize; // 46.875 Hz
    // Each edge is divided by the bin width and rounded up, and the end is exclusive: 4000 /
    // 46.875 = 85.3 gives 86, and 10000 gives 213.3, so 214. An edge exactly on a bin, such as
    // 3000 at 64, leaves that bin out of the range below it. Crossed edges pull the end up to the
    // first bin, and 513 is the upper limit.
    const Row rows[] = {
        {"band 4000..10000", 4000.0, 10000.0, 86, 214},
        {"voice 300..3000", 300.0, 3000.0, 7, 64},
        {"voice ends below a 2000 Hz band edge", 300.0, 2000.0, 7, 43},
        {"an edge on a bin belongs to the range above it", 937.5, 1875.0, 20, 40},
        {"crossed edges hold no bin", 6000.0, 5000.0, 128, 128},
        {"edges above half the rate hold no bin", 30000.0, 40000.0, 513, 513},
        {"a NaN edge holds no bin", std::nan (""), 5000.0, 0, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        const auto range = SibilanceDetector::binRange (row.fromHz, row.toHz, width);
        EXPECT_EQ (range.first, row.first);
        EXPECT_EQ (range.second, row.end);
    }
}
