// The response curve model against the audio path's own filter designs. Parameters are set on a
// real EQ processor's source and read back through its real-time readers, as the curve view does.

#include "modules/eq/ui/ResponseCurveModel.h"
#include "modules/eq/FilterDesign.h"
#include "modules/eq/RawParams.h"
#include "tests/modules/eq/ui/EqUiFixture.h"
#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <cmath>

using qb::ui::model::ResponseCurveModel;

namespace
{
// Parameters are set on the processor and read back into one model, which every update refills in
// place. update returns a reference to that model, so a test that compares two states must copy
// the first result before it updates again.
class ResponseCurveModelTest : public qb::eqtest::EqUiTest
{
protected:
    /** The model refilled from the processor's readers, looked up by identifier. */
    ResponseCurveModel& update (double rate = 48000.0, const float* offsets = nullptr)
    {
        // Each identifier is resolved to its reader and read at once, so this path does a lookup
        // for every value. A null offsets pointer means that no offsets are added.
        model.update ([this] (const juce::String& id) { return processor->rawParameterForControl (id)(); },
                      rate, offsets);
        return model;
    }

    // Distance is measured as a ratio, so 500 Hz and 2000 Hz are equally far from 1000 Hz. The
    // strict comparison keeps the lower index when two points tie.
    static int nearestPoint (double hz, double rate)
    {
        int best = 0;
        for (int i = 1; i < ResponseCurveModel::kPoints; ++i)
            if (std::abs (std::log (ResponseCurveModel::gridFrequency (i, rate) / hz)) <
                std::abs (std::log (ResponseCurveModel::gridFrequency (best, rate) / hz)))
                best = i;
        return best;
    }

    static float maxAbs (const std::array<float, ResponseCurveModel::kPoints>& row)
    {
        float m = 0.0f;
        for (const float v : row)
            m = std::max (m, std::abs (v));
        return m;
    }

    ResponseCurveModel model;
};

TEST_F (ResponseCurveModelTest, AllBandsOffIsFlatEverywhere)
{
    // Fill the arrays with something first, so a stale row would show.
    makeBand (0, qb::Bell, 1000.0f, 6.0f);
    update();
    setBand (0, "active", 0.0f);

    const auto& m = update();
    EXPECT_EQ (maxAbs (m.totalDb), 0.0f);
    for (int b = 0; b < ResponseCurveModel::kBands; ++b)
    {
        EXPECT_FALSE (m.bandActive[(size_t) b]);
        EXPECT_EQ (maxAbs (m.bandDb[(size_t) b]), 0.0f) << "band " << b;
    }
}

// With one active band the other rows add exactly 0, so the sum can be compared for equality. The
// peak itself has a tolerance because the grid need not contain 1000 Hz exactly.
TEST_F (ResponseCurveModelTest, OneBellPeaksAtItsGainAndIsTheSum)
{
    makeBand (3, qb::Bell, 1000.0f, 6.0f);
    setBand (3, "q", 1.0f);
    const auto& m = update();

    const int i = nearestPoint (1000.0, 48000.0);
    EXPECT_NEAR (m.bandDb[3][(size_t) i], 6.0f, 0.01f);
    EXPECT_EQ (*std::max_element (m.bandDb[3].begin(), m.bandDb[3].end()), m.bandDb[3][(size_t) i]);
    EXPECT_EQ (m.totalDb, m.bandDb[3]);
    EXPECT_TRUE (m.bandActive[3]);
}

// Bell, shelf and tilt curves come from their gain, so a scale of 0 flattens them. High-pass,
// low-pass, notch and band-pass rows must stay identical bit for bit, even though those bands are
// also given 9 dB.
TEST_F (ResponseCurveModelTest, GainScaleZeroFlattensOnlyTheGainTypes)
{
    struct Case
    {
        int type;
        bool flatAtZeroScale;
    };
    const Case cases[] = {{qb::Bell, true},      {qb::LowShelf, true},  {qb::HighShelf, true},
                          {qb::TiltShelf, true}, {qb::HighPass, false}, {qb::LowPass, false},
                          {qb::Notch, false},    {qb::BandPass, false}};

    for (int b = 0; b < (int) std::size (cases); ++b)
        makeBand (b, cases[b].type, 300.0f * (float) (b + 1), 9.0f);

    // This is a copy on purpose. The next update overwrites the same model, and a reference here
    // would compare the rows with themselves.
    const auto full = update();
    setParam ("gain_scale", 0.0f);
    const auto& none = update();

    for (int b = 0; b < (int) std::size (cases); ++b)
    {
        SCOPED_TRACE (qb::plugin::kFilterTypeChoices[cases[b].type]);
        if (cases[b].flatAtZeroScale)
        {
            EXPECT_LT (maxAbs (none.bandDb[(size_t) b]), 1.0e-4f);
            // This shows that the row had a curve to lose, so the flat result above is not met by
            // a band that never drew anything.
            EXPECT_GT (maxAbs (full.bandDb[(size_t) b]), 3.0f);
        }
        else
        {
            EXPECT_EQ (none.bandDb[(size_t) b], full.bandDb[(size_t) b]);
        }
    }
}

// The top is 95 % of half the sample rate, limited to 30 kHz: 44100 / 2 × 0.95 = 20947.5 and 48000
// / 2 × 0.95 = 22800, while 96000 would give 45600 and is capped.
TEST_F (ResponseCurveModelTest, GridRunsFromTenHertzToTheTopFrequencyOfTheRate)
{
    EXPECT_DOUBLE_EQ (ResponseCurveModel::gridFrequency (0, 48000.0), 10.0);
    EXPECT_NEAR (ResponseCurveModel::gridFrequency (1023, 96000.0), 30000.0, 1.0e-6);
    EXPECT_NEAR (ResponseCurveModel::gridFrequency (1023, 44100.0), 20947.5, 1.0e-6);
    EXPECT_NEAR (ResponseCurveModel::gridFrequency (1023, 48000.0), 22800.0, 1.0e-6);
}

// bandActive follows the active parameter alone. Bypass flattens the row and takes it out of the
// sum, but the band still counts as active.
TEST_F (ResponseCurveModelTest, BypassedBandIsActiveButFlat)
{
    makeBand (5, qb::Bell, 2000.0f, 12.0f);
    setBand (5, "bypass", 1.0f);
    const auto& m = update();
    EXPECT_TRUE (m.bandActive[5]);
    EXPECT_EQ (maxAbs (m.bandDb[5]), 0.0f);
    EXPECT_EQ (maxAbs (m.totalDb), 0.0f);
}

TEST_F (ResponseCurveModelTest, OffsetsAddToTheBandGainAfterProportionalQ)
{
    makeBand (2, qb::Bell, 1000.0f, 0.0f);
    float offsets[24] = {};
    offsets[2] = -4.0f;
    const auto& m = update (48000.0, offsets);
    // The band's own gain is 0 dB, so the whole depth at 1000 Hz comes from the offset: 0 + (-4) =
    // -4.
    EXPECT_NEAR (m.bandDb[2][(size_t) nearestPoint (1000.0, 48000.0)], -4.0f, 0.01f);

    // The Q is the one of the band without the offset: the same curve as a −4 dB band designed
    // with the Q that proportional Q gives at 0 dB.
    qb::BandState state;
    state.active = true;
    state.freq = 1000.0;
    state.gain = -4.0;
    // The gain passed here is 0.0 and not -4.0. A model that added the offset before working out
    // proportional Q would arrive at a different width.
    state.q = qb::plugin::effectiveQ (qb::Bell, 0.7071, true, 0.0, 1.0);
    qb::BandCoeffs coeffs;
    qb::designBand (state, 48000.0, 1.0, coeffs);
    // At its centre a bell is as high as its gain whatever its Q, so a wrong Q shows only at a
    // point away from the centre.
    const double f = ResponseCurveModel::gridFrequency (300, 48000.0);
    EXPECT_NEAR (m.bandDb[2][300], 20.0 * std::log10 (std::abs (qb::bandResponse (coeffs, f, 48000.0))),
                 1.0e-4);
}

// Each case fills a snapshot by hand and skips the parameters, so the model's rows are compared
// directly with designBand and bandResponse for the same band at the same rate.
TEST_F (ResponseCurveModelTest, RowsEqualTheAudioPathsDesignsWithinATenThousandthOfADecibel)
{
    struct Case
    {
        const char* label;
        int type;
        float freq, gain, q, shape, slope;
        double rate;
    };
    const Case cases[] = {
        {"steep bell near 10 Hz at 96 kHz", qb::Bell, 12.0f, 12.0f, 4.0f, 0.5f, 96.0f, 96000.0},
        {"steep bell high at 44.1 kHz", qb::Bell, 15000.0f, -18.0f, 2.0f, 0.5f, 72.0f, 44100.0},
        {"low shelf", qb::LowShelf, 120.0f, 8.0f, 0.7f, 0.2f, 12.0f, 48000.0},
        {"high shelf", qb::HighShelf, 6000.0f, -10.0f, 0.7f, 0.9f, 12.0f, 48000.0},
        {"96 dB/oct high-pass at 10 Hz", qb::HighPass, 10.0f, 0.0f, 0.7071f, 0.5f, 96.0f, 96000.0},
        {"96 dB/oct low-pass near the top", qb::LowPass, 18000.0f, 0.0f, 3.0f, 0.5f, 96.0f, 44100.0},
        {"notch", qb::Notch, 700.0f, 0.0f, 8.0f, 0.5f, 12.0f, 48000.0},
        {"band-pass", qb::BandPass, 2500.0f, 0.0f, 1.5f, 0.5f, 48.0f, 48000.0},
        {"tilt", qb::TiltShelf, 900.0f, 7.0f, 0.7f, 0.6f, 12.0f, 96000.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        qb::Snapshot snap;
        auto& band = snap.bands[0];
        band.active = true;
        band.type = c.type;
        band.freq = c.freq;
        band.gain = c.gain;
        band.q = c.q;
        band.shape = c.shape;
        band.slope = c.slope;
        model.update (snap, c.rate, nullptr);

        qb::BandCoeffs coeffs;
        qb::designBand (band, c.rate, 1.0, coeffs);
        double worst = 0.0;
        for (int i = 0; i < ResponseCurveModel::kPoints; ++i)
        {
            const double f = ResponseCurveModel::gridFrequency (i, c.rate);
            // The floor keeps the logarithm finite where a response reaches zero, as in a notch.
            // It corresponds to 20 × log10 (1e-12) = -240 dB.
            const double expected =
                20.0 * std::log10 (std::max (1.0e-12, std::abs (qb::bandResponse (coeffs, f, c.rate))));
            // Only the largest error of the row is kept, so a bad case reports one figure and not
            // one failure for each grid point.
            worst = std::max (worst, std::abs ((double) model.bandDb[0][(size_t) i] - expected));
        }
        EXPECT_LT (worst, 1.0e-4);
    }
}

TEST_F (ResponseCurveModelTest, ResolvedReadersGiveTheSameCurvesWithoutAllocating)
{
    for (int b = 0; b < 24; ++b)
    {
        // The types alternate between bell, high shelf and high-pass, frequencies run from 20 to
        // 480 Hz and gains repeat from -3 to 3 dB, so all 24 bands have something to compute.
        makeBand (b, b % 3 == 0 ? qb::Bell : (b % 3 == 1 ? qb::HighShelf : qb::HighPass),
                  20.0f * (float) (b + 1), (float) (b % 7) - 3.0f);
        setBand (b, "slope", 96.0f);
    }
    const auto byIdentifier = update();

    qb::plugin::RawParams reads;
    // The readers are looked up by identifier once and kept in reads, so later updates need no
    // strings or lookups.
    qb::plugin::cacheRawParams (
        [this] (const juce::String& id) { return processor->rawParameterForControl (id); }, reads);
    ResponseCurveModel resolved;
    resolved.update (reads, 48000.0, nullptr); // the grid is prepared here, once per rate

    // The counter starts after the first update, because preparing the grid for a new rate may
    // allocate. Only a repeated update at the same rate must not.
    qb::test::AllocationCounter counter;
    resolved.update (reads, 48000.0, nullptr);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (resolved.totalDb, byIdentifier.totalDb);
    EXPECT_EQ (resolved.bandDb, byIdentifier.bandDb);
}

} // namespace
