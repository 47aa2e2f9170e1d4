// The band gesture controller on a real EQ processor: every value it writes must arrive as one
// complete host gesture (begin, value, end) on the processor's parameter objects.

#include "modules/eq/ui/GestureController.h"
#include "tests/modules/eq/ui/EqUiFixture.h"

#include <cmath>

using qb::ui::model::GestureController;

namespace
{
// Drives the controller directly with pixel positions and reads the result back from the
// processor's parameters. The gesture log listens on the same parameters, so one call can be
// checked both for the value it left and for the host gestures around it.
class GestureControllerTest : public qb::eqtest::EqUiTest
{
protected:
    void SetUp() override
    {
        // The base prepares the processor at 48 kHz, the same rate the coordinates get below.
        EqUiTest::SetUp();
        // Some tests pass raw pixels instead of going through xFor and yFor, so these bounds and
        // the dB range are part of their expectations: y 0 has to mean +24 dB.
        controller.coords.bounds = {0.0f, 0.0f, 1000.0f, 400.0f};
        controller.coords.sampleRate = 48000.0;
        controller.coords.topDb = 24.0f;
        controller.coords.bottomDb = -24.0f;
        gestures.clear();
    }

    // Both helpers ask the controller's own coordinates, so a test can name a point in Hz and dB
    // and the controller maps it back with the same scale.
    float xFor (double hz) const { return controller.coords.xForFrequency (hz); }
    float yFor (float db) const { return controller.coords.yForDb (db); }

    /** Every write was inside a gesture, every gesture ended, and there were `n` of them. */
    void expectCompleteGestures (int n)
    {
        EXPECT_EQ (gestures.begins, n);
        EXPECT_EQ (gestures.ends, n);
        // setBand and makeBand write without a gesture and would be counted here, so a test clears
        // the log after its setup and before the edits it measures.
        EXPECT_EQ (gestures.writesOutside, 0);
        // Equal totals are not enough: two begins on one parameter and two ends on another would
        // balance, while the depth per parameter would not.
        EXPECT_TRUE (gestures.allClosed());
    }

    // Being a member of the derived class, it is built after the base's processor and destroyed
    // before it.
    GestureController controller{*processor};
};

// The cases build on each other: no band is removed between them, so each creation has to take the
// next free index, 0, 1 and then 2.
TEST_F (GestureControllerTest, DoubleClickOnEmptySpaceCreatesTheBandTheSpotCallsFor)
{
    struct Case
    {
        const char* label;
        juce::Point<float> at;
        int type;
        float freq, gain;
    };
    // The first two points lie in the upper half of the view, yet the pass filters expect gain 0:
    // only the bell takes its level from the height of the click.
    const Case cases[] = {
        {"left edge: a high-pass at 10 Hz", {0.0f, 100.0f}, qb::HighPass, 10.0f, 0.0f},
        {"at 20 kHz: a low-pass", {0.0f, 50.0f}, qb::LowPass, 20000.0f, 0.0f},
        {"1 kHz at the top: a bell at the top level", {0.0f, 0.0f}, qb::Bell, 1000.0f, 24.0f},
    };

    int expectedBand = 0;
    for (auto c : cases)
    {
        SCOPED_TRACE (c.label);
        // Only the 10 Hz case keeps its literal x of 0, the left edge. The others get their x from
        // the expected frequency, which is why the loop works on a copy of each case.
        if (c.freq > 10.0f)
            c.at.x = xFor (c.freq);
        gestures.clear();
        const int flushesBefore = source.copies;

        EXPECT_EQ (controller.doubleClickEmpty (c.at), expectedBand);
        EXPECT_EQ ((int) band (expectedBand, "type"), c.type);
        EXPECT_NEAR (band (expectedBand, "freq"), c.freq, c.freq * 1.0e-4f);
        EXPECT_NEAR (band (expectedBand, "gain"), c.gain, 1.0e-4f);
        EXPECT_EQ (band (expectedBand, "active"), 1.0f);
        EXPECT_EQ (controller.selectedBand(), expectedBand);
        expectCompleteGestures (4); // type, freq, gain, active
        // The four parameter writes of one creation must share a single state flush.
        EXPECT_EQ (source.copies, flushesBefore + 1);
        EXPECT_FALSE (controller.isGestureOpen());
        ++expectedBand;
    }
}

TEST_F (GestureControllerTest, CreationAndDuplicationFailWhenEveryBandIsActive)
{
    for (int b = 0; b < 24; ++b)
        setBand (b, "active", 1.0f);
    // A selection made beforehand shows that a refused creation or duplication leaves it as it
    // was.
    controller.setSelectedBand (4);
    gestures.clear();

    EXPECT_EQ (controller.doubleClickEmpty ({500.0f, 200.0f}), -1);
    EXPECT_EQ (controller.optionDragDuplicate (4, {500.0f, 200.0f}), -1);
    EXPECT_EQ (gestures.begins, 0);
    EXPECT_EQ (gestures.writesOutside, 0);
    EXPECT_EQ (controller.selectedBand(), 4);
}

// In equal ratios a plain nudge is 2^(1/12), about 1.0595, and a fine one 2^(1/120), about 1.0058,
// so 12 and 120 of them both turn 1000 Hz into 2000 Hz.
TEST_F (GestureControllerTest, TwelveNudgesMakeAnOctaveAndShiftTakesTenTimesAsMany)
{
    makeBand (0, qb::Bell, 1000.0f);
    makeBand (1, qb::Bell, 1000.0f);
    gestures.clear();

    for (int i = 0; i < 12; ++i)
        controller.nudgeFrequency (0, true, false);
    for (int i = 0; i < 120; ++i)
        controller.nudgeFrequency (1, true, true);

    EXPECT_NEAR (band (0, "freq"), 2000.0f, 0.5f);
    EXPECT_NEAR (band (1, "freq"), 2000.0f, 0.5f);
    // One gesture for each nudge: 12 plain and 120 fine. The downward nudges come after this check
    // and are not part of the count.
    expectCompleteGestures (132);

    for (int i = 0; i < 12; ++i)
        controller.nudgeFrequency (0, false, false);
    EXPECT_NEAR (band (0, "freq"), 1000.0f, 0.5f);
}

TEST_F (GestureControllerTest, GainEditsLeaveBandsWithoutGainAlone)
{
    makeBand (0, qb::HighPass, 100.0f, 5.0f); // a gain left over from when it was a bell
    makeBand (1, qb::TiltShelf, 800.0f, 5.0f);
    gestures.clear();

    controller.nudgeGain (0, true, false);
    controller.resetNodeGain (0);
    controller.invertGain (0);
    EXPECT_EQ (band (0, "gain"), 5.0f);
    EXPECT_EQ (gestures.begins, 0);
    // A refused edit must not cost a state flush either. The counter runs from construction, so
    // the setup must not have caused one.
    EXPECT_EQ (source.copies, 0);

    // The tilt shelf does have a gain: a nudge adds 0.5 dB (5 to 5.5), inverting gives -5.5 and
    // the reset gives 0, with one gesture each.
    controller.nudgeGain (1, true, false);
    EXPECT_NEAR (band (1, "gain"), 5.5f, 1.0e-5f);
    controller.invertGain (1);
    EXPECT_NEAR (band (1, "gain"), -5.5f, 1.0e-5f);
    controller.resetNodeGain (1);
    EXPECT_EQ (band (1, "gain"), 0.0f);
    expectCompleteGestures (3);
}

TEST_F (GestureControllerTest, RangeDragEndingNearZeroSwitchesDynamicsOff)
{
    struct Case
    {
        const char* label;
        float dragToDb; // pointer level change over the drag
        float range;
        bool dynamicsOn;
    };
    const Case cases[] = {
        {"ends at 0.4 dB: off at range 0", 0.4f, 0.0f, false},
        {"ends at -0.4 dB: off at range 0", -0.4f, 0.0f, false},
        {"ends at -6 dB: on", -6.0f, -6.0f, true},
    };
    makeBand (0, qb::Bell, 1000.0f, 3.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        setBand (0, "dyn_range", 0.0f);
        // Dynamics start in the opposite state to the expected one, so a drag that never writes
        // the switch fails the case.
        setBand (0, "dyn_active", c.dynamicsOn ? 0.0f : 1.0f);
        gestures.clear();

        // The drag starts on the 0 dB line with a range of 0, so the level under the pointer is
        // also the requested range: -6 dB gives -6, while 0.4 dB either way must end at 0.
        const float y0 = yFor (0.0f);
        controller.beginRangeDrag (0, {100.0f, y0});
        controller.dragRange (0, {100.0f, yFor (c.dragToDb)}, false);
        EXPECT_TRUE (controller.isGestureOpen());
        controller.endRangeDrag (0);

        EXPECT_NEAR (band (0, "dyn_range"), c.range, 1.0e-3f);
        EXPECT_EQ (band (0, "dyn_active"), c.dynamicsOn ? 1.0f : 0.0f);
        EXPECT_FALSE (controller.isGestureOpen());
        EXPECT_EQ (gestures.writesOutside, 0);
        EXPECT_TRUE (gestures.allClosed());
    }
}

TEST_F (GestureControllerTest, ShiftDragMovesATenthOfTheWayFromTheGestureStart)
{
    makeBand (0, qb::Bell, 1000.0f, 0.0f);
    gestures.clear();
    // This sets the start point the drags are measured from. It adds no host gesture of its own,
    // as the count at the end shows.
    controller.beginGesture (0, "Drag");
    controller.dragNode (0, {xFor (4000.0), yFor (10.0f)}, true);
    controller.dragNode (0, {xFor (16000.0), yFor (20.0f)},
                         true); // measured from the start, not the last point

    // From 1000 to 16000 Hz is four octaves; a tenth of that is 0.4 octave, a factor of about
    // 1.32, so about 1320 Hz. The gain goes a tenth of the way from 0 to 20 dB, which is 2.
    EXPECT_NEAR (band (0, "freq"), 1000.0f * std::pow (16.0f, 0.1f), 0.5f);
    EXPECT_NEAR (band (0, "gain"), 2.0f, 1.0e-3f);

    // Without shift in the same gesture the band lands exactly under the pointer, with nothing
    // left over from the fine moves.
    controller.dragNode (0, {xFor (3000.0), yFor (-6.0f)}, false);
    EXPECT_NEAR (band (0, "freq"), 3000.0f, 0.5f);
    EXPECT_NEAR (band (0, "gain"), -6.0f, 1.0e-3f);
    controller.endGesture();
    // Three drags write frequency and gain, and each write is its own complete host gesture.
    expectCompleteGestures (6);
}

TEST_F (GestureControllerTest, SelectionByToggleAndLasso)
{
    controller.setSelectedBand (5);
    // Toggling a second band moves the single selection into the marked set, which is kept in
    // ascending order, and leaves no single selection.
    controller.toggleMultiSelection (3);
    EXPECT_EQ (controller.multiSelection(), (std::vector<int>{3, 5}));
    EXPECT_EQ (controller.selectedBand(), -1);

    // With one band left the set dissolves and that band becomes the single selection again.
    controller.toggleMultiSelection (3);
    EXPECT_EQ (controller.multiSelectionCount(), 0);
    EXPECT_EQ (controller.selectedBand(), 5);

    // The duplicate 2 is dropped, and so is 30, which is beyond the last band, 23.
    controller.setLassoSelection ({2, 2, 30, 7});
    EXPECT_EQ (controller.multiSelection(), (std::vector<int>{2, 7}));
    EXPECT_EQ (controller.selectedBand(), -1);

    // Only 9 survives the same filtering, so it becomes a single selection and not a set of one.
    controller.setLassoSelection ({-1, 9, 9});
    EXPECT_EQ (controller.multiSelectionCount(), 0);
    EXPECT_EQ (controller.selectedBand(), 9);

    controller.setLassoSelection ({});
    EXPECT_EQ (controller.selectedBand(), -1);
}

TEST_F (GestureControllerTest, MultiDragKeepsRatiosAndDistancesAndDeleteTakesAllMarked)
{
    makeBand (1, qb::Bell, 200.0f, 2.0f);
    makeBand (4, qb::Bell, 800.0f, -3.0f);
    makeBand (6, qb::HighPass, 50.0f, 0.0f);
    controller.setLassoSelection ({1, 4, 6});
    gestures.clear();

    // Band 4 is the anchor: its move from 800 to 1600 Hz and from -3 to 1 dB sets the ratio and
    // the offset for the others, so band 1 goes from 200 to 400 Hz and from 2 to 6 dB.
    controller.beginMultiDrag (4);
    controller.dragMultiSelected ({xFor (1600.0), yFor (1.0f)}, false); // anchor: ×2, +4 dB
    controller.endGesture();

    EXPECT_NEAR (band (1, "freq"), 400.0f, 0.2f);
    EXPECT_NEAR (band (4, "freq"), 1600.0f, 0.5f);
    EXPECT_NEAR (band (6, "freq"), 100.0f, 0.1f);
    EXPECT_NEAR (band (1, "gain"), 6.0f, 1.0e-3f);
    EXPECT_NEAR (band (4, "gain"), 1.0f, 1.0e-3f);
    // The high-pass follows in frequency only; the 4 dB offset must not reach its unused gain.
    EXPECT_EQ (band (6, "gain"), 0.0f);
    expectCompleteGestures (5); // three frequencies, two gains

    controller.deleteSelected();
    for (int b : {1, 4, 6})
        EXPECT_EQ (band (b, "active"), 0.0f);
    EXPECT_EQ (controller.multiSelectionCount(), 0);
    EXPECT_EQ (controller.selectedBand(), -1);
}

TEST_F (GestureControllerTest, OptionDragDuplicatesTheBandUnderThePointer)
{
    makeBand (0, qb::Bell, 500.0f, 4.0f);
    makeBand (1, qb::Bell, 900.0f, 1.0f);
    setBand (0, "q", 3.0f);
    setBand (0, "slope", 48.0f);
    setBand (0, "placement", 3.0f);
    setBand (0, "dyn_active", 1.0f);
    gestures.clear();

    // Bands 0 and 1 are taken, so the copy goes to 2. Its frequency and gain come from the
    // pointer, not from the source's 500 Hz and 4 dB.
    const int copy = controller.optionDragDuplicate (0, {xFor (2000.0), yFor (-5.0f)});
    EXPECT_EQ (copy, 2);
    EXPECT_EQ (controller.selectedBand(), 2);
    EXPECT_EQ (band (2, "active"), 1.0f);
    EXPECT_NEAR (band (2, "q"), 3.0f, 1.0e-4f);
    EXPECT_EQ (band (2, "slope"), 48.0f);
    EXPECT_EQ (band (2, "placement"), 3.0f);
    EXPECT_EQ (band (2, "dyn_active"), 0.0f); // dynamics are not copied
    EXPECT_NEAR (band (2, "freq"), 2000.0f, 0.5f);
    EXPECT_NEAR (band (2, "gain"), -5.0f, 1.0e-3f);
    EXPECT_EQ (gestures.writesOutside, 0);
    EXPECT_TRUE (gestures.allClosed());
}

TEST_F (GestureControllerTest, BypassWheelAndOutOfRangeBands)
{
    makeBand (0, qb::Bell, 1000.0f);
    setBand (0, "q", 1.0f);
    gestures.clear();

    controller.toggleNodeBypass (0);
    EXPECT_EQ (band (0, "bypass"), 1.0f);
    controller.toggleNodeBypass (0);
    EXPECT_EQ (band (0, "bypass"), 0.0f);
    controller.wheelOverBand (0, 1.0f, false);
    // One wheel step multiplies q by e^0.2, so 1 becomes about 1.221.
    EXPECT_NEAR (band (0, "q"), std::exp (0.2f), 1.0e-3f);
    expectCompleteGestures (3);

    gestures.clear();
    // One below the first band, the first index past the last, and one far beyond: each call must
    // return without opening a gesture or marking anything.
    for (const int bad : {-1, 24, 100})
    {
        controller.nudgeFrequency (bad, true, false);
        controller.toggleNodeBypass (bad);
        controller.wheelOverBand (bad, 1.0f, false);
        controller.toggleMultiSelection (bad);
        controller.setBandParam (bad, "freq", 300.0f);
    }
    EXPECT_EQ (gestures.begins, 0);
    EXPECT_EQ (controller.multiSelectionCount(), 0);
}

} // namespace
