#include "foundation/dsp/VectorMath.h"
#include "modules/color/ModelRack.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

namespace
{
using qb::color::PreampModel;
using qb::color::TapeModel;
using qb::color::TubeModel;

constexpr double kOsRate = 384000.0; // 48 kHz host, x8
const double pi = juce::MathConstants<double>::pi;

// One model of any style behind one interface, with its own scratch.
struct AnyModel
{
    AnyModel (int modelStyle, double rate, float drive, float character)
        : style (modelStyle)
    {
        preamp.prepare (rate);
        tube.prepare (rate);
        tape.prepare (rate);
        update (drive, character);
    }

    void update (float drive, float character)
    {
        preamp.update (drive, character);
        tube.update (drive, character);
        tape.update (drive, character);
    }

    std::vector<float> block (const std::vector<float>& in, bool vectorised,
                              std::vector<float>* reference = nullptr)
    {
        std::vector<float> wet (in.size()), ref (in.size());
        for (size_t pos = 0; pos < in.size(); pos += 256)
        {
            const int n = (int) std::min<size_t> (256, in.size() - pos);
            const float* x = in.data() + pos;
            switch (style)
            {
                case 0:
                    preamp.processBlockPrepared (x, wet.data() + pos, ref.data() + pos, scratch.data(),
                                                 scratch.data() + 256, n, vectorised);
                    break;
                case 1:
                    tube.processBlockPrepared (x, wet.data() + pos, ref.data() + pos, scratch.data(),
                                               scratch.data() + 256, n, vectorised);
                    break;
                default:
                    tape.processBlockPrepared (x, wet.data() + pos, ref.data() + pos, scratch.data(),
                                               scratch.data() + 256, n, vectorised);
                    break;
            }
        }
        if (reference != nullptr)
            *reference = ref;
        return wet;
    }

    int style;
    PreampModel preamp;
    TubeModel tube;
    TapeModel tape;
    std::vector<double> scratch = std::vector<double> (3072);
};

const char* styleName (int s)
{
    return s == 0 ? "preamp" : (s == 1 ? "tube" : "tape");
}

//==============================================================================
TEST (ColorModels, silenceInGivesSilenceOutOnBothPaths)
{
    for (int style = 0; style < 3; ++style)
        for (bool vectorised : {false, true})
        {
            SCOPED_TRACE (styleName (style));
            AnyModel m (style, kOsRate, 0.7f, 0.3f);
            std::vector<float> ref;
            const auto out = m.block (std::vector<float> (2048, 0.0f), vectorised, &ref);
            for (size_t i = 0; i < out.size(); ++i)
            {
                ASSERT_EQ (out[i], 0.0f) << i;
                ASSERT_EQ (ref[i], 0.0f) << i;
            }
        }
}

TEST (ModelRack, silenceInGivesSilenceOutOnTheStereoPathsAtEveryDriveAndCharacter)
{
    // The engine's two-lane paths, held and ramped, over a grid of settings (the left and the
    // right channel at different ones): a stage resting at its bias must cancel that bias
    // exactly, whichever tanh the batch took for it. A residue of a last place (1e-17) would be
    // carried by the high-passes after the models for over a second of digital silence.
    auto scratch = std::make_unique<qb::color::ModelScratch>();
    auto ramp = std::make_unique<qb::color::ModelRamp>();
    const std::vector<float> silence (2 * 256, 0.0f);
    std::vector<float> wet (silence.size()), reference (silence.size());
    const auto expectSilence = [&] (const char* path)
    {
        for (size_t i = 0; i < wet.size(); ++i)
        {
            ASSERT_EQ (wet[i], 0.0f) << path << " at " << i;
            ASSERT_EQ (reference[i], 0.0f) << path << " at " << i;
        }
    };
    for (int style = 0; style < 3; ++style)
        for (int d = 0; d <= 20; ++d)
            for (int c = 0; c <= 10; ++c)
            {
                const float drive = (float) d / 20.0f, character = (float) c / 5.0f - 1.0f;
                SCOPED_TRACE (juce::String (styleName (style)) + " drive " + juce::String (drive) +
                              " character " + juce::String (character));
                qb::color::ModelRack rack;
                for (int channel = 0; channel < 2; ++channel)
                {
                    rack.preamp[channel].prepare (kOsRate);
                    rack.tube[channel].prepare (kOsRate);
                    rack.tape[channel].prepare (kOsRate);
                }
                rack.preamp[0].update (drive, character);
                rack.tube[0].update (drive, character);
                rack.tape[0].update (drive, character);
                rack.preamp[1].update (1.0f - drive, -character);
                rack.tube[1].update (1.0f - drive, -character);
                rack.tape[1].update (1.0f - drive, -character);
                rack.processStereoPrepared (style, silence.data(), wet.data(), reference.data(), *scratch,
                                            256);
                expectSilence ("held");

                // Then a ramp from these settings to the grid's opposite corner.
                for (int k = 0; k < 256; ++k)
                {
                    const float t = (float) k / 255.0f;
                    ramp->drive[k] = drive + t * (1.0f - 2.0f * drive);
                    ramp->character[k] = character - 2.0f * t * character;
                }
                rack.processStereoRamped (style, *ramp, silence.data(), wet.data(), reference.data(),
                                          *scratch, 256);
                expectSilence ("ramped");
            }
}

TEST (ColorModels, batchedPathMatchesThePerSamplePathAtSeveralRates)
{
    // The batched path replaces library transcendentals by the vector routines, the polynomial
    // for ln(1 + |tanh|) and short series; it must agree with the plain path to float accuracy.
    for (double rate : {88200.0, 192000.0, kOsRate, 768000.0})
        for (int style = 0; style < 3; ++style)
            for (float drive : {0.1f, 0.5f, 1.0f})
            {
                SCOPED_TRACE (juce::String (styleName (style)) + " rate " + juce::String (rate) + " drive " +
                              juce::String (drive));
                auto in = qb::test::sine (1234.5, rate, 4096, 0.8f);
                const auto noise = qb::test::noise (4096, 11, 0.05f);
                for (size_t i = 0; i < in.size(); ++i)
                    in[i] += noise[i];

                AnyModel a (style, rate, drive, 0.4f), b (style, rate, drive, 0.4f);
                std::vector<float> refA, refB;
                const auto plain = a.block (in, false, &refA);
                const auto batched = b.block (in, true, &refB);
                double worst = 0.0, worstRef = 0.0;
                for (size_t i = 0; i < in.size(); ++i)
                {
                    worst = std::max (worst, (double) std::abs (plain[i] - batched[i]));
                    worstRef = std::max (worstRef, (double) std::abs (refA[i] - refB[i]));
                }
                EXPECT_LT (worst, 2.0e-5);
                EXPECT_LT (worstRef, 1.0e-6);
            }
}

TEST (ColorModels, fullScaleInputStaysBoundedAndFinite)
{
    for (int style = 0; style < 3; ++style)
    {
        SCOPED_TRACE (styleName (style));
        AnyModel m (style, kOsRate, 1.0f, 1.0f);
        auto in = qb::test::sine (100.0, kOsRate, 38400, 1.0f);
        in[1000] = 1.0e9f; // far beyond full scale: limited to 1e6 before the gain
        const auto out = m.block (in, true);
        EXPECT_TRUE (qb::test::allFinite (out.data(), (int) out.size()));
        EXPECT_LT (qb::test::peakDb (out, 2000), 20.0);
    }
}

TEST (ColorModels, nonFiniteInputActsAsZeroAndLeavesNoPoisonedState)
{
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (int style = 0; style < 3; ++style)
        for (bool vectorised : {false, true})
            for (float b : bad)
            {
                SCOPED_TRACE (juce::String (styleName (style)) + " " + juce::String (b));
                auto in = qb::test::sine (700.0, kOsRate, 3000, 0.5f);
                auto zeroed = in;
                in[777] = b;
                zeroed[777] = 0.0f;
                AnyModel a (style, kOsRate, 0.6f, 0.0f), z (style, kOsRate, 0.6f, 0.0f);
                std::vector<float> refA, refZ;
                const auto outA = a.block (in, vectorised, &refA);
                const auto outZ = z.block (zeroed, vectorised, &refZ);
                EXPECT_EQ (outA, outZ);
                EXPECT_EQ (refA, refZ);
            }
}

TEST (ColorModels, blockProcessingAllocatesNothing)
{
    std::vector<float> in = qb::test::sine (500.0, kOsRate, 256, 0.9f), wet (256), ref (256);
    std::vector<double> scratch (3072);
    PreampModel p;
    TubeModel t;
    TapeModel a;
    p.prepare (kOsRate);
    t.prepare (kOsRate);
    a.prepare (kOsRate);

    qb::test::AllocationCounter counter;
    p.update (0.5f, 0.0f);
    t.update (0.5f, 0.0f);
    a.update (0.5f, 0.0f);
    for (bool v : {true, false})
    {
        p.processBlockPrepared (in.data(), wet.data(), ref.data(), scratch.data(), scratch.data() + 256, 256,
                                v);
        t.processBlockPrepared (in.data(), wet.data(), ref.data(), scratch.data(), scratch.data() + 256, 256,
                                v);
        a.processBlockPrepared (in.data(), wet.data(), ref.data(), scratch.data(), scratch.data() + 256, 256,
                                v);
    }
    EXPECT_EQ (counter.count(), 0u);
}

//==============================================================================
TEST (PreampModel, gainFollowsDriveAndTheCornerFollowsCharacter)
{
    struct Row
    {
        float drive;
        double gain;
    };
    const Row rows[] = {{0.0f, 0.65},
                        {0.25f, 7.0 * 0.0625 + 0.65},
                        {1.0f / 3.0f, 7.0 / 9.0 + 0.65},
                        {1.0f, 7.65 * std::pow (10.0, 12.0 / 20.0)},
                        {std::numeric_limits<float>::quiet_NaN(), 7.0 * 0.0625 + 0.65},
                        {-3.0f, 0.65}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.drive);
        PreampModel m;
        m.prepare (kOsRate);
        m.update (row.drive, 0.0f);
        EXPECT_NEAR (m.gain, row.gain, 1.0e-5 * row.gain);
    }

    PreampModel m;
    m.prepare (kOsRate);
    m.update (0.25f, -1.0f);
    EXPECT_NEAR (m.lowpassCoeff, 1.0 - std::exp (-2.0 * pi * 24000.0 / kOsRate), 1.0e-15);
    EXPECT_DOUBLE_EQ (m.bias, 0.06);
    m.update (0.25f, 1.0f);
    EXPECT_NEAR (m.lowpassCoeff, 1.0 - std::exp (-2.0 * pi * 15000.0 / kOsRate), 1.0e-15);
    EXPECT_DOUBLE_EQ (m.bias, 0.18);
}

TEST (ColorModels, smallSignalsLeaveAtUnityGainAtEveryRate)
{
    // Each model is normalised to unity small-signal gain; at 1 kHz only its gentle output
    // filters remain (well under 0.05 dB at these rates).
    for (double rate : {64000.0, 176400.0, kOsRate, 768000.0})
        for (int style = 0; style < 3; ++style)
        {
            SCOPED_TRACE (juce::String (styleName (style)) + " @ " + juce::String (rate));
            AnyModel m (style, rate, 0.25f, 0.0f);
            const auto in = qb::test::sine (1000.0, rate, (int) (rate * 0.5), 1.0e-4f);
            const auto out = m.block (in, true);
            EXPECT_NEAR (qb::test::sineGainDb (in, out, 1000.0, rate, (int) (rate * 0.25)), 0.0, 0.05);
        }
}

TEST (PreampModel, smallSignalsLeaveAtUnityWithoutOffset)
{
    PreampModel m;
    m.prepare (kOsRate);
    m.update (0.25f, 0.0f);
    float out = 0.0f;
    for (int i = 0; i < 2000; ++i)
        out = m.processPrepared (1.0e-6f);
    EXPECT_NEAR (out, 1.0e-6, 1.0e-9);
}

TEST (PreampModel, aConstantInputGivesTheNormalisedTanhWithoutDividingByZero)
{
    PreampModel m;
    m.prepare (kOsRate);
    m.update (0.8f, 0.5f);
    float out = 0.0f;
    for (int i = 0; i < 4000; ++i)
        out = m.processPrepared (0.5f);
    const double expected = (std::tanh (m.gain * 0.5 + m.bias) - m.tanhBias) / m.slope / m.gain;
    EXPECT_NEAR (out, expected, 1.0e-6);
}

TEST (PreampModel, aDriveChangeBetweenSamplesRecomputesThePreviousAntiderivative)
{
    // After a drive change the anti-aliased value must be the mean of tanh between the previous
    // and the current input shaped with the new gain, not a difference against a stale value.
    PreampModel m;
    m.prepare (kOsRate);
    m.update (0.2f, 0.0f);
    m.processPrepared (0.3f);
    m.update (0.9f, 0.0f);
    EXPECT_FALSE (m.haveLast);
    const double wetBefore = m.wetState;
    const float out = m.processPrepared (0.31f);
    const double u = m.gain * 0.3 + m.bias, v = m.gain * 0.31 + m.bias;
    const double mean = (std::log (std::cosh (v)) - std::log (std::cosh (u))) / (v - u);
    const double z = (mean - m.tanhBias) / m.slope / m.gain;
    EXPECT_NEAR (out, wetBefore + (z - wetBefore) * m.lowpassCoeff, 1.0e-6);
}

//==============================================================================
TEST (TubeModel, driveShapesTheBlendEnvelopeScaleAndSag)
{
    TubeModel m;
    m.prepare (kOsRate);
    m.update (0.19f, 0.0f);
    EXPECT_EQ (m.hotBlend, 0.0);
    EXPECT_EQ (m.envelopeScale, 1.0);
    EXPECT_DOUBLE_EQ (m.sagDepth, 0.18);
    m.update (0.66f, 0.0f);
    EXPECT_EQ (m.hotBlend, 1.0);
    m.update (1.0f, 1.0f);
    EXPECT_DOUBLE_EQ (m.envelopeScale, m.gain);
    EXPECT_NEAR (m.sagDepth, 0.04 + 0.02, 1.0e-12);
    EXPECT_NEAR (m.gain, std::pow (10.0, 12.0 / 20.0) * std::sqrt (9.8), 1.0e-9);
}

TEST (TubeModel, aSteadyLoudSineRaisesTheSagEnvelopeWithinTensOfMilliseconds)
{
    AnyModel m (1, kOsRate, 0.8f, 0.0f);
    m.block (qb::test::sine (200.0, kOsRate, (int) (0.03 * kOsRate), 1.0f), true);
    const double after30ms = m.tube.envelope;
    m.block (qb::test::sine (200.0, kOsRate, (int) (0.2 * kOsRate), 1.0f), true);
    // The detector sees e / (e + 1) of the squared stage output, so a full-scale sine settles
    // near 0.4; most of the rise happens in the first 30 ms.
    EXPECT_GT (after30ms, 0.6 * m.tube.envelope);
    EXPECT_GT (m.tube.envelope, 0.3);
    EXPECT_LE (m.tube.envelope, 1.0);
}

TEST (TubeAndTapeModels, aConstantInputSettlesToZeroOutputAndReference)
{
    for (int style : {1, 2})
    {
        SCOPED_TRACE (styleName (style));
        AnyModel m (style, kOsRate, 0.7f, 0.2f);
        std::vector<float> ref;
        const auto out = m.block (std::vector<float> ((size_t) kOsRate * 2, 0.3f), true, &ref);
        EXPECT_LT (std::abs (out.back()), 1.0e-4);
        EXPECT_LT (std::abs (ref.back()), 1.0e-4);
    }
}

TEST (TubeModel, switchingBetweenPerSampleAndBatchedProcessingContinuesSmoothly)
{
    const auto in = qb::test::sine (3000.0, kOsRate, 2048, 0.7f);
    AnyModel whole (1, kOsRate, 0.9f, -0.5f), mixed (1, kOsRate, 0.9f, -0.5f);
    const auto reference = whole.block (in, true);

    std::vector<float> out (in.size()), ref (in.size());
    mixed.tube.processBlockPrepared (in.data(), out.data(), ref.data(), mixed.scratch.data(),
                                     mixed.scratch.data() + 256, 700, true);
    for (int i = 700; i < 900; ++i)
        out[(size_t) i] = mixed.tube.processPrepared (in[(size_t) i]);
    mixed.tube.processBlockPrepared (in.data() + 900, out.data() + 900, ref.data() + 900,
                                     mixed.scratch.data(), mixed.scratch.data() + 256, 1148, true);

    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR (out[i], reference[i], 2.0e-5) << i;
}

//==============================================================================
TEST (TapeModel, characterSetsWidthMixEmphasisAndCorner)
{
    struct Row
    {
        float character;
        double width, weight, emphasis, cornerHz;
    };
    const Row rows[] = {{-1.0f, 0.12, 0.82, 0.35, 3000.0}, {1.0f, 0.24, 0.72, 2.0, 1800.0}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.character);
        TapeModel m;
        m.prepare (kOsRate);
        m.update (0.5f, row.character);
        EXPECT_NEAR (m.width, row.width, 1.0e-12);
        EXPECT_NEAR (m.anhystereticWeight, row.weight, 1.0e-12);
        EXPECT_NEAR (m.emphasis, row.emphasis, 1.0e-12);
        const double p = std::exp (-2.0 * pi * row.cornerHz / kOsRate);
        EXPECT_NEAR (m.emphasisCoeff, 1.0 - p, 1.0e-15);
        EXPECT_NEAR (m.deemphasisCoeff, (1.0 - p) / (1.0 + row.emphasis * p), 1.0e-15);
    }
}

TEST (TapeModel, withoutFieldMovementTheMagnetisationDoesNotRelax)
{
    TapeModel m;
    m.prepare (kOsRate);
    m.update (0.5f, 0.0f);
    m.magnetisation = 0.25;
    m.lastField = m.lastField2 = 0.0;
    m.processPrepared (0.0f);
    EXPECT_EQ (m.magnetisation, 0.25);
}

TEST (TapeModel, theReferenceOfASmallSineIsTheHalfSampleAverageThroughTheOutputFilters)
{
    // Emphasis and de-emphasis cancel; what remains is the interval average (a half-sample
    // delay), the 14 kHz low-pass and the 7 Hz high-pass.
    TapeModel m;
    m.prepare (kOsRate);
    m.update (0.5f, 0.3f);
    const auto in = qb::test::sine (2000.0, kOsRate, 8192, 0.01f);
    std::vector<float> wet (in.size()), ref (in.size());
    m.processBlockPrepared (in.data(), wet.data(), ref.data(), nullptr, nullptr, (int) in.size(), true);

    double lp = 0.0, dc = 0.0, last = 0.0, worst = 0.0;
    const double lpc = 1.0 - std::exp (-2.0 * pi * 14000.0 / kOsRate),
                 dcc = 1.0 - std::exp (-2.0 * pi * 7.0 / kOsRate);
    for (size_t i = 0; i < in.size(); ++i)
    {
        const double avg = (last + in[i]) / 2.0;
        last = in[i];
        lp += (avg - lp) * lpc;
        dc += (lp - dc) * dcc;
        if (i > 2000)
            worst = std::max (worst, std::abs ((lp - dc) - (double) ref[i]));
    }
    EXPECT_LT (worst, 2.0e-5 * 0.01);
}

TEST (TapeModel, aPeakBetweenSamplesIsReachedWithinTheSample)
{
    // With fields 0, 0.8 and then about 0.6 the parabola's vertex lies inside the last interval:
    // the magnetisation climbs to the peak and comes back within the sample, so it ends elsewhere
    // than on a straight path from 0.8 to the same field.
    TapeModel split, straight;
    for (auto* m : {&split, &straight})
    {
        m->prepare (kOsRate);
        m->update (0.3f, 0.0f);
    }
    const float a = 0.2f;
    const double h = split.gain * (a + split.emphasis * (a - a * split.emphasisCoeff));
    ASSERT_GT (h, 0.1);
    ASSERT_LT (h, 1.0);
    split.lastField = straight.lastField = 0.8;
    split.lastField2 = 0.0;
    straight.lastField2 = 1.6 - h; // three fields on a line: no turning point
    split.processPrepared (a);
    straight.processPrepared (a);
    EXPECT_NEAR (split.lastField, h, 1.0e-12);
    EXPECT_GT (std::abs (split.magnetisation - straight.magnetisation), 1.0e-3);
}

} // namespace

TEST (ModelMath, theBatchedSanitiseGivesEveryValueTheScalarOneGives)
{
    // Four at a time and a scalar tail: NaN and infinities become +0, the magnitude stops at 1e6,
    // the sign of zero and tiny values pass, and the widening is exact.
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> values{0.0f,
                                    -0.0f,
                                    0.25f,
                                    -0.75f,
                                    1.0e6f,
                                    -1.0e6f,
                                    1.0000001e6f,
                                    -3.0e7f,
                                    inf,
                                    -inf,
                                    std::numeric_limits<float>::quiet_NaN(),
                                    1.0e-40f,
                                    -1.0e-40f,
                                    std::numeric_limits<float>::max(),
                                    0.1f};
    for (int count : {15, 4, 3})
    {
        SCOPED_TRACE (count);
        std::vector<double> out ((size_t) count, -1.0);
        qb::color::modelmath::sanitiseAll (values.data(), out.data(), count);
        for (int i = 0; i < count; ++i)
        {
            const double expected = qb::color::modelmath::sanitise (values[(size_t) i]);
            EXPECT_EQ (std::memcmp (&out[(size_t) i], &expected, sizeof (double)), 0)
                << i << ": " << out[(size_t) i] << " against " << expected;
        }
    }
}

TEST (ModelMath, theModelsTanhPassKeepsTheSharedTanhsBitsAndThePreampsShorterFormsTheirBounds)
{
    // The models' batched tanh (their own pass, with a tail) gives dsp::vectorTanh's bits; the
    // Preamp's pass takes a shorter polynomial, within 3e-13 of it (relative), and ln(1 + |tanh|)
    // by a series within 1.1e-11 of the library's on [0, 1], so that its held stage (antiderivative
    // differences over steps of at least 0.001 there) moves by far less than a float's last place.
    namespace mm = qb::color::modelmath;
    std::vector<double> arguments{0.0, -0.0, 1.0e-300, -1.0e-12, 19.999, 20.0, 20.5, -20.0, -37.0, 700.0};
    for (double v = -24.0; v <= 24.0; v += 0.01171875)
        arguments.push_back (v);
    arguments.push_back (0.3); // an odd count: the pass's tail too
    const int n = (int) arguments.size() | 1;
    arguments.resize ((size_t) n, 0.7);
    std::vector<double> shared ((size_t) n), ours ((size_t) n), shorter ((size_t) n), f ((size_t) n),
        fs ((size_t) n);
    qb::dsp::vectorTanh (arguments.data(), shared.data(), n);
    mm::tanhAndAntiderivative (arguments.data(), ours.data(), f.data(), n);
    mm::tanhAndSeriesAntiderivative (arguments.data(), shorter.data(), fs.data(), n);
    for (size_t i = 0; i < (size_t) n; ++i)
    {
        ASSERT_EQ (std::memcmp (&ours[i], &shared[i], sizeof (double)), 0)
            << arguments[i] << ": " << ours[i] << " against " << shared[i];
        ASSERT_NEAR (shorter[i], shared[i], 3.0e-13 * std::abs (shared[i])) << arguments[i];
        // The stage's bias takes its tanh by the same form, bit for bit (silence gives exact 0).
        const double one = mm::tanhAsBatched<mm::Lane, true> (mm::Lane{arguments[i], 0.0})[0];
        ASSERT_EQ (std::memcmp (&one, &shorter[i], sizeof (double)), 0) << arguments[i];
    }
    for (size_t i = 0; i < (size_t) n; ++i)
        ASSERT_NEAR (fs[i], f[i], 1.1e-11) << arguments[i];

    for (int k = 0; k <= 4096; ++k)
    {
        const double a = k / 4096.0;
        ASSERT_NEAR (mm::log1pSeries (a), std::log1p (a), 1.1e-11) << a;
    }
    const auto lnCosh = [] (long double x)
    {
        const long double a = std::fabs (x);
        return a + std::log1p (std::exp (-2.0L * a)) - std::log (2.0L);
    };
    for (double v : {-6.9, -2.2, -0.4, 0.0, 0.15, 1.3, 3.7, 6.9})
        for (double d : {0.001, -0.00125, 0.01, -0.0125, 0.07, -0.4, 1.5})
        {
            const double u = v - d;
            const auto series = [] (double x)
            { return std::abs (x) - mm::log1pSeries (std::abs (std::tanh (x))); };
            const double exact = (double) ((lnCosh (v) - lnCosh (u)) / (long double) (v - u));
            EXPECT_NEAR ((series (v) - series (u)) / (v - u), exact, 1.0e-9) << v << " - " << d;
        }
}

TEST (ModelRack, thePreampsStereoPassTakesNonFiniteAndHugeInputsAsSanitiseDoes)
{
    // Two frames per step and a frame on its own: the held Preamp pass must read every host value
    // as sanitise does (NaN and infinities as +0, the magnitude stopped at 1e6), giving the same
    // bits as the already sanitised input.
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> special{
        0.25f,   inf,     -0.5f,  std::numeric_limits<float>::quiet_NaN(), 3.0e7f,
        -inf,    -2.0e6f, 0.125f, std::numeric_limits<float>::max(),       -0.0f,
        1.0e-40f};
    std::vector<float> in, clean;
    for (int i = 0; i < 47; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const float x = special[(size_t) (3 * i + c) % special.size()];
            in.push_back (x);
            clean.push_back ((float) qb::color::modelmath::sanitise (x));
        }
    for (int count : {47, 46})
    {
        SCOPED_TRACE (count);
        std::vector<float> wets[2], refs[2];
        for (int run = 0; run < 2; ++run)
        {
            qb::color::ModelRack rack;
            for (auto& m : rack.preamp)
            {
                m.prepare (kOsRate);
                m.update (0.8f, 0.3f);
            }
            auto scratch = std::make_unique<qb::color::ModelScratch>();
            wets[run].assign ((size_t) (2 * count), 0.0f);
            refs[run].assign ((size_t) (2 * count), 0.0f);
            rack.processStereoPrepared (0, (run == 0 ? in : clean).data(), wets[run].data(), refs[run].data(),
                                        *scratch, count);
        }
        for (size_t i = 0; i < wets[0].size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (wets[0][i])) << i;
            ASSERT_EQ (std::memcmp (&wets[0][i], &wets[1][i], sizeof (float)), 0) << i;
            ASSERT_EQ (std::memcmp (&refs[0][i], &refs[1][i], sizeof (float)), 0) << i;
        }
    }
}

TEST (ModelRack, thePreampsStereoPassGivesExactZerosForSilence)
{
    // Silence from rest rests on the bias: the held stage's tanh of it and the bias's own must be
    // the same bits, at every character (each its own bias) and drive, in blocks of both lengths.
    for (float character : {-1.0f, -0.7f, -0.35f, 0.0f, 0.2f, 0.45f, 0.8f, 1.0f})
        for (float drive : {0.0f, 0.6f, 1.0f})
        {
            SCOPED_TRACE (juce::String (character) + " / " + juce::String (drive));
            qb::color::ModelRack rack;
            for (auto& m : rack.preamp)
            {
                m.prepare (kOsRate);
                m.update (drive, character);
            }
            auto scratch = std::make_unique<qb::color::ModelScratch>();
            const std::vector<float> in (2 * 300, 0.0f);
            std::vector<float> wet (in.size(), 1.0f), ref (2 * 256);
            rack.processStereoPrepared (0, in.data(), wet.data(), ref.data(), *scratch, 256);
            rack.processStereoPrepared (0, in.data() + 512, wet.data() + 512, ref.data(), *scratch, 44);
            for (size_t i = 0; i < wet.size(); ++i)
                ASSERT_EQ (wet[i], 0.0f) << i;
        }
}

TEST (TubeModel, theStagesSeriesFormsStayWithinTheirBoundsOfTheExactAndTheShared)
{
    // The batched stages' own forms of two series, across the argument range the stages see and
    // the step range each takes: against the exact value within the series' truncation, and
    // against the shared form within a few units in the last place.
    //  - F one step along (F the antiderivative of tanh, steps up to 0.004), |v| < 7;
    //  - the mean of tanh over a short step (up to 0.01, and the Preamp's second-order form up to
    //    0.001), exact mean in long double.
    using qb::color::modelmath::antiderivative;
    const auto exactMean = [] (double v, double d)
    {
        const auto lnCosh = [] (long double x)
        {
            const long double a = std::fabs (x);
            return a + std::log1p (std::exp (-2.0L * a)) - std::log (2.0L);
        };
        return (double) ((lnCosh (v) - lnCosh ((long double) v - d)) / d);
    };
    // Each row gives, for v and a step: its form, the exact value, the shared form.
    struct Row
    {
        const char* label;
        double largestStep, fromExact, fromShared;
        std::function<std::array<double, 3> (double, double)> values;
    };
    const Row rows[] = {
        {"F step", 0.004, 1.0e-13, 1.0e-14,
         [] (double v, double delta)
         {
             const double f = antiderivative (v), t = std::tanh (v);
             return std::array<double, 3>{qb::color::nestedTaylorStep (f, t, delta),
                                          antiderivative (v + delta),
                                          qb::color::modelmath::antiderivativeStep (f, t, delta)};
         }},
        {"near mean", 0.01, 1.0e-11, 4.5e-16,
         [&] (double v, double delta)
         {
             const double t = std::tanh (v);
             return std::array<double, 3>{qb::color::nearMeanOfTanh (t, delta), exactMean (v, delta),
                                          qb::color::modelmath::nearEqual (t, delta)};
         }},
        // The Preamp's held stage: the second-order mean over its shorter steps.
        {"short near mean", qb::color::modelmath::kShortNearStep, 1.0e-10, 1.0e-10,
         [&] (double v, double delta)
         {
             const double t = std::tanh (v);
             return std::array<double, 3>{qb::color::modelmath::shortNearEqual (t, delta),
                                          exactMean (v, delta), qb::color::modelmath::nearEqual (t, delta)};
         }}};
    for (const auto& row : rows)
        for (double v : {-6.9, -3.0, -1.1, -0.35, 0.0, 0.2, 0.7, 1.6, 4.0, 6.9})
            for (double fraction : {-1.0, -0.25, -2.5e-3, 7.5e-5, 0.5, 1.0})
            {
                const double delta = fraction * row.largestStep;
                SCOPED_TRACE (juce::String (row.label) + " at " + juce::String (v) + " + " +
                              juce::String (delta));
                const auto [ours, exact, shared] = row.values (v, delta);
                EXPECT_NEAR (ours, exact, row.fromExact);
                EXPECT_NEAR (ours, shared, row.fromShared);
            }
}

TEST (TubeModel, theRampedStereoPathFollowsThePerSamplePathWhicheverSettingMoves)
{
    // processStereoRamped against update and processPrepared sample by sample for each channel:
    // a drive ramp under a held character (whose own terms the batch works out once per block), a
    // character ramp under a held drive, and both, in blocks of odd length. Tolerance: float
    // rounding of the outputs (the batch takes e^x and tanh of the settings from its own batches
    // and steps F by Taylor's series: within 1e-12 of the per-sample path's library calls).
    struct Row
    {
        const char* label;
        float driveFrom, driveTo, characterFrom, characterTo;
    };
    const Row rows[] = {{"drive", 0.1f, 0.9f, 0.3f, 0.3f},
                        {"character", 0.6f, 0.6f, -0.8f, 0.7f},
                        {"both", 0.95f, 0.15f, 0.5f, -1.0f}};
    constexpr int frames = 2000, block = 123;
    const auto left = qb::test::noise (frames, 7, 0.7f), right = qb::test::noise (frames, 8, 0.4f);
    std::vector<float> in (2 * frames);
    for (int i = 0; i < frames; ++i)
    {
        in[(size_t) (2 * i)] = left[(size_t) i];
        in[(size_t) (2 * i + 1)] = right[(size_t) i];
    }
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        const auto at = [] (float from, float to, int i)
        { return from + (to - from) * (float) i / (float) (frames - 1); };
        TubeModel rampedLeft, rampedRight, aloneLeft, aloneRight;
        for (auto* m : {&rampedLeft, &rampedRight, &aloneLeft, &aloneRight})
        {
            m->prepare (kOsRate);
            m->update (row.driveFrom, row.characterFrom);
        }
        auto ramp = std::make_unique<qb::color::ModelRamp>();
        auto scratch = std::make_unique<qb::color::ModelScratch>();
        std::vector<float> wet (2 * frames), reference (2 * frames);
        for (int pos = 0; pos < frames; pos += block)
        {
            const int n = std::min (block, frames - pos);
            for (int k = 0; k < n; ++k)
            {
                ramp->drive[k] = at (row.driveFrom, row.driveTo, pos + k);
                ramp->character[k] = at (row.characterFrom, row.characterTo, pos + k);
            }
            TubeModel::processStereoRamped (rampedLeft, rampedRight, *ramp, in.data() + 2 * pos,
                                            wet.data() + 2 * pos, reference.data() + 2 * pos, *scratch, n);
        }
        for (int i = 0; i < frames; ++i)
        {
            const float drive = at (row.driveFrom, row.driveTo, i);
            const float character = at (row.characterFrom, row.characterTo, i);
            aloneLeft.update (drive, character);
            aloneRight.update (drive, character);
            const float expectedLeft = aloneLeft.processPrepared (left[(size_t) i]);
            const float expectedRight = aloneRight.processPrepared (right[(size_t) i]);
            ASSERT_NEAR (wet[(size_t) (2 * i)], expectedLeft, 1.0e-6f * (1.0f + std::abs (expectedLeft)))
                << i;
            ASSERT_NEAR (wet[(size_t) (2 * i + 1)], expectedRight,
                         1.0e-6f * (1.0f + std::abs (expectedRight)))
                << i;
        }
    }
}

TEST (ModelRack, stereoBlocksMatchEachChannelRunAlone)
{
    // The rack's stereo path (both channels as the two lanes of one vector, on interleaved
    // frames) must give what each channel's own batched path gives, with different settings and
    // histories per channel and any block split. Tolerance: float rounding of the outputs (the
    // arithmetic is the same sample by sample, but for a held input's tanh, which the stereo path
    // takes from its batch: within 1e-15 of the library's, and the Tube's own series forms:
    // within 1e-12 at the output).
    struct Row
    {
        float driveLeft, characterLeft, driveRight, characterRight;
    };
    const Row rows[] = {{0.6f, 0.0f, 0.6f, 0.0f}, {0.1f, -1.0f, 1.0f, 1.0f}, {0.9f, 0.4f, 0.3f, -0.6f}};

    std::vector<float> left = qb::test::noise (3000, 5, 0.9f), right = qb::test::noise (3000, 6, 0.3f);
    for (size_t i = 700; i < 900; ++i) // held values and silence, where the exact tanh is used
    {
        left[i] = i < 800 ? 0.25f : 0.0f;
        right[i] = i < 850 ? 0.0f : -0.5f;
    }
    right[1200] = std::numeric_limits<float>::quiet_NaN();
    left[1300] = std::numeric_limits<float>::infinity();
    left[1400] = 3.0e7f;

    for (int style = 0; style < 3; ++style)
        for (const auto& row : rows)
        {
            SCOPED_TRACE (juce::String (styleName (style)) + " drive " + juce::String (row.driveLeft) + "/" +
                          juce::String (row.driveRight));
            qb::color::ModelRack rack;
            AnyModel aloneLeft (style, kOsRate, row.driveLeft, row.characterLeft);
            AnyModel aloneRight (style, kOsRate, row.driveRight, row.characterRight);
            for (int c = 0; c < 2; ++c)
            {
                rack.preamp[c].prepare (kOsRate);
                rack.tube[c].prepare (kOsRate);
                rack.tape[c].prepare (kOsRate);
            }
            rack.preamp[0].update (row.driveLeft, row.characterLeft);
            rack.tube[0].update (row.driveLeft, row.characterLeft);
            rack.tape[0].update (row.driveLeft, row.characterLeft);
            rack.preamp[1].update (row.driveRight, row.characterRight);
            rack.tube[1].update (row.driveRight, row.characterRight);
            rack.tape[1].update (row.driveRight, row.characterRight);

            const auto expectedLeft = aloneLeft.block (left, true);
            const auto expectedRight = aloneRight.block (right, true);

            std::vector<float> frames (2 * left.size()), wet (2 * left.size()), ref (2 * 256);
            for (size_t i = 0; i < left.size(); ++i)
            {
                frames[2 * i] = left[i];
                frames[2 * i + 1] = right[i];
            }
            auto scratch = std::make_unique<qb::color::ModelScratch>();
            for (size_t pos = 0; pos < left.size();)
            {
                const int n = (int) std::min<size_t> ((pos / 256) % 2 == 0 ? 256 : 37, left.size() - pos);
                rack.processStereoPrepared (style, frames.data() + 2 * pos, wet.data() + 2 * pos, ref.data(),
                                            *scratch, n);
                pos += (size_t) n;
            }
            std::vector<float> wetL (left.size()), wetR (left.size());
            for (size_t i = 0; i < left.size(); ++i)
            {
                wetL[i] = wet[2 * i];
                wetR[i] = wet[2 * i + 1];
            }

            // The single-channel runs went in blocks of 256; different block splits must not
            // matter either.
            for (size_t i = 0; i < left.size(); ++i)
            {
                ASSERT_NEAR (wetL[i], expectedLeft[i], 1.0e-6f * (1.0f + std::abs (expectedLeft[i]))) << i;
                ASSERT_NEAR (wetR[i], expectedRight[i], 1.0e-6f * (1.0f + std::abs (expectedRight[i]))) << i;
            }
        }
}
