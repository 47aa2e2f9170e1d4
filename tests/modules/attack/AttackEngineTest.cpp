/*
 * Runs the attack engine directly, with no processor around it. Tests start from an engine already
 * sitting on its settings, push audio through it in place, block by block, then read the samples,
 * the band meters or the splits it settled on. Several feed two engines the same input and ask for
 * bit-identical output. Tests of glides move a running engine with setTargets or setSoloMask and
 * give it time to settle.
 */
#include "modules/attack/AttackEngine.h"
#include "tests/support/Signals.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

using qb::attack::AttackEngine;
using qb::attack::BandParams;

namespace
{
constexpr float kRate = 48000.0f;

struct Settings
{
    BandParams bands[4];
    float split1 = 150.0f, split2 = 800.0f, split3 = 5000.0f, mix = 1.0f;
};

// The parameters are in place from the first sample, because snapAll sets them at once where
// setTargets would glide. With default Settings every band gain is exactly 1, which makes
// engineWith ({}) the unshaped reference.
std::unique_ptr<AttackEngine> engineWith (const Settings& s, float rate = kRate, int soloMask = 0)
{
    auto e = std::make_unique<AttackEngine>();
    e->setSoloMask (soloMask);
    e->prepare (rate);
    e->snapAll (s.bands, s.split1, s.split2, s.split3, s.mix);
    return e;
}

/** Every band at full attack and sustain, so any shaping shows. */
Settings extreme()
{
    Settings s;
    for (auto& b : s.bands)
        b = {1.0f, 1.0f, 1.0f, true};
    s.bands[1].attack = -1.0f;
    return s;
}

// The length comes from l alone, so r must be at least as long, and block must be above 0 or pos
// would never advance. The last block takes the rest: 9600 samples give 18 blocks of 512 and one
// of 384.
void runStereo (AttackEngine& e, std::vector<float>& l, std::vector<float>& r, int block = 512)
{
    for (size_t pos = 0; pos < l.size(); pos += (size_t) block)
    {
        const auto n = (int) std::min ((size_t) block, l.size() - pos);
        e.process (l.data() + pos, r.data() + pos, n);
    }
}
} // namespace

// Splitting and summing may turn the phase and so change the waveform. Flatness is therefore
// judged by the magnitude spectrum of one impulse, not by comparing samples with the input.
TEST (AttackEngine, withoutShapingTheGainsAreExactlyOneAndTheBandSumIsFlat)
{
    auto e = engineWith ({});
    constexpr int order = 16;
    std::vector<float> l (1u << order, 0.0f), r (1u << order, 0.0f);
    l[0] = r[0] = 0.5f; // below the ceiling's knee
    runStereo (*e, l, r);

    for (int j = 0; j < 4; ++j)
    {
        EXPECT_EQ (e->meters[(size_t) j].gainMin.load(), 1.0f) << j;
        EXPECT_EQ (e->meters[(size_t) j].gainMax.load(), 1.0f) << j;
    }
    EXPECT_EQ (l, r);

    juce::dsp::FFT fft (order);
    std::vector<float> spectrum (2u << order, 0.0f);
    std::copy (l.begin(), l.end(), spectrum.begin());
    fft.performFrequencyOnlyForwardTransform (spectrum.data());
    const auto binHz = kRate / (float) (1 << order);
    double worst = 0.0;
    // Bins lie 48000 / 65536 = 0.732 Hz apart, so the range covers bins 28 to 27306. An impulse of
    // 0.5 has magnitude 0.5 at every frequency, so dividing by it puts a perfect result at 0 dB.
    for (int k = (int) std::ceil (20.0f / binHz); k <= (int) (20000.0f / binHz); ++k)
        worst = std::max (worst, std::abs (qb::test::gainToDb (spectrum[(size_t) k] / 0.5)));
    EXPECT_LT (worst, 0.01);
}

// The comparison is with the neutral engine and not with the input, because the unshaped side of
// the mix has gone through the crossover too. Mixing in the raw input would fail here.
TEST (AttackEngine, mixZeroGivesThePlainCrossoverSumWhateverTheBands)
{
    auto flat = engineWith ({});
    auto settings = extreme();
    settings.mix = 0.0f;
    auto shaped = engineWith (settings);

    auto l1 = qb::test::noise (9600, 1, 0.3f), r1 = qb::test::noise (9600, 2, 0.3f);
    auto l2 = l1, r2 = r1;
    runStereo (*flat, l1, r1);
    runStereo (*shaped, l2, r2);
    EXPECT_EQ (l1, l2);
    EXPECT_EQ (r1, r2);
}

TEST (AttackEngine, aBandSwitchedOffPassesUnshapedNotSilenced)
{
    auto flat = engineWith ({});
    auto settings = extreme();
    for (auto& b : settings.bands)
        b.on = false;
    auto off = engineWith (settings);

    auto l1 = qb::test::noise (9600, 3, 0.3f), r1 = qb::test::noise (9600, 4, 0.3f);
    auto l2 = l1, r2 = r1;
    runStereo (*flat, l1, r1);
    runStereo (*off, l2, r2);
    EXPECT_EQ (l1, l2);
    EXPECT_EQ (r1, r2);
}

TEST (AttackEngine, soloLeavesOnlyTheSoloedBandAfterItsGlide)
{
    auto e = engineWith ({});
    e->setSoloMask (1 << 2);
    AttackEngine reference;
    reference.prepare (kRate);

    const auto x = qb::test::noise (19200, 5, 0.2f);
    auto l = x, r = x;
    runStereo (*e, l, r);

    double worst = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        // The reference is fed from the first sample although comparison starts at 9600, because
        // its filters must have seen the same past. It is given no splits, so the test also relies
        // on prepare leaving it on the defaults of Settings.
        float bands[4], unused[4];
        reference.splitChannel (0, x[i], bands);
        reference.splitChannel (1, x[i], unused);
        if (i >= 9600) // 200 ms: the other gates are far below 1e-6
            worst = std::max (worst, (double) std::abs (l[i] - bands[2]));
    }
    EXPECT_LT (worst, 1.0e-5);
}

// Below 0.75 the signal is left alone, so 0.5 comes out as 0.5. Above that the tanh part can add
// at most 0.249, which caps the output at 0.999 whether the input is 4 or 100000.
TEST (AttackEngine, theSoftCeilingCompressesAboveThreeQuartersAndNeverPassesTheLimit)
{
    struct Row
    {
        float amplitude, lowest, highest;
    };
    // 0 dBFS: 0.75 + 0.249 tanh (0.25 / 0.249) = 0.94008; a 100 Hz sine is sampled finely enough
    // that its sampled peak sits within 1e-3 of the curve's value.
    for (const auto& row : {Row{0.5f, 0.499f, 0.5001f}, Row{1.0f, 0.9391f, 0.9411f}, Row{4.0f, 0.99f, 0.999f},
                            Row{1.0e5f, 0.99f, 0.999f}})
    {
        SCOPED_TRACE (row.amplitude);
        auto e = engineWith ({});
        auto l = qb::test::sine (100.0, kRate, 48000, row.amplitude);
        auto r = l;
        runStereo (*e, l, r);
        float peak = 0.0f;
        for (size_t i = 9600; i < l.size(); ++i)
            peak = std::max (peak, std::abs (l[i]));
        EXPECT_GE (peak, row.lowest);
        EXPECT_LE (peak, row.highest);
    }
}

TEST (AttackEngine, splitsAreLimitedAndSpacedForTheRate)
{
    struct Row
    {
        float rate, s1, s2, s3, f1, f2, f3;
    };
    // A second split of 200 under a first of 400 is pushed up to 560, 1.4 times the first.
    // Requests of 10 rise to 30, 80 and 400, a separate floor for each split. At 8 kHz the third
    // comes down from 14000 to 3600, 0.45 of the rate.
    for (const auto& row : {Row{44100.0f, 400.0f, 200.0f, 14000.0f, 400.0f, 560.0f, 14000.0f},
                            Row{48000.0f, 10.0f, 10.0f, 10.0f, 30.0f, 80.0f, 400.0f},
                            Row{48000.0f, 400.0f, 2500.0f, 14000.0f, 400.0f, 2500.0f, 14000.0f},
                            Row{8000.0f, 400.0f, 2500.0f, 14000.0f, 400.0f, 2500.0f, 3600.0f}})
    {
        SCOPED_TRACE (row.rate);
        Settings s;
        s.split1 = row.s1;
        s.split2 = row.s2;
        s.split3 = row.s3;
        auto e = engineWith (s, row.rate);
        const auto designed = e->designedSplits();
        EXPECT_FLOAT_EQ (designed[0], row.f1);
        EXPECT_FLOAT_EQ (designed[1], row.f2);
        EXPECT_FLOAT_EQ (designed[2], row.f3);
    }
}

TEST (AttackEngine, movingASplitGlidesWithoutAClick)
{
    auto e = engineWith ({});
    BandParams flat[4];
    // The first split travels from 150 to 400 Hz and passes right across the 300 Hz tone, which
    // therefore moves from one band to the next during the glide.
    e->setTargets (flat, 400.0f, 800.0f, 5000.0f, 1.0f);
    auto l = qb::test::sine (300.0, kRate, 9600, 0.5f);
    auto r = l;
    runStereo (*e, l, r);
    EXPECT_NEAR (e->designedSplits()[0], 400.0f, 0.5f);
    // A 300 Hz sine at 0.5 moves at most 0.0196 per sample; the gliding crossover only turns its
    // phase slowly (a click would be a step of 0.1 or more).
    EXPECT_LT (qb::test::largestStep (l.data(), (int) l.size()), 0.03);
}

// Each row drives all bands to one end of the range: negative settings must reach 0.05 without
// rising above 1, positive ones must reach 8 without dropping below 1.
TEST (AttackEngine, bandGainsStayBetweenOneTwentiethAndEight)
{
    struct Row
    {
        float attack, sustain;
        float expectedMin, expectedMax;
    };
    // A hard transient: silence, then a loud burst.
    std::vector<float> burst (24000, 0.0f);
    const auto noise = qb::test::noise (12000, 6, 5.0f); // loud enough to drive every band to its limit
    std::copy (noise.begin(), noise.end(), burst.begin() + 12000);

    for (const auto& row :
         {Row{-1.0f, 0.0f, 0.05f, 1.0f}, Row{1.0f, 1.0f, 1.0f, 8.0f}, Row{0.0f, -1.0f, 0.05f, 1.0f}})
    {
        SCOPED_TRACE (testing::Message() << row.attack << " / " << row.sustain);
        Settings s;
        for (auto& b : s.bands)
            b = {row.attack, row.sustain, 1.0f, true};
        auto e = engineWith (s);
        auto l = burst, r = burst;
        runStereo (*e, l, r);
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_NEAR (e->meters[(size_t) j].gainMin.load(), row.expectedMin, 1.0e-6f) << j;
            EXPECT_NEAR (e->meters[(size_t) j].gainMax.load(), row.expectedMax, 1.0e-6f) << j;
            EXPECT_LE (e->meters[(size_t) j].levelPeak.load(), 1.0f);
        }
    }
}

TEST (AttackEngine, badInputAndParametersAreIgnored)
{
    auto e = engineWith ({});
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    BandParams bad[4];
    for (auto& b : bad)
        b = {nan, std::numeric_limits<float>::infinity(), nan, true};
    e->setTargets (bad, nan, nan, nan, nan);

    auto l = qb::test::noise (4800, 7, 0.3f);
    auto r = l;
    l[10] = nan;
    r[20] = std::numeric_limits<float>::infinity();
    // Finite, but its square would be 1e60, far beyond a float's range, so a check for NaN and
    // infinity alone could still let it overflow later.
    l[30] = -1.0e30f;
    runStereo (*e, l, r);
    EXPECT_TRUE (qb::test::allFinite (l.data(), (int) l.size()));
    EXPECT_TRUE (qb::test::allFinite (r.data(), (int) r.size()));
    EXPECT_EQ (e->designedSplits()[1], 800.0f);
    EXPECT_EQ (e->meters[0].gainMin.load(), 1.0f); // attack and sustain stayed 0
}

// A null right pointer means mono. Equality with the stereo run's left output is claimed only for
// the same signal on both sides, cut into the same blocks.
TEST (AttackEngine, monoProcessesOnlyTheLeftChannel)
{
    auto stereo = engineWith (extreme());
    auto mono = engineWith (extreme());
    const auto x = qb::test::noise (4800, 8, 0.3f);
    auto l = x, r = x, m = x;
    runStereo (*stereo, l, r);
    for (size_t pos = 0; pos < m.size(); pos += 512)
        mono->process (m.data() + pos, nullptr, (int) std::min<size_t> (512, m.size() - pos));
    EXPECT_EQ (m, l);

    std::vector<float> empty;
    mono->process (nullptr, nullptr, 16);
    mono->process (m.data(), m.data(), 0);
}

TEST (AttackEngine, silenceStaysExactlySilent)
{
    for (const auto& settings : {Settings{}, extreme()})
    {
        auto e = engineWith (settings);
        std::vector<float> l (48000, 0.0f), r (48000, 0.0f);
        runStereo (*e, l, r, 333);
        // Only exact zero has a level of minus infinity, so one leftover sample of any size,
        // however far below hearing, fails.
        EXPECT_EQ (qb::test::peakDb (l), -std::numeric_limits<double>::infinity());
        EXPECT_EQ (qb::test::peakDb (r), -std::numeric_limits<double>::infinity());
    }
}

TEST (AttackEngine, aParameterGlideEndsOnItsTarget)
{
    // After a glide the engine must behave as if the value had been set directly: a band at
    // attack 0.3 reached by gliding shapes a later transient like one snapped to 0.3.
    Settings target;
    for (auto& b : target.bands)
        b.attack = 0.3f;
    auto snapped = engineWith (target);
    auto glided = engineWith ({});
    glided->setTargets (target.bands, 150.0f, 800.0f, 5000.0f, 1.0f);

    std::vector<float> silence (48000, 0.0f), silenceR (48000, 0.0f);
    auto s2 = silence, s2r = silenceR;
    // One second of silence lets the glide finish. The snapped engine gets the same silence, so
    // both have an equal past when the noise arrives.
    runStereo (*glided, silence, silenceR);
    runStereo (*snapped, s2, s2r);

    auto a = qb::test::noise (4800, 9, 0.4f), ar = a;
    auto b = a, br = a;
    runStereo (*glided, a, ar);
    runStereo (*snapped, b, br);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR (a[i], b[i], 1.0e-5f) << i;
}

namespace
{
/** FNV-1a over the bit patterns of a run of floats: a render's fingerprint. */
std::uint64_t fingerprint (std::uint64_t hash, const float* data, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, data + i, sizeof (bits));
        // Bytes are taken from the low end of the number, so the machine's byte order plays no
        // part: 1.0f is 0x3f800000 and feeds 00, 00, 80, 3f.
        for (int byte = 0; byte < 4; ++byte)
        {
            hash ^= (bits >> (8 * byte)) & 0xffu;
            hash *= 0x100000001b3ull;
        }
    }
    return hash;
}
} // namespace

TEST (AttackEngine, aRenderThroughEveryPathKeepsItsRecordedFingerprint)
{
    // Guards refactors of the per-sample code, which must not change a single bit: gliding and
    // held parameters, a split glide that re-designs the crossovers, a solo change, odd block
    // lengths, mono and stereo, and the meter extremes. Recorded with this build's compiler and
    // flags; a deliberate change of the sound records the new value.
    constexpr std::uint64_t kRecorded = 0xf728030ded83ba95ull;

    auto hash = 0xcbf29ce484222325ull;
    for (const auto rate : {44100.0f, 96000.0f})
    {
        auto settings = extreme();
        settings.bands[2] = {0.4f, -0.6f, 0.2f, true};
        settings.bands[3].on = false;
        settings.mix = 0.7f;
        auto e = engineWith (settings, rate);

        auto l = qb::test::kickBursts (0.5, rate), r = qb::test::noise ((int) l.size(), 11, 0.4f);
        for (size_t i = 0; i < l.size(); ++i)
            r[i] += 0.5f * l[i];

        Settings moved;
        moved.bands[0] = {-0.5f, 0.8f, 0.9f, true};
        moved.bands[1] = {1.0f, -1.0f, 0.0f, false};
        moved.split1 = 320.0f;
        moved.split3 = 3000.0f;
        moved.mix = 0.25f;

        // One round of six blocks is 922 samples, so the new targets at block 20 arrive after 3 *
        // 922 + 8 = 2774 samples and the solo at block 40 after 6 * 922 + 405 = 5937.
        const int blocks[]{1, 7, 64, 333, 512, 5};
        size_t pos = 0;
        for (int k = 0; pos < l.size(); ++k)
        {
            if (k == 20)
                e->setTargets (moved.bands, moved.split1, moved.split2, moved.split3, moved.mix);
            if (k == 40)
                e->setSoloMask (0b0101);
            const auto n = std::min ((size_t) blocks[k % 6], l.size() - pos);
            // Blocks 0 to 29 are stereo, 30 to 59 mono and so on, so the solo of bands 0 and 2
            // begins in a mono stretch. There r keeps its input samples, and those enter the hash
            // as well.
            e->process (l.data() + pos, (k / 30) % 2 == 0 ? r.data() + pos : nullptr, (int) n);
            pos += n;
        }
        hash = fingerprint (hash, l.data(), l.size());
        hash = fingerprint (hash, r.data(), r.size());
        for (const auto& m : e->meters)
        {
            const float extremes[]{m.levelPeak.load(), m.gainMax.load(), m.gainMin.load()};
            hash = fingerprint (hash, extremes, 3);
        }
    }
    EXPECT_EQ (hash, kRecorded) << std::hex << hash;
}
