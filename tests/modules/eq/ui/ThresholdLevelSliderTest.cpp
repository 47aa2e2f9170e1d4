// The threshold bar on a real EQ processor: position → threshold, the automatic threshold
// switched off by a press, and one host gesture per drag that always ends.

#include "modules/eq/ui/ThresholdLevelSlider.h"

#include "foundation/ui/MacModifiers.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/modules/eq/ui/EqUiFixture.h"

using qb::ui::ThresholdLevelSlider;

namespace
{
// The slider is 8 wide and 120 high and starts on band 2. Band 3 exists so that tests can move it
// to another target in the middle of a drag. The press, drag and release helpers work down the
// middle of the bar and vary only the height.
class ThresholdLevelSliderTest : public qb::eqtest::EqUiTest
{
protected:
    void SetUp() override
    {
        EqUiTest::SetUp();
        makeBand (2, qb::Bell, 1000.0f, 6.0f);
        makeBand (3, qb::Bell, 3000.0f, 6.0f);
        slider = std::make_unique<ThresholdLevelSlider> (theme);
        slider->setBounds (0, 0, 8, 120);
        slider->setTarget (processor.get(), 2);
        // The bands above are set up through parameters as well, so the record is cleared to let
        // each test count gestures from zero.
        gestures.clear();
    }

    void press (float y)
    {
        slider->mouseDown (qb::test::mouseEventOn (*slider, {}, 1, false, juce::Point{4.0f, y}));
    }
    void drag (float y)
    {
        slider->mouseDrag (qb::test::mouseEventOn (*slider, {}, 1, true, juce::Point{4.0f, y}));
    }
    void release (float y)
    {
        slider->mouseUp (qb::test::mouseEventOn (*slider, {}, 1, true, juce::Point{4.0f, y}));
    }

    std::unique_ptr<ThresholdLevelSlider> slider;
};

// The top edge is 0 dB and the bottom -60, half a decibel per pixel at this height, so y = 30
// gives -15. Positions beyond either end are held at that end.
TEST_F (ThresholdLevelSliderTest, PositionsMapOntoTheSixtyDecibelScale)
{
    struct Case
    {
        float y, threshold;
    };
    for (const auto c : {Case{60.0f, -30.0f}, Case{0.0f, 0.0f}, Case{-20.0f, 0.0f}, Case{120.0f, -60.0f},
                         Case{200.0f, -60.0f}, Case{30.0f, -15.0f}})
    {
        SCOPED_TRACE (c.y);
        press (c.y);
        release (c.y);
        EXPECT_NEAR (band (2, "dyn_threshold"), c.threshold, 1.0e-3f);
    }
    // A bar without height has no scale to divide by, so it answers with the lowest threshold.
    EXPECT_EQ (ThresholdLevelSlider::thresholdForY (10.0f, 0.0f), -60.0f);
}

TEST_F (ThresholdLevelSliderTest, APressTurnsTheAutomaticThresholdOffInAGestureOfItsOwn)
{
    ASSERT_EQ (band (2, "dyn_auto"), 1.0f); // the default
    press (60.0f);
    EXPECT_EQ (band (2, "dyn_auto"), 0.0f);
    // The automatic switch begins and ends its own gesture within the press, while the threshold's
    // stays open until release. Both drags below must fall inside that one gesture.
    EXPECT_EQ (gestures.of ("b02_dyn_auto"), std::make_pair (1, 1));
    EXPECT_EQ (gestures.of ("b02_dyn_threshold"), std::make_pair (1, 0)); // open for the drag

    drag (30.0f);
    drag (90.0f);
    release (90.0f);
    EXPECT_EQ (gestures.of ("b02_dyn_threshold"), std::make_pair (1, 1));
    // Only the last position counts: y = 90 is -90 / 2 = -45 dB.
    EXPECT_NEAR (band (2, "dyn_threshold"), -45.0f, 1.0e-3f);
    EXPECT_EQ (gestures.writesOutside, 0);
    EXPECT_FALSE (slider->isDragging());
}

TEST_F (ThresholdLevelSliderTest, AnOpenGestureEndsOnItsOwnBandWhenRebindingHidingOrDestroying)
{
    press (60.0f);
    // The count is kept to show that rebinding during a drag adds exactly one copy of the source.
    const int flushes = source.copies;
    slider->setTarget (processor.get(), 3);
    EXPECT_EQ (gestures.of ("b02_dyn_threshold"), std::make_pair (1, 1));
    EXPECT_EQ (gestures.of ("b03_dyn_threshold"), std::make_pair (0, 0));
    EXPECT_EQ (source.copies, flushes + 1);
    drag (0.0f); // nothing: the drag ended with the rebinding
    // Band 3 still has its default. Had the old drag carried over, y = 0 would have set it to 0
    // dB.
    EXPECT_NEAR (band (3, "dyn_threshold"), -30.0f, 1.0e-3f);

    // Hiding only has an effect on a visible component, so the slider is shown before the press.
    slider->setVisible (true);
    press (60.0f);
    slider->setVisible (false);
    EXPECT_EQ (gestures.of ("b03_dyn_threshold"), std::make_pair (1, 1));

    press (30.0f);
    slider.reset();
    // This is the second gesture on band 3, after the one that hiding closed. Destroying the
    // slider has to end it without a mouseUp.
    EXPECT_EQ (gestures.of ("b03_dyn_threshold"), std::make_pair (2, 2));
    EXPECT_TRUE (gestures.allClosed());
}

// The three presses cover a band of -1, a null processor with a valid band, and a disabled slider
// with a valid target. None may open a gesture, since no release is sent to close it.
TEST_F (ThresholdLevelSliderTest, WithoutABandOrWhenDisabledTheMouseDoesNothing)
{
    slider->setTarget (processor.get(), -1);
    press (10.0f);
    slider->setTarget (nullptr, 2);
    press (10.0f);
    slider->setTarget (processor.get(), 2);
    slider->setEnabled (false);
    press (10.0f);
    EXPECT_EQ (gestures.begins, 0);
    EXPECT_EQ (band (2, "dyn_threshold"), -30.0f);
}

TEST_F (ThresholdLevelSliderTest, EveryResetPressSetsTheDefaultThresholdAndTheWheelAdjustsLikeADrag)
{
    const auto left = juce::ModifierKeys::leftButtonModifier;
    for (const auto& press : qb::test::kResetPresses)
    {
        SCOPED_TRACE (press.name);
        // Both parameters start away from the expected result, so each kind of press has to change
        // the two of them.
        setBand (2, "dyn_auto", 1.0f);
        setBand (2, "dyn_threshold", -50.0f);
        gestures.clear();
        const juce::Point at{4.0f, 12.0f}; // −6 dB, where a plain press would land
        // A double click is sent as JUCE delivers it, as two press and release pairs followed by
        // mouseDoubleClick. Its first press may move the threshold like a plain one, and the reset
        // must still win.
        for (int click = 1; click <= press.clicks; ++click)
        {
            slider->mouseDown (
                qb::test::mouseEventOn (*slider, press.keys.withFlags (left), click, false, at));
            if (press.clicks == 1) // the drag after a reset click moves nothing
                slider->mouseDrag (qb::test::mouseEventOn (*slider, press.keys.withFlags (left), 1, true,
                                                           juce::Point{4.0f, 100.0f}));
            slider->mouseUp (qb::test::mouseEventOn (*slider, press.keys, click, false, at));
        }
        if (press.clicks == 2)
            slider->mouseDoubleClick (
                qb::test::mouseEventOn (*slider, press.keys.withFlags (left), 2, false, at));
        EXPECT_NEAR (band (2, "dyn_threshold"), -30.0f, 1.0e-3f) << "the parameter's own default";
        EXPECT_EQ (band (2, "dyn_auto"), 0.0f) << "the line it resets is shown";
        EXPECT_EQ (gestures.begins, gestures.ends);
        EXPECT_EQ (gestures.writesOutside, 0);
    }

    // A wheel turn that starts on the bar moves the threshold by 0.15 of its span per unit.
    setBand (2, "dyn_auto", 1.0f);
    setBand (2, "dyn_threshold", -45.0f);
    gestures.clear();
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = 0.25f;
    slider->mouseWheelMove (qb::test::mouseEventOn (*slider, {}, 1, false, juce::Point{4.0f, 60.0f}), wheel);
    // 0.25 × 0.15 × 60 is 2.25 dB, so the expected value is -42.75, with some tolerance.
    EXPECT_NEAR (band (2, "dyn_threshold"), -45.0f + 0.25f * 0.15f * 60.0f, 0.6f);
    EXPECT_EQ (band (2, "dyn_auto"), 0.0f);
    EXPECT_EQ (gestures.begins, gestures.ends);
    EXPECT_EQ (gestures.writesOutside, 0);
    EXPECT_TRUE (slider->getTooltip().endsWithIgnoreCase (
        "drag or scroll to adjust; double click, " + qb::ui::optionKeyName() + " + click or " +
        qb::ui::commandKeyName() + " + click to reset to default."))
        << slider->getTooltip();
}

TEST_F (ThresholdLevelSliderTest, DrawsTheDetectorLevelAndTheManualThresholdLine)
{
    // The processor reports −120 dB for a band whose detector has not run: no fill at all.
    setBand (2, "dyn_auto", 1.0f);
    auto image = qb::test::paintComponent (*slider);
    EXPECT_EQ (qb::test::countInked (image, {0, 0, 8, 120}, 150), 0); // the track alone is faint

    setBand (2, "dyn_auto", 0.0f);
    setBand (2, "dyn_threshold", -30.0f);
    // refreshLevel returns whether there is something new to draw, so the second call below, with
    // nothing changed, must return false.
    EXPECT_TRUE (slider->refreshLevel());
    image = qb::test::paintComponent (*slider);
    // -30 dB lies at y = 60, so the line must ink more than half of the 16 pixels in these two
    // rows.
    EXPECT_GT (qb::test::countInked (image, {0, 59, 8, 2}, 150), 8); // the line at −30 dB
    EXPECT_FALSE (slider->refreshLevel());                           // nothing moved since
}

} // namespace
