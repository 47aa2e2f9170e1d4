/*
 * Plays test signals through ColorEngine in host-sized blocks and compares the result with a
 * reference: the delayed input, a plain JUCE oversampler, or a second engine prepared the same
 * way. Starting parameters are set before prepareInternal, so an engine begins on them; a change
 * made later goes through ramps or a style crossfade, and several tests depend on their exact
 * length in samples. The engine works in place, so the helpers copy the input first. The last
 * tests cover the display values, which are fed only while a DisplayWatch exists for the engine
 * and must never alter the sound.
 */
#include "modules/color/ColorEngine.h"

#include <juce_dsp/juce_dsp.h>

#include "tests/support/AllocationCounter.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

namespace
{
using qb::color::ColorEngine;
using qb::color::Parameters;
using qb::color::PrepareSpec;

// Runs a mono signal through both channels of a prepared engine in blocks of `block`, after
// handing it `p`. Returns the left output.
std::vector<float> run (ColorEngine& engine, const std::vector<float>& in, int block, int channels = 2)
{
    // The engine overwrites its buffers, so each channel gets its own copy and the caller's input
    // stays usable as a reference.
    std::vector<float> left (in), right (in);
    float* ptrs[2] = {left.data(), right.data()};
    for (size_t pos = 0; pos < in.size(); pos += (size_t) block)
    {
        // The last block may be shorter: 24000 samples in blocks of 512 make 46 full blocks and
        // one of 448.
        const int n = (int) std::min ((size_t) block, in.size() - pos);
        float* chunk[2] = {ptrs[0] + pos, ptrs[1] + pos};
        engine.processInternal (chunk, n);
        juce::ignoreUnused (channels);
    }
    return left;
}

// GoogleTest builds a new fixture for each test, so the engine starts unprepared every time. Tests
// that loop over the styles prepare the same engine again on each pass.
class ColorEngineFixture : public ::testing::Test
{
protected:
    void prepare (Parameters p, double rate = 48000.0, int factor = 8, int block = 512, int channels = 2)
    {
        // The parameters go in before preparing so that playback starts on them instead of ramping
        // towards them. ASSERT_TRUE returns from the enclosing function, which is why this helper
        // has to return void.
        engine.setParameters (p);
        ASSERT_TRUE (engine.prepareInternal ({rate, block, channels}, factor));
    }

    /** Prepares `engine` and `other` alike with `p` (48 kHz, 512, stereo, x8). */
    void prepareBoth (ColorEngine& other, const Parameters& p)
    {
        prepare (p);
        other.setParameters (p);
        ASSERT_TRUE (other.prepareInternal ({48000.0, 512, 2}, 8));
    }

    /** Both channels of `engine` and of `other` after the same input in blocks of `block`. */
    struct TwoRuns
    {
        std::vector<float> left, right, otherLeft, otherRight;
    };

    /** Runs `in` through both channels of `engine` and of `other` (prepared alike), in blocks of
        `block`; `before (position, index)` runs ahead of every block. */
    TwoRuns runBoth (ColorEngine& other, const std::vector<float>& in, int block,
                     const std::function<void (int, int)>& before = {})
    {
        // Four copies of the input, each overwritten in place by its engine and channel.
        TwoRuns r{in, in, in, in};
        for (int pos = 0, k = 0; pos < (int) in.size(); pos += block, ++k)
        {
            // An empty std::function converts to false, so the default argument means no callback.
            // Since the callback runs ahead of both engines, a parameter change made in it takes
            // effect at the same sample in each of them.
            if (before)
                before (pos, k);
            const int n = std::min (block, (int) in.size() - pos);
            float* a[2] = {r.left.data() + pos, r.right.data() + pos};
            float* b[2] = {r.otherLeft.data() + pos, r.otherRight.data() + pos};
            engine.processInternal (a, n);
            other.processInternal (b, n);
        }
        return r;
    }

    ColorEngine engine;
};

TEST_F (ColorEngineFixture, reportsTheOversamplerLatencyAsTheImpulseDelayWhenBypassed)
{
    Parameters p;
    p.bypass = true;
    prepare (p);
    const int latency = engine.latencySamples();
    EXPECT_GT (latency, 0);

    // The bypassed signal is only delayed, not filtered, so the impulse must come out as exactly
    // 1.0. Any error in the reported latency would move the peak away from 100 + latency.
    auto in = qb::test::impulse (4096, 100);
    auto out = run (engine, in, 512);
    EXPECT_EQ (qb::test::peakIndex (out), 100 + latency);
    EXPECT_EQ (out[(size_t) (100 + latency)], 1.0f);
}

TEST_F (ColorEngineFixture, processesASineToAFiniteBoundedOutputAtEveryStyle)
{
    for (int style = 0; style < 3; ++style)
    {
        SCOPED_TRACE (style);
        Parameters p;
        p.style = style;
        p.drive = 1.0f;
        prepare (p);
        // A full-scale sine at full drive is the hardest case here. The limits are wide on
        // purpose: a peak under +24 dB rules out a runaway, and an RMS above -20 dB, measured
        // after the first 0.1 s, rules out silence.
        auto in = qb::test::sine (997.0, 48000.0, 48000, 1.0f);
        auto out = run (engine, in, 512);
        EXPECT_TRUE (qb::test::allFinite (out.data(), (int) out.size()));
        EXPECT_LT (qb::test::peakDb (out), 24.0);
        EXPECT_GT (qb::test::rmsDb (out, 4800), -20.0);
    }
}

TEST_F (ColorEngineFixture, smallSignalsPassNearUnityAtLowDrive)
{
    for (int style = 0; style < 3; ++style)
    {
        SCOPED_TRACE (style);
        Parameters p;
        p.style = style;
        p.drive = 0.0f;
        prepare (p);
        // At an amplitude of 0.01, which is -40 dB, the shaping curve is used only close to zero,
        // where it should be nearly straight. The gain is measured after 4800 samples, so the
        // filters have settled.
        auto in = qb::test::sine (1000.0, 48000.0, 24000, 0.01f);
        auto out = run (engine, in, 512);
        const double gain = qb::test::sineGainDb (in, out, 1000.0, 48000.0, 4800);
        EXPECT_NEAR (gain, 0.0, 0.5);
    }
}

} // namespace

namespace
{
// Stereo run with separate left and right inputs; block sizes cycle through `blocks`.
struct Stereo
{
    std::vector<float> left, right;
};

// Takes the signal by value and processes that copy, so a caller can pass the same input to
// several engines. The list must hold at least one positive size: the first entry is read
// unchecked, and zeros alone would never advance the position.
Stereo runStereo (ColorEngine& engine, Stereo io, std::initializer_list<int> blocks)
{
    size_t pos = 0;
    auto it = blocks.begin();
    while (pos < io.left.size())
    {
        const int n = (int) std::min ((size_t) *it, io.left.size() - pos);
        float* chunk[2] = {io.left.data() + pos, io.right.data() + pos};
        engine.processInternal (chunk, n);
        pos += (size_t) n;
        // The sizes start over after the last one, so {1, 7, 300, 512, 13} repeats every 833
        // samples.
        if (++it == blocks.end())
            it = blocks.begin();
    }
    return io;
}

TEST_F (ColorEngineFixture, bypassAfterItsRampIsTheInputDelayedByTheLatencyExactly)
{
    Parameters p;
    p.drive = 1.0f;
    prepare (p);
    const int latency = engine.latencySamples();
    auto in = qb::test::noise (24000, 21, 0.9f);
    // The NaN lies well after the bypass ramp, so it tests the bypass path itself: it must come
    // out as 0, and the samples around it must stay exact.
    in[20000] = std::numeric_limits<float>::quiet_NaN();

    // Play 0.1 s unbypassed, then switch bypass on; after 20 ms the output is the raw input.
    std::vector<float> left (in), right (in);
    float* first[2] = {left.data(), right.data()};
    // One call with 4800 samples on an engine prepared for 512, so the engine has to split it into
    // chunks itself.
    engine.processInternal (first, 4800);
    p.bypass = true;
    engine.setParameters (p);
    // The remaining 19200 samples are exactly 40 blocks of 480, so no short last block needs
    // handling.
    for (int pos = 4800; pos < (int) in.size(); pos += 480)
    {
        float* chunk[2] = {left.data() + pos, right.data() + pos};
        engine.processInternal (chunk, 480);
    }

    // 960 samples are the 20 ms ramp at 48 kHz. The latency is added as well, so that every
    // compared output sample comes from input that arrived after the ramp.
    for (int i = 4800 + 960 + latency; i < (int) in.size(); ++i)
    {
        const float expected = i - latency == 20000 ? 0.0f : in[(size_t) (i - latency)];
        ASSERT_EQ (left[(size_t) i], expected) << i;
    }
}

TEST_F (ColorEngineFixture, mixZeroIsTheOversamplerRoundTripOfTheTrimmedInput)
{
    Parameters p;
    p.mix = 0.0f;
    p.drive = 1.0f;
    p.inputDb = -6.0f;
    prepare (p);
    const auto in = qb::test::noise (512 * 20, 4, 0.5f);
    const auto out = run (engine, in, 512);

    // The reference has two channels, and the 3 is an exponent: 2 to the power of 3 gives the
    // engine's factor of 8. Filter type, quality and integer latency must match the engine's, or
    // the two round trips would differ by far more than 1e-6.
    juce::dsp::Oversampling<float> os (2, 3, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
                                       true);
    os.initProcessing (512);
    juce::AudioBuffer<float> buffer (2, 512);
    // The trim of -6 dB is a gain of about 0.501. It is applied before the oversampler because the
    // input trim still acts on the signal when the mix is 0.
    const float trim = (float) std::pow (10.0, -6.0 / 20.0);
    double worst = 0.0;
    for (int pos = 0; pos < (int) in.size(); pos += 512)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, in[(size_t) (pos + i)] * trim);
        juce::dsp::AudioBlock<float> block (buffer);
        // The up-sampled signal stays inside the oversampler, and the down call reads it from
        // there and overwrites the buffer. With nothing done in between, this is the bare round
        // trip.
        os.processSamplesUp (block);
        os.processSamplesDown (block);
        for (int i = 0; i < 512; ++i)
            worst = std::max (worst, (double) std::abs (buffer.getSample (0, i) - out[(size_t) (pos + i)]));
    }
    EXPECT_LT (worst, 1.0e-6);

    // And the round trip itself is flat across the audible band (within 0.1 dB).
    for (double f : {100.0, 1000.0, 10000.0})
    {
        SCOPED_TRACE (f);
        // Clears the filter history so that each frequency is measured without the tail of the
        // previous signal. The expected -6 dB is the input trim alone.
        engine.reset();
        const auto s = qb::test::sine (f, 48000.0, 24000, 0.5f);
        const auto o = run (engine, s, 512);
        EXPECT_NEAR (qb::test::sineGainDb (s, o, f, 48000.0, 4800), -6.0, 0.1);
    }
}

TEST_F (ColorEngineFixture, outputTrimIsAPureGain)
{
    Parameters p;
    p.style = qb::color::Style::tape;
    p.drive = 0.8f;
    p.dynamicsOn = true;
    p.dynamics = 0.5f;
    ColorEngine other;
    other.setParameters (p);
    ASSERT_TRUE (other.prepareInternal ({48000.0, 512, 2}, 8));
    // The other engine was prepared before this line and so plays without the trim. The expected
    // ratio is 10^(-7.5 / 20), about 0.422, for every sample, even with the dynamics running: the
    // trim must come after everything that reacts to level.
    p.outputDb = -7.5f;
    prepare (p);

    const auto in = qb::test::noise (9600, 8, 0.7f);
    const auto quiet = run (engine, in, 512);
    const auto loud = run (other, in, 512);
    const float g = (float) std::pow (10.0, -7.5 / 20.0);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR (quiet[i], loud[i] * g, 1.0e-6f + 1.0e-6f * std::abs (loud[i])) << i;
}

TEST_F (ColorEngineFixture, aStyleChangePlaysFiftyMillisecondsOfTheOldStyleThenCrossfadesForTwenty)
{
    Parameters p;
    p.drive = 0.9f;
    prepare (p);
    // Two reference engines hear the same input from the start, each fixed to one style. The
    // engine under test must follow the first before the switch and reach the level of the second
    // after it.
    ColorEngine preampOnly, tapeOnly;
    preampOnly.setParameters (p);
    ASSERT_TRUE (preampOnly.prepareInternal ({48000.0, 480, 2}, 8));
    Parameters t = p;
    t.style = qb::color::Style::tape;
    tapeOnly.setParameters (t);
    ASSERT_TRUE (tapeOnly.prepareInternal ({48000.0, 480, 2}, 8));

    const auto in = qb::test::sine (220.0, 48000.0, 24000, 0.5f);
    const auto a = run (preampOnly, in, 480);
    const auto b = run (tapeOnly, in, 480);

    std::vector<float> left (in), right (in);
    // Must be a multiple of the 480-sample block, or the comparison with pos below never matches
    // and the style never changes.
    constexpr int switchAt = 4800;
    for (int pos = 0; pos < (int) in.size(); pos += 480)
    {
        if (pos == switchAt)
            engine.setParameters (t);
        float* chunk[2] = {left.data() + pos, right.data() + pos};
        engine.processInternal (chunk, 480);
    }

    // Pure Preamp through the warm-up (the down-sampler is causal, so exactly equal).
    for (int i = 0; i < switchAt + 2400; ++i)
        ASSERT_EQ (left[(size_t) i], a[(size_t) i]) << i;
    // The crossfade has started by 20 ms later...
    double differs = 0.0;
    // The old style plays on for 50 ms, 2400 samples, so the crossfade covers samples 7200 to
    // 8160. Somewhere in those 960 samples the output has to leave the Preamp reference.
    for (int i = switchAt + 2400; i < switchAt + 3360; ++i)
        differs = std::max (differs, (double) std::abs (left[(size_t) i] - a[(size_t) i]));
    EXPECT_GT (differs, 1.0e-3);
    // ...and afterwards the level is the Tape's.
    EXPECT_NEAR (qb::test::rmsDb (left, switchAt + 4800), qb::test::rmsDb (b, switchAt + 4800), 0.3);
}

TEST_F (ColorEngineFixture, differentHostBlockSizesGiveTheSameOutput)
{
    // Turns on the parts that carry state from block to block: auto gain, dynamics and the low
    // cut. If any of them updated once per host block instead of at fixed points in the signal,
    // the split runs would drift away from the whole one.
    Parameters p;
    p.style = qb::color::Style::tube;
    p.drive = 0.7f;
    p.autoGain = true;
    p.dynamicsOn = true;
    p.dynamics = -0.5f;
    p.lowCutOn = true;
    p.lowCutHz = 120.0f;
    prepare (p);
    // The channels carry different noise, so swapped or mixed channels would show up as well.
    const Stereo in{qb::test::noise (12000, 1, 0.6f), qb::test::noise (12000, 2, 0.6f)};
    const auto whole = runStereo (engine, in, {512});

    for (auto blocks : {std::initializer_list<int>{1}, std::initializer_list<int>{7},
                        std::initializer_list<int>{64}, std::initializer_list<int>{1, 7, 300, 512, 13}})
    {
        // Each block pattern needs a new engine, because filter and envelope state left from the
        // previous pattern would change the comparison.
        ColorEngine other;
        other.setParameters (p);
        ASSERT_TRUE (other.prepareInternal ({48000.0, 512, 2}, 8));
        const auto split = runStereo (other, in, blocks);
        for (size_t i = 0; i < in.left.size(); ++i)
        {
            ASSERT_NEAR (split.left[i], whole.left[i], 1.0e-5f) << i;
            ASSERT_NEAR (split.right[i], whole.right[i], 1.0e-5f) << i;
        }
    }
}

TEST_F (ColorEngineFixture, aDriveRampEndsItsChunkAndTheRestUsesTheBlockPath)
{
    // Moving the drive mid-run must not click: the per-sample path while it ramps and the
    // block path afterwards meet without a step beyond what the signal itself does.
    Parameters p;
    p.drive = 0.2f;
    prepare (p, 48000.0, 8, 512);
    const auto in = qb::test::sine (440.0, 48000.0, 19200, 0.3f);
    std::vector<float> left (in), right (in);
    for (int pos = 0; pos < (int) in.size(); pos += 500)
    {
        // 5000 is a multiple of the 500-sample block, so the change happens exactly once.
        if (pos == 5000)
        {
            p.drive = 0.9f;
            engine.setParameters (p);
        }
        float* chunk[2] = {left.data() + pos, right.data() + pos};
        engine.processInternal (chunk, std::min (500, (int) in.size() - pos));
    }
    EXPECT_TRUE (qb::test::allFinite (left.data(), (int) left.size()));
    // The window runs from sample 4000 to 12000 and so holds the whole ramp, which starts at 5000.
    // A 440 Hz sine of amplitude 0.3 moves by at most about 0.017 per sample; the limit of 0.1
    // leaves room for the added drive but not for a click.
    EXPECT_LT (qb::test::largestStep (left.data() + 4000, 8000), 0.1);
}

TEST_F (ColorEngineFixture, aNonFiniteSampleInOneChannelLeavesTheOtherChannelUntouched)
{
    Parameters p;
    p.style = qb::color::Style::tube;
    p.drive = 0.8f;
    prepare (p);
    ColorEngine clean;
    clean.setParameters (p);
    ASSERT_TRUE (clean.prepareInternal ({48000.0, 512, 2}, 8));

    Stereo in{qb::test::noise (9600, 5, 0.5f), qb::test::noise (9600, 6, 0.5f)};
    const auto reference = runStereo (clean, in, {512});
    // The reference has already been made from a copy of the input, so only the second run
    // contains the infinity.
    in.left[3000] = std::numeric_limits<float>::infinity();
    const auto hit = runStereo (engine, in, {512});

    // The right channel must match bit for bit, which fails if the bad sample reaches any state
    // the channels share. The left one must stay finite, and it must differ, or the infinity would
    // have had no effect at all.
    EXPECT_EQ (hit.right, reference.right);
    EXPECT_TRUE (qb::test::allFinite (hit.left.data(), (int) hit.left.size()));
    EXPECT_NE (hit.left, reference.left);
}

TEST_F (ColorEngineFixture, sanitisesParameterValuesToTheirNeutralOrLimitedForm)
{
    struct Row
    {
        const char* label;
        std::function<void (Parameters&)> bad, equivalent;
    };
    const float inf = std::numeric_limits<float>::infinity(), nanf = std::numeric_limits<float>::quiet_NaN();
    // Each row pairs a bad value with the value the engine should use in its place. Numbers out of
    // range are limited, as 5 Hz to 20 Hz, and NaN falls back to a fixed value. An unknown style
    // becomes 0 on both sides of the range, so 3 does not turn into the nearest style, 2.
    const Row rows[] = {
        {"drive NaN", [=] (Parameters& p) { p.drive = nanf; }, [] (Parameters& p) { p.drive = 0.25f; }},
        {"mix +inf", [=] (Parameters& p) { p.mix = inf; }, [] (Parameters& p) { p.mix = 1.0f; }},
        {"low cut 5",
         [] (Parameters& p)
         {
             p.lowCutOn = true;
             p.lowCutHz = 5.0f;
         },
         [] (Parameters& p)
         {
             p.lowCutOn = true;
             p.lowCutHz = 20.0f;
         }},
        {"high cut 25000",
         [] (Parameters& p)
         {
             p.highCutOn = true;
             p.highCutHz = 25000.0f;
         },
         [] (Parameters& p)
         {
             p.highCutOn = true;
             p.highCutHz = 20000.0f;
         }},
        {"style 3", [] (Parameters& p) { p.style = 3; }, [] (Parameters& p) { p.style = 0; }},
        {"style -1", [] (Parameters& p) { p.style = -1; }, [] (Parameters& p) { p.style = 0; }},
        {"input +40", [] (Parameters& p) { p.inputDb = 40.0f; }, [] (Parameters& p) { p.inputDb = 18.0f; }},
        {"tone NaN", [=] (Parameters& p) { p.tone = nanf; }, [] (Parameters& p) { p.tone = 0.0f; }},
    };
    const auto in = qb::test::noise (4800, 12, 0.4f);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        Parameters a, b;
        // Both start on style 1, so the style rows prove a fall back to 0 and not merely that the
        // earlier style was kept. The rows are applied afterwards and may override it.
        a.style = b.style = 1;
        row.bad (a);
        row.equivalent (b);
        ColorEngine ea, eb;
        ea.setParameters (a);
        eb.setParameters (b);
        ASSERT_TRUE (ea.prepareInternal ({48000.0, 512, 2}, 8));
        ASSERT_TRUE (eb.prepareInternal ({48000.0, 512, 2}, 8));
        EXPECT_EQ (run (ea, in, 512), run (eb, in, 512));
    }
}

TEST_F (ColorEngineFixture, calibrationLooksUpTheTableBilinearly)
{
    struct Row
    {
        int style;
        float drive, character;
        float expected;
    };
    // The last row's 0 is a marker and not an expected result: its drive and character lie between
    // table entries, so only the direction is checked.
    const Row rows[] = {{0, 0.0f, -1.0f, 1.00251818f},
                        {0, 1.0f, 1.0f, 3.01713538f},
                        {2, 0.5f, 0.0f, 0.873733044f},
                        {1, 0.25f, 0.5f, 1.00970364f},
                        {0, 0.125f, -0.75f, 0.0f}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.style) + " " + juce::String (row.drive) + " " +
                      juce::String (row.character));
        const float got = engine.calibration (row.style, row.drive, row.character);
        if (row.expected != 0.0f)
            EXPECT_FLOAT_EQ (got, row.expected);
        else
            EXPECT_GT (got, 1.0f); // between rows: interpolated, above unity for the preamp
    }

    // The return value is not needed here. driveTrim takes no drive, so it answers for the drive
    // last passed to calibration for that style, and the call has to come first. For style 1 at
    // full drive that is 7 dB, a gain of about 2.24.
    engine.calibration (1, 1.0f, 0.0f);
    EXPECT_NEAR (engine.driveTrim (1), std::pow (10.0, 7.0 / 20.0), 1.0e-6);
    engine.calibration (0, 0.25f, 0.0f);
    EXPECT_NEAR (engine.driveTrim (0), std::pow (10.0, 1.0 / 20.0), 1.0e-6);
    engine.calibration (2, 0.0f, 0.0f);
    EXPECT_EQ (engine.driveTrim (2), 1.0f);
}

TEST_F (ColorEngineFixture, drivingHardWithAutoGainKeepsTheTrimmedInputLoudness)
{
    for (int style = 0; style < 3; ++style)
    {
        SCOPED_TRACE (style);
        Parameters p;
        p.style = style;
        p.drive = 1.0f;
        p.inputDb = 6.0f;
        p.autoGain = true;
        prepare (p);
        // Without a watch the display is not fed, and autoGainDb would still read 0 at the end.
        const qb::color::DisplayWatch watch (engine);
        // Four seconds are played and only the last one is measured, so that the auto gain has
        // time to settle. A sine of amplitude 0.25 has an RMS of about -15 dB, so with the 6 dB of
        // input trim the output should land near -9 dB.
        const auto in = qb::test::sine (500.0, 48000.0, 48000 * 4, 0.25f);
        const auto out = run (engine, in, 512);
        const double inputDb = qb::test::rmsDb (in, 48000 * 3) + 6.0;
        EXPECT_NEAR (qb::test::rmsDb (out, 48000 * 3), inputDb, 1.0);
        EXPECT_NE (engine.display().autoGainDb.load(), 0.0f);
    }
}

TEST_F (ColorEngineFixture, anUnpreparedEngineLeavesSamplesAndPublishesNothing)
{
    // Preparation is refused, so from here on every call must cope with an engine that has no
    // buffers: the latency is 0, reset does nothing harmful and processing returns the input bit
    // for bit.
    EXPECT_FALSE (engine.prepareInternal ({22050.0, 512, 2}, 0));
    EXPECT_EQ (engine.latencySamples(), 0);
    const auto before = engine.display().frameCounter.load();
    engine.reset();
    const auto in = qb::test::noise (1000, 3, 1.0f);
    EXPECT_EQ (run (engine, in, 256), in);
    EXPECT_EQ (engine.display().frameCounter.load(), before);
}

TEST_F (ColorEngineFixture, refusesUnsupportedPreparations)
{
    struct Row
    {
        PrepareSpec spec;
        int factor;
        bool ok;
    };
    // The rows sit on the edges of what is accepted: 32000 Hz passes and 31999 does not, factor 32
    // passes while 64 and the odd 3 do not, and three channels or an empty block are refused.
    const Row rows[] = {
        {{48000.0, 512, 2}, 1, true},  {{48000.0, 512, 2}, 3, false}, {{48000.0, 512, 2}, 64, false},
        {{48000.0, 512, 3}, 8, false}, {{48000.0, 0, 2}, 8, false},   {{32000.0, 64, 1}, 8, true},
        {{44100.0, 64, 2}, 8, true},   {{31999.0, 64, 2}, 8, false},  {{48000.0, 64, 2}, 32, true}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.spec.sampleRate) + " x" + juce::String (row.factor));
        ColorEngine e;
        EXPECT_EQ (e.prepareInternal (row.spec, row.factor), row.ok);
        EXPECT_EQ (e.isPrepared(), row.ok);
        // Without oversampling there are no filters to wait for, so the latency must be 0.
        if (row.factor == 1 && row.ok)
        {
            EXPECT_EQ (e.latencySamples(), 0);
        }
    }
}

TEST_F (ColorEngineFixture, publishesOneDisplayFramePerProcessedCallAndMonoLeavesTheRightPeaksAtZero)
{
    Parameters p;
    prepare (p, 48000.0, 8, 512, 1);
    const qb::color::DisplayWatch watch (engine);
    const auto before = engine.display().frameCounter.load();
    std::vector<float> mono = qb::test::sine (1000.0, 48000.0, 2000, 0.5f);
    float* ch[1] = {mono.data()};
    // With a prepared block of 512, these 1000 samples are cut into 512 and 488. The frame counter
    // must still rise once per call, not once per chunk.
    engine.processInternal (ch, 1000); // two chunks, one publication
    engine.processInternal (ch, 1000);
    EXPECT_EQ (engine.display().frameCounter.load(), before + 2);
    EXPECT_GT (engine.display().inputPeak[0].load(), 0.4f);
    // Only one channel pointer is passed in, so the right-hand meters must keep their 0 instead of
    // repeating the left.
    EXPECT_EQ (engine.display().inputPeak[1].load(), 0.0f);
    EXPECT_EQ (engine.display().outputPeak[1].load(), 0.0f);
    EXPECT_GT (engine.display().activity.load(), 0.0f);
}

TEST_F (ColorEngineFixture, preparesAtLowHostRatesWithTheHandBuiltStagesAndKeepsLatencyExact)
{
    for (double rate : {32000.0, 44100.0})
    {
        SCOPED_TRACE (rate);
        Parameters p;
        p.bypass = true;
        ColorEngine e;
        e.setParameters (p);
        ASSERT_TRUE (e.prepareInternal ({rate, 512, 2}, 8));
        // The 8192 samples leave ample room for the delay after the impulse at 10. In bypass the
        // peak marks the engine's real delay, which must equal the reported one at each rate.
        const auto out = run (e, qb::test::impulse (8192, 10), 512);
        EXPECT_EQ (qb::test::peakIndex (out), 10 + e.latencySamples());
    }
}

} // namespace

namespace
{
TEST_F (ColorEngineFixture, thePerSamplePathAndTheBlockPathAgreeWhileAnInaudibleRampRuns)
{
    // Moving the low-cut frequency while the low cut is off ramps an oversampled parameter (so
    // the engine works sample by sample for 20 ms) without changing what is heard: the output
    // must match an engine that stayed on the batched block path, for every style.
    for (int style = 0; style < 3; ++style)
    {
        SCOPED_TRACE (style);
        Parameters p;
        p.style = style;
        p.drive = 0.75f;
        p.character = 0.4f;
        p.dynamicsOn = true;
        p.dynamics = 0.6f;
        p.tone = 0.3f;
        ColorEngine steady;
        prepareBoth (steady, p);

        // Twelve blocks of 512. The change comes at 1024, the start of the third block, so the
        // engines first run alike, then part for the 20 ms ramp and meet again on the block path.
        const auto in = qb::test::noise (512 * 12, 31, 0.6f);
        const auto runs = runBoth (steady, in, 512,
                                   [&] (int pos, int)
                                   {
                                       if (pos == 1024)
                                       {
                                           p.lowCutHz = 300.0f;
                                           engine.setParameters (p);
                                       }
                                   });
        double worst = 0.0;
        for (size_t i = 0; i < in.size(); ++i)
            worst = std::max (worst, (double) std::abs (runs.left[i] - runs.otherLeft[i]));
        // The two paths may round differently, so a tiny error is allowed instead of asking for
        // equal bits.
        EXPECT_LT (worst, 1.0e-7);
    }
}
} // namespace

namespace
{
using qb::color::DisplayWatch;

/** The display values a test compares. */
struct Shown
{
    float input, output, signal, activity;
};

// Reads the left channel only. Each value is loaded separately, so the four belong together only
// because no block is being processed during the read.
Shown shown (const ColorEngine& e)
{
    const auto& d = e.display();
    return {d.inputPeak[0].load(), d.outputPeak[0].load(), d.signalLevel.load(), d.activity.load()};
}

TEST_F (ColorEngineFixture, theDisplayWorkNeverChangesTheOutput)
{
    // The same input through an engine nobody watches and one whose watch comes and goes (in the
    // middle of a drive ramp, a style crossfade and after a NaN), for every style: the outputs
    // must be the same bits.
    for (int style = 0; style < 3; ++style)
    {
        SCOPED_TRACE (style);
        Parameters p;
        p.style = style;
        p.drive = 0.7f;
        p.character = -0.3f;
        p.dynamicsOn = true;
        p.dynamics = -0.5f;
        p.autoGain = true;
        ColorEngine watched;
        prepareBoth (watched, p);

        auto in = qb::test::noise (48000, 5, 0.8f);
        in[7000] = std::numeric_limits<float>::quiet_NaN();
        // Declared after the watched engine, so it is destroyed first; a watch must not outlive
        // the engine it is attached to.
        std::optional<DisplayWatch> watch;
        const auto runs = runBoth (watched, in, 480,
                                   [&] (int, int k)
                                   {
                                       // In every 20 blocks the watch exists from block 3 up to
                                       // block 15. The NaN at sample 7000 falls into block 14, the
                                       // last one watched in the first round.
                                       if (k % 20 == 3)
                                           watch.emplace (watched);
                                       if (k % 20 == 15)
                                           watch.reset();
                                       // The change at block 30 happens under a watch, which then
                                       // leaves at block 35, just as the 50 ms warm-up ends and
                                       // the crossfade begins. The change at block 60 happens
                                       // unwatched, and the watch returns at block 63, during the
                                       // warm-up.
                                       if (k == 30 || k == 60)
                                       {
                                           p.drive = k == 30 ? 0.2f : 0.9f; // ramps
                                           p.style = (style + k / 30) % 3;  // crossfades
                                           engine.setParameters (p);
                                           watched.setParameters (p);
                                       }
                                   });
        const auto bytes = in.size() * sizeof (float);
        // Compares bytes and not float values, so even a zero with the other sign would count as a
        // difference.
        EXPECT_TRUE (std::memcmp (runs.left.data(), runs.otherLeft.data(), bytes) == 0);
        EXPECT_TRUE (std::memcmp (runs.right.data(), runs.otherRight.data(), bytes) == 0);
        EXPECT_FALSE (engine.isDisplayWatched());
    }
}

TEST_F (ColorEngineFixture, theDisplayIsFedOnlyWhileWatchedAndANewViewingStartsFresh)
{
    for (int style = 0; style < 3; ++style)
    {
        SCOPED_TRACE (style);
        Parameters p;
        p.style = style;
        p.drive = 0.8f;
        prepare (p);
        const auto loud = qb::test::sine (200.0, 48000.0, 4800, 0.9f);
        const auto quiet = qb::test::sine (200.0, 48000.0, 4800, 0.1f);

        // Nobody watches: nothing is published.
        const auto before = engine.display().frameCounter.load();
        run (engine, loud, 480);
        EXPECT_EQ (engine.display().frameCounter.load(), before);
        // In the second and third pass this also shows that the peaks of the previous style's
        // viewing are gone.
        EXPECT_EQ (engine.display().inputPeak[0].load(), 0.0f);

        // Watched: one publication per call, the loud peaks held.
        std::optional<DisplayWatch> watch (std::in_place, engine);
        run (engine, loud, 480);
        // 4800 samples in blocks of 480 are ten calls, so the counter rises by ten.
        EXPECT_EQ (engine.display().frameCounter.load(), before + 10);
        const auto loudShown = shown (engine);
        EXPECT_GT (loudShown.input, 0.85f);
        EXPECT_GT (loudShown.activity, 0.0f);

        // A second viewer changes nothing; the last one leaving stops the feed.
        {
            // A second watch must neither clear the held values when it arrives nor stop the feed
            // when it leaves. The engine therefore has to count its viewers; a plain on/off flag
            // would fail the check after this scope.
            const DisplayWatch second (engine);
            EXPECT_GT (shown (engine).input, 0.85f);
        }
        EXPECT_TRUE (engine.isDisplayWatched());
        watch.reset();
        EXPECT_FALSE (engine.isDisplayWatched());
        const auto stopped = engine.display().frameCounter.load();
        run (engine, quiet, 480);
        EXPECT_EQ (engine.display().frameCounter.load(), stopped);

        // A new viewing finds the values at 0, then holds the peaks of its own first block only
        // (well within the 150 ms hold) and the envelopes start from rest.
        watch.emplace (engine);
        EXPECT_EQ (shown (engine).input, 0.0f);
        EXPECT_EQ (shown (engine).signal, 0.0f);
        EXPECT_EQ (shown (engine).activity, 0.0f);
        // 480 samples are 10 ms, two full periods of the 200 Hz sine, so the block contains the
        // signal's real peak.
        const std::vector<float> first (quiet.begin(), quiet.begin() + 480);
        const auto out = run (engine, first, 480);
        const auto peakOf = [] (const std::vector<float>& v)
        {
            float m = 0.0f;
            for (auto x : v)
                m = std::max (m, std::abs (x));
            return m;
        };
        EXPECT_EQ (shown (engine).input, peakOf (first));
        // The output meter must show the peak of the samples the caller receives, hence the
        // comparison with the returned buffer and not with an estimate.
        EXPECT_EQ (shown (engine).output, peakOf (out));
        // The quiet sine peaks at 0.1. An envelope left over from the 0.9 signal would still read
        // above 0.11 after only 10 ms.
        EXPECT_LT (shown (engine).signal, 0.11f);
        EXPECT_LT (shown (engine).activity, loudShown.activity);
    }
}

TEST_F (ColorEngineFixture, aLateViewingShowsWhatAViewingFromTheStartShows)
{
    // The references restart on the input history the models keep, so once the meters' own
    // envelopes have settled (a few times their 100 ms fall) a late viewer reads what an engine
    // watched throughout reads.
    for (int style = 0; style < 3; ++style)
    {
        SCOPED_TRACE (style);
        Parameters p;
        p.style = style;
        p.drive = 0.6f;
        p.character = 0.5f;
        ColorEngine throughout;
        prepareBoth (throughout, p);
        const DisplayWatch always (throughout);

        std::optional<DisplayWatch> late;
        // The returned audio is not used; only the meters of the two engines are compared. Both
        // watches are still alive when the values are read below.
        runBoth (throughout, qb::test::noise (48000 * 2, 9, 0.5f), 512,
                 [&] (int pos, int)
                 {
                     // The first block at or after sample 24000 starts at 24064, and has_value
                     // keeps later blocks from restarting the viewing. About 1.5 s remain, some
                     // fifteen times the 100 ms fall, so the late envelopes can catch up.
                     if (pos >= 48000 / 2 && !late.has_value())
                         late.emplace (engine);
                 });
        const auto x = shown (engine), y = shown (throughout);
        // The held peaks depend only on recent blocks, which both viewers saw, so they must be
        // equal. The envelopes approach each other gradually and get a relative tolerance instead.
        EXPECT_EQ (x.input, y.input);
        EXPECT_EQ (x.output, y.output);
        EXPECT_NEAR (x.signal, y.signal, 1.0e-4f * y.signal);
        EXPECT_NEAR (x.activity, y.activity, 1.0e-3f * y.activity);
        // Guards the comparison above: two displays that both stayed at 0 would otherwise agree
        // without proving anything.
        EXPECT_GT (y.activity, 0.0f);
    }
}
} // namespace
