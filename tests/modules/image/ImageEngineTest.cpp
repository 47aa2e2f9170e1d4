/*
 * Pins down the arithmetic of ImageEngine, which treats stereo as mid (L + R) / 2 and side (L - R)
 * / 2. Width scales the side, the mono range high-passes it, and balance then turns down one
 * output channel. The tests prepare an engine, snap it to its settings, run a Stereo through it in
 * place and compare the result with expected samples or levels. Others change targets on a running
 * engine to check its glides, or read the correlation that it gathers along the way.
 */
#include "modules/image/ImageEngine.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using qb::image::ImageEngine;

namespace
{
constexpr double kRate = 48000.0;

struct Stereo
{
    std::vector<float> left, right;
};

/** An engine prepared at 48 kHz and snapped to the given settings. */
std::unique_ptr<ImageEngine> engineAt (float width, float monoHz, float balance, double rate = kRate)
{
    // prepare comes first because the engine needs the rate; snapTo then puts the values in place
    // at once, so the first sample is already processed at the final settings.
    auto e = std::make_unique<ImageEngine>();
    e->prepare (rate);
    e->snapTo (width, monoHz, balance);
    return e;
}

/** Runs both channels through in blocks of 512 (or `block`). */
template<bool follow = true>
void runAll (ImageEngine& e, Stereo& s, int block = 512)
{
    // The last block takes what is left: 4096 samples in blocks of 333 end with one of 100.
    const auto n = (int) s.left.size();
    for (int pos = 0; pos < n; pos += block)
        e.template run<follow> (s.left.data() + pos, s.right.data() + pos, std::min (block, n - pos));
}

/** A pure side signal: L = x, R = -x. */
Stereo sideOf (const std::vector<float>& x)
{
    Stereo s{x, x};
    for (auto& r : s.right)
        r = -r;
    return s;
}

// Inverse of the function above: for L = x, R = -x it returns x. The sum is formed in double, so
// only the final conversion to float rounds.
std::vector<float> sideOf (const Stereo& s)
{
    std::vector<float> side (s.left.size());
    for (size_t i = 0; i < side.size(); ++i)
        side[i] = (float) (((double) s.left[i] - (double) s.right[i]) * 0.5);
    return side;
}

// States the input rule that the engine is held to: NaN and infinities become 0, finite values are
// limited to a million either way. -3.0e7 thus becomes -1.0e6.
float sanitised (float x)
{
    return std::isfinite (x) ? std::clamp (x, -1.0e6f, 1.0e6f) : 0.0f;
}
} // namespace

TEST (ImageEngine, atUnityWidthWithoutMonoRangeOrBalanceOutputIsTheSanitisedInputBitForBit)
{
    // A mono range of 20 Hz counts as off, so no filter touches the side here.
    auto e = engineAt (1.0f, 20.0f, 0.0f);
    Stereo s{qb::test::noise (4096, 11, 0.9f), qb::test::noise (4096, 12, 0.9f)};
    s.left[100] = std::numeric_limits<float>::quiet_NaN();
    s.right[200] = std::numeric_limits<float>::infinity();
    s.left[300] = -3.0e7f;
    s.right[400] = 2.5e6f;
    const auto in = s;

    // An odd block length shows that the result does not depend on where blocks begin.
    runAll (*e, s, 333);

    for (size_t i = 0; i < in.left.size(); ++i)
    {
        ASSERT_EQ (s.left[i], sanitised (in.left[i])) << "left sample " << i;
        ASSERT_EQ (s.right[i], sanitised (in.right[i])) << "right sample " << i;
    }
}

TEST (ImageEngine, midSignalPassesUntouchedWhateverWidthAndMonoRange)
{
    // With equal channels the side is zero, so neither width nor the filter has anything to act
    // on. Exact equality also demands that the mid itself is not filtered or rounded.
    auto e = engineAt (1.7f, 300.0f, 0.0f);
    const auto x = qb::test::noise (8192, 5, 0.8f);
    Stereo s{x, x};
    runAll (*e, s);
    EXPECT_EQ (s.left, x);
    EXPECT_EQ (s.right, x);
}

TEST (ImageEngine, monoRangeRemovesTheSideWithTwentyFourDbPerOctave)
{
    // Two cascaded Butterworth high-passes at 120 Hz: -6.02 dB at the corner, 12 dB per octave
    // per stage below it. Whole periods of every frequency fit the measured window.
    struct Row
    {
        double hz, expectedDb, toleranceDb;
    };
    // Each stage passes 1 / (1 + (120 / f)^4) of the power. At 60 Hz that is 1/17, or -12.3 dB,
    // and two stages give -24.6 dB; at 30 Hz it is 1/257, giving -48.2 dB.
    for (const auto& row : {Row{30.0, -48.2, 0.05}, Row{60.0, -24.6, 0.05}, Row{120.0, -6.02, 0.01},
                            Row{1000.0, -0.002, 0.002}})
    {
        SCOPED_TRACE (row.hz);
        auto e = engineAt (1.0f, 120.0f, 0.0f);
        // The first second lets the filter settle, and the remaining two are measured: 30 Hz fits
        // exactly 60 periods into them.
        const auto x = qb::test::sine (row.hz, kRate, 48000 + 96000, 0.5f);
        auto s = sideOf (x);
        runAll (*e, s);
        EXPECT_NEAR (qb::test::sineGainDb (x, sideOf (s), row.hz, kRate, 48000), row.expectedDb,
                     row.toleranceDb);
    }
}

TEST (ImageEngine, widthScalesTheSideAroundAnUnchangedMid)
{
    const Stereo in{qb::test::noise (4096, 21, 0.5f), qb::test::noise (4096, 22, 0.5f)};

    {
        SCOPED_TRACE ("width 0 folds to the mid exactly");
        auto e = engineAt (0.0f, 20.0f, 0.0f);
        auto s = in;
        runAll (*e, s);
        for (size_t i = 0; i < s.left.size(); ++i)
        {
            // Summing in double keeps the rounding to a single step, which the exact comparison
            // relies on.
            const auto mid = (float) (((double) in.left[i] + (double) in.right[i]) * 0.5);
            ASSERT_EQ (s.left[i], mid);
            ASSERT_EQ (s.right[i], mid);
        }
    }
    {
        // For L = 0.4 and R = 0.2 the mid is 0.3 and the side 0.1. Doubling the side gives 0.5 and
        // 0.1, so the difference grows from 0.2 to 0.4 while the sum stays 0.6.
        SCOPED_TRACE ("width 2 doubles L - R and keeps L + R");
        auto e = engineAt (2.0f, 20.0f, 0.0f);
        auto s = in;
        runAll (*e, s);
        for (size_t i = 0; i < s.left.size(); ++i)
        {
            // One float rounding per output sample.
            ASSERT_NEAR (s.left[i] - s.right[i], 2.0f * (in.left[i] - in.right[i]), 3.0e-7f);
            ASSERT_NEAR (s.left[i] + s.right[i], in.left[i] + in.right[i], 3.0e-7f);
        }
    }
}

TEST (ImageEngine, balanceAttenuatesOnlyTheOppositeSide)
{
    struct Row
    {
        float balance, leftGain, rightGain;
    };
    const Stereo in{qb::test::noise (2048, 31, 0.7f), qb::test::noise (2048, 32, 0.7f)};
    // A positive balance b scales the left by 1 - b and leaves the right alone; a negative one
    // mirrors this. Gains of 0, 0.5 and 1 are exact in binary, so the samples can be compared
    // without a tolerance.
    for (const auto& row :
         {Row{1.0f, 0.0f, 1.0f}, Row{-1.0f, 1.0f, 0.0f}, Row{0.5f, 0.5f, 1.0f}, Row{-0.5f, 1.0f, 0.5f}})
    {
        SCOPED_TRACE (row.balance);
        auto e = engineAt (1.0f, 20.0f, row.balance);
        auto s = in;
        runAll (*e, s);
        for (size_t i = 0; i < s.left.size(); ++i)
        {
            ASSERT_EQ (s.left[i], in.left[i] * row.leftGain);
            ASSERT_EQ (s.right[i], in.right[i] * row.rightGain);
        }
    }
}

TEST (ImageEngine, switchingTheMonoRangeOnCrossfadesOverTenMilliseconds)
{
    auto e = engineAt (1.0f, 20.0f, 0.0f);
    ASSERT_TRUE (e->monoRangeOff());
    ASSERT_EQ (e->monoOffRampPosition(), 1.0f);

    const auto x = qb::test::sine (30.0, kRate, 48000, 0.5f);
    auto s = sideOf (x);
    // The off flag flips as soon as the target is set, while the ramp position moves only as
    // samples are processed.
    e->setTargets (1.0f, 120.0f, 0.0f);
    EXPECT_FALSE (e->monoRangeOff());

    // Ten milliseconds are 480 samples at 48 kHz, so 240 reach the middle of the ramp from 1
    // (unfiltered) to 0 (filtered).
    e->run<true> (s.left.data(), s.right.data(), 240);
    EXPECT_NEAR (e->monoOffRampPosition(), 0.5f, 1.0e-3f);
    e->run<true> (s.left.data() + 240, s.right.data() + 240, 240);
    EXPECT_EQ (e->monoOffRampPosition(), 0.0f);
    e->run<true> (s.left.data() + 480, s.right.data() + 480, (int) x.size() - 480);

    // The filter ran all along: no start-up click, and the side is gone once the corner glided up.
    const auto out = sideOf (s);
    // A 30 Hz sine of amplitude 0.5 moves by at most about 0.002 per sample, so a step of 0.01
    // would betray a click.
    EXPECT_LT (qb::test::largestStep (out.data(), (int) out.size()), 0.01);
    EXPECT_LT (qb::test::peakDb (out, 24000), -45.0);
}

TEST (ImageEngine, parametersGlideWithTwentyMillisecondTimeConstantsAndSnapOnRequest)
{
    // 14400 samples are 300 ms, or 15 time constants. The remainder is then about 3.1e-7, below
    // the millionth at which the glide lands, so the last sample can be exactly 0. Sample 959 ends
    // the first 20 ms.
    const auto x = std::vector<float> (14400, 0.5f);
    auto e = engineAt (1.0f, 20.0f, 0.0f);
    e->setTargets (0.0f, 20.0f, 0.0f);
    auto s = sideOf (x);
    runAll (*e, s);
    // One 20 ms time constant in, the side has fallen to 1/e of its way from 1 to 0; the glide
    // lands exactly once it is within a millionth.
    EXPECT_NEAR (s.left[959], 0.5f * std::exp (-1.0f), 2.0e-3f);
    EXPECT_EQ (s.left.back(), 0.0f);

    // The width jumps from 0 to 2 without a glide, so the very first sample is already 0.5 * 2 =
    // 1.
    e->snapTo (2.0f, 20.0f, 0.0f);
    auto t = sideOf (x);
    e->run<true> (t.left.data(), t.right.data(), 1);
    EXPECT_EQ (t.left[0], 1.0f);
}

TEST (ImageEngine, nonFiniteParametersAreIgnored)
{
    auto e = engineAt (0.5f, 20.0f, 0.0f);
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // Both entry points have to reject bad values. The width stays 0.5, which turns a side of 0.4
    // into 0.2, and the infinite frequency must not switch the mono range on.
    e->snapTo (nan, nan, nan);
    e->setTargets (nan, std::numeric_limits<float>::infinity(), nan);
    auto s = sideOf (std::vector<float> (64, 0.4f));
    runAll (*e, s);
    EXPECT_EQ (s.left.back(), 0.2f);
    EXPECT_TRUE (e->monoRangeOff());
}

TEST (ImageEngine, correlationFollowsTheOutput)
{
    struct Row
    {
        const char* label;
        float rightFactor;
        bool independentRight;
        float expected, tolerance;
    };
    const auto x = qb::test::noise (48000, 41, 0.5f);
    const auto y = qb::test::noise (48000, 42, 0.5f);
    // Independent noise correlates to 0 only on average, hence the wider tolerance of 0.1. With
    // only the left sounding, one channel has no energy, and the reading has to be 0 rather than
    // an undefined quotient.
    for (const auto& row :
         {Row{"identical", 1.0f, false, 1.0f, 1.0e-5f},
          Row{"opposite polarity", -1.0f, false, -1.0f, 1.0e-5f},
          Row{"left only", 0.0f, false, 0.0f, 1.0e-5f}, Row{"independent", 1.0f, true, 0.0f, 0.1f}})
    {
        SCOPED_TRACE (row.label);
        auto e = engineAt (1.0f, 20.0f, 0.0f);
        Stereo s{x, row.independentRight ? y : x};
        for (auto& r : s.right)
            r *= row.rightFactor;
        runAll (*e, s);
        EXPECT_NEAR (e->correlation(), row.expected, row.tolerance);
    }

    // Silence leaves both channel energies at zero, where a normalised correlation would be 0 / 0;
    // the engine has to report 0.
    auto e = engineAt (1.0f, 120.0f, 0.0f);
    Stereo silence{std::vector<float> (4800, 0.0f), std::vector<float> (4800, 0.0f)};
    runAll (*e, silence);
    EXPECT_EQ (e->correlation(), 0.0f);
}

TEST (ImageEngine, measureFollowsFinishedSamplesAndIgnoresMissingInput)
{
    auto e = engineAt (1.0f, 20.0f, 0.0f);
    const auto x = qb::test::noise (48000, 51, 0.5f);
    auto y = x;
    for (auto& v : y)
        v = -v;
    // A missing channel or a length of zero has to leave the reading at its initial 0. The same
    // signals with a real length then give -1.
    e->measure (x.data(), nullptr, (int) x.size());
    e->measure (x.data(), y.data(), 0);
    EXPECT_EQ (e->correlation(), 0.0f);
    e->measure (x.data(), y.data(), (int) x.size());
    EXPECT_NEAR (e->correlation(), -1.0f, 1.0e-5f);
}

TEST (ImageEngine, aNanSampleIsProcessedAsZeroWithoutDisturbingLaterSamples)
{
    // A NaN that entered a recursive filter would stay in its state and spoil every later sample.
    // Comparing with a run that has a plain 0 at that place shows that the replacement happens
    // before any state is updated.
    const Stereo clean{qb::test::noise (2048, 61, 0.5f), qb::test::noise (2048, 62, 0.5f)};
    auto withZero = clean;
    withZero.left[700] = 0.0f;
    auto withNan = clean;
    withNan.left[700] = std::numeric_limits<float>::quiet_NaN();

    // Width, mono range and balance are all away from neutral, so the sample passes through each
    // processing stage.
    auto a = engineAt (1.4f, 200.0f, 0.3f);
    auto b = engineAt (1.4f, 200.0f, 0.3f);
    runAll (*a, withZero);
    runAll (*b, withNan);
    EXPECT_EQ (withNan.left, withZero.left);
    EXPECT_EQ (withNan.right, withZero.right);
    EXPECT_TRUE (std::isfinite (b->correlation()));
}
