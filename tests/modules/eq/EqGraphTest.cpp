/*
 * Measures an equaliser graph with sines and noise and, where the output alone can't decide, reads
 * its band modes, smoothed values and filter states. Settings travel as a Snapshot written to the
 * graph's inbox, and process takes them up on a grid of 32 samples that runs on across calls. The
 * first snapshot applies at once, while later ones fade, crossfade or glide, so several tests run
 * a warm-up before they send a second one. In the fixture, prepare has to come before send and
 * run; calling it again inside a loop gives each row a graph without history.
 */
#include "modules/eq/EqGraph.h"

#include "EqTestHelpers.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
using namespace qb::eqtest;
using qb::EqGraph;
using qb::Snapshot;

struct EqGraphFixture : ::testing::Test
{
    // Has to be called first in a test: graph is null until then, and send, run and gainAt all use
    // it.
    void prepare (double fs = 48000.0)
    {
        sampleRate = fs;
        // A new object instead of a second prepare on the old one, so no filter state, fade or
        // snapshot of the previous row survives and the next snapshot counts as a first one.
        graph = std::make_unique<EqGraph>();
        graph->prepare (fs, 2);
    }

    void send (const Snapshot& s) { graph->inbox.write (s); }

    /** Processes `l`/`r` in place in blocks. */
    void run (std::vector<float>& l, std::vector<float>& r, int block = 512)
    {
        runBlocks ([this] (float* const* p, int c, int n) { graph->process (p, c, n, nullptr); }, l, r,
                   block);
    }

    /** Steady gain of a sine through the graph (both channels fed alike), channel 0 in dB. */
    double gainAt (double freq, int samples = 24000)
    {
        auto in = qb::test::sine (freq, sampleRate, samples, 0.25f);
        // run overwrites its buffers, so `in` is kept apart as the reference for the gain.
        auto l = in, r = in;
        run (l, r);
        // Measuring from the middle on leaves out the filters' settling and whatever an earlier
        // call left ringing, so several calls can follow one another on the same graph.
        return qb::test::sineGainDb (in, l, freq, sampleRate, samples / 2);
    }

    // gainAt generates and measures its sine at this rate, so it has to equal the rate the graph
    // was prepared with.
    double sampleRate = 48000.0;
    std::unique_ptr<EqGraph> graph;
};
} // namespace

TEST_F (EqGraphFixture, BellMeasuredWithSinesMatchesItsDesignAtCommonRates)
{
    for (double fs : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE (fs);
        prepare (fs);
        Snapshot s;
        s.bands[3] = band (qb::Bell, 1000, 6, 1.0);
        send (s);
        EXPECT_NEAR (gainAt (1000), 6.0, 0.02);
        EXPECT_NEAR (gainAt (50), 0.0, 0.05);
        EXPECT_NEAR (gainAt (15000), 0.0, 0.05);
    }
}

TEST_F (EqGraphFixture, DefaultSnapshotIsBitTransparent)
{
    prepare();
    send (Snapshot{});
    auto in = qb::test::noise (4096, 7, 0.5f);
    auto l = in, r = in;
    // 100 is no multiple of 32, so grid boundaries also fall inside the calls. The comparison is
    // exact: even a rounding error in one sample fails.
    run (l, r, 100);
    EXPECT_EQ (l, in);
    EXPECT_EQ (r, in);
}

TEST_F (EqGraphFixture, DesignGridContinuesAcrossCalls)
{
    prepare();
    // Uses up the first snapshot on purpose. If the band were already on in it, the band would
    // apply at once and never enter its fade.
    send (Snapshot{});
    std::vector<float> l (10, 0.5f), r (10, 0.5f);
    run (l, r);
    EXPECT_EQ (graph->blockPos, 10);

    // A band switched on between the calls is taken over only at the next 32-sample boundary,
    // 22 samples into the second call.
    Snapshot on;
    on.bands[0] = band (qb::Bell, 1000, 12, 1.0);
    send (on);
    auto in = qb::test::sine (1000, 48000, 30, 0.5f);
    auto l2 = in, r2 = in;
    float* p[2] = {l2.data(), r2.data()};
    graph->process (p, 2, 30, nullptr);
    for (int i = 0; i < 22; ++i)
        ASSERT_EQ (l2[(size_t) i], in[(size_t) i]) << i;
    // 10 + 30 = 40 samples have passed, and 40 − 32 = 8 of them lie in the current design block.
    EXPECT_EQ (graph->blockPos, 8);
    EXPECT_EQ (graph->bands[0].mode, qb::Band::FadeIn);
}

TEST_F (EqGraphFixture, SwitchingBandsFadesOverTwentyFiveMilliseconds)
{
    struct Row
    {
        const char* label;
        bool startOn;
        Snapshot second;
    };
    Snapshot on;
    on.bands[2] = band (qb::Bell, 1000, 12, 1.0);
    Snapshot bypassed = on;
    bypassed.bands[2].bypass = true;
    const Row rows[] = {
        {"switch on", false, on},
        {"switch off", true, Snapshot{}},
        {"bypass on", true, bypassed},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        prepare();
        send (row.startOn ? on : Snapshot{});
        // 9600 samples are exactly 200 periods of 1 kHz, so the next sine continues in phase and a
        // large step in the output can only come from the switching.
        auto warm = qb::test::sine (1000, 48000, 9600, 0.25f);
        auto wl = warm, wr = warm;
        run (wl, wr);

        send (row.second);
        auto in = qb::test::sine (1000, 48000, 4800, 0.25f);
        auto l = in, r = in;
        run (l, r, 64);
        // 25 ms at 48 kHz are 1200 samples. The tail is measured from sample 1800 on, which leaves
        // the filter time to settle after the fade.
        const int fadeEnd = 1200;
        EXPECT_EQ (graph->bands[2].mode, qb::Band::Steady);
        EXPECT_LT (qb::test::largestStep (l.data(), (int) l.size()), 0.2); // a 4× sine at 1 kHz steps ≤ 0.13
        const bool endsOn = row.second.bands[2].active && !row.second.bands[2].bypass;
        const double tail = qb::test::sineGainDb (in, l, 1000, 48000, fadeEnd + 600);
        EXPECT_NEAR (tail, endsOn ? 12.0 : 0.0, 0.05);
        // Half-way through, the level lies between the two.
        const double mid =
            qb::test::sineGainDb (std::vector<float> (in.begin() + 500, in.begin() + 700),
                                  std::vector<float> (l.begin() + 500, l.begin() + 700), 1000, 48000, 0);
        // An even mix of the gains 1 and 4 would be 2.5, about 8 dB. The wide bounds don't pin the
        // fade's curve, they only rule out a switch that has already finished or hardly begun.
        EXPECT_GT (mid, 3.0);
        EXPECT_LT (mid, 10.0);
    }
}

TEST_F (EqGraphFixture, TypePlacementAndSlopeChangesCrossfadeWhileFrequencyAndGainGlide)
{
    struct Row
    {
        const char* label;
        qb::BandState changed;
        // The mode after the first 32 samples, when a crossfade must still be running; a glide
        // keeps the band in Steady throughout.
        int expectedMode;
    };
    const auto base = band (qb::Bell, 1000, 9, 1.0);
    const Row rows[] = {
        {"type", band (qb::LowShelf, 1000, 9, 1.0), qb::Band::Crossfade},
        {"placement", band (qb::Bell, 1000, 9, 1.0, qb::Mid), qb::Band::Crossfade},
        {"slope", band (qb::Bell, 1000, 9, 1.0, qb::Stereo, 24), qb::Band::Crossfade},
        {"frequency", band (qb::Bell, 2000, 9, 1.0), qb::Band::Steady},
        {"gain", band (qb::Bell, 1000, -9, 1.0), qb::Band::Steady},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        prepare();
        Snapshot a;
        a.bands[1] = base;
        send (a);
        auto warm = qb::test::sine (700, 48000, 4800, 0.25f);
        auto wl = warm, wr = warm;
        run (wl, wr);

        Snapshot b;
        b.bands[1] = row.changed;
        send (b);
        // Exactly one design block, enough for the graph to take over the new snapshot and choose
        // the mode.
        auto in = qb::test::sine (700, 48000, 32, 0.25f);
        auto l = in, r = in;
        run (l, r);
        EXPECT_EQ (graph->bands[1].mode, row.expectedMode);

        auto rest = qb::test::sine (700, 48000, 4000, 0.25f);
        auto rl = rest, rr = rest;
        run (rl, rr, 32);
        EXPECT_EQ (graph->bands[1].mode, qb::Band::Steady);
        // Even at the full +9 dB (2.82 × 0.25) a 700 Hz sine steps by at most about 0.065, so 0.12
        // leaves room for the transition but not for a click.
        EXPECT_LT (qb::test::largestStep (rl.data(), (int) rl.size()), 0.12);
    }

    // A glide moves the smoothed frequency by 1 − e^(−32 / (0.015 × fs)) of the way per design block.
    prepare();
    Snapshot a;
    a.bands[0] = base;
    send (a);
    // Silence is enough here: the smoothing advances with the grid, not with the signal, and 32
    // samples are one step of it.
    std::vector<float> l (32), r (32);
    run (l, r);
    Snapshot b = a;
    b.bands[0].freq = 2000;
    send (b);
    run (l, r);
    // h = 1 − e^(−0.0444) ≈ 0.0435, so after one step the frequency stands near 1043.5 Hz.
    const double h = 1.0 - std::exp (-32.0 / (0.015 * 48000.0));
    EXPECT_NEAR (graph->smoothed[0].freq, 1000.0 + h * 1000.0, 1.0e-9);
}

TEST_F (EqGraphFixture, FirstSnapshotJumpsAndLaterOutputGainGlides)
{
    prepare();
    Snapshot s;
    s.outGainDb = -6.0;
    send (s);
    std::vector<float> l (32, 1.0f), r (32, 1.0f);
    run (l, r);
    // −6 dB is a factor of about 0.501, and the very first sample must already have it.
    EXPECT_NEAR (l[0], std::pow (10.0, -6.0 / 20.0), 1.0e-6);

    s.outGainDb = 0.0;
    send (s);
    std::vector<float> l2 (32, 1.0f), r2 (32, 1.0f);
    run (l2, r2);
    // Still near the old 0.501 and clearly short of the new 1.0: the second gain is approached,
    // not jumped to.
    EXPECT_GT (l2[0], 0.5);
    EXPECT_LT (l2[0], 0.99);
}

TEST_F (EqGraphFixture, PlacementsRouteTheBand)
{
    struct Row
    {
        const char* label;
        int placement;
        bool leftOnly; // input only on the left channel (else both alike)
        double leftDb, rightDb;
    };
    // A +6.02 dB bell (H = 2 at its centre, zero phase) on a 1 kHz sine.
    const double up = 6.0206;
    // With mid = (L + R) / 2 and side = (L − R) / 2, identical inputs have no side signal, so a
    // side band changes nothing. With the left channel alone both are L / 2; filtering just the
    // mid gives H/2 + 1/2 = 1.5 on the left and H/2 − 1/2 = 0.5 on the right.
    const Row rows[] = {
        {"stereo", qb::Stereo, false, up, up},
        {"left", qb::Left, false, up, 0.0},
        {"right", qb::Right, false, 0.0, up},
        {"mid, identical inputs", qb::Mid, false, up, up},
        {"side, identical inputs", qb::Side, false, 0.0, 0.0},
        {"mid, left only: (H+1)/2 and (H-1)/2", qb::Mid, true, 20.0 * std::log10 (1.5),
         20.0 * std::log10 (0.5)},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        prepare();
        Snapshot s;
        s.bands[0] = band (qb::Bell, 1000, up, 1.0, row.placement);
        send (s);
        auto in = qb::test::sine (1000, 48000, 24000, 0.25f);
        auto l = in;
        auto r = row.leftOnly ? std::vector<float> (in.size(), 0.0f) : in;
        run (l, r);
        EXPECT_NEAR (qb::test::sineGainDb (in, l, 1000, 48000, 12000), row.leftDb, 0.02);
        // The right output is also measured against `in`, since its own input is silent in the
        // left-only row.
        EXPECT_NEAR (qb::test::sineGainDb (in, r, 1000, 48000, 12000), row.rightDb, 0.02);
    }
}

TEST_F (EqGraphFixture, WithOneChannelEveryPlacementFiltersIt)
{
    for (int placement : {(int) qb::Right, (int) qb::Side, (int) qb::Left, (int) qb::Mid})
    {
        SCOPED_TRACE (placement);
        prepare();
        Snapshot s;
        s.bands[0] = band (qb::Bell, 1000, 6, 1.0, placement);
        send (s);
        auto in = qb::test::sine (1000, 48000, 24000, 0.25f);
        auto out = in;
        // run always passes two channels, so the blocks are cut by hand here; the last one holds
        // 24000 − 46 × 512 = 448 samples.
        for (int pos = 0; pos < 24000; pos += 512)
        {
            float* p[1] = {out.data() + pos};
            graph->process (p, 1, std::min (512, 24000 - pos), nullptr);
        }
        EXPECT_NEAR (qb::test::sineGainDb (in, out, 1000, 48000, 12000), 6.0, 0.02);
    }
}

TEST_F (EqGraphFixture, ANonFiniteStateResetsOnlyThatBand)
{
    prepare();
    Snapshot s;
    s.bands[0] = band (qb::Bell, 1000, 6, 1.0, qb::Left);
    s.bands[1] = band (qb::Bell, 500, 6, 1.0, qb::Right);
    send (s);
    // 4096 samples are 128 whole design blocks, so the 32 samples with the NaN fill exactly one
    // block and the states can be read right after it.
    auto in = qb::test::sine (700, 48000, 4096, 0.25f);
    auto l = in, r = in;
    run (l, r);

    std::vector<float> nl (32, 0.25f), nr (32, 0.25f);
    nl[5] = std::numeric_limits<float>::quiet_NaN();
    float* p[2] = {nl.data(), nr.data()};
    graph->process (p, 2, 32, nullptr);

    // The first index of sections is the channel: a band placed on the right keeps its state under
    // 1. The NaN enters on the left only, so the right band must come through with its state
    // intact.
    const auto& left = graph->bands[0].banks[0].sections[0][0];
    const auto& right = graph->bands[1].banks[0].sections[1][0];
    EXPECT_EQ (left.s1, 0.0);
    EXPECT_EQ (left.s2, 0.0);
    EXPECT_TRUE (std::isfinite (right.s1));
    EXPECT_NE (right.s1, 0.0);
    EXPECT_TRUE (qb::test::allFinite (nr.data(), 32));

    // The reset band plays on normally.
    auto in2 = qb::test::sine (1000, 48000, 24000, 0.25f);
    auto l2 = in2, r2 = in2;
    run (l2, r2);
    EXPECT_NEAR (qb::test::sineGainDb (in2, l2, 1000, 48000, 12000), 6.0, 0.05);
}

TEST (EqBand, AnUnstableDesignKeepsThePreviousOne)
{
    qb::Band target;
    auto& bank = target.banks[0];
    const auto stable = band (qb::HighPass, 1000, 0, 0.7071);
    qb::Band::designInto (bank, stable, 48000, 1.0, true);
    ASSERT_EQ (bank.count, 1);
    // A copy, not a reference, because the second designInto works on the same bank.
    const auto before = bank.sections[0][0];

    // A 10 Hz high-pass with Q 40 has a pole radius above 0.9999: refused.
    const auto unstable = band (qb::HighPass, 10, 0, 40.0);
    // With α = sin(w0) / (2Q) ≈ 1.6e-5, a2 = (1 − α) / (1 + α) is about 0.99997 and the pole
    // radius, its square root, about 0.99998.
    qb::Band::designInto (bank, unstable, 48000, 1.0, true);
    EXPECT_EQ (bank.count, 1);
    EXPECT_EQ (bank.sections[0][0].b0, before.b0);
    EXPECT_EQ (bank.sections[0][0].a1, before.a1);
    EXPECT_EQ (bank.sections[0][0].a2, before.a2);
}

TEST_F (EqGraphFixture, SkippedBandIsLeftOutAndFrozen)
{
    Snapshot s;
    s.bands[2] = band (qb::Bell, 300, 6, 1.0);
    s.bands[5] = band (qb::Bell, 3000, -9, 1.0);
    Snapshot without5 = s;
    without5.bands[5] = {};

    prepare();
    // One bit per band index. It is set after prepare, which would otherwise replace the graph
    // that holds it.
    graph->skipMask = 1 << 5;
    send (s);
    auto in = qb::test::noise (8192, 3, 0.3f);
    auto l = in, r = in;
    run (l, r);

    EqGraph plain;
    plain.prepare (48000, 2);
    plain.inbox.write (without5);
    auto l2 = in, r2 = in;
    runBlocks ([&] (float* const* p, int c, int n) { plain.process (p, c, n, nullptr); }, l2, r2, 512);
    EXPECT_EQ (l, l2);
    // The noise would have left a non-zero state behind if the band had been filtered, even with
    // its output dropped.
    EXPECT_EQ (graph->bands[5].banks[0].sections[0][0].s1, 0.0);
}

TEST_F (EqGraphFixture, SplitBlocksGiveTheSameResult)
{
    Snapshot s;
    s.bands[0] = band (qb::HighPass, 80, 0, 0.7071, qb::Stereo, 24);
    s.bands[4] = band (qb::Bell, 2500, 4, 2.0, qb::Side);
    s.outGainDb = -3;
    const auto in = qb::test::noise (6000, 11, 0.5f);

    std::vector<float> reference;
    // The first size supplies the reference. 1 and 7 cut design blocks apart and 6000 does
    // everything in one call; the results agree bit for bit only if the grid ignores call
    // boundaries.
    for (int block : {512, 1, 7, 64, 6000})
    {
        SCOPED_TRACE (block);
        prepare();
        send (s);
        auto l = in, r = in;
        run (l, r, block);
        if (reference.empty())
            reference = l;
        else
            EXPECT_EQ (l, reference);
    }
}

TEST_F (EqGraphFixture, ProcessingAllocatesNothing)
{
    prepare();
    Snapshot s;
    // The remainders go through all types and placements, and the slopes climb to 12 + 3 × 23 = 81
    // dB/oct, so cascades of different lengths run together.
    for (int b = 0; b < 24; ++b)
        s.bands[(size_t) b] = band (b % 8, 100.0 + 300.0 * b, 3.0, 1.0, b % 5, 12.0 + 3.0 * b);
    auto l = qb::test::noise (4096, 5), r = l;
    // Created after the vectors, whose own allocations must not count. runBlocks takes its
    // callable as a template argument, so the helper needs no heap either.
    qb::test::AllocationCounter counter;
    send (s);
    run (l, r, 256);
    // A type change brings the crossfade into the counted stretch, and calls of 33 samples shift
    // against the grid of 32.
    s.bands[3].type = qb::LowPass;
    send (s);
    run (l, r, 33);
    EXPECT_EQ (counter.count(), 0u);
}

TEST_F (EqGraphFixture, DynamicOffsetsReachASettledBandAndDecayWithoutThem)
{
    prepare();
    Snapshot s;
    s.bands[6] = band (qb::Bell, 1000, 0.0, 1.0);
    send (s);
    EXPECT_NEAR (gainAt (1000), 0.0, 0.01); // settled at 0 dB

    // The dynamics push +6 dB: the band follows within a few 5 ms time constants.
    std::array<double, 24> offsets{};
    // One offset in dB for each band. Band 6 itself stays at 0 dB, so the 6 dB measured below come
    // from the offset alone.
    offsets[6] = 6.0;
    auto in = qb::test::sine (1000, 48000, 24000, 0.25f);
    auto l = in, r = in;
    runBlocks ([&] (float* const* p, int c, int n) { graph->process (p, c, n, offsets.data()); }, l, r, 512);
    // The 12000 samples left out are 250 ms, or 50 time constants of 5 ms.
    EXPECT_NEAR (qb::test::sineGainDb (in, l, 1000, 48000, 12000), 6.0, 0.02);

    // Without offsets the smoothed offset decays back to 0 dB.
    EXPECT_NEAR (gainAt (1000), 0.0, 0.02);
}

TEST_F (EqGraphFixture, LongSettledRunsMatchTheDesignGridAlsoAroundANonFiniteSample)
{
    Snapshot s;
    s.bands[0] = band (qb::Bell, 900, 5, 1.0, qb::Left);
    s.bands[1] = band (qb::Bell, 2500, -4, 2.0, qb::Right);
    s.bands[2] = band (qb::LowShelf, 200, 3, 0.7071, qb::Mid);
    s.bands[3] = band (qb::Bell, 5000, 2, 1.0);
    auto in = qb::test::noise (8000, 12, 0.5f);
    auto right = qb::test::noise (8000, 13, 0.5f);
    // Falls into the design block from 4320 to 4351, in the middle of a long settled stretch.
    in[4321] = std::numeric_limits<float>::quiet_NaN();

    std::vector<float> outputs[2][2];
    for (int pass = 0; pass < 2; ++pass)
    {
        prepare();
        send (s);
        auto l = in, r = right;
        // One call over all 8000 samples against 250 calls of one design block each.
        run (l, r, pass == 0 ? 8000 : 32);
        outputs[pass][0] = l;
        outputs[pass][1] = r;
    }
    // Compared as bytes, because a NaN is unequal even to itself and would fail an ordinary
    // comparison of identical outputs.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (outputs[0][c].data(), outputs[1][c].data(), 8000 * sizeof (float)), 0) << c;
    // The bands that met the NaN were reset; from the next design blocks on everything is finite.
    EXPECT_TRUE (qb::test::allFinite (outputs[0][0].data() + 4400, 3600));
    // The right channel needs the check too: band 2 filters the mid signal, which carries the NaN
    // over from the left.
    EXPECT_TRUE (qb::test::allFinite (outputs[0][1].data() + 4400, 3600));
}
