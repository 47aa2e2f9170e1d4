// The Limit editor: its design surface and scaling, what showing, hiding and destroying start and
// end, the "Link" pill and the HQ box, delta listening held by the right button, the help hint and
// the six tooltips, the rack's theme and tooltip pushes, and that an idle editor repaints nothing.

#include "modules/limit/ui/LimitEditor.h"
#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/MacModifiers.h"
#include "foundation/ui/StudioGlassLookAndFeel.h"
#include "foundation/ui/TextMetrics.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/modules/limit/ui/LimitUiFixture.h"

#include <cmath>
#include <functional>

using namespace qb::limit::ui;
using juce::Rectangle;
using qb::test::mouseDragOn;

namespace
{
// Each test drives a real editor over the fixture's processor, with no audio device or real mouse.
// Parameters go in through `set`, audio through `run`, mouse events through direct handler calls,
// and time through `tick` on the editor's refresh clock. Results are read back from parameter
// values, gesture counts, the processor's atomics, component state or painted pixels. Audio has to
// run before the tick that should show it, because the meters move only on ticks. The editor is
// built by `make`, and tests that change the processor's layout or check teardown destroy it
// explicitly first.
struct EditorFixture : qb::test::LimitUiFixture
{
    // Borrows the inherited `proc`. Members of a derived fixture are destroyed before its base, so
    // an editor still alive at the end of a test goes before the processor it refers to.
    std::unique_ptr<LimitEditor> editor;

    // Tooltips are on unless a test asks otherwise. The theme fields keep their defaults, so a
    // test that cares about colours sets them on the returned context before passing it to `make`.
    static qb::ui::EmbedContext embedded (bool tooltips = true)
    {
        qb::ui::EmbedContext c;
        c.embedded = true;
        c.tooltipsEnabled = tooltips;
        return c;
    }

    // Returns a reference into `editor`, valid until the next `make` or `editor.reset()`;
    // references to child components expire with it.
    LimitEditor& make (qb::ui::EmbedContext context = embedded())
    {
        // The new editor is constructed before the assignment destroys the old one, so for a
        // moment two editors share `proc`. A test that must not have an editor alive while it
        // changes the processor calls `editor.reset()` first.
        editor = std::make_unique<LimitEditor> (*proc, context);
        return *editor;
    }

    /** A right (or other) press on `c` that reaches the child's own handler, then the editor's
        listener, as JUCE delivers it. */
    void pressOn (juce::Component& c, juce::ModifierKeys mods, juce::Point<float> at = {36.0f, 200.0f})
    {
        const auto event = press (c, at, mods);
        c.mouseDown (event);
        editor->mouseDown (event);
    }
    // Child first, then editor, as in `pressOn`. The default modifiers carry no button, while one
    // caller passes the right button; the tests expect both forms to end a delta hold, so the
    // editor's mouse-up must not depend on the modifiers.
    void releaseOn (juce::Component& c, juce::ModifierKeys mods = {}, juce::Point<float> at = {36.0f, 200.0f})
    {
        const auto event = press (c, at, mods);
        c.mouseUp (event);
        editor->mouseUp (event);
    }
};

/** Whether `image` shows the accent frame of delta listening along its left and right edges. */
bool framed (const juce::Image& image, juce::Colour accent)
{
    // Half the height keeps the samples away from the top and bottom edges. In a 560 by 466 image
    // they are (1, 233), (2, 233) and (558, 233). The comparison is exact, so a blended or
    // antialiased frame pixel would count as no frame.
    const auto y = image.getHeight() / 2;
    return image.getPixelAt (1, y) == accent && image.getPixelAt (2, y) == accent &&
           image.getPixelAt (image.getWidth() - 2, y) == accent;
}
} // namespace

// Pins the layout in unscaled 560 by 466 coordinates, with no editor needed. The three fader
// columns share one size and sit 90 px apart, at x 54, 144 and 234, so moving one breaks the even
// spacing.
TEST (LimitEditorLayout, PlacesEveryPartOnTheDesignSurface)
{
    const auto l = designLayout();
    EXPECT_EQ (l.abStrip, Rectangle<int> (8, 2, 146, 20));
    EXPECT_EQ (l.hqLabel, Rectangle<int> (300, 4, 24, 16));
    EXPECT_EQ (l.hqBox, Rectangle<int> (326, 2, 92, 20));
    EXPECT_EQ (l.inColumn, Rectangle<int> (54, 0, 72, 420));
    EXPECT_EQ (l.thresholdColumn, Rectangle<int> (144, 0, 72, 420));
    EXPECT_EQ (l.outColumn, Rectangle<int> (234, 0, 72, 420));
    EXPECT_EQ (l.grMeter, Rectangle<int> (316, 0, 72, 420));
    EXPECT_EQ (l.cluster, Rectangle<int> (390, 0, 166, 420));
    // The pill's width depends on the text metrics, so it is computed rather than fixed. It is
    // rounded up to whole pixels and then centred on x 219: a width of 50 would put its left edge
    // at 219 - 25 = 194.
    const auto w = (int) std::ceil (qb::ui::StudioGlassLookAndFeel::togglePillWidth ("Link", 20.0f));
    EXPECT_EQ (l.linkButton, Rectangle<int> (219 - w / 2, 398, w, 20));

    // The scale is the editor's height over 466. A height of 0 counts as 1, which keeps the scale
    // above zero before the editor has been given a size.
    EXPECT_FLOAT_EQ (designScale (466), 1.0f);
    EXPECT_FLOAT_EQ (designScale (559), 559.0f / 466.0f);
    EXPECT_FLOAT_EQ (designScale (0), 1.0f / 466.0f);
    // The hint starts 20 px above the bottom, 559 - 20 = 539, and is 14 px high, which leaves 6 px
    // free below it. These are editor pixels, not scaled design coordinates.
    EXPECT_EQ (hintArea (672, 559), Rectangle<int> (0, 539, 672, 14));
}

TEST (LimitEditorLayout, TheHintNamesThisPlatformsKeyAndIsSqueezedOntoOneLineWhereItDoesNotFit)
{
    // The separator is outside ASCII, so it has to be wrapped as UTF-8; juce::String expects plain
    // ASCII from a bare char pointer.
    const juce::String dot (juce::CharPointer_UTF8 ("\xc2\xb7"));
    EXPECT_EQ (helpHint(), "Right click: delta solo " + dot + " Double click, " + qb::ui::optionKeyName() +
                               " + click or " + qb::ui::commandKeyName() + " + click: reset to default " +
                               dot + " With Link on, dragging Threshold or Out moves both");

    // The unsqueezed width decides which branch applies below. Where it fits into the width less
    // 12 px, the font must stay unscaled; elsewhere only the horizontal scale may shrink, and the
    // height stays that of the 9.5 px font.
    const auto natural = qb::ui::type::stringWidth (qb::ui::type::semiBoldAt (9.5f), helpHint());
    for (const auto width : {480, 560, 672, 1200})
    {
        const auto font = hintFont (width);
        const auto drawn = qb::ui::type::stringWidth (font, helpHint());
        RecordProperty (("hint_px_at_" + juce::String (width)).toStdString(),
                        juce::String (drawn, 1).toStdString());
        // The line keeps 12 px free in total, so at 480 px it may take 468 px; the extra half
        // pixel absorbs rounding in the measured width.
        EXPECT_LE (drawn, (float) width - 12.0f + 0.5f) << width;
        EXPECT_FLOAT_EQ (font.getHeight(), qb::ui::type::semiBoldAt (9.5f).getHeight());
        if (natural <= (float) width - 12.0f)
        {
            EXPECT_FLOAT_EQ (font.getHorizontalScale(), 1.0f) << width;
        }
    }
    std::cout << "[ hint ] natural width " << natural << " px at 9.5 px\n";
}

//==============================================================================
TEST_F (EditorFixture, StartsHiddenAt480By400AndRunsItsTimersOnlyWhileShown)
{
    auto& e = make();
    EXPECT_EQ (e.getBounds(), Rectangle<int> (0, 0, 480, 400));
    EXPECT_FALSE (e.isMeterFeedRunning());
    EXPECT_FALSE (e.controlCluster().isRefreshRunning());
    EXPECT_FALSE (e.refreshClock().isTicking());

    e.setVisible (true);
    EXPECT_TRUE (e.isMeterFeedRunning());
    EXPECT_EQ (e.meterFeedRateHz(), 30);
    EXPECT_EQ (e.controlCluster().refreshRateHz(), 30);
    EXPECT_EQ (e.refreshClock().baseRateHz(), 30);
    e.setViewsActive (true); // twice: the running ones carry on
    // The second activation must not register anything again: with doubled clients each tick would
    // advance the meters twice.
    EXPECT_EQ (e.refreshClock().runningClients(), 2);
    EXPECT_EQ (e.meterFeedRateHz(), 30);

    e.setVisible (false);
    EXPECT_FALSE (e.isMeterFeedRunning());
    EXPECT_FALSE (e.controlCluster().isRefreshRunning());
    EXPECT_FALSE (e.refreshClock().isTicking());
}

TEST_F (EditorFixture, HidingEndsAFaderDragASliderDragAndTheDeltaSolo)
{
    auto& e = make();
    e.setVisible (true);
    // The counters are attached to the parameters, not to the editor, and outlive `editor.reset()`
    // below. That is how they still see the gestures that the editor's destructor has to close.
    qb::test::GestureCounter thresholdGestures (&parameter ("threshold"));
    qb::test::GestureCounter ceilingGestures (&parameter ("out_ceiling"));
    qb::test::GestureCounter releaseGestures (&parameter ("release"));

    auto& fader = e.thresholdColumn();
    fader.mouseDown (press (fader, {36.0f, 200.0f}));
    fader.mouseDrag (mouseDragOn (fader, {36.0f, 200.0f}, {36.0f, 300.0f}));
    auto& knob = e.controlCluster().releaseKnob();
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    knob.mouseDown (press (knob, centre));
    knob.mouseDrag (
        mouseDragOn (knob, centre, centre.translated (0, -20), juce::ModifierKeys::leftButtonModifier));
    pressOn (e.grMeter(), juce::ModifierKeys::rightButtonModifier);
    // These checks make sure that the solo and the knob's gesture are really open; without them
    // the expectations after hiding could pass with nothing to end.
    ASSERT_TRUE (proc->deltaSolo.load());
    ASSERT_EQ (releaseGestures.begins, 1);

    e.setVisible (false);
    EXPECT_FALSE (fader.isDragging());
    // One end for each begin matters to the host, which treats a parameter as being touched until
    // its gesture closes. The ceiling has its own gesture because the linked fader drags both
    // parameters.
    EXPECT_EQ (thresholdGestures.ends, 1);
    EXPECT_EQ (ceilingGestures.ends, 1); // linked by default
    EXPECT_EQ (releaseGestures.ends, 1);
    EXPECT_FALSE (proc->deltaSolo.load());
    EXPECT_FALSE (e.isDeltaHeld());

    // Destroying the editor mid-hold and mid-drag ends both as well.
    e.setVisible (true);
    fader.mouseDown (press (fader, {36.0f, 200.0f}));
    pressOn (e.inputColumn(), juce::ModifierKeys::rightButtonModifier);
    ASSERT_TRUE (proc->deltaSolo.load());
    // `e`, `fader` and `knob` dangle from here on, so only the processor and the counters may be
    // used.
    editor.reset();
    EXPECT_FALSE (proc->deltaSolo.load());
    EXPECT_TRUE (thresholdGestures.balanced() && ceilingGestures.balanced() && releaseGestures.balanced());
}

TEST_F (EditorFixture, ScalesTheDesignSurfaceToTheHeight)
{
    auto& e = make();
    e.setSize (672, 559);
    EXPECT_EQ (e.designSurface().getTransform(), juce::AffineTransform::scale (559.0f / 466.0f));
    // Converts the column's bounds through the surface's transform into editor pixels: 54 × 559 /
    // 466 is about 64.8 and 126 × 559 / 466 about 151.1. The children's own bounds, checked next,
    // stay in design units at any size.
    const auto in = e.getLocalArea (&e.inputColumn(), e.inputColumn().getLocalBounds().toFloat());
    EXPECT_NEAR (in.getX(), 64.8f, 0.1f);
    EXPECT_NEAR (in.getRight(), 151.1f, 0.1f);

    const auto l = designLayout();
    EXPECT_EQ (e.thresholdColumn().getBounds(), l.thresholdColumn);
    EXPECT_EQ (e.grMeter().getBounds(), l.grMeter);
    EXPECT_EQ (e.controlCluster().getBounds(), l.cluster);
    EXPECT_EQ (e.linkButton().getBounds(), l.linkButton);
    EXPECT_EQ (e.hqBox().getBounds(), l.hqBox);
    EXPECT_EQ (e.abCompareStrip().getBounds(), l.abStrip);

    // Clicks in a fader's top 60 px reach what lies behind; the header's controls stay clickable.
    e.setVisible (true);
    // Turns a design position into an editor pixel, so the hit tests go through the same scaling
    // as a real click.
    const auto onScreen = [&] (float x, float y) { return juce::Point<float> (x, y) * (559.0f / 466.0f); };
    EXPECT_EQ (e.getComponentAt (onScreen (180.0f, 200.0f).toInt()), &e.thresholdColumn());
    EXPECT_EQ (e.getComponentAt (onScreen (180.0f, 40.0f).toInt()), &e);
    // `getComponentAt` returns the deepest component hit, which may be a child inside the combo
    // box, so both the box and its children count.
    EXPECT_TRUE (e.hqBox().isParentOf (e.getComponentAt (onScreen (370.0f, 12.0f).toInt())) ||
                 e.getComponentAt (onScreen (370.0f, 12.0f).toInt()) == &e.hqBox());
}

TEST_F (EditorFixture, TheHqBoxAndTheLinkPillFollowTheirParameters)
{
    // Set before the editor exists, so this checks that the box takes its first state from the
    // parameter. Item ids are one above the parameter value: 2 shows as "4x", and choosing id 2
    // stores 1.
    set ("hq", 2.0f);
    auto& e = make();
    EXPECT_EQ (e.hqBox().getText(), "4x");
    qb::test::GestureCounter hqGestures (&parameter ("hq"));
    // The synchronous notification runs the change handler before the next line reads the
    // parameter.
    e.hqBox().setSelectedId (2, juce::sendNotificationSync); // "2x"
    EXPECT_EQ (value ("hq"), 1.0f);
    EXPECT_EQ (hqGestures.begins, 1);
    EXPECT_EQ (hqGestures.ends, 1);

    EXPECT_TRUE (e.linkButton().getToggleState()); // on by default
    int clicks = 0;
    // A copy of the editor's handler is kept and wrapped, so clicks can be counted while the
    // original behaviour stays. The copy must be taken before the assignment, or the wrapper would
    // end up calling itself.
    const auto click = e.linkButton().onClick;
    e.linkButton().onClick = [&]
    {
        ++clicks;
        click();
    };
    set ("link", 0.0f);
    EXPECT_FALSE (e.linkButton().getToggleState());
    // The handler writes the parameter, so firing it when the parameter itself moved the pill
    // would send the change straight back as a new gesture.
    EXPECT_EQ (clicks, 0); // silently

    qb::test::GestureCounter linkGestures (&parameter ("link"));
    e.linkButton().setToggleState (true, juce::dontSendNotification); // the click's toggle, then…
    e.linkButton().onClick();
    EXPECT_EQ (value ("link"), 1.0f);
    EXPECT_EQ (linkGestures.begins, 1);
    EXPECT_EQ (linkGestures.ends, 1);

    // With the link off, Threshold and Out move independently.
    set ("link", 0.0f);
    set ("out_ceiling", -1.0f);
    auto& fader = e.thresholdColumn();
    fader.mouseDown (press (fader, {36.0f, 200.0f}));
    fader.mouseDrag (mouseDragOn (fader, {36.0f, 200.0f}, {36.0f, 400.0f}));
    fader.mouseUp (press (fader, {36.0f, 400.0f}));
    EXPECT_EQ (value ("threshold"), -30.0f);
    // The 200 px drag takes Threshold down to -30 dB. Had the link still been in force, the
    // ceiling would have left the -1 dB set above.
    EXPECT_EQ (value ("out_ceiling"), -1.0f);
}

TEST_F (EditorFixture, TheRightButtonHeldAnywhereListensToWhatTheLimiterRemoves)
{
    auto& e = make();
    // At 560 by 466 the design scale is 1, so the frame's edge columns are compared without any
    // scaling.
    e.setSize (560, 466);
    e.setVisible (true);
    const auto accent = e.theme().accent;

    pressOn (e.outputColumn(), juce::ModifierKeys::leftButtonModifier); // a left press does nothing
    EXPECT_FALSE (proc->deltaSolo.load());
    releaseOn (e.outputColumn());

    pressOn (e.thresholdColumn(), juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (proc->deltaSolo.load());
    EXPECT_TRUE (e.isDeltaHeld());
    EXPECT_FALSE (e.thresholdColumn().isDragging()); // the fader ignores the right button
    EXPECT_TRUE (framed (qb::test::paintComponent (e), accent));

    pressOn (e.inputColumn(), juce::ModifierKeys::leftButtonModifier); // nor does a left press clear it
    EXPECT_TRUE (proc->deltaSolo.load());
    // Sent to the column alone, not through `releaseOn`: the editor ends the hold on a mouse-up
    // whatever the modifiers, and the solo must last until the next step.
    e.inputColumn().mouseUp (press (e.inputColumn(), {36.0f, 200.0f}));

    releaseOn (e.controlCluster()); // released anywhere over the editor
    EXPECT_FALSE (proc->deltaSolo.load());
    EXPECT_FALSE (framed (qb::test::paintComponent (e), accent));

    pressOn (e.grMeter(), juce::ModifierKeys::rightButtonModifier);
    // A key that isn't used is reported as unhandled, so it can travel on to other listeners, and
    // the hold stays. Escape is consumed and ends the hold like a release.
    EXPECT_FALSE (e.keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (proc->deltaSolo.load());
    EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (proc->deltaSolo.load());

    // The editor's own surface counts too (it hears its own events and its children's).
    pressOn (e, juce::ModifierKeys::rightButtonModifier, {4.0f, 4.0f});
    EXPECT_TRUE (proc->deltaSolo.load());
    releaseOn (e, juce::ModifierKeys::rightButtonModifier, {4.0f, 4.0f});
    EXPECT_FALSE (proc->deltaSolo.load());
}

TEST_F (EditorFixture, TheHintSitsTwentyPixelsAboveTheBottomAtEverySizeWhileTooltipsAreOn)
{
    auto& e = make();
    e.setVisible (true);
    for (const auto& size :
         {juce::Point<int> (480, 400), juce::Point<int> (560, 466), juce::Point<int> (672, 559)})
    {
        SCOPED_TRACE (size.toString());
        // The previous round left the tooltips off, and the hint is drawn only while they are on.
        e.setEmbeddedTooltipsEnabled (true);
        e.setSize (size.x, size.y);
        const auto on = qb::test::paintComponent (e);
        const auto area = hintArea (size.x, size.y);
        const auto background = e.theme().background;
        EXPECT_GT (qb::test::countMarked (on, area, background, 30), 50);
        // The strip below the hint, 6 px high at all three sizes, must stay plain background,
        // which catches text that hangs below its area.
        EXPECT_EQ (
            qb::test::countMarked (on, area.withY (area.getBottom()).withHeight (size.y - area.getBottom()),
                                   background, 30),
            0);
        // Both ends of the (squeezed) line are drawn: nothing is cut off.
        const auto drawn = (int) qb::ui::type::stringWidth (hintFont (size.x), helpHint());
        // Assumes a centred line. The text takes at most the width less 12 px, so at 480 px it
        // begins about 6 px in or later; an 8 px window at each end must then contain some ink.
        const auto left = (size.x - drawn) / 2;
        EXPECT_GT (qb::test::countMarked (on, area.withX (left).withWidth (8), background, 30), 0);
        EXPECT_GT (qb::test::countMarked (on, area.withX (left + drawn - 8).withWidth (8), background, 30),
                   0);

        e.setEmbeddedTooltipsEnabled (false);
        EXPECT_EQ (qb::test::countMarked (qb::test::paintComponent (e), area, background, 30), 0);
        // Turning tooltips off is done by an effectively endless delay, not by removing the texts,
        // so switching back on only has to restore 700 ms.
        EXPECT_EQ (e.tooltipDelayMs(), std::numeric_limits<int>::max());
    }
    e.setEmbeddedTooltipsEnabled (true);
    EXPECT_EQ (e.tooltipDelayMs(), 700);
}

TEST_F (EditorFixture, SixControlsCarryTheirTooltips)
{
    auto& e = make();
    EXPECT_EQ (e.linkButton().getTooltip(),
               "Gang Thresh and Out so a drag on either preserves their dB offset.");
    EXPECT_EQ (e.hqBox().getTooltip(),
               "Oversamples the limiting stage to reduce aliasing. It costs CPU, so it is off by default.");
    // The fader columns have no text box to type into. The expected strings go through the same
    // helper as the editor's, so this test pins the sentence and the chosen variant, not the
    // helper's gesture wording.
    const qb::ui::ControlGestures noBox{qb::ui::ControlGestures::Typing::none};
    EXPECT_EQ (e.inputColumn().getTooltip(),
               qb::ui::withGestures (
                   "Trim applied before the limiter. The input meter shown here is after the trim.", noBox));
    EXPECT_EQ (e.thresholdColumn().getTooltip(),
               qb::ui::withGestures ("The level above which the limiter starts holding the ceiling.", noBox));
    EXPECT_EQ (
        e.outputColumn().getTooltip(),
        qb::ui::withGestures ("The hard output ceiling. The limiter's output never exceeds it.", noBox));
    EXPECT_EQ (e.grMeter().getTooltip(), "Gain reduction, left and right channels.");
}

TEST_F (EditorFixture, ThemePushesRecolourEveryPartAndAMonoBusHidesTheStereoLinkRow)
{
    auto& e = make();
    e.setVisible (true);
    EXPECT_TRUE (e.controlCluster().stereoLinkSlider().isVisible());
    e.applyEmbeddedTheme ({qb::ui::ThemeId::neutral, false});
    const auto neutral = qb::ui::Theme::forId (qb::ui::ThemeId::neutral, false);
    EXPECT_EQ (e.theme(), neutral);
    EXPECT_EQ (e.hqLabel().findColour (juce::Label::textColourId), neutral.textDim);
    EXPECT_EQ (e.controlCluster().releaseReadout().findColour (juce::Label::textColourId), neutral.text);
    // At the initial 480 by 400 the scale is 400 / 466, so the In column starts near x 46. Pixel
    // 20 lies left of it and shows bare background.
    EXPECT_EQ (qb::test::paintComponent (e).getPixelAt (20, 200), neutral.background);

    // The old editor goes before the processor is prepared with one channel, and the next one
    // picks up the mono layout when it is built.
    editor.reset();
    prepare (1);
    auto& mono = make();
    // `isVisible` reports a component's own flag, not whether its parents are showing, so this
    // works although the new editor is still hidden.
    EXPECT_FALSE (mono.controlCluster().stereoLinkSlider().isVisible());
    EXPECT_FALSE (mono.controlCluster().stereoLinkReadout().isVisible());
    EXPECT_TRUE (mono.controlCluster().styleBox().isVisible());
}

TEST_F (EditorFixture, FeedsTheMetersAndAnIdleTickRepaintsNothing)
{
    set ("threshold", -8.0f);
    auto& e = make();
    e.setSize (672, 559);
    e.setVisible (true);
    run (std::vector<float> (48000 / 2, 0.9f)); // −0.9 dBFS against −8 dB
    // 15 ticks match the half second of audio just processed, which gives the smoothed meters time
    // to climb towards their readings.
    tick (e.refreshClock(), 15);
    EXPECT_GT (e.grMeter().smoothedDb (0), 3.0f);
    EXPECT_GT (e.inputColumn().smoothedLevelDb(), -3.0f);
    EXPECT_GT (e.thresholdColumn().smoothedLevelDb(), -3.0f); // the detector level
    EXPECT_GT (e.outputColumn().smoothedLevelDb(), -3.0f);    // made up to the −0.3 dB ceiling
    EXPECT_FALSE (e.refreshClock().takeRequestedArea().isEmpty());

    // Silence until every meter, line and readout has settled, then ticks repaint nothing.
    run (std::vector<float> (48000 / 10, 0.0f));
    // 400 ticks are over 13 seconds of meter time, while only a tenth of a second of silence is
    // processed: the ticks, not the audio, let smoothing and peak holds run out.
    tick (e.refreshClock(), 400);
    auto& repaints = qb::test::recordRepaints (e);
    repaints.clear();
    // Taking the area also empties it. Without this the area collected while settling would be
    // mistaken for work done by the idle ticks.
    e.refreshClock().takeRequestedArea();
    tick (e.refreshClock(), 30);
    EXPECT_EQ (repaints.count(), 0);
    EXPECT_TRUE (e.refreshClock().takeRequestedArea().isEmpty());
}

TEST_F (EditorFixture, MetersStartAtTheirFloorAndHoldOnlyPeaksThatHappened)
{
    auto& e = make();
    e.setSize (560, 466);
    auto& p = *proc;
    // A column shows one level for both channels, so the louder one is the limit it is held to.
    const auto louder = [] (const std::atomic<float>& a, const std::atomic<float>& b)
    { return std::max (a.load(), b.load()); };
    struct Meter
    {
        const char* name;
        FaderColumn& column;
        std::function<float()> fed; // what the editor's feed hands the column
        // Far below the -30 dB floor, so the first reading always replaces it.
        float loudest = -200.0f;    // the loudest level fed since the editor was shown
    };
    Meter meters[] = {
        {"In", e.inputColumn(), [&] { return louder (p.inputDbL, p.inputDbR); }},
        {"Threshold", e.thresholdColumn(), [&] { return louder (p.detectorDbL, p.detectorDbR); }},
        {"Out", e.outputColumn(), [&] { return louder (p.outputDbL, p.outputDbR); }},
    };
    float loudestReduction = 0.0f;
    // A level as the meter draws it: everything at or below its −30 dB floor is empty.
    const auto drawn = [] (float db) { return std::max (db, -30.0f); };
    // 1/30 s of a steady level, one tick, then no meter may show or hold more than was fed.
    const auto step = [&] (float amplitude, const char* when)
    {
        run (std::vector<float> (48000 / 30, amplitude));
        // Read after the audio and before the tick, with no processing in between, so these are
        // the values the tick is about to pick up.
        for (auto& m : meters)
            m.loudest = std::max (m.loudest, m.fed());
        loudestReduction = std::max ({loudestReduction, p.grDbL.load(), p.grDbR.load()});
        tick (e.refreshClock());
        for (auto& m : meters)
        {
            SCOPED_TRACE (juce::String (m.name) + ", " + when);
            EXPECT_LE (drawn (m.column.smoothedLevelDb()), drawn (m.loudest) + 0.01f);
            EXPECT_LE (drawn (m.column.peakHold().shown), drawn (m.loudest) + 0.01f);
        }
        EXPECT_LE (e.grMeter().peakHold (0).shown, loudestReduction + 0.01f) << when;
    };

    // A new editor with a steady −20 dBFS input (trim 0 dB): from the first tick on.
    set ("in_gain", 0.0f);
    e.setVisible (true);
    // 0.1 is -20 dBFS. A meter that started at the top of its scale and fell from there would
    // still be far above that after one tick.
    step (0.1f, "first tick");
    // Nothing shows at the top of the In track: no fill, no peak line (the thumb sits at 0 dB, y 224).
    const auto in = qb::test::paintComponent (e.inputColumn());
    // The rectangle covers y 90 to 199 of the track, above the thumb, so neither the thumb nor a
    // -20 dB fill can mark it.
    EXPECT_EQ (qb::test::countMarked (in, {27, 90, 18, 110}, theme.backgroundRaised, 30), 0);
    for (int i = 0; i < 45; ++i)
        step (0.1f, "steady");

    // Loud, hidden (the rack shows another module), then shown again over a quiet passage.
    set ("threshold", -12.0f);
    for (int i = 0; i < 15; ++i)
        step (0.9f, "loud");
    e.setVisible (false);
    // 0.01 is about -40 dBFS. Half a second of it replaces the loud readings in the processor
    // while the editor isn't ticking, so anything loud seen later can only be left over in the
    // meters.
    run (std::vector<float> (48000 / 2, 0.01f));
    // The limits restart with the new showing. Keeping the earlier maxima would let a stale peak
    // hold pass.
    for (auto& m : meters)
        m.loudest = -200.0f;
    loudestReduction = 0.0f;
    e.setVisible (true);
    step (0.01f, "first tick shown again");
    step (0.01f, "second tick shown again");
}

TEST_F (EditorFixture, PaintsEveryThemeAtEverySizeWithTheDesignSurfaceInside)
{
    for (const auto& look : qb::test::kGalleryLooks)
    {
        auto context = embedded();
        context.theme = look.theme;
        context.mutedColours = look.muted;
        // Replaces the editor of the previous look, because theme and muted colours are passed in
        // at construction here.
        auto& e = make (context);
        e.setVisible (true);
        for (const auto& size :
             {juce::Point<int> (480, 400), juce::Point<int> (560, 466), juce::Point<int> (672, 559)})
        {
            SCOPED_TRACE (juce::String (look.name) + " " + size.toString());
            e.setSize (size.x, size.y);
            // At the rack's 560 : 466 proportion the scaled surface fills the editor within a pixel.
            const auto surface =
                e.getLocalArea (&e.designSurface(), e.designSurface().getLocalBounds().toFloat());
            // The scale comes from the height alone, so the width is off by a fraction: 560 × 400
            // / 466 is about 480.7 for 480, and 560 × 559 / 466 about 671.8 for 672. The bottom
            // edge matches exactly.
            EXPECT_NEAR (surface.getRight(), (float) size.x, 1.0f);
            EXPECT_FLOAT_EQ (surface.getBottom(), (float) size.y);

            const auto image = qb::test::paintComponent (e);
            // The track is given in the column's own coordinates and has to be mapped to editor
            // pixels before it can index the painted image.
            const auto track = [&] (FaderColumn& c) { return e.getLocalArea (&c, column::track()); };
            for (auto* c : {&e.inputColumn(), &e.thresholdColumn(), &e.outputColumn()})
                EXPECT_GT (qb::test::countMarked (image, track (*c), e.theme().background, 10), 100);
            EXPECT_GT (qb::test::countMarked (
                           image, e.getLocalArea (&e.controlCluster(), e.controlCluster().getLocalBounds()),
                           e.theme().background, 30),
                       500);
        }
    }
}
