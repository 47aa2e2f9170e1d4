// The analyzer view on a real EQ processor and its analysis engine: axes and readout tables, the
// smoothing and ballistics, the capture reference, the processing-display switch, and the
// settings popover (auto-close driven with explicit times, changes stored in the "UI" tree).

#include "modules/eq/ui/AnalyzerView.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/MacModifiers.h"
#include "modules/eq/AnalyzerSettings.h"
#include "modules/eq/ui/AnalyzerVignette.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/foundation/ui/PeerMouse.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/modules/eq/ui/EqUiFixture.h"

#include <cmath>

using qb::ui::AnalyzerView;
namespace model = qb::ui::model;

namespace
{
/** A frame on the engine's point grid for a rate: 10 Hz to min (0.475 rate, 30 kHz). */
qb::analysis::DisplayFrame gridFrame (double rate)
{
    // Only the frequencies are filled in; a test that needs levels sets traceCount and the trace
    // arrays itself.
    qb::analysis::DisplayFrame f;
    // At 48 kHz the top is 22800 Hz; at 96 kHz the product would be 45600 Hz, so the 30 kHz cap
    // decides.
    const double top = std::min (0.475 * rate, 30000.0);
    // 512 points span 511 equal ratios, so i = 0 lands on 10 Hz and i = 511 on the top. At 48 kHz
    // that is 2280 times over 11.15 octaves, about 45.8 points per octave.
    for (int i = 0; i < 512; ++i)
        f.freqHz[(size_t) i] = (float) (10.0 * std::pow (top / 10.0, i / 511.0));
    return f;
}

TEST (AnalyzerAxesTest, NoteNames)
{
    struct Case
    {
        double hz;
        const char* note;
    };
    // The name is that of the nearest semitone, not an exact match: 1000 Hz is 14.2 semitones
    // above A4 and reads B5. 10 Hz is 65.51 semitones below it, just on the D# side of the
    // midpoint to E, so a small change in rounding shows up there. Zero and negative frequencies
    // have no logarithm and must give an empty string.
    for (const auto c : {Case{440.0, "A4"}, Case{261.63, "C4"}, Case{1000.0, "B5"}, Case{10.0, "D#-1"},
                         Case{523.3, "C5"}, Case{27.5, "A0"}, Case{0.0, ""}, Case{-3.0, ""}})
        EXPECT_EQ (model::noteNameForFreq (c.hz), c.note) << c.hz;
}

TEST (AnalyzerAxesTest, FrequencyAndLevelLines)
{
    // The ten lines are 20, 50, 100, 200, 500 Hz and the same pattern up to 20 kHz, which puts 1
    // kHz at index 5. The plot starts at 10 Hz, yet the first line is 20 Hz.
    const auto at48 = model::freqTicks (10.0, model::CoordMap::topFrequencyFor (48000.0));
    ASSERT_FALSE (at48.empty());
    EXPECT_EQ (at48.front().label, "20 Hz");
    EXPECT_EQ (at48.back().label, "20 kHz");
    EXPECT_EQ (at48.size(), 10u);
    // Only the powers of ten are major lines. The comparison is exact, so the tick frequencies
    // must be the round numbers themselves and not the results of a logarithm and back.
    for (const auto& t : at48)
        EXPECT_EQ (t.major, t.hz == 100.0 || t.hz == 1000.0 || t.hz == 10000.0) << t.label;
    EXPECT_EQ (at48[5].label, "1 kHz");

    const auto at96 = model::freqTicks (10.0, model::CoordMap::topFrequencyFor (96000.0));
    EXPECT_EQ (at96.back().label, "20 kHz"); // the plot ends at 30 kHz: no 50 kHz line
    EXPECT_EQ (model::CoordMap::topFrequencyFor (96000.0), 30000.0);
    EXPECT_DOUBLE_EQ (model::CoordMap::topFrequencyFor (48000.0), 22800.0);

    // One line every 30 dB, listed from the bottom of the range up to 0 dB: 90 / 30 + 1 = 4
    // entries.
    const auto levels = model::spectrumDbTicks (90.0f);
    ASSERT_EQ (levels.size(), 4u);
    EXPECT_EQ (levels[0].label, "-90 dB");
    EXPECT_EQ (levels[1].label, "-60 dB");
    EXPECT_EQ (levels[2].label, "-30 dB");
    EXPECT_EQ (levels[3].label, "0 dB");
    // A positive level carries an explicit plus sign, while zero, as in the last tick above,
    // carries none.
    EXPECT_EQ (model::formatDbLabel (6.0f), "+6 dB");
    EXPECT_EQ (model::formatDbLabel (-40.0f), "-40 dB");
}

TEST (AnalyzerAxesTest, SmoothingWidthsAndReadout)
{
    // With about 45.8 points per octave, a twelfth of an octave covers 3.8 points and a third
    // covers 15.3. Half of each, 1.9 and 7.6, rounds to the 2 and 8 expected below.
    const auto frame48 = gridFrame (48000.0);
    const double ppo = model::pointsPerOctave (frame48);
    EXPECT_EQ (model::smoothingHalfWidth (1.0 / 12.0, ppo), 2);
    EXPECT_EQ (model::smoothingHalfWidth (1.0 / 3.0, ppo), 8);
    EXPECT_EQ (model::pointsPerOctave (qb::analysis::DisplayFrame{}), 1.0); // degenerate grid
    // With one point per octave the half width would round to zero; it is kept at one point or
    // more.
    EXPECT_EQ (model::smoothingHalfWidth (1.0 / 12.0, 1.0), 1);

    // A single raised point spreads as a triangle whose weights sum to one.
    model::SpectrumRow in{}, out{};
    // Half width 2 gives the weights 1, 2, 3, 2, 1 over 9, so a lone 9 turns into 3 at its own
    // place, then 2, 1 and 0 going outwards.
    in[100] = 9.0f;
    model::smoothTriangular (in, out, 2);
    EXPECT_FLOAT_EQ (out[100], 3.0f);
    EXPECT_FLOAT_EQ (out[101], 2.0f);
    EXPECT_FLOAT_EQ (out[102], 1.0f);
    EXPECT_FLOAT_EQ (out[103], 0.0f);

    // Each point's level is its own index negated, so the level read back tells which grid point
    // the cursor picked.
    auto frame = frame48;
    frame.traceCount = 1;
    for (int i = 0; i < 512; ++i)
        frame.avgDb[0][(size_t) i] = (float) -i;
    model::CoordMap map;
    // 511 pixels for the 511 steps between 512 points puts one point on each whole pixel. The rate
    // must match the frame's, because the map takes its top frequency from it; otherwise x = 200
    // would fall on another point.
    map.bounds = {0.0f, 0.0f, 511.0f, 100.0f};
    map.sampleRate = 48000.0;
    const auto readout = model::cursorReadoutAt (200.0f, frame, 0, map); // the grid maps point i to x = i
    EXPECT_FLOAT_EQ ((float) readout.freqHz, frame.freqHz[200]);
    EXPECT_FLOAT_EQ (readout.levelDb, -200.0f);
    EXPECT_EQ (readout.note, model::noteNameForFreq (frame.freqHz[200]));
}

TEST (AnalyzerVignetteTest, BakingItInGivesThePixelsOfDrawingItOverEverything)
{
    // The literal order: a background, a stroke and a fill on it, then the vignette over all.
    // The view's order: the vignette baked into the background, the stroke and fill in their
    // colours as seen through it.
    const juce::Rectangle<int> area (0, 0, 300, 160);
    // The vignette is built for the same area as both images, since its shading depends on
    // position. The ground, curve and colour are shared too, so the only difference between the
    // images is the order of the work.
    const model::Vignette vignette{area, juce::Colour (0xff101418)};
    const auto ground = juce::Colour (0xff262c33);
    juce::Path curve;
    curve.startNewSubPath (0.0f, 20.0f);
    for (int x = 10; x <= 300; x += 10)
        curve.lineTo ((float) x, 20.0f + 60.0f * (float) std::abs (std::sin (x * 0.05)));
    // The fill is the curve closed along the bottom edge; the curve itself stays open, so stroking
    // it draws no line down the sides.
    auto fill = curve;
    fill.lineTo (300.0f, 160.0f);
    fill.lineTo (0.0f, 160.0f);
    fill.closeSubPath();
    const auto colour = juce::Colour (0xff36c8f0);

    juce::Image literal (juce::Image::RGB, 300, 160, true);
    {
        juce::Graphics g (literal);
        g.fillAll (ground);
        // The fill fades from 0.35 at the top of the image to nothing at the bottom, whatever the
        // height of the curve. The fill layer below has to reproduce this same ramp.
        g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.35f), 0.0f, 0.0f,
                                                 colour.withAlpha (0.0f), 0.0f, 160.0f, false));
        g.fillPath (fill);
        g.setColour (colour.withAlpha (0.65f));
        g.strokePath (curve, juce::PathStrokeType (1.5f));
        g.setGradientFill (vignette.shading());
        g.fillRect (area);
    }

    juce::Image baked (juce::Image::RGB, 300, 160, true);
    {
        juce::Graphics g (baked);
        g.fillAll (ground);
    }
    // Only the plain background is darkened here. Were this to run after the fill and stroke, they
    // would be shaded twice, because their colours already allow for the vignette.
    vignette.applyTo (baked);
    {
        juce::Graphics g (baked);
        // The fill layer covers the whole area and is cut to shape by the clip. The clip ends with
        // this block's Graphics; left in force it would cut off the half of the stroke that lies
        // above the curve.
        g.reduceClipRegion (fill);
        g.drawImageAt (vignette.fillLayer (colour, 0.35f), 0, 0);
    }
    {
        juce::Graphics g (baked);
        // The stroke colour varies with position, because the vignette does, so a gradient stands
        // in for the single colour of the literal drawing.
        g.setGradientFill (vignette.seen (colour.withAlpha (0.65f)));
        g.strokePath (curve, juce::PathStrokeType (1.5f));
    }

    // The largest difference of a single pixel counts, not the mean, so one wrong pixel is enough
    // to fail. A sum of 9 over three channels is about 3 steps of 255 in each.
    int worst = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 300; ++x)
            worst = std::max (worst,
                              qb::test::colourDistance (literal.getPixelAt (x, y), baked.getPixelAt (x, y)));
    EXPECT_LE (worst, 9); // summed over the channels: 8-bit rounding of JUCE's gradient tables and ours
}

// Gives each test a 600 by 300 view that is not yet visible, and so holds no capture, on a
// processor whose stored settings produce frames quickly. Tests feed audio through the processor,
// then call tick with times of their own, so the ballistics advance by known amounts and not by
// the wall clock.
class AnalyzerViewTest : public qb::eqtest::EqUiTest
{
protected:
    void SetUp() override
    {
        EqUiTest::SetUp();
        auto ui = processor->uiState();
        ui.analyzer.profile = 0; // Responsive: a frame after 4096 samples
        ui.analyzer.source = 1;  // Post
        // The settings must be stored before the view is built, because a new view starts from the
        // stored state.
        processor->setUiState (ui, false);
        view = std::make_unique<AnalyzerView> (*processor, theme, clock);
        view->setBounds (0, 0, 600, 300);
    }

    // 1 kHz at 48 kHz is a period of 48 samples. The amplitude is a parameter so that a test can
    // send a quieter signal and watch the traces fall.
    void feedSine (int blocks, float amplitude = 0.5f)
    {
        run (blocks,
             [amplitude] (int, int n) {
                 return amplitude *
                        (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * n / 48000.0);
             });
    }

    /** Ticks at 60 Hz from `t` until nothing repaints; returns the number of ticks that repainted. */
    int tickUntilSettled (double& t, int limit = 600)
    {
        // The tick that returns false has also advanced `t`, so the caller can go on from it
        // without time standing still. The limit is ten seconds of ticks; a result equal to it
        // means that the view never settled.
        int repaints = 0;
        for (int i = 0; i < limit && view->tick (t += 1.0 / 60.0); ++i)
            ++repaints;
        return repaints;
    }

    void feedNoise (int blocks)
    {
        // The fixed seed makes runs repeatable, and each call starts the same sequence again.
        // Values lie between -0.5 and 0.5.
        juce::Random random (7);
        run (blocks, [&random] (int, int) { return 0.5f * (random.nextFloat() * 2.0f - 1.0f); });
    }

    // Held by pointer so that a test can destroy the view while the processor lives on, and check
    // what it released.
    std::unique_ptr<AnalyzerView> view;
};

TEST_F (AnalyzerViewTest, HoldsOneCaptureReferenceExactlyWhileVisibleAndActive)
{
    auto& engine = processor->analysis();
    EXPECT_FALSE (view->holdsCapture());
    EXPECT_FALSE (engine.isCaptureEnabled());

    // Capture follows visible and active together: the view is active from the start, so showing
    // it is enough to take the reference and start the refresh.
    view->setVisible (true);
    EXPECT_TRUE (view->holdsCapture());
    EXPECT_TRUE (engine.isCaptureEnabled());
    EXPECT_TRUE (view->isRefreshRunning());

    view->setActive (false);
    EXPECT_FALSE (engine.isCaptureEnabled());
    EXPECT_FALSE (view->isRefreshRunning());
    view->setActive (true);
    // A second reference taken here would outlive the view, which gives back just one, and the
    // last check of this test would then find the capture still enabled.
    view->setActive (true);              // still one reference
    processor->acquireAnalyzerCapture(); // someone else's reference (the auto-gain timer)
    // Destroying the view must return its own reference and leave the other holder's alone, so
    // capture stays enabled until that one is released too.
    view.reset();
    EXPECT_TRUE (engine.isCaptureEnabled());
    processor->releaseAnalyzerCapture();
    EXPECT_FALSE (engine.isCaptureEnabled());
}

TEST_F (AnalyzerViewTest, ASteadySpectrumStopsRepaintingOneTickAfterSettling)
{
    view->setVisible (true);
    double t = 1.0;
    EXPECT_FALSE (view->tick (t)); // no frame yet: nothing to draw
    feedSine (12);
    EXPECT_TRUE (view->tick (t += 1.0 / 60.0)); // a frame arrives: the traces appear at once
    ASSERT_TRUE (view->hasDisplayFrame());
    // Exact equality, not a tolerance: the first frame puts the values on the target instead of
    // letting them rise to it.
    EXPECT_EQ (view->ballistics (0, false).values, view->smoothedTarget (0, false));

    // No new audio: the target stays; the traces already sit on it.
    auto& recorder = qb::test::recordRepaints (*view);
    recorder.clear();
    EXPECT_FALSE (view->tick (t += 1.0 / 60.0));
    EXPECT_EQ (recorder.count(), 0);

    // A new, quieter frame: the values fall with the 180 ms release until within 0.01 dB.
    feedSine (12, 0.05f);
    // The new sine is 20 dB lower. Read as an exponential with a 180 ms time constant, a fall from
    // 20 dB to 0.01 dB away takes ln 2000 = 7.6 time constants, about 1.4 s or 82 ticks. The lower
    // bound catches a jump to the target and the upper one a trace that never comes to rest.
    const int repaints = tickUntilSettled (t);
    EXPECT_GT (repaints, 30);
    EXPECT_LT (repaints, 200);
    float worst = 0.0f;
    for (int i = 0; i < 512; ++i)
        worst = std::max (worst, std::abs (view->ballistics (0, false).values[(size_t) i] -
                                           view->smoothedTarget (0, false)[(size_t) i]));
    EXPECT_LT (worst, 0.01f);
}

TEST_F (AnalyzerViewTest, ATickRepaintsOnlyWhereTheTracesMoved)
{
    // Combo box ids are the setting's index plus one, because JUCE keeps id 0 for no selection.
    // The synchronous notification applies the change before the next line runs.
    view->getPopover().sourceBox.setSelectedId (3, juce::sendNotificationSync); // Pre+Post
    view->getPopover().traceBox.setSelectedId (3, juce::sendNotificationSync);  // Both
    view->setVisible (true);
    double t = 1.0;
    feedNoise (12);
    view->tick (t += 1.0 / 60.0);
    EXPECT_EQ (view->lastRepaintRegion().getBounds(), view->getLocalBounds()); // the first frame: all

    for (int frame = 0; frame < 6; ++frame)
    {
        SCOPED_TRACE (frame);
        // The view is painted in full before and after the tick, whatever region it asked for, so
        // the two images show every pixel that really changed.
        const auto before = qb::test::paintComponent (*view);
        feedNoise (2);
        ASSERT_TRUE (view->tick (t += 1.0 / 60.0));
        const auto region = view->lastRepaintRegion();
        const auto after = qb::test::paintComponent (*view);

        int repainted = 0, changedOutside = 0;
        // A pixel that changed outside the region would stay stale in a window, where only the
        // region is redrawn.
        for (int y = 0; y < after.getHeight(); ++y)
            for (int x = 0; x < after.getWidth(); ++x)
            {
                const bool inside = region.containsPoint ({x, y});
                repainted += inside ? 1 : 0;
                changedOutside += !inside && before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;
            }
        EXPECT_EQ (changedOutside, 0);
        // Without this limit a view that always repainted everything would pass the check above.
        // Three quarters of 600 by 300 is 135000 pixels.
        EXPECT_LT (repainted, after.getWidth() * after.getHeight() * 3 / 4);
    }
}

TEST_F (AnalyzerViewTest, ProcessingDisplayOffClearsTheDisplayAndStopsDrivingTheEngine)
{
    juce::Component host;
    host.addAndMakeVisible (*view);
    feedSine (12);
    view->tick (1.0);
    ASSERT_TRUE (view->hasDisplayFrame());

    // The switch is a property of the parent, not of the view, so the view has to look for it in
    // the components above it.
    host.getProperties().set (qb::ui::processingDisplayProperty, false);
    // Clearing the display changes the picture, so this tick reports a repaint. The next one,
    // still switched off, reports none even though audio has arrived.
    EXPECT_TRUE (view->tick (1.1));
    EXPECT_FALSE (view->hasDisplayFrame());
    EXPECT_FALSE (view->ballistics (0, true).primed);
    EXPECT_FALSE (view->readoutAt (100.0f).has_value());

    qb::analysis::DisplayFrame before, after;
    processor->analysis().getLatestFrame (before);
    feedSine (12);
    EXPECT_FALSE (view->tick (1.2));
    processor->analysis().getLatestFrame (after);
    // The sequence number stands still although twelve more blocks were fed: with the display off,
    // a tick does not make the engine work out frames.
    EXPECT_EQ (after.sequence, before.sequence); // the engine was not driven

    host.getProperties().set (qb::ui::processingDisplayProperty, true);
    // No audio is fed after switching back on; the first tick has to show a frame from what the
    // processor already received.
    EXPECT_TRUE (view->tick (1.3));
    EXPECT_TRUE (view->hasDisplayFrame());
    EXPECT_TRUE (view->readoutAt (100.0f).has_value());
    // The host is local and goes before the view, which the fixture owns, so the two are separated
    // first.
    host.removeChildComponent (view.get());
}

TEST_F (AnalyzerViewTest, TracesFillOnlyPostAverages)
{
    struct Case
    {
        const char* label;
        int source, traceMode;
        bool expectFill;
    };
    // No case sets the fill option, and the first expects a fill, so filled has to be the default.
    // The other two then show that the trace mode and the source can each rule it out.
    const Case cases[] = {
        {"Post average, filled", 1, AnalyzerView::Average, true},
        {"Post peak only: never filled", 1, AnalyzerView::Peak, false},
        {"Pre: no fill even when filled is on", 0, AnalyzerView::Both, false},
    };
    view->setVisible (true);
    // Taken before the first frame, this image has the grid and background but no trace. Every
    // case is compared with it, so a changed pixel can only come from a trace or its fill.
    const auto empty = qb::test::paintComponent (*view); // no frame: the static layers only

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        view->getPopover().sourceBox.setSelectedId (c.source + 1, juce::sendNotificationSync);
        view->getPopover().traceBox.setSelectedId (c.traceMode + 1, juce::sendNotificationSync);
        feedNoise (12);
        view->tick (10.0);
        const auto image = qb::test::paintComponent (*view);
        // Noise lies near the middle of the 120 dB plot: only a fill reaches its lowest part.
        const int x = (int) view->getCoordMap().xForFrequency (5000.0);
        // A patch of 40 by 20 pixels around 5 kHz, rows 250 to 269 of the 300 px view. One changed
        // pixel in it counts as a fill.
        const auto below = juce::Rectangle<int> (x - 20, 250, 40, 20);
        int changed = 0;
        for (int y = below.getY(); y < below.getBottom(); ++y)
            for (int px = below.getX(); px < below.getRight(); ++px)
                changed += image.getPixelAt (px, y) != empty.getPixelAt (px, y) ? 1 : 0;
        EXPECT_EQ (changed > 0, c.expectFill);
    }
}

TEST_F (AnalyzerViewTest, PopoverChangesReachTheStoredUiTree)
{
    auto& p = view->getPopover();
    // Source, channels and trace store the id minus one, so 4 becomes 3, but the range box uses
    // the decibel value itself as its id, so 90 is stored as 90.
    p.sourceBox.setSelectedId (4, juce::sendNotificationSync);   // Delta
    p.channelsBox.setSelectedId (3, juce::sendNotificationSync); // Mid/Side
    p.traceBox.setSelectedId (3, juce::sendNotificationSync);    // Both
    p.rangeBox.setSelectedId (90, juce::sendNotificationSync);
    p.smoothingButtons[0].triggerClick(); // 1/3 (posted)
    p.avgSlider.setValue (0.5, juce::sendNotificationSync);
    // The smoothing click is posted to the message queue, so the stored tree must not be read
    // until the messages have run.
    qb::test::pumpMessages (10);

    const auto ui = source.copyUiState();
    // An invalid tree would return empty values that convert to zero, so the test stops here with
    // a clear failure.
    ASSERT_TRUE (ui.isValid());
    EXPECT_EQ ((int) ui["analyzerSource"], 3);
    EXPECT_EQ ((int) ui["analyzerChannelMode"], 2);
    EXPECT_EQ ((int) ui["traceMode"], 2);
    EXPECT_EQ ((int) ui["displayRangeDb"], 90);
    EXPECT_NEAR ((double) ui["analyzerSmoothingOct"], 1.0 / 3.0, 1.0e-6);
    EXPECT_NEAR ((double) ui["analyzerAvgSeconds"], 0.5, 1.0e-9);
    EXPECT_EQ (processor->analysis().settings().source, 3);
    EXPECT_EQ (view->getCoordMap().bottomDb, -90.0f);

    // A new view starts from what was stored.
    AnalyzerView again (*processor, theme, clock);
    EXPECT_EQ (again.getDisplayRangeDb(), 90);
    EXPECT_EQ (again.getTraceMode(), AnalyzerView::Both);
    EXPECT_TRUE (again.getPopover().smoothingButtons[0].getToggleState());
    EXPECT_EQ (again.getPopover().sourceBox.getSelectedId(), 4);
}

TEST_F (AnalyzerViewTest, TheAvgBoxReadsTypedSecondsAsEveryBoxDoesAndFollowsTheOneGestureRule)
{
    auto& avg = view->getPopover().avgSlider;
    struct Row
    {
        const char* typed;
        double seconds;
    };
    // A number alone past the top in seconds gives the end nearer, as a ratio, to it or to its
    // reading in milliseconds: "3" (1.5 times the top; 3 ms 17 times below the bottom) is the
    // top, "15" (7.5 times the top; 15 ms 3.3 times below) the bottom, "50" 50 ms. The bottom
    // typed as it shows is the bottom.
    const Row rows[] = {
        {"0.5", 0.5}, {"500 ms", 0.5}, {"2s", 2.0},  {"1e9", 2.0},    {"0.001", 0.05},
        {"abc", 1.3}, {"", 1.3},       {"-", 1.3},   {"1.5 dB", 1.3}, {"3", 2.0},
        {"5", 2.0},   {"10", 2.0},     {"15", 0.05}, {"50", 0.05},    {"0.05", 0.05},
    };
    for (const auto& row : rows)
    {
        // 1.3 is the expected result only of the refused rows, so a refused text can be told from
        // one that was read and limited.
        avg.setValue (1.3, juce::sendNotificationSync);
        avg.setValue (avg.getValueFromText (row.typed), juce::sendNotificationSync);
        EXPECT_NEAR (avg.getValue(), row.seconds, 1.0e-9) << "\"" << row.typed << "\"";
    }

    // Every reset press goes to the analyzer's own default; the value box types on a double
    // click only; the tooltip says so.
    avg.setBounds (0, 0, 150, 20);
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const auto track = avg.getLookAndFeel().getSliderLayout (avg).sliderBounds.getCentre().toFloat();
    for (const auto& press : qb::test::kResetPresses)
    {
        SCOPED_TRACE (press.name);
        // Moves the value away first, so that a press which does nothing is not taken for a reset.
        avg.setValue (1.3, juce::sendNotificationSync);
        // Replays what JUCE delivers: a down and an up for each click with its running count, then
        // the double click callback after the second up.
        for (int click = 1; click <= press.clicks; ++click)
        {
            avg.mouseDown (qb::test::mouseEventOn (avg, press.keys.withFlags (left), click, false, track));
            avg.mouseUp (qb::test::mouseEventOn (avg, press.keys, click, false, track));
        }
        if (press.clicks == 2)
            avg.mouseDoubleClick (qb::test::mouseEventOn (avg, press.keys.withFlags (left), 2, false, track));
        // Read from a default AnalyzerSettings, not written as a number, so the test follows the
        // engine if its default changes.
        EXPECT_NEAR (avg.getValue(), qb::analysis::AnalyzerSettings{}.avgSeconds, 1.0e-9);
    }
    auto* box = qb::test::valueBoxOf (avg);
    ASSERT_NE (box, nullptr);
    EXPECT_FALSE (box->isEditableOnSingleClick());
    EXPECT_TRUE (box->isEditableOnDoubleClick());
    EXPECT_TRUE (avg.getTooltip().endsWith (
        "Drag or scroll to adjust; double click, " + qb::ui::optionKeyName() + " + click or " +
        qb::ui::commandKeyName() + " + click to reset to default; double click the value to type."))
        << avg.getTooltip();
}

TEST_F (AnalyzerViewTest, GroundSegmentsReportOnlyAChange)
{
    std::vector<model::AnalyzerGround> reported;
    view->onGroundChanged = [&reported] (model::AnalyzerGround g) { reported.push_back (g); };
    auto& p = view->getPopover();
    // The view starts on the dark ground, so choosing Dark again is no change and must stay
    // silent.
    p.darkButton.onClick();
    EXPECT_TRUE (reported.empty());
    p.lighterButton.onClick();
    EXPECT_EQ (reported, std::vector<model::AnalyzerGround>{model::Lighter});
    // Setting the ground from code updates the buttons but does not call back, so an owner may
    // call it from its own handler without a loop.
    view->setGround (model::Dark);
    EXPECT_TRUE (p.darkButton.getToggleState());
    EXPECT_FALSE (p.lighterButton.getToggleState());
    EXPECT_EQ (reported.size(), 1u);

    int toggles = 0;
    view->onBandControlsToggle = [&toggles] { ++toggles; };
    // The button only asks for the change; its text follows when the owner calls
    // setBandControlsModeLabel.
    p.bandControlsButton.onClick();
    EXPECT_EQ (toggles, 1);
    view->setBandControlsModeLabel (false);
    EXPECT_EQ (p.bandControlsButton.getButtonText(), "Band controls: Floating");
}

TEST_F (AnalyzerViewTest, PopoverClosesTwoSecondsAfterThePointerLeft)
{
    struct Step
    {
        bool over;
        double ms;
        bool closes;
    };
    // The first run shows that the limit is inclusive: open at 1999 ms, closed at 2000. In the
    // second the pointer returns at 1000 ms, which cancels the count, and leaves again at 1500. So
    // 3400 is only 1900 ms later and 3500 closes it.
    const std::vector<Step> awayAndBack[] = {
        {{false, 0.0, false}, {false, 1999.0, false}, {false, 2000.0, true}},
        {{false, 0.0, false},
         {true, 1000.0, false},
         {false, 1500.0, false},
         {false, 3400.0, false},
         {false, 3500.0, true}},
    };
    for (const auto& steps : awayAndBack)
    {
        // The same view is opened for both runs, and the second starts at 0 ms again, so opening
        // must not carry over the count of the run before.
        view->setSettingsPopoverVisible (true);
        for (const auto& s : steps)
        {
            SCOPED_TRACE (s.ms);
            EXPECT_EQ (view->tickPopoverAutoClose (s.over, s.ms), s.closes);
        }
        EXPECT_FALSE (view->isSettingsPopoverVisible());
    }
}

TEST_F (AnalyzerViewTest, PopoverStaysOpenWhileAMenuIsOpen)
{
    view->setSettingsPopoverVisible (true);
    juce::Component menuStandIn; // an open combo-box menu is a modal component in JUCE 7
    menuStandIn.enterModalState (false);
    EXPECT_FALSE (view->tickPopoverAutoClose (false, 0.0));
    EXPECT_FALSE (view->tickPopoverAutoClose (false, 60000.0));
    menuStandIn.exitModalState (0);
    qb::test::pumpMessages (5);
    // The count starts here, the first tick after the menu has gone, and ends 2000 ms later at
    // 63000. Had the time with the menu open counted, this tick would already close the popover.
    EXPECT_FALSE (view->tickPopoverAutoClose (false, 61000.0));
    EXPECT_TRUE (view->tickPopoverAutoClose (false, 63000.0));
}

TEST_F (AnalyzerViewTest, GearAndVisiblePopoverTakeTheirClicks)
{
    // Both keep 6 px from the right edge: 600 - 6 - 24 = 570 for the gear and 600 - 6 - 240 = 354
    // for the popover. The popover begins 4 px below the gear and ends at 364, past the view's
    // height of 300.
    EXPECT_EQ (view->getGearButton().getBounds(), juce::Rectangle<int> (570, 6, 24, 24));
    EXPECT_EQ (view->getPopover().getBounds(), juce::Rectangle<int> (354, 34, 240, 330));
    EXPECT_TRUE (view->interactiveAreaContains ({580, 10}));
    // The point lies inside the popover's bounds, but while it is hidden the click is not the
    // view's to take.
    EXPECT_FALSE (view->interactiveAreaContains ({400, 100}));
    view->getGearButton().onClick();
    EXPECT_TRUE (view->isSettingsPopoverVisible());
    EXPECT_TRUE (view->interactiveAreaContains ({400, 100}));
    view->getGearButton().onClick();
    EXPECT_FALSE (view->isSettingsPopoverVisible());

    // Re-parented into an editor, the popover keeps its place over the view.
    juce::Component editor;
    editor.setBounds (0, 0, 800, 600);
    editor.addAndMakeVisible (*view);
    view->setBounds (100, 64, 600, 300);
    editor.addChildComponent (view->getPopover());
    // Changing the popover's parent does not move it. This call places it in the editor's
    // coordinates: 354 + 100 = 454 and 34 + 64 = 98.
    view->resized();
    EXPECT_EQ (view->getPopover().getBounds(), juce::Rectangle<int> (454, 98, 240, 330));
    view->setSettingsPopoverVisible (true);
    // (400, 100) in the view is (500, 164) in the editor, inside the popover; (300, 100) becomes x
    // = 400, left of its edge at 454.
    EXPECT_TRUE (view->interactiveAreaContains ({400, 100})); // view coordinates
    EXPECT_FALSE (view->interactiveAreaContains ({300, 100}));
    editor.removeAllChildren();
}

} // namespace
