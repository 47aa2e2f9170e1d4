/*
 * Runs DeltaEngine through its listening modes and compares the output with a plain EqGraph, with
 * the filter designs or with exact internal state. The main graph gives the normal output, global
 * delta subtracts the dry input, and audition subtracts a reference graph that skips one band;
 * solo plays a band-pass placed like the band. Mode changes crossfade, so tests either run well
 * past the fade or stop inside it on purpose. The snapshot lives in the fixture and is handed over
 * before each block, so edits take effect on the next run.
 */
#include "modules/eq/DeltaEngine.h"

#include "EqTestHelpers.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace qb::eqtest;
using qb::DeltaEngine;
using qb::Snapshot;

struct DeltaFixture : ::testing::Test
{
    // Builds a new engine, which drops modes, filter state and fades from an earlier call, so a
    // test must set its modes again afterwards. The snapshot is not touched and carries over.
    void prepare (double fs = 48000.0, int block = 512)
    {
        sampleRate = fs;
        engine = std::make_unique<DeltaEngine>();
        engine->prepare (fs, block, 2);
    }

    /** Processes `l`/`r` in blocks, handing the snapshot over before each block as the processor does. */
    void run (std::vector<float>& l, std::vector<float>& r, int block = 512)
    {
        runBlocks (
            [this] (float* const* p, int c, int n)
            {
                engine->setSnapshot (snapshot);
                engine->process (p, c, n);
            },
            l, r, block);
    }

    /** The same input through a plain graph with the given snapshot. */
    std::vector<float> throughGraph (const Snapshot& s, const std::vector<float>& in, int block = 512)
    {
        qb::EqGraph g;
        g.prepare (sampleRate, 2);
        auto l = in, r = in;
        runBlocks (
            [&] (float* const* p, int c, int n)
            {
                g.inbox.write (s);
                g.process (p, c, n, nullptr);
            },
            l, r, block);
        return l;
    }

    double sampleRate = 48000.0;
    Snapshot snapshot;
    std::unique_ptr<DeltaEngine> engine;
};
} // namespace

TEST_F (DeltaFixture, WithNothingEnabledTheOutputIsTheMainGraphExactly)
{
    prepare();
    snapshot.bands[0] = band (qb::Bell, 800, 5, 1.5);
    snapshot.bands[9] = band (qb::HighShelf, 6000, -4, 0.7071, qb::Side);
    const auto in = qb::test::noise (9000, 21, 0.5f);
    auto l = in, r = in;
    run (l, r);
    EXPECT_EQ (l, throughGraph (snapshot, in));
}

TEST_F (DeltaFixture, ListeningCrossfadesLastEightMilliseconds)
{
    for (auto [fs, samples] : {std::pair{48000.0, 384}, std::pair{44100.0, 353}})
    {
        prepare (fs);
        // 0.008 × 44100 is 352.8, so the expected 353 also pins rounding to nearest rather than
        // truncation.
        EXPECT_EQ (engine->fadeLength, samples);
    }
}

TEST_F (DeltaFixture, GlobalDeltaPlaysOnlyWhatTheEqChanges)
{
    prepare();
    engine->setGlobalDelta (true);
    const auto in = qb::test::sine (1000, 48000, 9600, 0.5f);
    auto l = in, r = in;
    run (l, r);
    // The limit is not exact silence because cos(π/2) in double precision is about 6e-17, roughly
    // -324 dB, instead of zero.
    EXPECT_LT (qb::test::peakDb (l, 384), -250.0); // cos(π/2) × input is all that is left

    // With one +6.02 dB bell (H = 2 at its centre) the difference is the input itself.
    prepare();
    engine->setGlobalDelta (true);
    snapshot.bands[0] = band (qb::Bell, 1000, 6.0206, 1.0);
    auto l2 = in, r2 = in;
    run (l2, r2);
    EXPECT_NEAR (qb::test::sineGainDb (in, l2, 1000, 48000, 4800), 0.0, 0.02);
}

TEST_F (DeltaFixture, AuditionPlaysOneBandsDifferenceAndFadesBackBeforeTheReferenceRejoins)
{
    prepare();
    snapshot.bands[2] = band (qb::Bell, 300, 4, 1.0);
    snapshot.bands[5] = band (qb::Bell, 3000, 9, 1.0);
    const auto in = qb::test::noise (48000, 5, 0.3f);
    auto warmL = in, warmR = in;
    // Settles both graphs with no audition first, so the switch below happens on a running engine.
    run (warmL, warmR);

    engine->setAuditionBand (5);
    auto l = in, r = in;
    run (l, r);
    EXPECT_EQ (engine->getLastAuditionBand(), 5);
    // The reference graph omits exactly the auditioned band; subtracting it from the main graph
    // leaves what that band contributes.
    EXPECT_EQ (engine->reference.skipMask, 1 << 5);

    // The audition output carries band 5's boost around 3 kHz and almost nothing at 300 Hz.
    const auto tone = [&] (double f)
    {
        auto s = qb::test::sine (f, 48000, 24000, 0.25f);
        auto sl = s, sr = s;
        // Continues on the same engine, so the audition stays fully faded in and only the filters
        // have to settle on the new tone.
        run (sl, sr);
        return qb::test::sineGainDb (s, sl, f, 48000, 12000);
    };
    // Expected from the designs: |H2 × (H5 − 1)|, the EQ minus the EQ without band 5.
    const auto expectedDb = [&] (double f)
    {
        qb::BandCoeffs c2, c5;
        qb::designBand (snapshot.bands[2], 48000, 1.0, c2);
        qb::designBand (snapshot.bands[5], 48000, 1.0, c5);
        // EQ minus EQ without band 5 is H2·H5 − H2. At 3 kHz H5 is 2.818 (+9 dB), so the factor H5
        // − 1 is 1.818, about +5.2 dB before band 2's small share.
        const auto h = qb::bandResponse (c2, f, 48000) * (qb::bandResponse (c5, f, 48000) - 1.0);
        return 20.0 * std::log10 (std::abs (h));
    };
    for (double f : {3000.0, 300.0, 8000.0})
        EXPECT_NEAR (tone (f), expectedDb (f), 0.1) << f;

    // Off: the delta fades out over 384 samples and only then does the reference include band 5.
    engine->setAuditionBand (-1);
    std::vector<float> a (200, 0.1f), b (200, 0.1f);
    run (a, b, 200);
    // After 200 of 384 fade samples the band is still remembered, because changing the reference
    // now would make the still audible difference jump.
    EXPECT_EQ (engine->getLastAuditionBand(), 5);
    std::vector<float> c (200, 0.1f), d (200, 0.1f);
    run (c, d, 200);
    // The second 200 samples bring the total to 400, past the fade end, so band and mask are
    // released together.
    EXPECT_EQ (engine->getLastAuditionBand(), -1);
    EXPECT_EQ (engine->reference.skipMask, 0);
    EXPECT_EQ (engine->deltaMix, 0.0);
}

TEST_F (DeltaFixture, AuditionWithGlobalDeltaIsTakenAgainstTheReference)
{
    prepare();
    snapshot.bands[1] = band (qb::Bell, 300, 12, 1.0);
    snapshot.bands[5] = band (qb::Bell, 3000, 6.0206, 1.0);
    engine->setGlobalDelta (true);
    // With both modes on, audition decides what is subtracted: the reference graph, not the dry
    // input.
    engine->setAuditionBand (5);
    auto s = qb::test::sine (300, 48000, 24000, 0.25f);
    auto l = s, r = s;
    run (l, r);
    // Band 1's +12 dB at 300 Hz is in both graphs: the one-band difference holds only band 5's skirt
    // there, far below the +10 dB that the difference against the dry input would give.
    EXPECT_LT (qb::test::sineGainDb (s, l, 300, 48000, 12000), -6.0);
}

TEST_F (DeltaFixture, AuditionBandsOutsideTheBandRangeMeanNone)
{
    prepare();
    // Valid bands are 0 to 23. The list holds the first value past the end, two that exceed the
    // bit positions of a 32-bit int, and a negative other than -1.
    for (int band : {24, 40, 1000, -7})
    {
        engine->setAuditionBand (band);
        EXPECT_EQ (engine->getAuditionBand(), -1) << band;
    }
    const auto in = qb::test::noise (2048, 1, 0.5f);
    auto l = in, r = in;
    run (l, r);
    // The snapshot has no bands set, so an unaffected engine must return the input bit for bit.
    EXPECT_EQ (l, in);
    EXPECT_EQ (engine->reference.skipMask, 0);
}

TEST_F (DeltaFixture, SoloPlacesTheBandPassLikeTheBand)
{
    struct Row
    {
        const char* label;
        int placement;
    };
    for (const auto& row : {Row{"left", qb::Left}, Row{"side", qb::Side}, Row{"stereo", qb::Stereo}})
    {
        SCOPED_TRACE (row.label);
        prepare();
        // prepare() leaves the snapshot alone, so the previous row's band is cleared here.
        snapshot = {};
        // With 0 dB gain the bell itself changes nothing; the filtering measured below comes from
        // the solo band-pass alone.
        snapshot.bands[3] = band (qb::Bell, 2000, 0, 2.0, row.placement);
        engine->setBandSoloSlot (3);
        const auto s = qb::test::sine (2000, 48000, 24000, 0.25f);
        auto l = s;
        // Inverting the right channel leaves no mid signal, so the whole tone lies in the side
        // channel and should pass at unity.
        auto r = row.placement == qb::Side ? qb::test::sine (2000, 48000, 24000, -0.25f) : s;
        run (l, r);
        EXPECT_NEAR (qb::test::sineGainDb (s, l, 2000, 48000, 12000), 0.0, 0.05);
        // Left must leave the right channel silent, Side must give exact opposites since any mid
        // content would break the symmetry, and Stereo must pass both channels equally.
        if (row.placement == qb::Left)
            EXPECT_LT (qb::test::peakDb (r, 1000), -200.0);
        else if (row.placement == qb::Side)
            for (size_t i = 1000; i < l.size(); ++i)
                ASSERT_EQ (l[i], -r[i]);
        else
            EXPECT_NEAR (qb::test::sineGainDb (s, r, 2000, 48000, 12000), 0.0, 0.05);
        // Off-band content is removed.
        auto low = qb::test::sine (100, 48000, 24000, 0.25f);
        auto ll = low, lr = low;
        run (ll, lr);
        EXPECT_LT (qb::test::sineGainDb (low, ll, 100, 48000, 12000), -30.0);
    }
}

TEST_F (DeltaFixture, SoloOfADeactivatedBandFadesBackAndStartsAfreshLater)
{
    prepare();
    snapshot.bands[3] = band (qb::Bell, 2000, 0, 2.0);
    engine->setBandSoloSlot (3);
    auto l = qb::test::noise (4800, 3, 0.3f), r = l;
    run (l, r);
    ASSERT_EQ (engine->soloMix, 1.0);

    // The solo slot stays selected; only the band goes inactive, which must end the solo as well.
    snapshot.bands[3].active = false;
    std::vector<float> a (200, 0.1f), b (200, 0.1f);
    run (a, b, 200);
    // 200 samples are inside the 384-sample fade, so some solo is still heard although the design
    // is already dropped. The next 200 complete it.
    EXPECT_GT (engine->soloMix, 0.0);
    EXPECT_EQ (engine->solo.designedSlot, -1);
    run (a, b, 200);
    EXPECT_EQ (engine->soloMix, 0.0);
}

TEST_F (DeltaFixture, SoloSwitchedOffAndOnAgainContinuesItsFilter)
{
    prepare();
    snapshot.bands[3] = band (qb::Bell, 2000, 0, 2.0);
    engine->setBandSoloSlot (3);
    auto l = qb::test::noise (4810, 3, 0.3f), r = l;
    run (l, r, 4810);
    const int pos = engine->solo.blockPos;
    const double state = engine->solo.chains[0][0].s1;
    // Guards the comparisons below: with a position of zero, a filter that had been reset would
    // look the same as one that was kept.
    ASSERT_NE (pos, 0);

    engine->setBandSoloSlot (-1);
    auto a = qb::test::noise (2000, 4, 0.3f), b = a;
    run (a, b, 2000);
    // 2000 samples later, well past the fade, position, state and design are as they were left.
    // Switching off a solo therefore keeps the filter, whereas deactivating the band discards its
    // design.
    EXPECT_EQ (engine->solo.blockPos, pos);
    EXPECT_EQ (engine->solo.chains[0][0].s1, state);
    EXPECT_EQ (engine->solo.designedSlot, 3);
}

TEST_F (DeltaFixture, LongBlocksAreProcessedInPreparedPieces)
{
    snapshot.bands[0] = band (qb::Bell, 1000, 6, 1.0);
    const auto in = qb::test::noise (3000, 8, 0.5f);

    prepare (48000, 64);
    auto whole = in, wholeR = in;
    // One call carries 3000 samples into an engine prepared for 64, so it has to split them
    // itself: 46 pieces of 64 and one of 56. Cutting at the same places as the second run is what
    // allows exact equality.
    run (whole, wholeR, 3000);

    prepare (48000, 64);
    auto pieces = in, piecesR = in;
    run (pieces, piecesR, 64);
    EXPECT_EQ (whole, pieces);
}

TEST_F (DeltaFixture, ProcessingAllocatesNothing)
{
    prepare (48000, 256);
    for (int b = 0; b < 24; ++b)
    {
        // Cycles through eight types and five placements, with dynamics on every second band, so
        // many different processing paths run at once.
        snapshot.bands[(size_t) b] = band (b % 8, 100.0 + 400.0 * b, 4.0, 1.0, b % 5);
        snapshot.dynamics[(size_t) b].dynActive = (b % 2) == 0;
        snapshot.dynamics[(size_t) b].freq = 100.0 + 400.0 * b;
    }
    auto l = qb::test::noise (4096, 2, 0.5f), r = l;
    // Created after the buffers and prepare(), whose allocations are legitimate; from here on any
    // allocation counts, including those on mode changes and odd block sizes.
    qb::test::AllocationCounter counter;
    run (l, r, 256);
    engine->setGlobalDelta (true);
    engine->setAuditionBand (4);
    engine->setBandSoloSlot (6);
    run (l, r, 100);
    engine->setAuditionBand (-1);
    engine->setBandSoloSlot (-1);
    run (l, r, 256);
    EXPECT_EQ (counter.count(), 0u);
}

TEST_F (DeltaFixture, DenormalFlushingIsScopedToProcessing)
{
    // Flushing is a mode of the calling thread's floating-point unit, so it is switched off first
    // to reveal whether prepare() or process() leaves it on for the caller.
    juce::FloatVectorOperations::disableDenormalisedNumberSupport (false);
    ASSERT_FALSE (juce::FloatVectorOperations::areDenormalsDisabled());
    prepare();
    EXPECT_FALSE (juce::FloatVectorOperations::areDenormalsDisabled());
    snapshot.bands[0] = band (qb::Bell, 1000, 6, 1.0);
    auto l = qb::test::noise (1024, 1, 0.5f), r = l;
    run (l, r);
    EXPECT_FALSE (juce::FloatVectorOperations::areDenormalsDisabled());
}
