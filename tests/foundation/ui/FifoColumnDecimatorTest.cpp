// The FIFO-to-columns decimator: how much it pulls at a time, how samples fall into columns of a
// fixed span at any rate, the two ways lane A reduces, and what it does with bad samples.

#include "foundation/ui/FifoColumnDecimator.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace decimation = qb::ui::decimation;

namespace
{
/** Peak (lane A) and level (lane B), merged by maximum. */
struct Column
{
    float a = 0.0f, b = 0.0f;
    void merge (const Column& o)
    {
        a = std::max (a, o.a);
        b = std::max (b, o.b);
    }
    bool isBlank() const { return a <= 0.0f; }
};

using Decimator = qb::ui::FifoColumnDecimator<Column>;

/** Pushes `laneA` with lane B = −laneA into a FIFO prepared at `rate`, in blocks of 512. */
void push (qb::analysis::TwoLaneFifo& fifo, const std::vector<float>& laneA)
{
    std::vector<float> laneB (laneA.size());
    for (size_t i = 0; i < laneA.size(); ++i)
        laneB[i] = -laneA[i];
    for (size_t start = 0; start < laneA.size(); start += 512)
    {
        const auto n = (int) std::min<size_t> (512, laneA.size() - start);
        ASSERT_TRUE (fifo.push (laneA.data() + start, laneB.data() + start, n));
    }
}
} // namespace

TEST (FifoColumnDecimator, SizesFollowTheRateAndTheWidth)
{
    struct Row
    {
        double rate;
        int scratch;
    } rows[] = {{48000.0, 14400}, {44100.0, 13230}, {0.0, 14400}, {-5.0, 14400}, {500.0, 256}};
    for (const auto& r : rows)
        EXPECT_EQ (decimation::scratchSizeFor (r.rate), r.scratch) << r.rate;
    EXPECT_EQ (decimation::displayRate (0.0), 48000.0);

    struct Width
    {
        int width, columns;
    } widths[] = {{-1, 100}, {60, 100}, {400, 400}, {2000, 2000}, {3000, 2000}};
    for (const auto& w : widths)
        EXPECT_EQ (decimation::columnCountFor (w.width), w.columns) << w.width;
}

TEST (FifoColumnDecimator, DrainsEverythingWaitingIntoColumnsOfTheSpan)
{
    qb::analysis::TwoLaneFifo fifo;
    fifo.prepare (48000.0);
    Decimator d (0.0f, 0.0f, 400, 4.0, decimation::LaneA::absolutePeak);

    // 2 s, more than the 0.3 s scratch: several pulls. A spike in sample 1000 lands in column 2 of
    // 480 samples.
    std::vector<float> signal (96000, 0.001f);
    signal[1000] = -0.8f;
    push (fifo, signal);
    EXPECT_EQ (d.drain (fifo, 48000.0), 96000);
    EXPECT_EQ (fifo.numReady(), 0);
    const auto& columns = d.columns();
    EXPECT_EQ (columns.completedColumns(), 200u);
    EXPECT_EQ (columns[columns.size() - 1 - 198].a, 0.8f); // the 3rd column completed (index 2 of 200)
    EXPECT_EQ (columns[columns.size() - 1 - 199].a, 0.001f);
    EXPECT_EQ (columns[columns.size() - 1 - 198].b, 0.8f); // lane B (−lane A) by maximum
    EXPECT_EQ (columns[columns.size() - 1 - 199].b, 0.0f); // −0.001 is below lane B's floor
    EXPECT_EQ (columns[0].a, 0.0f);
    EXPECT_EQ (d.drain (fifo, 48000.0), 0);

    // At 44.1 kHz the same span: 441 samples a column.
    Decimator slower (0.0f, 0.0f, 400, 4.0, decimation::LaneA::absolutePeak);
    fifo.prepare (44100.0);
    push (fifo, std::vector<float> (4410, 0.5f));
    slower.drain (fifo, 44100.0);
    EXPECT_EQ (slower.columns().completedColumns(), 10u);
    EXPECT_NEAR (slower.columns().filled(), 0.0, 1e-12);
}

TEST (FifoColumnDecimator, LaneAReducesToTheLargestValueOrMagnitudeAndPassesOverNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> a{-40.0f, nan, -70.0f, -12.0f, -55.0f};
    const std::vector<float> b{-60.0f, -20.0f, nan, -30.0f, -61.0f};
    const auto levels =
        decimation::reduceRun (a.data(), b.data(), 5, decimation::LaneA::maximum, -60.0f, -60.0f);
    EXPECT_EQ (levels.a, -12.0f);
    EXPECT_EQ (levels.b, -20.0f);
    const auto peaks =
        decimation::reduceRun (a.data(), b.data(), 5, decimation::LaneA::absolutePeak, 0.0f, -60.0f);
    EXPECT_EQ (peaks.a, 70.0f);
    const auto empty =
        decimation::reduceRun (a.data(), b.data(), 0, decimation::LaneA::maximum, -60.0f, -50.0f);
    EXPECT_EQ (empty.a, -60.0f);
    EXPECT_EQ (empty.b, -50.0f);

    // Floors are where a column's maxima start: levels below them do not show.
    Decimator gate (-60.0f, -60.0f, 100, 4.0, decimation::LaneA::maximum);
    const std::vector<float> quiet (1920, -80.0f);
    gate.add (quiet.data(), quiet.data(), 1920, 48000.0);
    EXPECT_EQ (gate.columns()[99].a, -60.0f);
    EXPECT_EQ (gate.columns()[98].a, -60.0f);
}

TEST (FifoColumnDecimator, ASampleStraddlingAColumnBoundaryCountsInBoth)
{
    // 3 columns over 1 s at 1000 Hz: 333.33 samples each. Sample 333 straddles the first boundary.
    Decimator d (0.0f, 0.0f, 3, 1.0, decimation::LaneA::absolutePeak);
    std::vector<float> signal (400, 0.0f);
    signal[333] = 0.5f;
    d.add (signal.data(), signal.data(), 400, 1000.0);
    EXPECT_EQ (d.columns().completedColumns(), 1u);
    EXPECT_EQ (d.columns()[1].a, 0.5f); // the completed column
    EXPECT_EQ (d.columns()[2].a, 0.5f); // and the one being filled
}
