// The De-Ess editor's panels: the control strip (layout rules, value texts, the detector arc, the
// segmented switches, resets), the advanced drawer (layout, texts, resets, colours) and the meter
// panel (layout, bars per channel count, the gain-reduction scale, the processing-display rule).

#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/LevelMeterPanel.h"
#include "foundation/ui/MacModifiers.h"
#include "modules/deess/ui/AdvancedDrawer.h"
#include "modules/deess/ui/ControlStrip.h"
#include "modules/deess/ui/MeterPanel.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/modules/deess/ui/DeEssUiFixture.h"

using namespace deess::ui;
using juce::Rectangle;
using qb::test::mouseEventOn;

namespace
{
struct PanelsFixture : qb::test::DeEssUiFixture
{
    qb::ui::RefreshClock clock;
    // Parent of the shown panels. It carries the processing-display property, which the panels
    // pick up from here and not from their own properties.
    juce::Component editor;

    void SetUp() override
    {
        DeEssUiFixture::SetUp();
        editor.setSize (760, 576);
    }

    // Adds the panel without taking ownership and places it in the editor's coordinates. Tests
    // that compare repaint areas or toggle the processing display depend on this parent link.
    template<typename C>
    C& show (C& c, Rectangle<int> bounds)
    {
        editor.addAndMakeVisible (c);
        c.setBounds (bounds);
        return c;
    }

    // Presses at the slider's centre and drags 20 px up, but sends no mouse-up. The gesture
    // therefore stays open, and the test can check what else closes it.
    static void startDrag (juce::Slider& slider)
    {
        const auto c = slider.getLocalBounds().getCentre().toFloat();
        slider.mouseDown (mouseEventOn (slider, juce::ModifierKeys::leftButtonModifier, 1, false, c));
        slider.mouseDrag (
            mouseEventOn (slider, juce::ModifierKeys::leftButtonModifier, 1, true, c.translated (0, -20)));
    }

    // Reads the level the strip left on the Threshold knob as a property. A property that was
    // never set also reads as 0.0, so a test for zero needs a non-zero reading before it to prove
    // anything.
    double arc (ControlStrip& strip)
    {
        return (double) strip.knob (ControlStrip::threshold).getProperties()[qb::ui::kDetectionLevelProperty];
    }
};
} // namespace

//==============================================================================
TEST (DeEssControlStripLayout, PlacesEveryPartAtTheWorkedSize)
{
    const auto l = layoutControlStrip (670, 154);
    // Three rows of a 12 px caption and a 28 px switch, with 8 px between rows, take 3 * 40 + 2 *
    // 8 = 136 px. The remaining 18 px of the 154 are split evenly, so the first row starts at 9
    // and the last ends at 145.
    EXPECT_EQ (l.choiceCaptions[0], Rectangle<int> (534, 9, 118, 12));
    EXPECT_EQ (l.choices[0], Rectangle<int> (534, 21, 118, 28));
    EXPECT_EQ (l.choiceCaptions[1], Rectangle<int> (534, 57, 118, 12));
    EXPECT_EQ (l.choices[1], Rectangle<int> (534, 69, 118, 28));
    EXPECT_EQ (l.choiceCaptions[2], Rectangle<int> (534, 105, 118, 12));
    EXPECT_EQ (l.choices[2], Rectangle<int> (534, 117, 118, 28));
    EXPECT_EQ (l.knobCaptions[0], Rectangle<int> (10, 8, 139, 15));
    EXPECT_EQ (l.knobs[0], Rectangle<int> (16, 29, 127, 111));
    EXPECT_EQ (l.knobs[1], Rectangle<int> (153, 48, 68, 73));
    EXPECT_EQ (l.knobs[2], Rectangle<int> (229, 48, 68, 73));
    EXPECT_EQ (l.knobs[3], Rectangle<int> (305, 48, 68, 73));
    EXPECT_TRUE (l.characterVisible);
    EXPECT_EQ (l.characterCaption, Rectangle<int> (394, 8, 120, 15));
    EXPECT_EQ (l.character, Rectangle<int> (394, 65, 120, 24));
    // The two end labels halve the 120 px slider below it: 394 + 60 = 454 is where the second one
    // starts.
    EXPECT_EQ (l.consonant, Rectangle<int> (394, 89, 60, 15));
    EXPECT_EQ (l.ess, Rectangle<int> (454, 89, 60, 15));
}

TEST (DeEssControlStripLayout, TheCharacterBlockAndTheKnobSectionShareTheLeftPartByItsWidth)
{
    // The left part is e = W − 20 − 126 − 14 = W − 160 px.
    const auto withLeft = [] (int e) { return layoutControlStrip (e + 160, 154); };

    // The switch happens between strip widths of 221 and 222 px, as 61 + 160 = 221.
    EXPECT_FALSE (withLeft (61).characterVisible);
    EXPECT_TRUE (withLeft (62).characterVisible);
    // In this span the left part is too narrow for both blocks. The Character block wins and the
    // knobs collapse to zero width, so code using the layout must accept empty knob rectangles.
    for (int e : {62, 100, 141})
    {
        const auto l = withLeft (e);
        for (const auto& k : l.knobs)
            EXPECT_EQ (k.getWidth(), 0) << e;
        EXPECT_GT (l.character.getWidth(), 0) << e;
    }
    EXPECT_GT (withLeft (142 + 60).knobs[0].getWidth(), 0);

    // Above 602 px the knob section keeps 460 px and the Character block is centred in the rest.
    const auto wide = withLeft (1000);
    // Captions have whole-pixel widths, and here the four add up to 459, one pixel short of the
    // section.
    EXPECT_EQ (wide.knobCaptions[0].getWidth() + 3 * wide.knobCaptions[1].getWidth(), 460 - 1);
    const auto rest = 1000 - 460 - 10;
    EXPECT_EQ (wide.characterCaption.getWidth(), 240);
    // The block is 252 px wide, the 240 px caption plus 6 px on both sides. With rest = 530 the
    // margin is (530 - 252) / 2 = 139, which puts the caption at 486 + 139 = 625.
    EXPECT_EQ (wide.characterCaption.getX(), 10 + 460 + 10 + 6 + (rest - 252) / 2);

    // Tiny strips: nothing negative.
    for (auto size : {juce::Point<int> (0, 0), juce::Point<int> (30, 10), juce::Point<int> (200, 20)})
    {
        const auto l = layoutControlStrip (size.x, size.y);
        // At a width of 30 the left part works out as 30 - 160 = -130, and a height of 10 cannot
        // hold the 136 px of switches. Plain subtraction would give negative sizes, so the layout
        // has to limit them.
        for (const auto& r :
             {l.knobs[0], l.knobs[1], l.knobs[3], l.choices[2], l.choiceCaptions[2], l.character})
            EXPECT_TRUE (r.getWidth() >= 0 && r.getHeight() >= 0);
    }
}

TEST_F (PanelsFixture, ControlStripValueTextsResetsAndTooltips)
{
    ControlStrip strip (*proc, theme, clock);
    using K = ControlStrip::Knob;
    // The threshold's lowest value has a text of its own, while -79.9 already reads as a number.
    // Release drops its decimals from 100 ms up, so 123.5 rounds to 124; lookahead and range keep
    // one decimal.
    struct Case
    {
        K knob;
        double value;
        const char* text;
    } cases[] = {{K::threshold, -80.0, "-\xe2\x88\x9e dB"},
                 {K::threshold, -79.9, "-79.9 dB"},
                 {K::threshold, -35.0, "-35.0 dB"},
                 {K::release, 100.0, "100 ms"},
                 {K::release, 123.5, "124 ms"},
                 {K::release, 137.482, "137 ms"},
                 {K::lookahead, 12.0, "12.0 ms"},
                 {K::range, 12.0, "12.0 dB"}};
    // The texts hold UTF-8 bytes outside ASCII, which juce::String does not accept from a plain
    // char pointer, hence the explicit CharPointer_UTF8.
    for (const auto& c : cases)
        EXPECT_EQ (strip.knob (c.knob).getTextFromValue (c.value),
                   juce::String (juce::CharPointer_UTF8 (c.text)))
            << c.text;

    // Indexed by the Knob enum through the cast below, so a change to the enum's order must be
    // made here as well.
    const double defaults[] = {-35.0, 12.0, 100.0, 12.0};
    for (int k = 0; k < ControlStrip::numKnobs; ++k)
    {
        auto& knob = strip.knob ((K) k);
        // JUCE's double-click value and the slider's own defaultValue are stored separately. Both
        // are checked, because setting one does not set the other.
        EXPECT_NEAR (knob.getDoubleClickReturnValue(), defaults[k], 1e-4) << k;
        EXPECT_NEAR (knob.defaultValue, defaults[k], 1e-4) << k;
        EXPECT_TRUE (knob.resetsToDefault);
    }
    EXPECT_TRUE (strip.characterSlider().resetsToDefault);
    EXPECT_EQ (strip.characterSlider().defaultValue, 1.0);
    EXPECT_EQ (strip.knob (K::threshold).getTextBoxWidth(), 74);
    EXPECT_EQ (strip.knob (K::range).getTextBoxWidth(), 56);

    EXPECT_EQ (
        strip.knob (K::threshold).getTooltip(),
        qb::ui::withGestures (
            "The level sibilance must cross to trigger de-essing, in dB -- the bright arc shows the current "
            "signal level on the same scale, from -inf dB up to it."));
    EXPECT_TRUE (strip.characterSlider().getTooltip().startsWith (
        "Shifts detection between softer consonants and sharper Ess sounds. Drag or scroll to adjust; "));
    EXPECT_EQ (strip.choice (ControlStrip::channels)->segment (1).getTooltip(),
               "Stereo detects each channel separately; M-S detects from the shared centre image.");
    EXPECT_EQ (strip.choice (ControlStrip::detect)->segment (1).getButtonText(), "Full Band");
    EXPECT_EQ (strip.choice (ControlStrip::channels)->segment (1).getButtonText(), "M-S");
}

TEST_F (PanelsFixture, CommandClickResetsEverySliderInOneGesture)
{
    ControlStrip strip (*proc, theme, clock);
    show (strip, {0, 326, 670, 154});
    // On Windows and Linux, JUCE's commandModifier is the same flag as ctrlModifier.
    const auto mods = juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier;
    const std::pair<qb::ui::SuiteSlider*, const char*> sliders[] = {
        {&strip.knob (ControlStrip::threshold), "threshold_db"},
        {&strip.knob (ControlStrip::range), "range_db"},
        {&strip.knob (ControlStrip::release), "release_ms"},
        {&strip.knob (ControlStrip::lookahead), "lookahead_ms"},
        {&strip.characterSlider(), "character"}};
    for (const auto& [slider, id] : sliders)
    {
        SCOPED_TRACE (id);
        auto& p = parameter (id);
        // Moves the parameter off its default first, otherwise a reset that did nothing would
        // pass. The counter is created after this change and sees just the click.
        p.setValueNotifyingHost (0.3f);
        qb::test::GestureCounter gestures (&p);
        slider->mouseDown (mouseEventOn (*slider, mods));
        slider->mouseUp (mouseEventOn (*slider, mods));
        EXPECT_FLOAT_EQ (p.getValue(), p.getDefaultValue());
        // A count of two would mean that the press opened an ordinary drag besides the reset,
        // which a host could record as two edits.
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
    }
}

TEST_F (PanelsFixture, TheThresholdArcShowsTheDetectorOnTheThresholdsOwnScale)
{
    ControlStrip strip (*proc, theme, clock);
    show (strip, {0, 326, 670, 154});
    // The expected level comes from the parameter's own range, so any skew in it applies to the
    // arc too and the arc lines up with the knob's position.
    const auto& range = parameter ("threshold_db").getNormalisableRange();
    struct Case
    {
        // Readings beyond either end are held at 0 or 1. NaN needs its own case: its comparisons
        // are all false, so an ordinary clamp could pass it on to the drawing code.
        float detectorDb;
        double level;
    } cases[] = {{-120.0f, 0.0}, {-80.0f, 0.0}, {-35.0f, (double) range.convertTo0to1 (-35.0f)},
                 {0.0f, 1.0},    {6.0f, 1.0},   {std::numeric_limits<float>::quiet_NaN(), 0.0}};
    for (const auto& c : cases)
    {
        proc->detectorDb = c.detectorDb;
        tick (clock, 3); // 20 Hz on a 60 Hz base while the 30 Hz views run elsewhere
        EXPECT_NEAR (arc (strip), c.level, 1e-6) << c.detectorDb;
    }

    // At -20 dB the arc would be well above zero, so the zero below can come only from the display
    // being switched off.
    proc->detectorDb = -20.0f;
    editor.getProperties().set (qb::ui::processingDisplayProperty, false);
    tick (clock, 3);
    EXPECT_EQ (arc (strip), 0.0);
    editor.getProperties().remove (qb::ui::processingDisplayProperty);

    // Only a moving level repaints, and only the Threshold knob.
    tick (clock, 3);
    // JUCE ignores repaint requests on a hidden component, so the editor must be visible for the
    // counts to mean anything. Clearing afterwards drops what the set-up itself caused.
    editor.setVisible (true);
    auto& repaints = qb::test::recordRepaints (editor);
    repaints.clear();
    tick (clock, 6);
    EXPECT_EQ (repaints.count(), 0);
    proc->detectorDb = -12.0f;
    tick (clock, 3);
    EXPECT_EQ (repaints.count(), 1);
    // The knob's bounds are relative to the strip, while repaints are recorded in the editor's
    // coordinates. The strip sits at y = 326, hence the shift.
    EXPECT_EQ (repaints.area(), strip.knob (ControlStrip::threshold).getBoundsInParent().translated (0, 326));
}

TEST_F (PanelsFixture, SegmentsFollowTheHostSilentlyAndAClickSendsOneGesture)
{
    ControlStrip strip (*proc, theme, clock);
    auto& band = *strip.choice (ControlStrip::band);
    EXPECT_EQ (band.litSegment(), 0); // "Split"
    auto clicks = 0;
    band.segment (1).onStateChange = [&] { ++clicks; };

    // Created before the host's change, so that it would catch a segment echoing automation back
    // as if the user had clicked.
    qb::test::GestureCounter gestures (&parameter ("band_mode"));
    parameter ("band_mode").setValueNotifyingHost (1.0f); // automation: index 1
    EXPECT_TRUE (band.segment (1).getToggleState());
    EXPECT_FALSE (band.segment (0).getToggleState());
    EXPECT_EQ (gestures.begins, 0);

    band.segment (0).triggerClick();
    qb::test::pumpMessages(); // a triggered click arrives as a message
    EXPECT_EQ (value ("band_mode"), 0.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_EQ (band.litSegment(), 0);
}

TEST_F (PanelsFixture, ControlStripGesturesEndOnceWhenInactiveOrDestroyed)
{
    // Held by pointer so that the strip can be destroyed in the middle of a drag.
    auto strip = std::make_unique<ControlStrip> (*proc, theme, clock);
    show (*strip, {0, 326, 670, 154});
    EXPECT_EQ (strip->refreshRateHz(), ControlStrip::kRefreshHz);
    // The counters watch the processor's parameters, not the sliders, and so can still be read
    // once the strip is gone.
    qb::test::GestureCounter range (&parameter ("range_db")), character (&parameter ("character"));

    startDrag (strip->knob (ControlStrip::range));
    startDrag (strip->characterSlider());
    // Two drags are open here. Deactivating must close both, since no mouse-up will come and the
    // host would go on treating the controls as held. It also stops the refresh.
    strip->setActive (false);
    EXPECT_EQ (range.ends, 1);
    EXPECT_EQ (character.ends, 1);
    EXPECT_FALSE (strip->isRefreshRunning());
    strip->setActive (true);
    EXPECT_EQ (strip->refreshRateHz(), 20);

    startDrag (strip->knob (ControlStrip::range));
    strip.reset();
    // Two drags give two begins. The first end came from setActive (false) and the second from the
    // destructor; a third would mean that a gesture already closed was closed again.
    EXPECT_EQ (range.begins, 2);
    EXPECT_EQ (range.ends, 2);
}

//==============================================================================
TEST_F (PanelsFixture, DrawerLayoutTextsAndResets)
{
    const auto l = layoutDrawer (760, 96);
    // Columns are 130 px wide with 10 px between them, so column k starts at 8 + 140 * k. The
    // theme column is the fifth, at 568.
    const int xs[] = {8, 148, 288, 428};
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ (l.captions[k], Rectangle<int> (xs[k], 6, 130, 14));
        EXPECT_EQ (l.knobs[k], Rectangle<int> (xs[k], 20, 130, 70));
    }
    EXPECT_EQ (l.themeCaption, Rectangle<int> (568, 6, 130, 14));
    // The 24 px box is centred on the 70 px knob row: 20 + (70 - 24) / 2 = 43.
    EXPECT_EQ (l.themeBox, Rectangle<int> (568, 43, 130, 24));
    const auto tiny = layoutDrawer (50, 10);
    for (const auto& r : {tiny.knobs[0], tiny.knobs[3], tiny.themeCaption})
        EXPECT_TRUE (r.getWidth() >= 0 && r.getHeight() >= 0);

    AdvancedDrawer drawer (*proc, theme, {qb::ui::ThemeId::aqua, false});
    using K = AdvancedDrawer::Knob;
    // Mix is held as a fraction and shown as a percentage, so 1.0 reads "100 %" and its reset
    // value is 1.0, not 100.
    struct Case
    {
        K knob;
        double value;
        const char* text;
        double reset;
    } cases[] = {
        {K::attack, 1.0, "1.00 ms", 1.0}, {K::mix, 1.0, "100 %", 1.0}, {K::output, 0.0, "0.0 dB", 0.0}};
    for (const auto& c : cases)
    {
        auto& knob = drawer.knob (c.knob);
        EXPECT_EQ (knob.getTextFromValue (c.value), c.text);
        EXPECT_NEAR (knob.getDoubleClickReturnValue(), c.reset, 1e-4) << c.text;
    }
    // Detection is always linked: the knob shows that and cannot be turned.
    EXPECT_EQ (drawer.knob (K::stereoLink).getTextFromValue (0.123456789), "Linked");
    EXPECT_FALSE (drawer.knob (K::stereoLink).isEnabled());
    // No attachment ties this knob to its parameter, so callers must expect null for it. That is
    // also why its text ignores the value passed in.
    EXPECT_EQ (drawer.attachment (K::stereoLink), nullptr);
    EXPECT_EQ (drawer.knob (K::mix).getTextFromValue (0.734512), "73 %");
    EXPECT_EQ (drawer.knob (K::mix).getTooltip(),
               qb::ui::withGestures ("Blends the de-essed signal back in with the untouched original."));
    EXPECT_EQ (drawer.themeBox().getTooltip(),
               "Changes the editor's color palette. It is purely visual and doesn't affect the sound.");
    // JUCE reserves combo box id 0 for "nothing selected", so theme ids are shifted up by one.
    EXPECT_EQ (drawer.themeBox().getSelectedId(), (int) qb::ui::ThemeId::aqua + 1);

    show (drawer, {0, 28, 760, 96});
    set ("mix", 0.25f);
    auto& mix = drawer.knob (K::mix);
    mix.mouseDoubleClick (mouseEventOn (mix, juce::ModifierKeys::leftButtonModifier, 2));
    // Checks the parameter rather than the knob, to show that the double click went through the
    // attachment.
    EXPECT_FLOAT_EQ (value ("mix"), 1.0f);
}

TEST_F (PanelsFixture, DrawerGesturesEndOnceAndItsColoursFollowTheTheme)
{
    auto drawer = std::make_unique<AdvancedDrawer> (*proc, theme, qb::ui::ThemeChoice{});
    show (*drawer, {0, 28, 760, 96});
    qb::test::GestureCounter attack (&parameter ("attack_ms"));
    startDrag (drawer->knob (AdvancedDrawer::attack));
    drawer->interruptGestures();
    // The second call finds no open gesture and must send nothing; a repeated end would be
    // unbalanced for the host.
    drawer->interruptGestures();
    EXPECT_EQ (attack.ends, 1);

    // The new palette is assigned to the object the drawer was built with and is not passed in
    // again. The drawer takes it up on the look-and-feel change, so code that changes the theme
    // has to send that message.
    theme = qb::ui::Theme::forId (qb::ui::ThemeId::amber, true);
    drawer->sendLookAndFeelChange();
    auto& output = drawer->knob (AdvancedDrawer::output);
    EXPECT_EQ (output.findColour (juce::Slider::textBoxBackgroundColourId), theme.surface);
    EXPECT_EQ (output.findColour (juce::Slider::rotarySliderFillColourId), theme.accent);

    // Starting again after the interruption shows that the knob was not left stuck. This drag is
    // then ended by the drawer's destructor.
    startDrag (drawer->knob (AdvancedDrawer::attack));
    drawer.reset();
    EXPECT_EQ (attack.begins, 2);
    EXPECT_EQ (attack.ends, 2);
}

//==============================================================================
TEST_F (PanelsFixture, MeterPanelLayoutScaleAndBarsPerChannel)
{
    MeterPanel panel (*proc, theme, clock);
    show (panel, {654, 32, 104, 246});
    const auto& l = panel.panelLayout();
    EXPECT_EQ (l.header, Rectangle<int> (0, 0, 104, 14));
    EXPECT_EQ (l.scale.getWidth(), 22);
    // After the 22 px scale, 82 px remain. Two gaps of 3 px leave 76 for three bars: 25, 25 and
    // 26, with the last one taking the odd pixel so that the panel is filled to its edge.
    EXPECT_EQ (l.in, Rectangle<int> (22, 14, 25, 232));
    EXPECT_EQ (l.gr, Rectangle<int> (50, 14, 25, 232));
    EXPECT_EQ (l.out, Rectangle<int> (78, 14, 26, 232));
    // The 232 px bar spans 60 dB from y = 14, so 6 dB down is 14 + 232 * 6 / 60 = 37.2. The later
    // marks lie 12, 24 and 48 dB down.
    const float marks[] = {14.0f, 37.2f, 60.4f, 106.8f, 199.6f};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR (qb::ui::meter::scaleY (l, qb::ui::meter::kScaleMarksDb[i]), marks[i], 1e-4f);
    EXPECT_EQ (qb::ui::meter::layoutPanel (50, 246).scale.getWidth(), 14);
    EXPECT_EQ (qb::ui::meter::layoutPanel (100, 246).scale.getWidth(), 22);

    // 12 dB of reduction fills a fifth of the 60 dB bar.
    EXPECT_EQ (qb::ui::meter::grFillEnd (l.gr, 12.0f, MeterPanel::kGrFullScaleDb) - l.gr.getY(),
               juce::roundToInt (232.0f / 5.0f));
    EXPECT_TRUE (panel.style().grNarrowBar);

    panel.setActive (true);
    feed (0.5f, 0.1);
    tick (clock);
    EXPECT_EQ (panel.levels().bars, 2);
    EXPECT_NEAR (panel.levels().inDb[1], MeterPanel::peakDb (0.5f), 0.1f);

    // Changes the channel count under a living panel, which must follow at its next tick without
    // being rebuilt.
    prepare (48000.0, 1);
    feed (0.5f, 0.1);
    tick (clock);
    EXPECT_EQ (panel.levels().bars, 1);
    EXPECT_NEAR (panel.levels().inDb[0], MeterPanel::peakDb (0.5f), 0.1f);
    // The unused channel must fall to the floor; otherwise it would keep the level left over from
    // the stereo run.
    EXPECT_EQ (panel.levels().inDb[1], -60.0f);
    EXPECT_EQ (panel.levels().outDb[1], -60.0f);
    EXPECT_EQ (MeterPanel::peakDb (0.0f), -60.0f);
    // 1.0e-6 is -120 dB and is held at the -60 dB floor. Zero has no finite logarithm and must
    // land on the same floor.
    EXPECT_EQ (MeterPanel::peakDb (1.0e-6f), -60.0f);
    EXPECT_EQ (MeterPanel::peakDb (1.0f), 0.0f);
}

TEST_F (PanelsFixture, MeterPanelShowsSilenceWhileTheDisplayIsOff)
{
    MeterPanel panel (*proc, theme, clock);
    show (panel, {654, 32, 104, 246});
    panel.setActive (true);
    // A threshold this low makes the loud noise cause clear reduction, so the zeros checked later
    // cannot be mere lack of activity.
    set ("threshold_db", -60.0f);
    run (qb::test::noise ((int) (0.2 * rate), 3, 0.9f));
    tick (clock);
    EXPECT_GT (panel.levels().inHold[0].shown, -3.0f);
    EXPECT_GT (panel.levels().reductionDb, 1.0f);

    editor.getProperties().set (qb::ui::processingDisplayProperty, false);
    tick (clock);
    // One tick is enough: levels and hold marks are reset at once instead of falling gradually.
    // The holds go to -100, below the -60 floor of the bars.
    EXPECT_EQ (panel.levels().inDb[0], -60.0f);
    EXPECT_EQ (panel.levels().reductionDb, 0.0f);
    EXPECT_EQ (panel.levels().inHold[0].shown, -100.0f);
    EXPECT_EQ (panel.levels().reductionHold.shown, -100.0f);
}
