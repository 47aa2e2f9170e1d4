// The Limit editor's columns: the fader scale and linked-step arithmetic, the fader column's drags
// (alone and linked), resets and gestures, its meter and thumb, and the gain-reduction meter's
// ballistics, markers and readout. Meters are pumped by hand with the fixture's clock time.

#include "foundation/ui/InterfaceIds.h"
#include "modules/limit/ui/ColumnGeometry.h"
#include "modules/limit/ui/FaderColumn.h"
#include "modules/limit/ui/GrMeterView.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/modules/limit/ui/LimitUiFixture.h"

#include <cmath>

using namespace qb::limit::ui;
using qb::test::mouseDragOn;

namespace
{
// One meter tick in seconds, the time step given to the ballistics. The fixture's `now` counts
// milliseconds, so it advances by 1000 times this, about 33.3.
constexpr double kTick = 1.0 / 30.0;

/** The three columns as the editor builds them, linked the same way, on a parent that can switch
    the processing display off. */
struct ColumnFixture : qb::test::LimitUiFixture
{
    // Declared before the columns and so destroyed after them, which keeps the parent alive while
    // its children are removed.
    juce::Component parent;
    FaderColumn in{*proc, "in_gain", theme, clock, "In", ThumbScale::trim, true};
    FaderColumn threshold{*proc, "threshold", theme, clock, "Threshold", ThumbScale::level, true};
    FaderColumn out{*proc, "out_ceiling", theme, clock, "Out", ThumbScale::level, true};
    bool linkAsked = false;
    // Counts how often a column asks whether the link is on, so a test can tell one question per
    // press from one per mouse move.
    int linkQuestions = 0;

    void SetUp() override
    {
        LimitUiFixture::SetUp();
        parent.setBounds (0, 0, 300, 420);
        int x = 0;
        for (auto* c : {&in, &threshold, &out})
        {
            // The columns start at x 0, 90 and 180, with 18 pixels between them. Checks in the
            // parent's coordinates rely on these offsets.
            c->setBounds (x, 0, 72, 420);
            parent.addAndMakeVisible (c);
            x += 90;
        }
        parent.setVisible (true);
        // Reads the link parameter when it is asked rather than at set-up, so a test can switch
        // the link later.
        const auto linkOn = [this]
        {
            ++linkQuestions;
            return value ("link") >= 0.5f;
        };
        // The link is set in both directions: whichever fader is dragged has to know the other
        // one.
        threshold.setLinkPartner (out, linkOn);
        out.setLinkPartner (threshold, linkOn);
    }

    /** Presses `c` at y 200, drags it to `y` (column pixels) and optionally releases. */
    static void dragTo (FaderColumn& c, float y, bool release = true)
    {
        // The press lies at y 200 for every drag, but the value follows the pointer's own position
        // on the scale, not its distance from here.
        const juce::Point<float> start (36.0f, 200.0f);
        c.mouseDown (press (c, start));
        c.mouseDrag (mouseDragOn (c, start, {36.0f, y}, juce::ModifierKeys::leftButtonModifier));
        if (release)
            c.mouseUp (press (c, {36.0f, y}));
    }

    // The switch is a property of the parent, not of the columns, so the tests also show that a
    // column finds it on its parent.
    void setDisplayEnabled (bool on) { parent.getProperties().set (qb::ui::processingDisplayProperty, on); }

    /** Pumps `column` with `levelDb` for `ticks` ticks of the fixture's time. */
    void pump (FaderColumn& column, float levelDb, int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i)
        {
            // Passes both the step and the time: the smoothing depends on the step, the peak hold
            // on how long ago the peak was. `now` moves on afterwards and carries over to the next
            // call.
            column.pumpMeter (levelDb, kTick, now);
            now += 1000.0 * kTick;
        }
    }
};

// Holds the gain-reduction meter on a visible parent of the same size, so positions in the two are
// equal and the display switch can be set on the parent.
struct GrFixture : qb::test::LimitUiFixture
{
    juce::Component parent;
    GrMeterView meter{theme, clock};

    void SetUp() override
    {
        LimitUiFixture::SetUp();
        parent.setBounds (0, 0, 72, 420);
        meter.setBounds (0, 0, 72, 420);
        parent.addAndMakeVisible (meter);
        parent.setVisible (true);
    }

    // Feeds left and right reductions in positive dB, one pair per tick.
    void pump (float left, float right, int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i)
        {
            meter.pump (left, right, kTick, now);
            now += 1000.0 * kTick;
        }
    }
};
} // namespace

//==============================================================================
TEST (LimitColumnGeometry, MapsBothScalesWithTheirEndsClamped)
{
    // The scales share the pixels 88 to 360 but not the range. On the level scale 272 pixels cover
    // 30 dB, so −1 dB lies at 88 + 9.07, rounded to 97; on the trim scale they cover 24 dB, so −6
    // dB lies 18 dB down, at 88 + 204 = 292. A value that is not a number goes to the top.
    struct Row
    {
        const char* label;
        column::Scale scale;
        float db;
        int y;
    } rows[] = {
        {"level top", column::kLevelScale, 0.0f, 88},
        {"level bottom", column::kLevelScale, -30.0f, 360},
        {"level mid", column::kLevelScale, -15.0f, 224},
        {"level -1 rounds", column::kLevelScale, -1.0f, 97},
        {"above level top", column::kLevelScale, 3.0f, 88},
        {"below level", column::kLevelScale, -45.0f, 360},
        {"trim top", column::kTrimScale, 12.0f, 88},
        {"trim bottom", column::kTrimScale, -12.0f, 360},
        {"trim 0", column::kTrimScale, 0.0f, 224},
        {"trim -6", column::kTrimScale, -6.0f, 292},
        {"not finite", column::kLevelScale, NAN, 88},
    };
    for (const auto& r : rows)
        EXPECT_EQ (column::yForDb (r.db, r.scale), r.y) << r.label;

    // The way back from pixels to dB. Halfway, at 224, is −15 dB on one scale and 0 dB on the
    // other, and positions beyond either end give the end value.
    struct Back
    {
        float y;
        float level, trim;
    } backs[] = {{20.0f, 0.0f, 12.0f},   {87.9f, 0.0f, 12.0f},     {88.0f, 0.0f, 12.0f},
                 {224.0f, -15.0f, 0.0f}, {360.0f, -30.0f, -12.0f}, {500.0f, -30.0f, -12.0f}};
    for (const auto& b : backs)
    {
        EXPECT_FLOAT_EQ (column::dbForY (b.y, column::kLevelScale), b.level) << b.y;
        EXPECT_FLOAT_EQ (column::dbForY (b.y, column::kTrimScale), b.trim) << b.y;
    }

    // Linked steps stop both faders together at the range's edge; crossed bounds give the lower.
    EXPECT_FLOAT_EQ (column::linkedStep (-30.0f, -10.0f, -1.0f, -30.0f, 0.0f), -20.0f);
    // The first argument is the target, not the distance. From −10 to 0 would be 10 dB, but the
    // partner at −1 has 1 dB of room, so both move by 1. With the pair at −30 and 0 neither
    // direction has room, and the step is 0.
    EXPECT_FLOAT_EQ (column::linkedStep (0.0f, -10.0f, -1.0f, -30.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ (column::linkedStep (-12.0f, -10.0f, -1.0f, -30.0f, 0.0f), -2.0f);
    EXPECT_FLOAT_EQ (column::linkedStep (5.0f, -30.0f, 0.0f, -30.0f, 0.0f), 0.0f);

    // Each scale is marked every 6 dB from its top, labelled with a sign above 0.
    const auto marks = [] (column::Scale scale)
    {
        // Joins the labels of one scale into a single line, which checks the number of marks,
        // their order and their signs in one comparison.
        juce::StringArray texts;
        const auto m = column::marksOf (scale);
        for (int i = 0; i < m.count; ++i)
            texts.add (column::markText (m.db[(size_t) i]));
        return texts.joinIntoString (" ");
    };
    EXPECT_EQ (marks (column::kLevelScale), "0 -6 -12 -18 -24 -30");
    EXPECT_EQ (marks (column::kTrimScale), "+12 +6 0 -6 -12");

    // Ballistics: 20 ms up, 250 ms down, dt ≤ 0 takes the target.
    EXPECT_NEAR (column::follow (0.0f, 6.0f, kTick), 6.0 * (1.0 - std::exp (-kTick / 0.02)), 1e-5);
    // One tick is 33.3 ms. Upwards it covers 1 − e^(−1.67), about 81 % of the way, so 0 reaches
    // 4.87 of 6; downwards e^(−0.133) leaves 87.5 %, so 6 falls to 5.25.
    EXPECT_NEAR (column::follow (6.0f, 0.0f, kTick), 6.0 * std::exp (-kTick / 0.25), 1e-5);
    EXPECT_EQ (column::follow (-30.0f, -6.0f, 0.0), -6.0f);
}

//==============================================================================
TEST_F (ColumnFixture, DragsPastEitherEndOfTheScaleSetTheEndValues)
{
    // Each row starts from whatever value the row before it left. Since the result depends on the
    // pointer's position alone, the order of the rows does not matter.
    struct Row
    {
        FaderColumn* column;
        const char* id;
        float y, expected;
    } rows[] = {
        {&threshold, "threshold", 40.0f, 0.0f}, {&threshold, "threshold", 400.0f, -30.0f},
        {&in, "in_gain", 40.0f, 12.0f},         {&in, "in_gain", 400.0f, -12.0f},
        {&in, "in_gain", 224.0f, 0.0f},         {&out, "out_ceiling", 224.0f, -15.0f},
    };
    // Off, so that dragging Threshold does not also move Out and disturb a later row.
    set ("link", 0.0f);
    for (const auto& r : rows)
    {
        dragTo (*r.column, r.y);
        EXPECT_FLOAT_EQ (value (r.id), r.expected) << r.id << " at y " << r.y;
    }
}

// The step is worked out from the values both faders had at the press, not from the last move.
// That is why the pair keeps its 9 dB distance even after being pushed against one end of the
// range and then the other.
TEST_F (ColumnFixture, ALinkedDragMovesBothByTheSameDbAndStopsThemTogether)
{
    set ("threshold", -10.0f);
    set ("out_ceiling", -1.0f);
    qb::test::GestureCounter thresholdGestures (&parameter ("threshold"));
    qb::test::GestureCounter ceilingGestures (&parameter ("out_ceiling"));

    dragTo (threshold, 400.0f, false);
    // From −10 to −30 is a step of −20, which takes the ceiling from −1 to −21.
    EXPECT_FLOAT_EQ (value ("threshold"), -30.0f);
    EXPECT_FLOAT_EQ (value ("out_ceiling"), -21.0f);
    threshold.mouseDrag (mouseDragOn (threshold, {36.0f, 200.0f}, {36.0f, 10.0f}));
    // The pointer asks for 0 dB, 10 above the press value, but the ceiling started at −1 and can
    // rise by 1 only. Both stop there: −10 + 1 and −1 + 1.
    EXPECT_FLOAT_EQ (value ("threshold"), -9.0f); // the ceiling reached 0
    EXPECT_FLOAT_EQ (value ("out_ceiling"), 0.0f);
    threshold.mouseUp (press (threshold, {36.0f, 10.0f}));
    EXPECT_EQ (linkQuestions, 1); // asked once per press
    EXPECT_EQ (thresholdGestures.begins, 1);
    EXPECT_EQ (ceilingGestures.begins, 1);
    EXPECT_TRUE (thresholdGestures.balanced() && ceilingGestures.balanced());

    // Dragging Out moves Threshold the same way.
    set ("threshold", -10.0f);
    set ("out_ceiling", -1.0f);
    // −5 dB falls between pixels and rounds to y 133, which reads back as −4.96. Half a pixel is
    // about 0.055 dB, hence the tolerance of 0.06.
    dragTo (out, (float) column::yForDb (-5.0f, column::kLevelScale));
    EXPECT_NEAR (value ("out_ceiling"), -5.0f, 0.06f);
    EXPECT_NEAR (value ("threshold"), -14.0f, 0.06f);
}

TEST_F (ColumnFixture, WithTheLinkOffOrSwitchedMidDragTheOtherFaderStaysPut)
{
    set ("threshold", -10.0f);
    set ("out_ceiling", -1.0f);
    set ("link", 0.0f);
    dragTo (threshold, 400.0f);
    EXPECT_FLOAT_EQ (value ("threshold"), -30.0f);
    EXPECT_FLOAT_EQ (value ("out_ceiling"), -1.0f);

    // Switching the link on during a drag changes nothing until the next press.
    set ("threshold", -10.0f);
    // Leaves the button down, so the link is switched on in the middle of a drag that began
    // without a partner.
    dragTo (threshold, 300.0f, false);
    set ("link", 1.0f);
    threshold.mouseDrag (mouseDragOn (threshold, {36.0f, 200.0f}, {36.0f, 400.0f}));
    threshold.mouseUp (press (threshold, {36.0f, 400.0f}));
    EXPECT_FLOAT_EQ (value ("out_ceiling"), -1.0f);
    // Had the column asked about the link again during the drag, Out would have followed and its
    // gesture would have been opened halfway.
    EXPECT_FALSE (threshold.isDraggingPartner());
}

// A reset is not a linked move: returning Out to its default leaves Threshold alone although the
// link is on.
TEST_F (ColumnFixture, DoubleClickAndCommandClickResetOnlyTheirOwnParameter)
{
    const auto command =
        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);
    struct Row
    {
        const char* label;
        bool commandClick;
    } rows[] = {{"double-click", false}, {"command-click", true}};
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.label);
        set ("threshold", -10.0f);
        set ("out_ceiling", -12.0f);
        qb::test::GestureCounter gestures (&parameter ("out_ceiling"));
        if (r.commandClick)
        {
            out.mouseDown (press (out, {36.0f, 200.0f}, command));
            out.mouseUp (press (out, {36.0f, 200.0f}, command));
        }
        else
        {
            // Plays a whole double-click: an ordinary click first, then a second press that
            // carries a click count of 2.
            out.mouseDown (press (out, {36.0f, 200.0f}));
            out.mouseUp (press (out, {36.0f, 200.0f}));
            out.mouseDown (press (out, {36.0f, 200.0f}, juce::ModifierKeys::leftButtonModifier, 2));
            out.mouseDoubleClick (press (out, {36.0f, 200.0f}, juce::ModifierKeys::leftButtonModifier, 2));
            out.mouseUp (press (out, {36.0f, 200.0f}));
        }
        EXPECT_NEAR (value ("out_ceiling"), -0.3f, 1e-4f);
        EXPECT_FLOAT_EQ (value ("threshold"), -10.0f); // linked, yet untouched
        // The number of gestures is left open, because the two presses of a double-click may each
        // make one. What matters to a host is that each begin has its end.
        EXPECT_GE (gestures.begins, 1);
        EXPECT_TRUE (gestures.balanced());
    }

    // The right button, or a column without a parameter, does nothing.
    set ("out_ceiling", -12.0f);
    // Neither a press nor a double-click with the right button may start a drag or reset the
    // value.
    out.mouseDown (press (out, {36.0f, 200.0f}, juce::ModifierKeys::rightButtonModifier));
    out.mouseDoubleClick (press (out, {36.0f, 200.0f}, juce::ModifierKeys::rightButtonModifier, 2));
    EXPECT_FALSE (out.isDragging());
    EXPECT_FLOAT_EQ (value ("out_ceiling"), -12.0f);

    // No parameter has this id, so the column has nothing to write to. It must still take a drag
    // without opening one, report 0 and paint itself.
    FaderColumn orphan (*proc, "nope", theme, clock, "?", ThumbScale::level, true);
    orphan.setBounds (0, 0, 72, 420);
    dragTo (orphan, 400.0f);
    EXPECT_FALSE (orphan.isDragging());
    EXPECT_EQ (orphan.currentValue(), 0.0f);
    EXPECT_FALSE (qb::test::isBlank (qb::test::paintComponent (orphan)));
}

// A host that receives a begin without an end keeps the parameter marked as being touched. A
// linked drag opens two gestures, and both have to close however the drag ends: by the button, by
// an interruption, or because the column is destroyed.
TEST_F (ColumnFixture, EveryWayOutOfADragClosesBothGesturesExactlyOnce)
{
    enum class Exit
    {
        release,
        interrupt,
        destruction
    };
    for (const auto exit : {Exit::release, Exit::interrupt, Exit::destruction})
    {
        SCOPED_TRACE ((int) exit);
        set ("threshold", -10.0f);
        set ("out_ceiling", -1.0f);
        qb::test::GestureCounter thresholdGestures (&parameter ("threshold"));
        qb::test::GestureCounter ceilingGestures (&parameter ("out_ceiling"));
        {
            // These columns live in an inner block, so that they are gone before the counts are
            // read. `o` is declared after `t` and therefore destroyed first, while the drag of `t`
            // may still be open.
            FaderColumn t (*proc, "threshold", theme, clock, "Threshold", ThumbScale::level, true);
            FaderColumn o (*proc, "out_ceiling", theme, clock, "Out", ThumbScale::level, true);
            t.setLinkPartner (o, [] { return true; });
            // Only the dragged column needs bounds; its partner is moved through its value and
            // receives no mouse events.
            t.setBounds (0, 0, 72, 420);
            dragTo (t, 300.0f, false);

            // A host write mid-drag is overwritten by the next step, relative to the press.
            parameter ("threshold").setValueNotifyingHost (parameter ("threshold").convertTo0to1 (-3.0f));
            t.mouseDrag (mouseDragOn (t, {36.0f, 200.0f},
                                      {36.0f, (float) column::yForDb (-20.0f, column::kLevelScale)}));
            // The host's −3 plays no part. From the press value of −10 the pointer asks for −20,
            // so the step is −10 and the ceiling goes from −1 to −11.
            EXPECT_NEAR (value ("threshold"), -20.0f, 0.06f);
            EXPECT_NEAR (value ("out_ceiling"), -11.0f, 0.06f);

            if (exit == Exit::release)
                t.mouseUp (press (t, {36.0f, 300.0f}));
            else if (exit == Exit::interrupt)
                t.interruptGesture();
            if (exit != Exit::destruction)
            {
                EXPECT_FALSE (t.isDragging());
                // Ending a drag twice must do nothing the second time; another end call would
                // break the count of one below.
                t.interruptGesture(); // nothing open any more
                t.mouseUp (press (t, {36.0f, 300.0f}));
            }
        }
        EXPECT_EQ (thresholdGestures.begins, 1);
        EXPECT_EQ (thresholdGestures.ends, 1);
        EXPECT_EQ (ceilingGestures.begins, 1);
        EXPECT_EQ (ceilingGestures.ends, 1);
    }
}

TEST_F (ColumnFixture, ClicksAboveTheCaptionPassThrough)
{
    // Row 60 is the first that belongs to the column. In the parent, x 126 is the Threshold
    // column's own x 36, and at y 30 the click reaches the parent behind it.
    EXPECT_FALSE (threshold.hitTest (36, 59));
    EXPECT_TRUE (threshold.hitTest (36, 60));
    EXPECT_TRUE (threshold.hitTest (0, 419));
    EXPECT_EQ (parent.getComponentAt (126, 30), &parent);
    EXPECT_EQ (parent.getComponentAt (126, 100), &threshold);
}

//==============================================================================
TEST_F (ColumnFixture, TheTrimThumbAndTheLevelMeterSitOnDifferentScales)
{
    set ("in_gain", -6.0f);
    // Two seconds of a steady level, ample for the smoothing to settle.
    pump (in, -6.0f, 60);
    EXPECT_NEAR (in.smoothedLevelDb(), -6.0f, 0.01f);

    const auto image = qb::test::paintComponent (in);
    const auto thumbY = column::yForDb (-6.0f, column::kTrimScale); // 292
    // The meter's track runs from 86 to 362, 276 pixels for 30 dB, so −6 dB is a fifth of the way
    // down. The same −6 puts the thumb at 292, because the thumb uses the trim scale.
    const auto meterTop = 86.0f + 276.0f * 0.2f;                    // level −6 on 0 … −30: 141.2
    EXPECT_EQ (thumbY, 292);
    // The thumb's accent line (1.6 px, anti-aliased) crosses the track at the trim's −6 dB.
    const auto line = image.getPixelAt (36, thumbY);
    EXPECT_LT (qb::test::colourDistance (line, theme.accent), qb::test::colourDistance (line, theme.panel));
    // Samples the track 8 pixels below and above the meter's top edge: filled below, plain
    // background above. The distance keeps anti-aliased pixels out of the check.
    EXPECT_GT (qb::test::colourDistance (image.getPixelAt (29, (int) meterTop + 8), theme.backgroundRaised),
               60);
    EXPECT_LT (qb::test::colourDistance (image.getPixelAt (29, (int) meterTop - 8), theme.backgroundRaised),
               10);
}

TEST_F (ColumnFixture, TheInColumnsTicksMarkTheScaleItsThumbAndTextUse)
{
    // Dragged to +6 dB, the In thumb sits beside a tick, and the tick and its label are on the
    // trim scale (+12 … −12 every 6 dB), not on the level scale the meters use.
    dragTo (in, (float) column::yForDb (6.0f, column::kTrimScale));
    // 6 dB lies exactly on pixel 156 (88 + 68), so the drag gives the value without a rounding
    // error. Stops the test if it does not, as the image checks assume this thumb position.
    ASSERT_FLOAT_EQ (value ("in_gain"), 6.0f);
    EXPECT_EQ (in.parameter()->getCurrentValueAsText(), "6.0 dB");
    const auto thumbY = column::yForDb (6.0f, column::kTrimScale); // 156

    const auto tickAt = [] (const juce::Image& image, int y) {
        return qb::test::countInked (image, {18, y, 2, 1}) > 0;
    }; // left of the thumb's 32 px
    // Looks for a label in a box 10 pixels high around the mark, clear of the tick at x 18.
    const auto labelAt = [] (const juce::Image& image, int y) {
        return qb::test::countInked (image, {0, y - 5, 17, 10}, 60) > 0;
    };
    const auto inImage = qb::test::paintComponent (in);
    EXPECT_TRUE (tickAt (inImage, thumbY));
    EXPECT_TRUE (labelAt (inImage, thumbY));
    for (const auto trimDb : {12.0f, 0.0f, -6.0f, -12.0f})
    {
        const auto y = column::yForDb (trimDb, column::kTrimScale);
        EXPECT_TRUE (tickAt (inImage, y) && labelAt (inImage, y)) << trimDb;
    }
    // Leaves out 0 and −30 dB, which share their pixels with +12 and −12 on the trim scale. The
    // others lie at least 14 pixels from a trim mark, outside the reach of the label box.
    for (const auto levelDb : {-6.0f, -12.0f, -18.0f, -24.0f}) // where no trim mark lies
    {
        const auto y = column::yForDb (levelDb, column::kLevelScale);
        EXPECT_FALSE (tickAt (inImage, y) || labelAt (inImage, y)) << levelDb;
    }

    // The Threshold column keeps its level marks.
    const auto thresholdImage = qb::test::paintComponent (threshold);
    for (const auto levelDb : {-6.0f, -12.0f, -18.0f, -24.0f})
    {
        const auto y = column::yForDb (levelDb, column::kLevelScale);
        EXPECT_TRUE (tickAt (thresholdImage, y) && labelAt (thresholdImage, y)) << levelDb;
    }
}

TEST_F (ColumnFixture, APeakHoldsThenFallsAndTheDisplayOffEmptiesTheMeter)
{
    // Four seconds of silence bring the meter to rest, so the peak that follows is the only one
    // held.
    pump (threshold, -100.0f, 120);
    pump (threshold, -3.0f, 40);
    const auto held = threshold.peakHold().held;
    EXPECT_NEAR (held, -3.0f, 0.01f);
    pump (threshold, -100.0f, 42); // 1.4 s of silence: the line stays
    EXPECT_FLOAT_EQ (threshold.peakHold().shown, held);
    pump (threshold, -100.0f, 18); // 2.0 s: it has fallen for half a second
    // The line holds for 1.5 s and then falls at 20 dB per second. At 2.0 s that makes half a
    // second of falling, or 10 dB; the tolerance covers about one tick.
    EXPECT_NEAR (threshold.peakHold().shown, held - 10.0f, 0.8f);

    setDisplayEnabled (false);
    pump (threshold, -3.0f);
    // Switching the display off takes effect in one pump, without the usual release: the bar rests
    // at the bottom of the scale and the peak line well below it.
    EXPECT_EQ (threshold.smoothedLevelDb(), -30.0f);
    EXPECT_EQ (threshold.peakHold().shown, -100.0f);
    const auto image = qb::test::paintComponent (threshold);
    for (int y = 100; y < 362; ++y) // below the thumb at 0 dB
        ASSERT_LT (qb::test::colourDistance (image.getPixelAt (29, y), theme.backgroundRaised), 10) << y;

    setDisplayEnabled (true);
    // Starts again from −30, not from the level before the display went off: one tick covers 81 %
    // of the 24 dB up to −6, which gives about −10.5.
    pump (threshold, -6.0f);
    EXPECT_NEAR (threshold.smoothedLevelDb(), -30.0f + 24.0f * (1.0f - std::exp (-kTick / 0.02)), 1e-3f);
}

TEST_F (ColumnFixture, PumpsRepaintOnlyWhatMovedAndNothingWhenIdle)
{
    // Repaints are recorded on the parent, so their areas are in its coordinates. The column's own
    // areas must be shifted by its x before they are compared.
    auto& repaints = qb::test::recordRepaints (parent);
    repaints.clear();
    pump (threshold, -12.0f, 10);
    EXPECT_GT (repaints.count(), 0);
    const auto live = FaderColumn::liveArea().translated (threshold.getX(), 0);
    EXPECT_TRUE (live.contains (repaints.area())) << repaints.area().toString();

    // Silence: once the meter and its peak line are below the scale, pumps repaint nothing.
    pump (threshold, -100.0f, 200);
    repaints.clear();
    // Taking the area also empties it, so the check below sees what the idle pumps ask of the
    // clock and nothing older.
    clock.takeRequestedArea();
    pump (threshold, -100.0f, 30);
    EXPECT_EQ (repaints.count(), 0);
    EXPECT_TRUE (clock.takeRequestedArea().isEmpty());

    // A host change of the parameter moves the thumb at the next pump.
    set ("threshold", -20.0f);
    // Cleared after the parameter change, so that the repaint counted is the one made by the pump.
    repaints.clear();
    pump (threshold, -100.0f);
    EXPECT_GT (repaints.count(), 0);
    EXPECT_TRUE (repaints.area().intersects (column::value().translated (threshold.getX(), 0)));
}

//==============================================================================
TEST_F (GrFixture, FollowsAStepWithTheAttackAndShowsTheLargerChannel)
{
    // A single tick towards 6 dB reaches 81 % of it, 4.87, and the readout rounds that to one
    // decimal.
    pump (6.0f, 6.0f);
    EXPECT_NEAR (meter.smoothedDb (0), 4.87f, 0.01f);
    EXPECT_EQ (meter.readoutText(), "4.9");

    pump (20.0f, 20.0f, 60); // beyond the 12 dB that fill a bar: full bar, true readout
    EXPECT_EQ (meter.readoutText(), "20.0");
    const auto image = qb::test::paintComponent (meter);
    for (const auto y : {90, 200, 355})
        EXPECT_GT (qb::test::colourDistance (image.getPixelAt (31, y), theme.surface), 40) << y;

    // Three seconds is twelve times the 250 ms release, so nothing is left of the earlier 20 dB.
    // The bars stay separate at 1 and 3 dB while the readout takes the larger.
    pump (1.0f, 3.0f, 90);
    EXPECT_EQ (meter.readoutText(), "3.0");
    EXPECT_NEAR (meter.smoothedDb (0), 1.0f, 0.01f);
}

TEST_F (GrFixture, MarkersHoldThenRiseAndTheDisplayOffClearsEverything)
{
    pump (4.0f, 4.0f, 30);
    // Channel 1 is the right-hand one; both receive the same reduction here, so either would do.
    const auto held = meter.peakHold (1).held;
    EXPECT_NEAR (held, 4.0f, 0.01f);
    pump (0.0f, 0.0f, 42); // 1.4 s: the marker stays while the bar falls
    EXPECT_FLOAT_EQ (meter.peakHold (1).shown, held);
    EXPECT_LT (meter.smoothedDb (1), 0.1f);
    pump (0.0f, 0.0f, 9); // 1.7 s: rising towards 0 at 20 dB/s
    // The hold lasts 1.5 s, so at 1.7 s the marker has moved for 0.2 s, which is 4 dB at 20 dB per
    // second.
    EXPECT_NEAR (meter.peakHold (1).shown, held - 4.0f, 0.8f);

    pump (5.0f, 7.0f, 10);
    parent.getProperties().set (qb::ui::processingDisplayProperty, false);
    pump (5.0f, 7.0f);
    EXPECT_EQ (meter.readoutText(), "0.0");
    EXPECT_EQ (meter.smoothedDb (0), 0.0f);
    // A marker at −100 is off the scale and is not drawn, unlike one at 0.
    EXPECT_EQ (meter.peakHold (1).shown, -100.0f);
    const auto image = qb::test::paintComponent (meter);
    for (const auto c : {0, 1})
    {
        // Leaves out a 2-pixel rim, so the bar's frame does not count as a mark.
        const auto bar = GrMeterView::barArea (c).reduced (2);
        EXPECT_EQ (qb::test::countMarked (image, bar, theme.surface, 20), 0) << c;
    }
    parent.getProperties().set (qb::ui::processingDisplayProperty, true);
    pump (6.0f, 6.0f);
    EXPECT_NEAR (meter.smoothedDb (1), 4.87f, 0.01f); // restarted from 0
}

TEST_F (GrFixture, PumpsRepaintOnlyWhatMovedAndNothingWhenIdle)
{
    auto& repaints = qb::test::recordRepaints (parent);
    repaints.clear();
    pump (3.0f, 3.0f, 5);
    EXPECT_GT (repaints.count(), 0);
    // The two bars and the number are the parts that change with the reduction. A repaint reaching
    // outside them would redraw fixed parts on each tick.
    const auto drawnArea =
        GrMeterView::barArea (0).getUnion (GrMeterView::barArea (1)).getUnion (column::value());
    EXPECT_TRUE (drawnArea.contains (repaints.area())) << repaints.area().toString();

    // More than 13 seconds of no reduction, after which the smoothing must have stopped asking for
    // repaints as well as looking still.
    pump (0.0f, 0.0f, 400); // the release and the marker have long settled
    repaints.clear();
    clock.takeRequestedArea();
    pump (0.0f, 0.0f, 30);
    EXPECT_EQ (repaints.count(), 0);
    EXPECT_TRUE (clock.takeRequestedArea().isEmpty());

    // One such value let into the smoothing would stay there, since each new level is worked out
    // from the last.
    pump (NAN, INFINITY); // non-finite reductions count as none
    EXPECT_EQ (meter.readoutText(), "0.0");
}
