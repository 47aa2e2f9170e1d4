// The draggable value row on a real EQ processor: reading and formatting tables, drags measured in
// pixels, wheel edits, resets, text entry and the slope step menu, each write one complete host
// gesture and each user action one edit (one flushParameterState).

#include "modules/eq/ui/DraggableValueRow.h"

#include "foundation/parameters/TypedParameter.h"
#include "modules/eq/ParameterIds.h"
#include "modules/eq/ui/BandControlRules.h"
#include "modules/eq/ui/ValueText.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/modules/eq/ui/EqUiFixture.h"

#include <cmath>

using qb::ui::DraggableValueRow;
namespace model = qb::ui::model;

namespace
{
// With an empty snap each step inside the range is offered, both ends included: 12 to 96 gives
// eight steps, while 6 to 24 adds 6 and stops at 24. With snapBellSlope the list loses 18 and 30,
// which leaves the six slopes a snapped row can hold.
TEST (ValueTextTest, SlopeMenuStepsFollowRangeAndSnap)
{
    EXPECT_EQ (model::slopeMenuSteps (12.0, 96.0, {}), (std::vector<double>{12, 18, 24, 30, 36, 48, 72, 96}));
    EXPECT_EQ (model::slopeMenuSteps (12.0, 96.0, model::snapBellSlope),
               (std::vector<double>{12, 24, 36, 48, 72, 96}));
    EXPECT_EQ (model::slopeMenuSteps (6.0, 24.0, {}), (std::vector<double>{6, 12, 18, 24}));
}

// Holds two bells, so a test can rebind a row from slot 0 to slot 1 and see which band was
// written. Rows get their mouse, wheel and timer calls directly, without a window or a message
// loop, and the fixture counts the resulting gestures and flushes.
class DraggableValueRowTest : public qb::eqtest::EqUiTest
{
protected:
    void SetUp() override
    {
        EqUiTest::SetUp();
        makeBand (0, qb::Bell, 1000.0f, 0.0f);
        makeBand (1, qb::Bell, 200.0f, 0.0f);
        // Drops whatever was recorded while the bands were made, so that the counts in the tests
        // start from zero.
        gestures.clear();
    }

    // Builds a row bound to the given slot, where -1 leaves it unbound. Its delayed calls are
    // captured in the fixture instead of being run, and the lambda keeps a pointer to the fixture,
    // so a row must not outlive the test that made it.
    std::unique_ptr<DraggableValueRow> makeRow (const char* param, DraggableValueRow::ValueKind kind,
                                                int slot = 0)
    {
        auto row = std::make_unique<DraggableValueRow> (*processor, theme, param, "Caption", kind,
                                                        DraggableValueRow::LabelAbove);
        // The height leaves room for the caption strip, 12 px high, above the value; the presses
        // at y = 30 therefore land on the value.
        row->setBounds (0, 0, 60, 52);
        row->setSlot (slot);
        row->scheduleAfter = [this] (int ms, std::function<void()> f)
        {
            scheduledMs = ms;
            scheduled = std::move (f);
        };
        return row;
    }

    /** A press at (30, 30) and a move to (30, 30 + dy) with the given modifiers. */
    static void dragBy (DraggableValueRow& row, float dy, juce::ModifierKeys mods = {})
    {
        const juce::Point<float> down{30.0f, 30.0f};
        row.mouseDown (qb::test::mouseEventOn (row, mods, 1, false, down));
        row.mouseDrag (qb::test::mouseDragOn (row, down, down.translated (0.0f, dy), mods));
        // The release carries the same start and end points as the drag, so the row can still tell
        // a moved press from a click.
        row.mouseUp (qb::test::mouseDragOn (row, down, down.translated (0.0f, dy), mods));
    }

    static void wheel (DraggableValueRow& row, float deltaY, juce::ModifierKeys mods = {})
    {
        juce::MouseWheelDetails details{};
        details.deltaY = deltaY;
        row.mouseWheelMove (qb::test::mouseEventOn (row, mods), details);
    }

    // A drag of zero pixels: press, move and release all fall on the same point, which the row
    // must treat as a click and not as an edit.
    void click (DraggableValueRow& row) { dragBy (row, 0.0f); }

    // The last callback a row asked to have delayed. A test runs it by hand to stand for the time
    // passing; empty means that nothing was asked for since it was last cleared.
    std::function<void()> scheduled;
    // The delay asked for along with that callback, or -1 while there was none.
    int scheduledMs = -1;
};

TEST_F (DraggableValueRowTest, EachKindReadsWhatItShowsThroughItsParametersReading)
{
    // A row reads typed text as its parameter does: the units that parameter knows, nothing else.
    struct Case
    {
        const char* suffix;
        const char* text;
        std::optional<double> value;
    };
    // The unit decides the scale, so "0.5 s" on the release, which counts in ms, reads as 500. A
    // unit that belongs to another parameter makes the whole text invalid, as "3 ms" does for a
    // gain, instead of leaving the bare number.
    const Case cases[] = {
        {qb::plugin::kBandFreqPart, "1.5k", 1500.0},
        {qb::plugin::kBandFreqPart, "1.50 kHz", 1500.0},
        {qb::plugin::kBandFreqPart, "1500hz", 1500.0},
        {qb::plugin::kBandFreqPart, "440 Hz", 440.0},
        {qb::plugin::kBandFreqPart, "2e3", 2000.0},
        {qb::plugin::kBandFreqPart, "x12", std::nullopt},
        {qb::plugin::kBandFreqPart, "", std::nullopt},
        {qb::plugin::kBandFreqPart, "K", std::nullopt},
        {qb::plugin::kBandGainPart, "+3.5 dB", 3.5},
        {qb::plugin::kBandGainPart, "-2.0 dB", -2.0},
        {qb::plugin::kBandGainPart, "  7 ", 7.0},
        {qb::plugin::kBandGainPart, "1e9", 1e9}, // limited to the range when applied
        {qb::plugin::kBandGainPart, "+-3", std::nullopt},
        {qb::plugin::kBandGainPart, "1.2.3", std::nullopt},
        {qb::plugin::kBandGainPart, "-", std::nullopt},
        {qb::plugin::kBandGainPart, "3 ms", std::nullopt},
        {qb::plugin::kBandDynRangePart, "-6.0 dB", -6.0},
        {qb::plugin::kBandDynThresholdPart, "-30.0 dB", -30.0},
        {qb::plugin::kBandQPart, "0.71", 0.71},
        {qb::plugin::kBandQPart, ".5", 0.5},
        {qb::plugin::kBandQPart, "0.71 dB", std::nullopt},
        {qb::plugin::kBandShapePart, "0.50", 0.5},
        {qb::plugin::kBandSlopePart, "24 dB/oct", 24.0},
        {qb::plugin::kBandSlopePart, "36", 36.0},
        {qb::plugin::kBandDynAttackPart, "20.0 ms", 20.0},
        {qb::plugin::kBandDynReleasePart, "0.5 s", 500.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + " as " + c.suffix);
        auto* parameter = source.findParameter (qb::plugin::bandParamId (0, c.suffix));
        // Stops the test on an unknown id, because the next check dereferences the pointer.
        ASSERT_NE (parameter, nullptr);
        // Typed where no unit is shown, before the range limits it.
        EXPECT_EQ (qb::parameters::typedValueOf (*parameter, c.text, {}), c.value);
    }
    // The sign follows the rounded text and not the raw value: 0.04 rounds to 0.0 and gets no
    // plus, while 0.05 rounds to 0.1 and does.
    EXPECT_EQ (model::formatGain (3.5), "+3.5 dB");
    EXPECT_EQ (model::formatGain (-2.0), "-2.0 dB");
    EXPECT_EQ (model::formatGain (0.0), "0.0 dB");
    // A gain that reads 0.0 has no sign either way.
    EXPECT_EQ (model::formatGain (0.04), "0.0 dB");
    EXPECT_EQ (model::formatGain (-0.04), "0.0 dB");
    EXPECT_EQ (model::formatGain (0.05), "+0.1 dB");
}

TEST_F (DraggableValueRowTest, FormatsEachKindsValue)
{
    struct Case
    {
        const char* param;
        DraggableValueRow::ValueKind kind;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {"freq", DraggableValueRow::Frequency, 440.4, "440 Hz"},
        {"freq", DraggableValueRow::Frequency, 1500.0, "1.50 kHz"},
        {"gain", DraggableValueRow::Gain, 3.5, "+3.5 dB"},
        {"q", DraggableValueRow::Q, 0.7071, "0.71 Q"},
        {"shape", DraggableValueRow::Shape, 0.5, "0.50"},
        {"slope", DraggableValueRow::Slope, 24.0, "24 dB/oct"},
        {"dyn_threshold", DraggableValueRow::Threshold, -30.0, "-30.0 dB"},
        {"dyn_attack", DraggableValueRow::Attack, 20.0, "20.0 ms"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // The value is written before the row exists. A row reads its parameter when it is bound
        // and then keeps that value until it is refreshed, so the other order would need a
        // refreshValue() first.
        setBand (0, c.param, (float) c.value);
        auto row = makeRow (c.param, c.kind);
        EXPECT_EQ (row->displayText(), c.text);
    }
    // Without a band there is no value to show, so the text is empty and not a zero.
    auto unbound = makeRow ("gain", DraggableValueRow::Gain, -1);
    EXPECT_EQ (unbound->displayText(), "");
}

TEST_F (DraggableValueRowTest, VerticalDragsScaleTheValueAsOneEdit)
{
    struct Case
    {
        const char* label;
        const char* param;
        DraggableValueRow::ValueKind kind;
        float start, dy;
        bool shift;
        float expected, tolerance;
    };
    // Upward movement is negative dy and raises the value. Frequency moves by ratio: 150 px give a
    // factor of 16, four octaves, so 37.5 px make one octave. Shift divides the exponent by ten,
    // and 1000 Hz times 16^0.1 is about 1319.5 Hz. Gain moves linearly at 0.28 dB per pixel: 75 px
    // take off 21 dB, and 200 px would take off 56 dB but stop at the limit, which must be hit
    // exactly.
    const Case cases[] = {
        {"frequency up 150 px: x16", "freq", DraggableValueRow::Frequency, 1000.0f, -150.0f, false, 16000.0f,
         2.0f},
        {"frequency up 150 px with Shift: x16^0.1", "freq", DraggableValueRow::Frequency, 1000.0f, -150.0f,
         true, 1319.5f, 0.5f},
        {"gain down 75 px: -21 dB", "gain", DraggableValueRow::Gain, 0.0f, 75.0f, false, -21.0f, 1.0e-3f},
        {"gain down 200 px: clamped at -30 dB", "gain", DraggableValueRow::Gain, 0.0f, 200.0f, false, -30.0f,
         0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        setBand (0, c.param, c.start);
        auto row = makeRow (c.param, c.kind);
        gestures.clear();
        // Taken after the setup writes, so the difference at the end counts only the flushes of
        // this drag.
        const int flushes = source.copies;

        dragBy (*row, c.dy, c.shift ? juce::ModifierKeys::shiftModifier : 0);
        EXPECT_NEAR (band (0, c.param), c.expected, c.tolerance);
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
        // A write outside a begin and end pair would not belong to the gesture the host sees, so
        // none is allowed.
        EXPECT_EQ (gestures.writesOutside, 0);
        EXPECT_EQ (source.copies, flushes + 1);
        EXPECT_FALSE (row->isEditing());
    }
}

TEST_F (DraggableValueRowTest, CommandClickResetsToTheDefault)
{
    setBand (0, "q", 5.0f);
    auto row = makeRow ("q", DraggableValueRow::Q);
    // The reset happens on the press itself. No release is sent, and the row must not be left in a
    // drag that waits for one.
    row->mouseDown (qb::test::mouseEventOn (*row, juce::ModifierKeys::commandModifier));
    EXPECT_NEAR (band (0, "q"), 0.7071f, 1.0e-4f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_FALSE (row->isDragging());
}

TEST_F (DraggableValueRowTest, WheelStepsShareOneEditThatEndsAfterTheLastStep)
{
    auto row = makeRow ("gain", DraggableValueRow::Gain);
    const int flushes = source.copies;
    // Each step is a complete gesture of its own, hence four begins and four ends, but the edit
    // stays open across them and is flushed once. Four steps bring the gain from 0 to 1 dB, so
    // each is worth 0.25 dB.
    for (int i = 0; i < 4; ++i)
        wheel (*row, 0.2f);
    EXPECT_TRUE (row->isEditing());
    EXPECT_EQ (source.copies, flushes);

    // Called directly in place of waiting for the timer; this is what closes the edit and causes
    // the single flush.
    row->timerCallback(); // 400 ms after the last step
    EXPECT_FALSE (row->isEditing());
    EXPECT_EQ (source.copies, flushes + 1);
    EXPECT_NEAR (band (0, "gain"), 1.0f, 1.0e-4f);
    EXPECT_EQ (gestures.begins, 4);
    EXPECT_EQ (gestures.ends, 4);

    // Shift makes the step a tenth, 0.025 dB, so 1.0 becomes 0.975. The delta here is five times
    // that of the earlier steps, yet the step does not grow with it.
    wheel (*row, -1.0f, juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (band (0, "gain"), 0.975f, 1.0e-4f);
    // An event without vertical movement must not count as a step in either direction.
    wheel (*row, 0.0f);
    EXPECT_NEAR (band (0, "gain"), 0.975f, 1.0e-4f);
}

TEST_F (DraggableValueRowTest, SnappedWheelStepsGoToTheNextSnapStep)
{
    setBand (0, "slope", 24.0f);
    auto row = makeRow ("slope", DraggableValueRow::Slope);
    // Rounding to whole numbers lets the slope reach 25, a value that the bell snap does not
    // offer; the next part starts from there.
    row->setSnap ([] (double v) { return std::round (v); });
    wheel (*row, 1.0f);
    EXPECT_EQ (band (0, "slope"), 25.0f);

    row->setSnap (model::snapBellSlope);
    // From 25 the next bell step up is 36, and one step down from 36 is 24. A step has to reach
    // the neighbouring snap value, since a smaller move could snap back to where it began and
    // leave the wheel stuck.
    wheel (*row, 1.0f);
    EXPECT_EQ (band (0, "slope"), 36.0f);
    wheel (*row, -1.0f);
    EXPECT_EQ (band (0, "slope"), 24.0f);
}

TEST_F (DraggableValueRowTest, ASingleClickOnASlopeOffersTheStepsAfterTheDoubleClickTimeout)
{
    auto row = makeRow ("slope", DraggableValueRow::Slope);
    row->setSnap (model::snapBellSlope);
    std::optional<std::vector<double>> offered;
    row->onStepMenu = [&offered] (std::vector<double> steps) { offered = std::move (steps); };

    click (*row);
    // Calling an empty std::function would throw, so the test stops here if the click scheduled
    // nothing.
    ASSERT_TRUE (scheduled);
    // The menu waits for as long as a second click could still turn the first into a double-click.
    EXPECT_EQ (scheduledMs, juce::MouseEvent::getDoubleClickTimeout());
    scheduled();
    ASSERT_TRUE (offered.has_value());
    EXPECT_EQ (*offered, (std::vector<double>{12, 24, 36, 48, 72, 96}));

    // A double-click opens the text entry and cancels the pending menu.
    offered.reset();
    scheduled = nullptr;
    click (*row);
    // Copied because the second press and release may replace or clear the captured callback. The
    // copy plays the part of a timer that still fires after the double-click.
    auto pending = scheduled;
    row->mouseDown (qb::test::mouseEventOn (*row, {}, 2));
    row->mouseUp (qb::test::mouseEventOn (*row, {}, 2));
    row->mouseDoubleClick (qb::test::mouseEventOn (*row, {}, 2));
    ASSERT_NE (row->getTextEntry(), nullptr);
    pending();
    // Also runs whatever is captured by now, so a menu scheduled by the second release would be
    // caught too.
    if (scheduled)
        scheduled();
    EXPECT_FALSE (offered.has_value());

    // Moved presses and other rows offer nothing.
    scheduled = nullptr;
    auto gain = makeRow ("gain", DraggableValueRow::Gain);
    click (*gain);
    EXPECT_FALSE (scheduled);
}

TEST_F (DraggableValueRowTest, AStepMenuChoiceAppliesOnlyToTheParameterItWasOpenedFor)
{
    auto row = makeRow ("slope", DraggableValueRow::Slope);
    const auto steps = model::slopeMenuSteps (12.0, 96.0, {});
    // Identifies the parameter the menu was opened for. The row may be bound to another band by
    // the time the choice arrives, and comparing this pointer is how the late result is
    // recognised.
    auto* openedFor = row->getParameter();

    // Results count from 1, because 0 means the menu was dismissed. Result 3 is therefore
    // steps[2], which is 24.
    row->applyStepMenuResult (3, steps, openedFor);
    EXPECT_EQ (band (0, "slope"), 24.0f);

    row->setSlot (1);
    row->applyStepMenuResult (8, steps, openedFor);           // opened for band 0
    row->applyStepMenuResult (0, steps, row->getParameter()); // dismissed
    // The list has eight entries, so 99 points past its end and must be ignored without reading
    // the vector.
    row->applyStepMenuResult (99, steps, row->getParameter());
    EXPECT_EQ (band (0, "slope"), 24.0f);
    EXPECT_EQ (band (1, "slope"), 12.0f);
}

TEST_F (DraggableValueRowTest, EditingAThresholdTurnsTheAutomaticThresholdOffAndAClickAloneDoesNot)
{
    // The test means something only if the automatic threshold is on at the start.
    ASSERT_EQ (band (0, "dyn_auto"), 1.0f);
    auto row = makeRow ("dyn_threshold", DraggableValueRow::Threshold);

    // A click, or the double click that opens the text entry with nothing typed that holds a
    // value, edits nothing.
    click (*row);
    row->mouseDoubleClick (qb::test::mouseEventOn (*row, {}, 2));
    ASSERT_NE (row->getTextEntry(), nullptr);
    row->getTextEntry()->setText ("abc", false);
    row->textEditorReturnKeyPressed (*row->getTextEntry());
    EXPECT_EQ (band (0, "dyn_auto"), 1.0f);
    EXPECT_EQ (gestures.of ("b00_dyn_auto"), std::make_pair (0, 0));

    dragBy (*row, -10.0f);
    EXPECT_EQ (band (0, "dyn_auto"), 0.0f);
    // Switching the automatic threshold off is a host write like any other, so it needs its own
    // begin and end, once for the whole drag.
    EXPECT_EQ (gestures.of ("b00_dyn_auto"), std::make_pair (1, 1));
    EXPECT_GT (band (0, "dyn_threshold"), -30.0f);
}

TEST_F (DraggableValueRowTest, TypedTextIsParsedClampedOrIgnored)
{
    struct Case
    {
        const char* typed;
        float expected;
    };
    auto row = makeRow ("freq", DraggableValueRow::Frequency);
    // The cases share one row and run in order: "50000" is limited to 30000, and "abc" must then
    // leave that 30000 in place.
    for (const auto c : {Case{"2k", 2000.0f}, Case{"50000", 30000.0f}, Case{"abc", 30000.0f}})
    {
        SCOPED_TRACE (c.typed);
        row->mouseDoubleClick (qb::test::mouseEventOn (*row, {}, 2));
        auto* entry = row->getTextEntry();
        ASSERT_NE (entry, nullptr);
        EXPECT_EQ (entry->getY(), 12); // below the caption strip
        entry->setText (c.typed, false);
        row->textEditorReturnKeyPressed (*entry);
        EXPECT_EQ (row->getTextEntry(), nullptr);
        EXPECT_NEAR (band (0, "freq"), c.expected, 0.5f);
    }

    row->mouseDoubleClick (qb::test::mouseEventOn (*row, {}, 2));
    row->getTextEntry()->setText ("100", false);
    // Escape closes the entry without applying it, so the 100 never reaches the parameter.
    row->textEditorEscapeKeyPressed (*row->getTextEntry());
    EXPECT_NEAR (band (0, "freq"), 30000.0f, 0.5f);

    // Only Return applies: losing the focus (a click elsewhere, the panel hiding) drops the text.
    row->mouseDoubleClick (qb::test::mouseEventOn (*row, {}, 2));
    row->getTextEntry()->setText ("10", false);
    row->textEditorFocusLost (*row->getTextEntry());
    EXPECT_EQ (row->getTextEntry(), nullptr);
    EXPECT_NEAR (band (0, "freq"), 30000.0f, 0.5f);

    row->mouseDoubleClick (qb::test::mouseEventOn (*row, {}, 2));
    row->setSlot (1); // rebinding drops the entry without applying it
    EXPECT_EQ (row->getTextEntry(), nullptr);
    EXPECT_NEAR (band (1, "freq"), 200.0f, 0.01f);
}

TEST_F (DraggableValueRowTest, UnboundOrDisabledRowsIgnoreInput)
{
    auto unbound = makeRow ("gain", DraggableValueRow::Gain, -1);
    dragBy (*unbound, -100.0f);
    wheel (*unbound, 1.0f);
    unbound->mouseDoubleClick (qb::test::mouseEventOn (*unbound, {}, 2));
    EXPECT_EQ (unbound->getTextEntry(), nullptr);

    auto disabled = makeRow ("gain", DraggableValueRow::Gain);
    disabled->setEnabled (false);
    dragBy (*disabled, -100.0f);
    wheel (*disabled, 1.0f);
    // Both rows report to the same recorder, so a single zero covers the unbound and the disabled
    // one.
    EXPECT_EQ (gestures.begins, 0);
    EXPECT_EQ (band (0, "gain"), 0.0f);
}

TEST_F (DraggableValueRowTest, RefreshFollowsTheParameterOnlyWhenIdle)
{
    auto row = makeRow ("gain", DraggableValueRow::Gain);
    // Binding has already read the value, so there is nothing new and the first refresh reports no
    // change.
    EXPECT_FALSE (row->refreshValue());
    setBand (0, "gain", 4.0f);
    EXPECT_TRUE (row->refreshValue());
    EXPECT_EQ (row->getValue(), 4.0);

    // The press alone opens the drag. Until it ends, the row keeps showing its own value of 4
    // although the parameter has moved to -4.
    row->mouseDown (qb::test::mouseEventOn (*row));
    setBand (0, "gain", -4.0f);
    EXPECT_FALSE (row->refreshValue()); // a drag is open
    EXPECT_EQ (row->getValue(), 4.0);
}

} // namespace
