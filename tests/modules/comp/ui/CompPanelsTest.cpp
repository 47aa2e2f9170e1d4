// The Comp editor's panels apart from the history view: the meter panel's fall, the control
// strip, the saturation controls and the advanced drawer: layouts, value texts, live arcs and
// glow, enablement from the host, gestures across rebuilds, host changes and hiding.

#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/MacModifiers.h"
#include "modules/comp/ui/ColorCluster.h"
#include "modules/comp/ui/ControlStrip.h"
#include "modules/comp/ui/Drawer.h"
#include "modules/comp/ui/MeterPanel.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/modules/comp/ui/CompUiFixture.h"

using namespace qb::comp::ui;
using qb::test::mouseEventOn;

namespace
{
// Fixture for single panels without a CompEditor around them. It supplies what the editor
// otherwise would: the refresh clock, which advances only when a test ticks it, and a plain parent
// component on which the display property is set. Panels are locals of the tests, so they are gone
// before the clock and the parent they use.
struct PanelsFixture : qb::test::CompUiFixture
{
    qb::ui::RefreshClock clock;
    juce::Component editor;

    void SetUp() override
    {
        // Overriding SetUp() replaces the base version, so it has to be called here, and first,
        // before anything relies on the processor and parameters.
        CompUiFixture::SetUp();
        editor.setSize (800, 600);
    }

    // Returns the concrete type for convenience and takes no ownership. Tests call it again with
    // the same panel to resize it, since adding a component to its current parent does not
    // duplicate it.
    template<typename C>
    C& show (C& c, juce::Rectangle<int> bounds)
    {
        editor.addAndMakeVisible (c);
        c.setBounds (bounds);
        return c;
    }

    /** A left-button press and a drag of `dy` px on `slider`, left open. */
    static void startDrag (juce::Slider& slider, float dy = -20.0f)
    {
        const auto c = slider.getLocalBounds().getCentre().toFloat();
        slider.mouseDown (mouseEventOn (slider, juce::ModifierKeys::leftButtonModifier, 1, false, c));
        slider.mouseDrag (
            mouseEventOn (slider, juce::ModifierKeys::leftButtonModifier, 1, true, c.translated (0, dy)));
    }

    // Asks the slider only for its formatting: the slider's value and its parameter stay as they
    // are.
    static juce::String valueText (juce::Slider& s, double v) { return s.getTextFromValue (v); }
};
} // namespace

//==============================================================================
TEST_F (PanelsFixture, MeterBarsRiseAtOnceAndFallTwoThirdsOfADbPerTick)
{
    MeterPanel panel (*proc, theme, clock);
    show (panel, {694, 28, 104, 302});
    // The test activates the panel itself, as no editor is here to do it on becoming visible.
    panel.setActive (true);
    EXPECT_EQ (panel.levels().inDb[0], -60.0f); // empty before the first tick

    // The levels are set directly on the processor, without running audio, so each tick reads an
    // exact number.
    proc->inputDb = -10.0f;
    proc->grDb = 5.0f;
    tick (clock);
    EXPECT_EQ (panel.levels().inDb[0], -10.0f);
    EXPECT_EQ (panel.levels().reductionDb, 5.0f);

    // The bar falls 20 dB/s, which is 2/3 dB per tick at 30 Hz. From −10 to the −60 dB floor are
    // 50 dB, or 75 ticks: after 74 the bar is at about −59.3 dB, and the next tick puts it on the
    // floor. The floor also hides that the input is really at −100 dB.
    proc->inputDb = -100.0f; // silence
    tick (clock, 74);
    EXPECT_GT (panel.levels().inDb[0], -60.0f);
    tick (clock);
    EXPECT_EQ (panel.levels().inDb[0], -60.0f); // 75 ticks, 2.5 s
    // Its hold stayed 1.5 s at −10 dB and has been falling at 20 dB/s since.
    EXPECT_NEAR (panel.levels().inHold[0].shown, -10.0f - 20.0f * (75.0f / 30.0f - 1.5f), 0.05f);
}

//==============================================================================
TEST_F (PanelsFixture, ControlStripColumnsAndKnobsFollowTheLayoutRules)
{
    ControlStrip strip (*proc, theme, clock);

    // Insets of 8 px on each side leave 800 px. Eight knob columns of 88 px use 704, and the Style
    // column takes the other 96 with whatever rounding leaves over.
    show (strip, {0, 0, 816, 142}); // content 800 wide: columns of 88, Style 96
    EXPECT_EQ (strip.caption (0).getBounds(), juce::Rectangle<int> (8, 6, 88, 13));
    EXPECT_EQ (strip.caption (8).getBounds().getWidth(), 800 - 8 * 88);

    // Here the content is 626 − 16 = 610 px wide, so eight columns of 67 px use 536 and Style gets
    // 74.
    show (strip, {2, 336, 626, 142}); // the editor's default: 67 px columns
    const auto& lookahead = strip.knob (ControlStrip::lookahead);
    EXPECT_EQ (strip.caption (ControlStrip::lookahead).getBounds(),
               juce::Rectangle<int> (8 + 7 * 67, 6, 67, 13));
    // The knob is inset 3 px on each side of its 67 px column and starts 2 px below the caption: 6
    // + 13 + 2 = 21. It ends at 118, leaving 2 px above the 16 px pill row that starts at 120.
    EXPECT_EQ (lookahead.getBounds(), juce::Rectangle<int> (8 + 7 * 67 + 3, 21, 61, 97));
    const auto pill = strip.releaseAutoButton().getBounds();
    EXPECT_EQ (pill.getY(), 6 + 130 - 16 + 1);
    EXPECT_EQ (pill.getHeight(), 14);
    EXPECT_LE (pill.getWidth(), 67 - 4);
    // The selector is centred in the space below the caption. Integer division gives (117 − 24) /
    // 2 = 46, so its y is 65 and the odd pixel stays underneath.
    EXPECT_EQ (strip.styleBox().getBounds(),
               juce::Rectangle<int> (8 + 8 * 67 + (74 - 70) / 2, 19 + (117 - 24) / 2, 70, 24));

    // Insets and captions alone are larger than 10 × 5, so each subtraction in the layout has to
    // be clamped at zero.
    show (strip, {0, 0, 10, 5}); // far too small: nothing negative
    for (auto* c : strip.getChildren())
        EXPECT_TRUE (c->getWidth() >= 0 && c->getHeight() >= 0);
}

TEST_F (PanelsFixture, ControlStripValueTextsResetValuesAndTooltips)
{
    ControlStrip strip (*proc, theme, clock);
    using K = ControlStrip::Knob;
    // The rows sit on the edges of the formatting rules: a ratio of 21 gets a symbol in place of a
    // number, attack changes from two decimals to one at 10 ms, mix rounds 49.5 up to 50, and a
    // lookahead of exactly 0 reads "Off".
    struct Case
    {
        K knob;
        double value;
        const char* text;
    } cases[] = {
        {K::threshold, -20.0, "-20.0 dB"}, {K::ratio, 21.0, "\xe2\x88\x9e : 1"},
        {K::ratio, 4.0, "4.0 : 1"},        {K::attack, 9.99, "9.99 ms"},
        {K::attack, 10.0, "10.0 ms"},      {K::release, 150.0, "150.0 ms"},
        {K::makeup, 1.26, "1.3 dB"},       {K::mix, 49.5, "50 %"},
        {K::lookahead, 0.0, "Off"},        {K::lookahead, 5.0, "5.00 ms"},
    };
    // The expected text goes through CharPointer_UTF8 because the plain char* constructor of
    // juce::String is meant for ASCII, and one of the texts holds a multi-byte character.
    for (const auto& c : cases)
        EXPECT_EQ (valueText (strip.knob (c.knob), c.value), juce::String (juce::CharPointer_UTF8 (c.text)))
            << c.text;

    // Listed in the order of the Knob enum, since the loop casts its index to a knob. A reordered
    // enum needs this table reordered too.
    const double resets[] = {-20, 3, 10, 150, 6, 0, 100, 0};
    for (int k = 0; k < ControlStrip::numKnobs; ++k)
    {
        auto& knob = strip.knob ((K) k);
        // Every reset press gives the parameter's default through its range.
        EXPECT_NEAR (knob.defaultValue, resets[k], 1e-4) << k;
        // Compared exactly, unlike the line above: both reset paths have to give the very same
        // number, while the number itself may carry a small error from its conversion through the
        // range.
        EXPECT_EQ (knob.getDoubleClickReturnValue(), knob.defaultValue) << k;
        EXPECT_TRUE (knob.resetsToDefault);
        EXPECT_TRUE (knob.getTooltip().isNotEmpty());
    }
    EXPECT_EQ (strip.knob (K::threshold).getTooltip(),
               qb::ui::withGestures ("The level above which the compressor starts reducing gain."));
    EXPECT_EQ (strip.styleBox().getText(), "Clean");
    set ("style", 2.0f);
    EXPECT_EQ (strip.styleBox().getText(), "Smooth");
}

TEST_F (PanelsFixture, ControlStripShowsTheDetectorOnThresholdAndFollowsTheAutomaticSwitches)
{
    ControlStrip strip (*proc, theme, clock);
    show (strip, {2, 336, 626, 142});
    // A lambda that reads the property afresh on each call, as the strip rewrites it on ticks.
    const auto level = [&] {
        return (double) strip.knob (ControlStrip::threshold).getProperties()[qb::ui::kDetectionLevelProperty];
    };
    // The detector level maps −60 to 0 dB onto 0 to 1 and is clamped at both ends: −30 dB gives 30
    // / 60 = 0.5, −200 dB gives 0 and +6 dB gives 1.
    struct Case
    {
        float detectorDb;
        double level;
    } cases[] = {{-200.0f, 0.0}, {-60.0f, 0.0}, {-30.0f, 0.5}, {0.0f, 1.0}, {6.0f, 1.0}};
    for (const auto& c : cases)
    {
        proc->detectorDb = c.detectorDb;
        tick (clock);
        EXPECT_NEAR (level(), c.level, 1e-6) << c.detectorDb;
    }

    // The property is set on the parent and not on the strip, which has to find it there. The
    // detector still stands at +6 dB, so a level of 0 can only come from the display being off.
    editor.getProperties().set (qb::ui::processingDisplayProperty, false);
    tick (clock);
    EXPECT_EQ (level(), 0.0);
    editor.getProperties().remove (qb::ui::processingDisplayProperty);

    // release_auto is on by default, makeup_auto off.
    EXPECT_FALSE (strip.knob (ControlStrip::release).isEnabled());
    EXPECT_TRUE (strip.knob (ControlStrip::makeup).isEnabled());
    set ("release_auto", 0.0f);
    set ("makeup_auto", 1.0f);
    // The switches are checked after a tick, the strip's chance to bring the knobs' enabled state
    // in line with the parameters. A knob is disabled while its automatic switch is on.
    tick (clock);
    EXPECT_TRUE (strip.knob (ControlStrip::release).isEnabled());
    EXPECT_FALSE (strip.knob (ControlStrip::makeup).isEnabled());

    // Nothing moves: a tick repaints nothing.
    tick (clock);
    // A plain component starts invisible, and JUCE drops repaint requests beneath an invisible
    // parent, so without this line the count of 0 would prove nothing.
    editor.setVisible (true);
    auto& repaints = qb::test::recordRepaints (editor);
    repaints.clear(); // installing the recorder repaints once
    tick (clock, 5);
    EXPECT_EQ (repaints.count(), 0);
    // At −12 dB the level goes from 1 to 0.8. One repaint, covering just the Threshold knob, shows
    // that the rest of the strip is not redrawn with it. The area is recorded in the parent's
    // coordinates, hence the shift by the strip's position of (2, 336).
    proc->detectorDb = -12.0f; // the level moves: the Threshold knob alone
    tick (clock);
    EXPECT_EQ (repaints.count(), 1);
    EXPECT_EQ (repaints.area(), strip.knob (ControlStrip::threshold).getBoundsInParent().translated (2, 336));
}

TEST_F (PanelsFixture, ControlStripGesturesEndOnceOnRebuildOnDeactivationAndSurviveHostChanges)
{
    // Held by pointer so that the test can destroy the strip in the middle of a drag.
    auto strip = std::make_unique<ControlStrip> (*proc, theme, clock);
    show (*strip, {2, 336, 626, 142});
    qb::test::GestureCounter ratio (&parameter ("ratio"));
    auto& knob = strip->knob (ControlStrip::ratio);

    startDrag (knob);
    ASSERT_EQ (ratio.begins, 1);
    set ("mix", 50.0f); // another control changed by the host
    // Takes the normalised value, 0 to 1, and changes the very parameter being dragged. A host
    // change must neither end the user's gesture nor begin another.
    source.valueTreeState().getParameter ("ratio")->setValueNotifyingHost (0.9f); // this one too
    EXPECT_EQ (ratio.begins, 1);
    EXPECT_EQ (ratio.ends, 0);
    // Rebuilding drops the old attachments, and the gesture they had opened must end with them, or
    // the host would go on treating the parameter as held.
    strip->rebuildAttachments (*proc);
    EXPECT_EQ (ratio.ends, 1);

    // No mouseUp came in between. That this drag can be ended again also shows that the rebuilt
    // attachments are connected.
    startDrag (knob);
    strip->setActive (false);
    EXPECT_EQ (ratio.ends, 2);
    EXPECT_FALSE (strip->isRefreshRunning());
    strip->setActive (true);
    EXPECT_TRUE (strip->isRefreshRunning());

    startDrag (knob);
    // The third way to end a gesture: the destructor. `knob` refers into the strip and must not be
    // used after this, while the counter still can be.
    strip.reset();
    EXPECT_EQ (ratio.begins, 3);
    EXPECT_EQ (ratio.ends, 3);
}

TEST_F (PanelsFixture, ControlStripCommandClickAndDoubleClickResetTheKnob)
{
    ControlStrip strip (*proc, theme, clock);
    show (strip, {2, 336, 626, 142});
    auto& knob = strip.knob (ControlStrip::ratio);
    // Moved away from the default of 3 first, so that the value read afterwards can only come from
    // the reset. The same is done before the double-click.
    set ("ratio", 10.0f);
    // Press and release are both delivered, so the check also covers that the release does not
    // alter the value just reset.
    knob.mouseDown (
        mouseEventOn (knob, juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier));
    knob.mouseUp (
        mouseEventOn (knob, juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier));
    EXPECT_FLOAT_EQ (source.plainValue ("ratio"), 3.0f);

    set ("ratio", 10.0f);
    knob.mouseDoubleClick (mouseEventOn (knob, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_FLOAT_EQ (source.plainValue ("ratio"), 3.0f);
}

//==============================================================================
TEST_F (PanelsFixture, SaturationGlowRisesAndFallsWithItsOwnTimesAndDarksWithTheDisplayOff)
{
    ColorCluster cluster (*proc, theme, clock);
    show (cluster, {632, 336, 166, 142});
    EXPECT_EQ (cluster.glowLevel(), 0.0f); // no tick at construction

    // The target rises in a straight line from 0 at −80 dB to 1 at −29 dB and is clamped outside.
    // Halfway is −54.5 dB: 25.5 / 51 = 0.5.
    struct Target
    {
        float db, target;
    } targets[] = {{-120.0f, 0.0f}, {-80.0f, 0.0f}, {-29.0f, 1.0f}, {0.0f, 1.0f}, {-54.5f, 0.5f}};
    for (const auto& t : targets)
        EXPECT_FLOAT_EQ (ColorCluster::glowTarget (t.db), t.target) << t.db;

    // One tick is 1/30 s, and the exponent of −2/3 corresponds to a rise time constant of 50 ms.
    proc->colorDb = -29.0f;
    tick (clock);
    EXPECT_NEAR (cluster.glowLevel(), 0.487f, 0.002f); // 1 − e^(−2/3)

    proc->colorDb = -120.0f;
    const auto risen = cluster.glowLevel();
    tick (clock);
    // Falling uses the slower constant of 0.4 s, so one tick keeps e^(−1/12), about 92 %: 0.487
    // becomes about 0.448.
    EXPECT_NEAR (cluster.glowLevel(), risen * std::exp (-(1.0f / 30.0f) / 0.4f), 1e-5f);

    proc->colorDb = -29.0f;
    tick (clock);
    // The colour level stays at −29 dB, so the glow has every reason to rise. With the display off
    // it drops to 0 within one tick, skipping the slow fall.
    editor.getProperties().set (qb::ui::processingDisplayProperty, false);
    tick (clock);
    EXPECT_EQ (cluster.glowLevel(), 0.0f);

    editor.setVisible (true);
    auto& repaints = qb::test::recordRepaints (editor);
    repaints.clear(); // installing the recorder repaints once
    tick (clock, 5);  // dark and staying dark
    EXPECT_EQ (repaints.count(), 0);
}

TEST_F (PanelsFixture, SaturationControlsTextsLayoutAndThemeColours)
{
    ColorCluster cluster (*proc, theme, clock);
    show (cluster, {632, 336, 166, 142});
    EXPECT_EQ (valueText (cluster.characterSlider(), -35.4), "-35");
    // A half rounds up, so 12.5 reads "13 %".
    EXPECT_EQ (valueText (cluster.amountKnob(), 12.5), "13 %");
    EXPECT_EQ (cluster.amountKnob().getDoubleClickReturnValue(), 0.0);
    EXPECT_EQ (cluster.characterSlider().getDoubleClickReturnValue(), 0.0);

    // Content 150 × 130: left column 69, right column 75 after a 6 px gap.
    EXPECT_EQ (cluster.amountKnob().getBounds(),
               juce::Rectangle<int> (8 + (69 - 61) / 2, 6 + 13 + 2, 61, 101));
    // Slider and labels stack without a gap: 19 + 105 = 124 is where the label row starts, and 124
    // + 12 = 136 is the bottom of the content, 6 + 130.
    EXPECT_EQ (cluster.characterSlider().getBounds(), juce::Rectangle<int> (8 + 75 + 2, 19, 71, 105));
    EXPECT_EQ (cluster.secondLabel().getBounds(), juce::Rectangle<int> (83, 124, 31, 12));
    EXPECT_EQ (cluster.thirdLabel().getBounds(), juce::Rectangle<int> (114, 124, 32, 12));

    // The cluster was built on this theme object, so assigning to it changes what the cluster
    // reads, but the child controls keep their copied colours until the look-and-feel change makes
    // the cluster set them again.
    theme = qb::ui::Theme::forId (qb::ui::ThemeId::amber, true);
    cluster.sendLookAndFeelChange();
    EXPECT_EQ (cluster.amountKnob().findColour (juce::Slider::rotarySliderFillColourId), theme.accent);
    EXPECT_EQ (cluster.characterSlider().findColour (juce::Slider::textBoxBackgroundColourId), theme.surface);
    EXPECT_EQ (cluster.secondLabel().findColour (juce::Label::textColourId), theme.textDim);
}

//==============================================================================
TEST_F (PanelsFixture, DrawerTextsMidTravelLayoutAndSwitches)
{
    // Built without a clock, unlike the other panels: the drawer's controls change with their
    // parameters and not with ticks.
    Drawer drawer (*proc, theme);
    show (drawer, {0, 480, 800, 112});

    EXPECT_EQ (valueText (drawer.slider (Drawer::range), 60.0), "60.0 dB");
    EXPECT_EQ (valueText (drawer.slider (Drawer::detector), 70.0), "70 %");
    EXPECT_EQ (valueText (drawer.slider (Drawer::lowPass), 20000.0), "20.0 kHz");
    EXPECT_EQ (valueText (drawer.slider (Drawer::highPass), 99.5), "100 Hz");
    // In the order of the Control enum: high-pass, low-pass, range, detector and stereo link. The
    // loop casts its index, so both orders have to agree.
    const double resets[] = {20, 20000, 60, 70, 100};
    for (int c = 0; c < Drawer::numControls; ++c)
        EXPECT_EQ (drawer.slider ((Drawer::Control) c).getDoubleClickReturnValue(), resets[c]);

    // The parameters' skews put 100 Hz and the geometric mean of 1 and 20 kHz at mid travel.
    EXPECT_NEAR (drawer.slider (Drawer::highPass).valueToProportionOfLength (100.0), 0.5, 1e-4);
    // 4472.136 is the square root of 1000 × 20000.
    EXPECT_NEAR (drawer.slider (Drawer::lowPass).valueToProportionOfLength (4472.1357421875), 0.5, 1e-4);

    // Content 780 × 104: sidechain 265 (HP and LP 88 each), Listen 80, then three columns of 138/138/139.
    EXPECT_EQ (drawer.slider (Drawer::highPass).getBounds(),
               juce::Rectangle<int> (10 + (88 - 75) / 2, 4 + 12 + 13 + 2, 75, 75));
    EXPECT_EQ (drawer.listenButton().getBounds().getY(), 4 + 12 + 6);
    // The column starts at 10 + 265 + 10 + 80 + 10 + 138 = 513, and the slider is inset 2 px on
    // each side: x 515, width 134. It ends at 17 + 79 = 96, where the label row begins, and "Peak"
    // takes half the column, 69 px.
    EXPECT_EQ (drawer.slider (Drawer::detector).getBounds(),
               juce::Rectangle<int> (10 + 265 + 10 + 80 + 10 + 138 + 2, 17, 134, 79));
    EXPECT_EQ (drawer.peakLabel().getBounds(), juce::Rectangle<int> (513, 96, 69, 12));

    set ("sc_external", 1.0f);
    EXPECT_TRUE (drawer.externalButton().getToggleState());
    EXPECT_TRUE (drawer.externalButton().isEnabled()); // whether or not a sidechain is connected
    // The notification has to be sent, and synchronously: it is what carries the button's new
    // state to the parameter before the next line reads it.
    drawer.listenButton().setToggleState (true, juce::sendNotificationSync); // as a click does
    EXPECT_EQ (source.plainValue ("sc_listen"), 1.0f);

    // Too narrow for the pills: each keeps inside its column less 4 px.
    show (drawer, {0, 0, 120, 112});
    // The content is 120 − 20 = 100 px wide. The two filter columns take 11 px each from the 34,
    // the external switch gets the remaining 12, and the pill is 4 px narrower: 8.
    EXPECT_EQ (drawer.externalButton().getWidth(), 34 - 2 * (34 / 3) - 4); // sidechain 34 px, Ext column 12
    for (auto* c : drawer.getChildren())
        EXPECT_TRUE (c->getWidth() >= 0 && c->getHeight() >= 0);
}

TEST_F (PanelsFixture, DrawerGesturesEndOnceOnRebuildAndInterruptAndItsColoursFollowTheTheme)
{
    Drawer drawer (*proc, theme);
    show (drawer, {0, 480, 800, 112});
    qb::test::GestureCounter range (&parameter ("range_db"));

    startDrag (drawer.slider (Drawer::range));
    drawer.rebuildAttachments (*proc);
    EXPECT_EQ (range.ends, 1);
    // A second drag on the same slider proves that the rebuilt attachment opens gestures again.
    startDrag (drawer.slider (Drawer::range));
    drawer.interruptGestures();
    // Repeated on purpose: with no gesture left open, the second call must not send another end,
    // so the count stays at 2.
    drawer.interruptGestures();
    EXPECT_EQ (range.begins, 2);
    EXPECT_EQ (range.ends, 2);

    theme = qb::ui::Theme::forId (qb::ui::ThemeId::violet, true);
    drawer.sendLookAndFeelChange();
    EXPECT_EQ (drawer.slider (Drawer::range).findColour (juce::Slider::textBoxBackgroundColourId),
               theme.surface);
    // The detector is checked by its track colour, the id JUCE uses for linear sliders, and so
    // covers a different colour from the text box above.
    EXPECT_EQ (drawer.slider (Drawer::detector).findColour (juce::Slider::trackColourId), theme.accent);
    EXPECT_EQ (drawer.peakLabel().findColour (juce::Label::textColourId), theme.textDim);
}
