// The De-Ess band strip: the frequency axis, what a press grabs, the drag and wheel rules, the
// gestures and the order both edges are written in, the spectrum shown inside the band, and
// repaints only when what the strip draws changed.

#include "modules/deess/ui/BandStrip.h"
#include "foundation/ui/AuditionUiModel.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/modules/deess/ui/DeEssUiFixture.h"

#include <cmath>
#include <set>

using deess::ui::BandStrip;
namespace band = deess::ui::band;
using qb::test::mouseEventOn;

namespace
{
// Width of a band as a frequency ratio in octaves: 4000 to 10000 Hz is log2 (2.5), about 1.32. The
// wheel tests compare widths this way because a wheel step changes the ratio, not a fixed number
// of hertz.
double octaves (band::Band b)
{
    return std::log2 (b.highHz / b.lowHz);
}

/** Records which of the watched parameters changed, in order. */
struct WriteOrder : juce::AudioProcessorParameter::Listener
{
    // Listens to both parameters from construction to destruction, so both must outlive the
    // recorder. Tests build it after the fixture's setup, and it goes at the end of the test body.
    WriteOrder (juce::AudioProcessorParameter& low, juce::AudioProcessorParameter& high)
        : lowParameter (low)
        , highParameter (high)
    {
        low.addListener (this);
        high.addListener (this);
    }
    ~WriteOrder() override
    {
        lowParameter.removeListener (this);
        highParameter.removeListener (this);
    }
    // Adds one letter per notification, whether or not the value differs from the last one, so an
    // edge written back unchanged still shows up. An index other than the low edge's counts as
    // "H", which is enough because only two parameters are watched.
    void parameterValueChanged (int index, float) override
    {
        order += index == lowParameter.getParameterIndex() ? "L" : "H";
    }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& lowParameter;
    juce::AudioProcessorParameter& highParameter;
    std::string order;
};

// Runs a BandStrip without the editor around it. The clock is ticked by hand, mouse events go
// straight to the strip's handlers, and the parent is there to receive the strip's repaints.
// Positions passed to the helpers are in the strip's own coordinates.
struct StripFixture : qb::test::DeEssUiFixture
{
    qb::ui::RefreshClock clock;
    qb::ui::model::AuditionUiModel audition;
    std::vector<int> sent;
    juce::Component parent;
    std::unique_ptr<BandStrip> strip;

    void SetUp() override
    {
        DeEssUiFixture::SetUp();
        // The model's output is recorded and still reaches the processor, so a test can look at
        // either end. It is connected before the strip is built on the model.
        audition.send = [this] (int v)
        {
            sent.push_back (v);
            proc->setAuditionBand (v);
        };
        strip = std::make_unique<BandStrip> (*proc, theme, audition, clock);
        parent.setBounds (0, 0, 760, 480);
        parent.setVisible (true);
        parent.addAndMakeVisible (*strip);
        // The same bounds layoutEditor gives the strip in a 760 x 480 editor with the drawer
        // closed.
        strip->setBounds (4, 284, 752, 40);
    }

    // The strip closes an open gesture when it is destroyed, which touches the processor's
    // parameters, so it has to go while the processor still exists.
    void TearDown() override { strip.reset(); }

    float xOf (double hz) { return strip->axis().xOf (hz); }

    void press (float x, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        strip->mouseDown (mouseEventOn (*strip, mods, 1, false, juce::Point<float> (x, 20.0f)));
    }
    // fromX is where the press happened, not the previous drag position. A test that drags in
    // several steps passes the same fromX each time.
    void dragTo (float fromX, float x, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        strip->mouseDrag (qb::test::mouseDragOn (*strip, {fromX, 20.0f}, {x, 20.0f}, mods));
    }
    void release (juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        strip->mouseUp (mouseEventOn (*strip, mods));
    }
    void wheel (float deltaY)
    {
        // Value-initialised, so every field except deltaY is zero or false.
        juce::MouseWheelDetails details{};
        details.deltaY = deltaY;
        strip->mouseWheelMove (mouseEventOn (*strip), details);
    }
};
} // namespace

TEST (DeEssBandAxis, RunsFromOneKilohertzToTwentyOrHalfTheRate)
{
    struct Row
    {
        // Half the rate sets the top until it passes 20 kHz: 32000 gives 16000, while 44100 would
        // give 22050 and is held at 20000. A rate of 0, before one is known, gives 20000. At 3000
        // Hz, half would be 1500, but the axis keeps at least one octave above 1 kHz, so 2000.
        double rate, topHz;
    } rows[] = {{48000.0, 20000.0}, {44100.0, 20000.0}, {32000.0, 16000.0},
                {96000.0, 20000.0}, {0.0, 20000.0},     {3000.0, 2000.0}};
    for (const auto& r : rows)
    {
        const band::Axis axis{4.0f, 752.0f, band::axisTopHz (r.rate)};
        EXPECT_EQ (axis.topHz, r.topHz) << r.rate;
        // The axis starts at pixel 4 and is 752 wide, so its top lands on 756 whatever frequency
        // that is.
        EXPECT_FLOAT_EQ (axis.xOf (r.topHz), 756.0f) << r.rate;
        EXPECT_FLOAT_EQ (axis.xOf (1000.0), 4.0f);
        EXPECT_FLOAT_EQ (axis.xOf (300.0), 4.0f); // below the axis: at its left edge
        // Pixels are floats, so the way back loses a little under a thousandth of a hertz. In the
        // 2000 Hz row 5000 lies beyond the top and must still survive the round trip, so only the
        // low end may be clamped.
        EXPECT_NEAR (axis.frequencyAt (axis.xOf (5000.0)), 5000.0, 1e-3);
    }
}

TEST (DeEssBandAxis, APressGrabsAnEdgeWithinEightPixelsElseTheMiddle)
{
    const band::Axis axis{0.0f, 752.0f, 20000.0};
    const band::Band b{4000.0, 10000.0};
    const auto low = axis.xOf (b.lowHz);
    const auto high = axis.xOf (b.highHz);
    struct Row
    {
        // The reach of 8 pixels is inclusive and extends to both sides of an edge. One pixel
        // further, a press inside the band moves it and a press outside grabs nothing.
        float x;
        band::DragMode grabbed;
    } rows[] = {{low, band::DragMode::lowEdge},          {low + 8.0f, band::DragMode::lowEdge},
                {low - 8.0f, band::DragMode::lowEdge},   {low + 9.0f, band::DragMode::move},
                {high - 9.0f, band::DragMode::move},     {high - 8.0f, band::DragMode::highEdge},
                {high + 8.0f, band::DragMode::highEdge}, {high + 9.0f, band::DragMode::none},
                {low - 9.0f, band::DragMode::none}};
    for (const auto& r : rows)
        EXPECT_EQ (band::grabAt (axis, b, r.x), r.grabbed) << r.x - low;
}

TEST (DeEssBandAxis, DragsKeepAThirdOctaveApartAndMovesKeepTheWidthInsideTheAxis)
{
    const band::Axis axis{0.0f, 752.0f, 20000.0};
    const band::Band b{4000.0, 10000.0};
    const auto low = axis.xOf (b.lowHz);
    const auto high = axis.xOf (b.highHz);

    // The low edge is pulled past the high one and stops a third of an octave below it: 10000 /
    // 2^(1/3) = 7937. The edge that is not held must come back exactly as it was.
    const auto pastHigh = band::dragged (axis, band::DragMode::lowEdge, b, low, 740.0f);
    EXPECT_NEAR (pastHigh.lowHz, 7937.0, 1.0);
    EXPECT_EQ (pastHigh.highHz, 10000.0);

    const auto belowLow = band::dragged (axis, band::DragMode::highEdge, b, high, 10.0f);
    // The same limit from the other side, about 4000 x 1.26 = 5040 Hz.
    EXPECT_NEAR (belowLow.highHz, 4000.0 * band::kMinRatio, 1e-6);

    const auto lowerEdge = band::dragged (axis, band::DragMode::lowEdge, b, low, -50.0f);
    EXPECT_EQ (lowerEdge.lowHz, 1000.0); // not below the axis

    // A move keeps the ratio of the edges, here 2.5, and stops as soon as one edge meets the end
    // of the axis. On the left that gives 1000 and 2500, on the right 8000 and 20000, so the band
    // never shrinks against an end.
    const auto farLeft = band::dragged (axis, band::DragMode::move, b, 500.0f, -2000.0f);
    EXPECT_NEAR (farLeft.lowHz, 1000.0, 1e-6);
    EXPECT_NEAR (farLeft.highHz, 2500.0, 1e-6);
    const auto farRight = band::dragged (axis, band::DragMode::move, b, 500.0f, 5000.0f);
    EXPECT_NEAR (farRight.highHz, 20000.0, 1e-6);
    EXPECT_NEAR (farRight.lowHz, 8000.0, 1e-6);

    EXPECT_EQ (band::dragged (axis, band::DragMode::none, b, 500.0f, 100.0f), b);
}

TEST (DeEssBandAxis, AWheelUnitWidensByAQuarterOctaveAroundTheCentre)
{
    const band::Band b{4000.0, 10000.0};
    // The centre is the geometric mean, the point with equally many octaves on either side. The
    // arithmetic mean would be 7000 Hz.
    const auto centre = std::sqrt (4000.0 * 10000.0);
    EXPECT_NEAR (centre, 6325.0, 0.5);

    // One unit adds about 0.24 octave, from 1.32 to 1.56, split evenly so that the centre stays
    // put.
    const auto up = band::wheeled (20000.0, b, 1.0f);
    EXPECT_NEAR (octaves (up), 1.56, 0.01);
    EXPECT_NEAR (std::sqrt (up.lowHz * up.highHz), centre, 1e-6);

    // An X11 wheel notch is 50/256 of a unit: the band changes by about 0.05 octave.
    EXPECT_NEAR (octaves (band::wheeled (20000.0, b, -50.0f / 256.0f)) - octaves (b), -0.047, 0.001);

    // Large steps run into the limits: a third of an octave when narrowing, and the ends of the
    // axis when widening.
    const auto narrowest = band::wheeled (20000.0, b, -20.0f);
    EXPECT_NEAR (octaves (narrowest), 1.0 / 3.0, 1e-9);
    const auto widest = band::wheeled (20000.0, b, 20.0f);
    EXPECT_EQ (widest.lowHz, 1000.0);
    EXPECT_EQ (widest.highHz, 20000.0);
    EXPECT_EQ (band::wheeled (20000.0, b, 0.0f), b);

    // A band above a 16 kHz axis (32 kHz rate): both edges end at the top.
    const auto above = band::wheeled (16000.0, {18000.0, 20000.0}, -1.0f);
    EXPECT_EQ (above.lowHz, 16000.0);
    EXPECT_EQ (above.highHz, 16000.0);
}

TEST_F (StripFixture, DraggingAnEdgeWritesBothEdgesLowFirstInOneGesture)
{
    qb::test::GestureCounter low (&parameter ("band_lo_hz")), high (&parameter ("band_hi_hz"));
    WriteOrder order (parameter ("band_lo_hz"), parameter ("band_hi_hz"));

    // Eight pixels off the edge is the furthest press that still grabs it.
    const auto x = xOf (4000.0) + 8.0f;
    press (x);
    EXPECT_EQ (strip->dragMode(), band::DragMode::lowEdge);
    dragTo (x, xOf (5000.0));
    dragTo (x, xOf (6000.0));
    release();
    // The edge jumps to the pointer instead of keeping the 8 pixel offset of the press, which
    // would leave it near 5800 Hz.
    EXPECT_NEAR (value ("band_lo_hz"), 6000.0f, 1.0f); // the edge follows the pointer
    EXPECT_NEAR (value ("band_hi_hz"), 10000.0f, 0.5f);
    // Two drag steps make two pairs of writes. The high edge is written each time although it does
    // not move, and neither the press nor the release writes anything.
    EXPECT_EQ (order.order, "LHLH");
    EXPECT_EQ (low.begins, 1);
    EXPECT_EQ (low.ends, 1);
    EXPECT_EQ (high.begins, 1);
    EXPECT_EQ (high.ends, 1);

    // The middle moves the band; a press outside it starts nothing.
    press (xOf (800.0) + 400.0f);
    EXPECT_EQ (strip->dragMode(), band::DragMode::none);
    release();
    EXPECT_EQ (low.begins, 1);
}

TEST_F (StripFixture, AWheelStepIsItsOwnGestureButLeavesADragsGestureOpen)
{
    qb::test::GestureCounter low (&parameter ("band_lo_hz")), high (&parameter ("band_hi_hz"));
    WriteOrder order (parameter ("band_lo_hz"), parameter ("band_hi_hz"));
    wheel (1.0f);
    EXPECT_NEAR (std::log2 (value ("band_hi_hz") / value ("band_lo_hz")), 1.56, 0.01);
    EXPECT_EQ (order.order, "LH");
    EXPECT_EQ (low.begins, 1);
    EXPECT_EQ (low.ends, 1);
    EXPECT_EQ (high.ends, 1);

    // A step of zero must not even open a gesture, or the host would see an empty edit.
    wheel (0.0f); // nothing
    EXPECT_EQ (low.begins, 1);

    // Read from the current values, because the wheel step above has already widened the band.
    const auto middle = (xOf (value ("band_lo_hz")) + xOf (value ("band_hi_hz"))) * 0.5f;
    press (middle);
    wheel (-1.0f);
    // Ending the gesture here would leave the rest of the drag writing outside any gesture.
    EXPECT_EQ (low.ends, 1); // the drag's gesture stays open
    dragTo (middle, middle + 10.0f);
    release();
    // Two gestures in all: the first wheel step and the whole drag, with the wheel step inside it.
    EXPECT_EQ (low.begins, 2);
    EXPECT_EQ (low.ends, 2);
}

TEST_F (StripFixture, EndingTheGestureClosesItOnceAndLetsGoOfThePress)
{
    // The drag holds the high edge, but the count is taken on the low one, since a gesture spans
    // both parameters.
    qb::test::GestureCounter low (&parameter ("band_lo_hz"));
    const auto x = xOf (10000.0);
    press (x);
    dragTo (x, x + 20.0f);
    const auto high = value ("band_hi_hz");
    strip->endGesture();
    // The second call finds no open gesture and must not send another end.
    strip->endGesture();
    EXPECT_EQ (low.ends, 1);
    dragTo (x, x + 60.0f); // the rest of that press writes nothing
    EXPECT_EQ (value ("band_hi_hz"), high);
    release();
    EXPECT_EQ (low.ends, 1);

    // The high edge now lies 20 pixels to the right of x, so this press grabs the middle of the
    // band. Its gesture is closed by the strip's destructor.
    press (x);
    strip.reset(); // destroyed mid-drag
    EXPECT_EQ (low.begins, 2);
    EXPECT_EQ (low.ends, 2);
}

TEST_F (StripFixture, ShowsTheTopOfTheTiltedSpectrumInsideTheBandOnlyWhenTheDetectorHasOne)
{
    set ("threshold_db", -60.0f);
    play (qb::test::sibilantSpeech (1.0, rate), clock);
    ASSERT_TRUE (proc->spectrumReady.load());
    // Row 3 of the band's inside, clear of the edge handles and the labels.
    const auto tints = [this] (const juce::Image& image)
    {
        std::set<juce::uint32> colours;
        for (auto x = (int) xOf (4000.0) + 10; x < (int) xOf (10000.0) - 10; ++x)
            colours.insert (image.getPixelAt (x, 3).getARGB());
        return colours.size();
    };
    const auto image = qb::test::paintComponent (*strip);
    EXPECT_GT (tints (image), 5u);

    std::vector<band::SpectrumColumn> columns;
    std::array<float, 513> bins{};
    for (size_t i = 0; i < bins.size(); ++i)
        bins[i] = proc->spectrum[i].load();
    // Computes the columns from the processor's current bins and checks that none reaches past the
    // band's edges. The small allowance on the right covers float rounding of x + width.
    band::spectrumColumns (strip->axis(), strip->currentBand(), bins.data(), rate, columns);
    ASSERT_FALSE (columns.empty());
    for (const auto& c : columns)
    {
        EXPECT_GE (c.x, xOf (4000.0));
        EXPECT_LE (c.x + c.width, xOf (10000.0) + 1e-3f);
    }

    // Full Band detection after a prepare: no spectrum.
    set ("detect_mode", 1.0f);
    prepare();
    play (qb::test::sibilantSpeech (1.0, rate), clock);
    EXPECT_FALSE (proc->spectrumReady.load());
    EXPECT_EQ (tints (qb::test::paintComponent (*strip)), 1u); // one flat tint
}

TEST_F (StripFixture, TicksRepaintOnlyWhenWhatTheStripDrawsChanged)
{
    tick (clock, 2);
    // Recorded on the parent, so the area below is in the parent's coordinates and can be compared
    // with the strip's bounds.
    auto& repaints = qb::test::recordRepaints (parent);
    repaints.clear();
    // New audio arrives, but it is silence, so ticking alone must not cause a repaint.
    feed (0.0f, 0.2);
    tick (clock, 10);
    EXPECT_EQ (repaints.count(), 0);

    // Set on the parameter and not through the strip, which finds the change on its next tick. The
    // five ticks after that find nothing new.
    set ("band_hi_hz", 12000.0f); // the host moves an edge
    tick (clock);
    EXPECT_EQ (repaints.count(), 1);
    EXPECT_EQ (repaints.area(), strip->getBounds());
    tick (clock, 5);
    EXPECT_EQ (repaints.count(), 1);

    audition.request (qb::ui::model::AuditionUiModel::Mode::latched, 1); // the band lights up
    tick (clock);
    EXPECT_EQ (repaints.count(), 2);
}

TEST_F (StripFixture, EveryResetPressReturnsBothEdgesToTheirDefaultsInOneGesture)
{
    const auto defaultOf = [this] (const char* id)
    {
        // The default is stored normalised, so it is converted to hertz to compare with value().
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getDefaultValue());
    };
    const auto left = juce::ModifierKeys::leftButtonModifier;
    for (const auto& press : qb::test::kResetPresses)
    {
        SCOPED_TRACE (press.name);
        // Both edges start away from their defaults, otherwise a reset that did nothing would
        // pass. The counters come after these writes and see only the reset.
        parameter ("band_lo_hz").setValueNotifyingHost (parameter ("band_lo_hz").convertTo0to1 (6000.0f));
        parameter ("band_hi_hz").setValueNotifyingHost (parameter ("band_hi_hz").convertTo0to1 (14000.0f));
        qb::test::GestureCounter low (&parameter ("band_lo_hz")), high (&parameter ("band_hi_hz"));
        const auto middle = (xOf (6000.0) + xOf (14000.0)) * 0.5f;
        // The loop variable hides the fixture's press(), and the click count and modifier keys
        // vary here, so the handlers are called directly. A double click is played as two full
        // presses, the second with a count of 2.
        for (int click = 1; click <= press.clicks; ++click)
        {
            strip->mouseDown (mouseEventOn (*strip, press.keys.withFlags (left), click, false,
                                            juce::Point<float> (middle, 20.0f)));
            if (press.clicks == 1) // the drag after a reset click moves nothing
                dragTo (middle, middle + 60.0f, press.keys.withFlags (left));
            strip->mouseUp (mouseEventOn (*strip, press.keys, click));
        }
        // JUCE delivers mouseDoubleClick after the second mouseUp, and the test keeps that order.
        if (press.clicks == 2)
            strip->mouseDoubleClick (mouseEventOn (*strip, press.keys.withFlags (left), 2, false,
                                                   juce::Point<float> (middle, 20.0f)));
        EXPECT_NEAR (value ("band_lo_hz"), defaultOf ("band_lo_hz"), 0.5);
        EXPECT_NEAR (value ("band_hi_hz"), defaultOf ("band_hi_hz"), 0.5);
        EXPECT_TRUE (low.balanced());
        EXPECT_TRUE (high.balanced());
    }
}
