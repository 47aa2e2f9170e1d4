// The band dock on a real EQ processor: its layout at the natural size, the band control rules
// (rows by filter type, slope snaps, the one-click dynamics switch) and its callbacks.

#include "modules/eq/ui/BandDock.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/modules/eq/ui/EqUiFixture.h"

using qb::ui::BandDock;
using Id = qb::ui::BandDock::ButtonId;
namespace model = qb::ui::model;

namespace
{
// Builds a dock at its natural size of 932 by 64 on a processor with one Bell band at index 4. No
// band is shown until a test calls setShownBand. After that the dock picks up parameter changes
// when refresh is called, and the fixture's gesture record tells how each edit reached the
// parameters.
class BandDockTest : public qb::eqtest::EqUiTest
{
protected:
    void SetUp() override
    {
        EqUiTest::SetUp();
        dock = std::make_unique<BandDock> (*processor, theme);
        dock->setBounds (0, 0, 932, 64);
        makeBand (4, qb::Bell, 1000.0f, 3.0f);
        // Drops whatever making the band recorded, so a test counts only its own gestures.
        gestures.clear();
    }

    bool shown (juce::Component& c) const { return c.isVisible(); }

    std::unique_ptr<BandDock> dock;
};

TEST (BandControlRulesTest, SlopesSnapToTheStepsTheirTypeAllows)
{
    struct Case
    {
        double in, bell, other;
    };
    // The Bell column steps through 12, 24, 36, 48, 72 and 96, the other through multiples of 6
    // from 12 to 96. A value halfway goes up: 30 lies between 24 and 36 and gives 36, 60 lies
    // between 48 and 72 and gives 72, while 29.9 still gives 24. Values outside the range take the
    // nearer end.
    const Case cases[] = {
        {30.0, 36.0, 30.0}, {29.9, 24.0, 30.0}, {15.0, 12.0, 18.0}, {14.9, 12.0, 12.0}, {100.0, 96.0, 96.0},
        {60.0, 72.0, 60.0}, {5.0, 12.0, 12.0},  {48.0, 48.0, 48.0}, {84.0, 96.0, 84.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in);
        EXPECT_EQ (model::snapBellSlope (c.in), c.bell);
        EXPECT_EQ (model::snapSlope6 (c.in), c.other);
    }
    EXPECT_EQ (model::slopeSnapFor (qb::Bell), &model::snapBellSlope);
    EXPECT_EQ (model::slopeSnapFor (qb::HighPass), &model::snapSlope6);
    // A type that is not in the list must still get a usable rule, here the steps of 6.
    EXPECT_EQ (model::slopeSnapFor (-1), &model::snapSlope6);
}

TEST_F (BandDockTest, LayoutAtTheNaturalSizeFillsAllNineHundredThirtyTwoPixels)
{
    struct Case
    {
        const char* label;
        juce::Rectangle<int> bounds;
        juce::Rectangle<int> expected;
    };
    // No band is shown yet, so most of these controls are hidden, but they are laid out all the
    // same. Shape and slope share one cell, which works because a filter type shows at most one of
    // them.
    const Case cases[] = {
        {"remove", dock->getButton (Id::remove).getBounds(), {789, 16, 24, 32}},
        {"solo", dock->getButton (Id::solo).getBounds(), {835, 17, 26, 30}},
        {"bypass", dock->getButton (Id::bypass).getBounds(), {888, 16, 28, 32}},
        {"number", dock->getNumberArea(), {6, 6, 78, 32}},
        {"proportional Q", dock->getButton (Id::propQ).getBounds(), {7, 39, 22, 18}},
        {"invert", dock->getButton (Id::invert).getBounds(), {31, 39, 22, 18}},
        {"previous", dock->getButton (Id::previous).getBounds(), {55, 39, 13, 18}},
        {"next", dock->getButton (Id::next).getBounds(), {70, 39, 13, 18}},
        {"type", dock->getTypeBox().getBounds(), {85, 7, 90, 24}},
        {"placement", dock->getPlacementBox().getBounds(), {85, 33, 90, 24}},
        {"freq", dock->getRow (model::freqRow).getBounds(), {176, 6, 60, 52}},
        {"gain", dock->getRow (model::gainRow).getBounds(), {236, 6, 60, 52}},
        {"q", dock->getRow (model::qRow).getBounds(), {296, 6, 60, 52}},
        {"shape", dock->getRow (model::shapeRow).getBounds(), {356, 6, 60, 52}},
        {"slope", dock->getRow (model::slopeRow).getBounds(), {356, 6, 60, 52}},
        {"dyn", dock->getButton (Id::dynamics).getBounds(), {428, 16, 30, 32}},
        {"auto", dock->getButton (Id::autoMode).getBounds(), {462, 16, 54, 32}},
        {"range", dock->getDynRow (0).getBounds(), {522, 6, 64, 52}},
        {"threshold", dock->getDynRow (1).getBounds(), {586, 6, 56, 52}},
        {"threshold bar", dock->getThresholdSlider().getBounds(), {642, 9, 8, 46}},
        {"attack", dock->getDynRow (2).getBounds(), {650, 6, 64, 52}},
        {"release", dock->getDynRow (3).getBounds(), {714, 6, 64, 52}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.bounds, c.expected) << c.label;
    // The release row ends exactly where the 10 px gap before the right cluster begins.
    EXPECT_EQ (dock->getDynRow (3).getRight() + 10, 788);
}

TEST_F (BandDockTest, BeforeAnyBandOnlyPreviousAndNextShow)
{
    // This starting state is not the one after setShownBand (-1): here Previous is still enabled,
    // there Next is shown but disabled.
    for (auto id : {Id::solo, Id::bypass, Id::remove, Id::propQ, Id::invert, Id::dynamics, Id::autoMode})
        EXPECT_FALSE (dock->getButton (id).isVisible());
    EXPECT_TRUE (dock->getButton (Id::previous).isVisible());
    EXPECT_TRUE (dock->getButton (Id::previous).isEnabled());
    EXPECT_FALSE (dock->getRow (model::freqRow).isVisible());
}

TEST_F (BandDockTest, ANotchOffersFrequencyAndQAndNoDynamics)
{
    // The type is set before the band is shown, so setShownBand alone has to choose the right
    // rows, without a refresh.
    setBand (4, "type", (float) qb::Notch);
    dock->setShownBand (4);

    EXPECT_TRUE (dock->getRow (model::freqRow).isVisible());
    EXPECT_TRUE (dock->getRow (model::qRow).isVisible());
    // Rows that a notch has no use for disappear, whereas the invert and dynamics controls below
    // stay in place and are only disabled.
    for (auto r : {model::gainRow, model::shapeRow, model::slopeRow})
        EXPECT_FALSE (dock->getRow (r).isVisible()) << r;
    EXPECT_TRUE (dock->getButton (Id::invert).isVisible());
    EXPECT_FALSE (dock->getButton (Id::invert).isEnabled());
    for (auto id : {Id::dynamics, Id::autoMode})
    {
        EXPECT_TRUE (dock->getButton (id).isVisible());
        EXPECT_FALSE (dock->getButton (id).isEnabled());
    }
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE (dock->getDynRow (i).isVisible());
        EXPECT_FALSE (dock->getDynRow (i).isEnabled());
        EXPECT_FLOAT_EQ (dock->getDynRow (i).getAlpha(), 0.4f);
    }
    // Unlike the dynamics rows, which are dimmed to 0.4, the threshold bar is hidden altogether.
    EXPECT_FALSE (dock->getThresholdSlider().isVisible());
}

TEST_F (BandDockTest, TypeChangesSwapRowsAndSlopeSnaps)
{
    // The parameter keeps 30 while the Bell row shows 36. After the change to HighPass the row
    // shows 30, so displaying a snapped slope must not write it back.
    setBand (4, "slope", 30.0f);
    dock->setShownBand (4);
    auto& slope = dock->getRow (model::slopeRow);
    EXPECT_EQ (slope.getValue(), 36.0); // a Bell shows its snapped slope
    EXPECT_FALSE (dock->getRow (model::shapeRow).isVisible());

    setBand (4, "type", (float) qb::HighPass);
    // The row objects are reused for the new type, so the reference to the slope row taken above
    // stays good.
    dock->refresh();
    EXPECT_TRUE (slope.isVisible());
    EXPECT_EQ (slope.getValue(), 30.0); // steps of 6
    EXPECT_FALSE (dock->getRow (model::gainRow).isVisible());

    setBand (4, "type", (float) qb::LowShelf);
    dock->refresh();
    EXPECT_FALSE (slope.isVisible());
    EXPECT_TRUE (dock->getRow (model::shapeRow).isVisible());
    EXPECT_EQ (dock->getRow (model::shapeRow).getBounds(), slope.getBounds());

    setBand (4, "type", 9.0f); // out of range: clamped to the last choice by the parameter
    dock->refresh();
    EXPECT_TRUE (dock->getRow (model::gainRow).isVisible()); // TiltShelf
}

TEST_F (BandDockTest, OneClickDynamicsSwitch)
{
    dock->setShownBand (4);
    // Automatic mode is turned off first, so that the first click has something to switch on.
    setBand (4, "dyn_auto", 0.0f);
    gestures.clear();
    int edits = 0;
    dock->onBandEdited = [&edits] { ++edits; };
    auto& dyn = dock->getButton (Id::dynamics);

    dyn.onClick(); // range 0: a gentle range in automatic mode
    EXPECT_EQ (band (4, "dyn_range"), -1.5f);
    EXPECT_EQ (band (4, "dyn_auto"), 1.0f);
    EXPECT_EQ (band (4, "dyn_active"), 1.0f);
    EXPECT_TRUE (dyn.getToggleState());
    // One gesture for each of the three parameters written: range, automatic mode and the switch.
    // Each has its own begin and end.
    EXPECT_EQ (gestures.begins, 3);
    EXPECT_EQ (gestures.ends, 3);

    gestures.clear();
    dyn.onClick(); // off: only the switch
    EXPECT_EQ (band (4, "dyn_active"), 0.0f);
    EXPECT_EQ (band (4, "dyn_range"), -1.5f);
    EXPECT_EQ (gestures.begins, 1);

    // Now the band has a range of its own and is in manual mode. The click must not put back the
    // gentle start, so just one parameter is written.
    setBand (4, "dyn_range", 3.0f);
    setBand (4, "dyn_auto", 0.0f);
    gestures.clear();
    dyn.onClick(); // a band with a range keeps it and its manual mode
    EXPECT_EQ (band (4, "dyn_active"), 1.0f);
    EXPECT_EQ (band (4, "dyn_range"), 3.0f);
    EXPECT_EQ (band (4, "dyn_auto"), 0.0f);
    EXPECT_EQ (gestures.begins, 1);
    // Three clicks give three reports, though the first wrote three parameters: the callback comes
    // once per click, not once per write.
    EXPECT_EQ (edits, 3);
    EXPECT_EQ (gestures.writesOutside, 0);
}

TEST_F (BandDockTest, AutomaticModeGreysAttackAndReleaseOnly)
{
    dock->setShownBand (4); // dyn_auto defaults to on
    // Dynamics rows are numbered range, threshold, attack, release. Threshold stays at full
    // strength in automatic mode, so only rows 2 and 3 are dimmed.
    EXPECT_TRUE (dock->getDynRow (0).isEnabled());
    EXPECT_TRUE (dock->getDynRow (1).isEnabled());
    EXPECT_FLOAT_EQ (dock->getDynRow (1).getAlpha(), 1.0f);
    for (int i : {2, 3})
    {
        EXPECT_FALSE (dock->getDynRow (i).isEnabled());
        EXPECT_FLOAT_EQ (dock->getDynRow (i).getAlpha(), 0.4f);
    }
    EXPECT_TRUE (dock->getButton (Id::autoMode).getTooltip().endsWith ("manual mode will use"));
    EXPECT_TRUE (dock->getThresholdSlider().isVisible());

    setBand (4, "dyn_auto", 0.0f);
    dock->refresh();
    EXPECT_TRUE (dock->getDynRow (2).isEnabled());
    EXPECT_FLOAT_EQ (dock->getDynRow (3).getAlpha(), 1.0f);
    EXPECT_EQ (dock->getButton (Id::autoMode).getTooltip(),
               "Auto threshold/attack/release (uncheck to set them manually)");
}

TEST_F (BandDockTest, BypassTitlesCallbacksAndLatch)
{
    // Band indices count from zero while titles count from one, so index 2 reads "Band 3".
    setBand (2, "active", 1.0f);
    setBand (2, "bypass", 1.0f);
    dock->setShownBand (2);
    EXPECT_EQ (dock->getButton (Id::bypass).getButtonText(), "Off");
    EXPECT_EQ (dock->getButton (Id::solo).getTitle(), "Delta solo Band 3");
    EXPECT_EQ (dock->getButton (Id::remove).getTitle(), "Remove Band 3");

    std::vector<std::pair<const char*, int>> calls;
    dock->onDeltaSolo = [&calls] (int b) { calls.emplace_back ("solo", b); };
    dock->onRemoveBand = [&calls] (int b) { calls.emplace_back ("remove", b); };
    dock->onInvertGain = [&calls] (int b) { calls.emplace_back ("invert", b); };
    dock->onStepBand = [&calls] (int step) { calls.emplace_back ("step", step); };
    // Solo, remove and invert pass the index of the shown band; Previous and Next pass a step of
    // -1 or 1 and leave it to the owner to find the band.
    for (auto id : {Id::solo, Id::remove, Id::invert, Id::previous, Id::next})
        dock->getButton (id).onClick();
    EXPECT_EQ (calls, (std::vector<std::pair<const char*, int>>{
                          {"solo", 2}, {"remove", 2}, {"invert", 2}, {"step", -1}, {"step", 1}}));

    // setLatched shows on the solo button's toggle state and has to work in both directions.
    dock->setLatched (true);
    EXPECT_TRUE (dock->getButton (Id::solo).getToggleState());
    dock->setLatched (false);
    EXPECT_FALSE (dock->getButton (Id::solo).getToggleState());
}

TEST_F (BandDockTest, NoBandAfterABandHidesEverythingAndSaysSo)
{
    // A band is shown first so that there are controls to hide; the dock's starting state would
    // hide these buttons anyway.
    dock->setShownBand (4);
    dock->setShownBand (-1);
    for (auto id : {Id::solo, Id::bypass, Id::remove, Id::propQ, Id::invert, Id::dynamics, Id::autoMode})
        EXPECT_FALSE (dock->getButton (id).isVisible());
    for (int r = 0; r < 5; ++r)
        EXPECT_FALSE (dock->getRow (r).isVisible());
    EXPECT_FALSE (dock->getDynRow (0).isVisible());
    EXPECT_FALSE (dock->getThresholdSlider().isVisible());
    EXPECT_TRUE (dock->getButton (Id::next).isVisible());
    EXPECT_FALSE (dock->getButton (Id::next).isEnabled());
    // Hiding is not enough: a row still bound would stay tied to the parameter of a band that is
    // no longer shown.
    EXPECT_FALSE (dock->getRow (model::freqRow).isBound());

    // "Select a band" sits in the middle of the strip.
    const auto image = qb::test::paintComponent (*dock);
    // The patch is centred on (466, 32), the middle of 932 by 64. The pixel above it must be plain
    // background, which shows that the ink found is text and not a fill over the whole strip.
    EXPECT_GT (qb::test::countInked (image, {400, 24, 132, 16}, 0), 0);
    EXPECT_EQ (image.getPixelAt (466, 4), theme.backgroundRaised);
}

TEST_F (BandDockTest, TheSameBandOnlyRefreshesAndAnIdleRefreshPaintsNothing)
{
    dock->setShownBand (4);
    auto& gain = dock->getRow (model::gainRow);
    // The open text entry serves as a marker: rebinding the row would close it and lose what the
    // user is typing.
    gain.mouseDoubleClick (qb::test::mouseEventOn (gain, {}, 2));
    ASSERT_NE (gain.getTextEntry(), nullptr);
    dock->setShownBand (4);
    EXPECT_NE (gain.getTextEntry(), nullptr); // nothing was rebound

    dock->setVisible (true);
    auto& repaints = qb::test::recordRepaints (*dock);
    dock->refresh(); // the threshold bar takes its first level
    repaints.clear();
    EXPECT_FALSE (dock->refresh());
    EXPECT_EQ (repaints.count(), 0);
    setBand (4, "freq", 2000.0f);
    // The result tells whether anything changed. The refresh that finds the new frequency returns
    // true, and the next one, with nothing new, returns false.
    EXPECT_TRUE (dock->refresh());
    EXPECT_NEAR (dock->getRow (model::freqRow).getValue(), 2000.0, 0.01);
    EXPECT_FALSE (dock->refresh());
}

TEST_F (BandDockTest, HidingTheDockEndsAThresholdDrag)
{
    setBand (4, "dyn_auto", 0.0f);
    dock->setVisible (true);
    dock->setShownBand (4);
    auto& bar = dock->getThresholdSlider();
    gestures.clear();
    // (4, 23) is the centre of the 8 by 46 bar. The press opens a gesture and no mouse up follows,
    // as happens when the dock is hidden in the middle of a drag.
    bar.mouseDown (qb::test::mouseEventOn (bar, {}, 1, false, juce::Point{4.0f, 23.0f}));
    EXPECT_EQ (gestures.of ("b04_dyn_threshold"), std::make_pair (1, 0));
    dock->setVisible (false);
    // The pair is begins, then ends. Hiding must supply the missing end, or the host would go on
    // treating the threshold as being held by the user.
    EXPECT_EQ (gestures.of ("b04_dyn_threshold"), std::make_pair (1, 1));
    EXPECT_TRUE (gestures.allClosed());
}

} // namespace
