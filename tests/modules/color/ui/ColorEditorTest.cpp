// The Color editor as the rack uses it: its controls and texts, the reset gestures and what hiding
// ends, the presets and A/B, the refresh (glow, meters, veil, the rack's display switch) and that an
// idle editor repaints nothing, and the adapter's editor operations.

#include "modules/color/ui/ColorEditor.h"
#include "foundation/module/ModuleFactories.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/MacModifiers.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/modules/color/ui/ColorUiFixture.h"
#include "tests/support/ForeignEditor.h"
#include "tests/support/RackModuleEditor.h"

using namespace qb::color;
using juce::Rectangle;
using qb::test::mouseEventOn;

namespace
{
// The processor, the clock time `now` and the state source come from the base fixture. `editor`
// belongs to the derived part, so it is destroyed before the processor it refers to.
struct EditorFixture : qb::test::ColorUiFixture
{
    std::unique_ptr<ColorEditor> editor;

    static qb::ui::EmbedContext embedded()
    {
        qb::ui::EmbedContext c;
        c.embedded = true;
        return c;
    }

    // Replaces the current editor with a new one on the same processor, with its refresh clock
    // reading `now` so that a test decides when time passes. References taken from an earlier
    // call, such as `e`, dangle afterwards; go through `editor` instead. The new editor is built
    // before the old one is destroyed.
    ColorEditor& make (qb::ui::EmbedContext context = embedded())
    {
        editor = std::make_unique<ColorEditor> (*proc, context);
        editor->refreshClock().setTimeSource ([this] { return now; });
        return *editor;
    }

    /** A press with `mods` at the slider's centre, then its release. */
    static void click (juce::Slider& slider, juce::ModifierKeys mods, int clicks = 1)
    {
        // The left button is added to the given keys, because a press without a button would not
        // be a click. Press and release share one position, so no drag takes place.
        const auto m = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        slider.mouseDown (mouseEventOn (slider, m, clicks));
        slider.mouseUp (mouseEventOn (slider, m, clicks));
    }

    // Presses at the centre and drags 15 px up without a release, so the parameter's gesture is
    // still open when this returns. The caller decides how it ends.
    static void startDrag (juce::Slider& slider)
    {
        const auto c = slider.getLocalBounds().getCentre().toFloat();
        slider.mouseDown (mouseEventOn (slider, juce::ModifierKeys::leftButtonModifier, 1, false, c));
        slider.mouseDrag (
            mouseEventOn (slider, juce::ModifierKeys::leftButtonModifier, 1, true, c.translated (0, -15)));
    }

    // Feeds one tick's worth of audio and then ticks, so each tick finds fresh samples. 0.5 s
    // makes 30 rounds and 1/60 s makes one; rounding keeps a product just under a whole number
    // from losing a tick. An editor must exist before this is called.
    void playFor (double seconds, float amplitude = 0.5f)
    {
        const int ticks = (int) std::lround (seconds * 60.0);
        for (int i = 0; i < ticks; ++i)
        {
            feed (amplitude, 1.0 / 60.0);
            tick (editor->refreshClock());
        }
    }
};

} // namespace

TEST_F (EditorFixture, StartsWithItsControlsTextsAndPlacesAndTicksOnlyWhileVisible)
{
    auto& e = make();
    EXPECT_EQ (e.getBounds(), Rectangle<int> (0, 0, 800, 480));
    EXPECT_EQ (e.presetBox().getText(), "") << "the default values are no preset's";
    EXPECT_EQ (e.presetBox().getTextWhenNothingSelected(), "Presets");
    EXPECT_EQ (e.presetBox().getSelectedId(), 0);
    EXPECT_FALSE (e.isUtilitiesOpen());
    // The clock follows visibility, and a new component is hidden until told otherwise.
    EXPECT_FALSE (e.refreshClock().isTicking()); // not yet shown

    // The text comes from the value in the slider, so this also shows that the default of 0.25
    // reached it.
    EXPECT_EQ (e.slider (ColorEditor::drive).getTextFromValue (e.slider (ColorEditor::drive).getValue()),
               "25 %");
    EXPECT_EQ (e.slider (ColorEditor::output).getTextFromValue (0.0), "0.0 dB");
    EXPECT_EQ (e.slider (ColorEditor::lowCut).getTextFromValue (20.0), "20 Hz");
    EXPECT_EQ (e.slider (ColorEditor::highCut).getTextFromValue (20000.0), "20.0 kHz");
    EXPECT_EQ (e.statusLine().getText(),
               "PREAMP  /  Density and edge" + juce::String::repeatedString (" ", 25) + "Dynamics Off");
    EXPECT_EQ (e.dynamicsOnButton().getButtonText(), "Off");
    // With dynamics off its knob is drawn with the inactive look, whose accent is the theme's dim
    // text colour darkened. It is compared by address: the knob must use the editor's own look
    // object.
    EXPECT_EQ (&e.slider (ColorEditor::dynamics).getLookAndFeel(), &e.inactiveKnobLook());
    EXPECT_EQ (e.inactiveTheme().accent, e.theme().textDim.darker (0.4f));
    EXPECT_TRUE (e.slider (ColorEditor::drive).getTooltip().startsWith ("Drive. Drag vertically"));
    // The key's name differs between platforms, so it is asked for rather than written out.
    EXPECT_TRUE (
        e.slider (ColorEditor::drive).getTooltip().contains (qb::ui::commandKeyName() + " + click to reset"));
    EXPECT_FALSE (e.rangeLabel (ColorEditor::drive).isVisible());
    EXPECT_EQ (e.styleButton (0).getRadioGroupId(), ColorEditor::kStyleRadioGroup);
    EXPECT_TRUE (e.styleButton (0).getToggleState());
    // These are the places from the layout at 800 × 480; the check at 1300 × 720 below shows that
    // a resize lays the parts out again.
    EXPECT_EQ (e.slider (ColorEditor::drive).getBounds(), Rectangle<int> (318, 114, 164, 164));
    EXPECT_EQ (e.driveBackdrop().getBounds(), Rectangle<int> (319, 104, 162, 162));
    EXPECT_EQ (e.ribbon().getBounds(), Rectangle<int> (16, 80, 768, 205));

    e.setSize (1300, 720);
    EXPECT_EQ (e.styleButton (2).getBounds(), Rectangle<int> (861, 42, 423, 29));
    EXPECT_EQ (e.slider (ColorEditor::drive).getBounds(), Rectangle<int> (568, 224, 164, 164));

    e.setVisible (true);
    EXPECT_TRUE (e.refreshClock().isTicking());
    EXPECT_EQ (e.refreshClock().baseRateHz(), 60);
    e.setVisible (false);
    EXPECT_FALSE (e.refreshClock().isTicking());

    // Utilities: its controls show only while open.
    EXPECT_FALSE (e.autoGainButton().isVisible());
    e.setUtilitiesOpen (true);
    EXPECT_TRUE (e.autoGainButton().isVisible());
    EXPECT_TRUE (e.slider (ColorEditor::input).isVisible());
    EXPECT_TRUE (e.utilitiesButton().getToggleState());
}

TEST_F (EditorFixture, CommandClickOrDoubleClickResetsAsOneGestureAndAPlainClickDoesNot)
{
    auto& e = make();
    const auto command = juce::ModifierKeys (juce::ModifierKeys::commandModifier);
    // Guards the premise of the test: if this key did not count as command, the clicks below would
    // be plain ones.
    ASSERT_TRUE (qb::ui::MacModifiers::from (command).command);

    struct Row
    {
        // `moved` is a value away from the default, so that a reset which does nothing cannot
        // pass; `reset` is the default in plain units.
        ColorEditor::SliderIndex index;
        const char* id;
        float moved, reset;
    } rows[] = {{ColorEditor::drive, "drive", 0.8f, 0.25f},
                {ColorEditor::mix, "mix", 0.3f, 1.0f},
                {ColorEditor::output, "outputDb", 6.0f, 0.0f},
                {ColorEditor::input, "inputDb", -4.0f, 0.0f},
                {ColorEditor::lowCut, "lowCutHz", 120.0f, 20.0f},
                {ColorEditor::highCut, "highCutHz", 9000.0f, 20000.0f}};
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.id);
        auto& s = e.slider (r.index);
        set (r.id, r.moved);
        // Attached after the first `set`, so the changes made to prepare the row are not counted.
        qb::test::GestureCounter gestures (&parameter (r.id));

        // Relies on the order of the enum: drive, mix and output pass this test, while input and
        // the two cut sliders come later. Those are linear sliders, where a plain click may move
        // the value to the pointer.
        if (r.index <= ColorEditor::output) // a plain click on a knob moves nothing
        {
            click (s, {});
            EXPECT_NEAR (value (r.id), r.moved, 1e-3f);
        }

        click (s, command);
        EXPECT_NEAR (value (r.id), r.reset, 1e-3f);
        // Just the balance is checked here, because the plain click before it may have opened and
        // closed a gesture of its own.
        EXPECT_EQ (gestures.begins, gestures.ends);

        set (r.id, r.moved);
        // Taken after the second `set`, so the double click is measured alone: one begin more, and
        // an end for it.
        const auto before = gestures.begins;
        s.mouseDoubleClick (mouseEventOn (s, juce::ModifierKeys::leftButtonModifier, 2));
        EXPECT_NEAR (value (r.id), r.reset, 1e-3f);
        EXPECT_EQ (gestures.begins, before + 1);
        EXPECT_EQ (gestures.ends, gestures.begins);
    }

    // A style click is one gesture.
    qb::test::GestureCounter style (&parameter ("style"));
    // The handler is called directly, without a mouse event. The button's index is also the
    // parameter's value, so button 2 writes 2.0.
    e.styleButton (2).onClick();
    EXPECT_EQ (value ("style"), 2.0f);
    EXPECT_EQ (style.begins, 1);
    EXPECT_EQ (style.ends, 1);
}

TEST_F (EditorFixture, HidingMidDragEndsTheGestureOnceAndIgnoresTheRestOfThatPress)
{
    auto& e = make();
    e.setVisible (true);
    auto& drive = e.slider (ColorEditor::drive);
    qb::test::GestureCounter gestures (&parameter ("drive"));

    startDrag (drive);
    ASSERT_EQ (gestures.begins, 1);
    // Kept for comparing after the editor is hidden. That it differs from the default 0.25 proves
    // the drag really wrote something.
    const auto during = value ("drive");
    EXPECT_NE (during, 0.25f);

    // Hiding must close the open gesture, since the release may not reach a hidden slider and the
    // host would then see a gesture that never ends.
    e.setVisible (false);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_FALSE (e.refreshClock().isTicking());

    const auto c = drive.getLocalBounds().getCentre().toFloat();
    // The rest of the same press: a further move far enough to change the value, then the release.
    // Both must be ignored, or the value would be written outside a gesture and the end would be
    // reported twice.
    drive.mouseDrag (
        mouseEventOn (drive, juce::ModifierKeys::leftButtonModifier, 1, true, c.translated (0, -60)));
    drive.mouseUp (
        mouseEventOn (drive, juce::ModifierKeys::leftButtonModifier, 1, true, c.translated (0, -60)));
    EXPECT_EQ (value ("drive"), during); // no write outside a gesture
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    // Destroying the editor mid-drag ends the gesture as well.
    e.setVisible (true);
    startDrag (e.slider (ColorEditor::tone));
    // Attached after the drag began, so it sees no begin, just the end. The parameter belongs to
    // the processor and outlives the editor, which is why the counter can still be read after the
    // reset.
    qb::test::GestureCounter tone (&parameter ("tone"));
    editor.reset();
    EXPECT_EQ (tone.ends, 1);
}

TEST_F (EditorFixture, PresetsStepApplyAsOneRestoreAndANewEditorNamesThePresetItsValuesAre)
{
    auto& e = make();
    // No preset is chosen yet, so stepping back from id 0 goes to id 8, the last one.
    e.previousButton().onClick();
    // The message loop has to run before the box and the values are read, because the step takes
    // effect through it.
    qb::test::pumpMessages();
    EXPECT_EQ (e.presetBox().getText(), "Tape Push");
    EXPECT_EQ (value ("style"), 2.0f);
    EXPECT_NEAR (value ("drive"), 0.65f, 1e-6f);
    EXPECT_EQ (value ("dynamicsOn"), 1.0f);
    // From id 8 the next one wraps to id 1.
    e.nextButton().onClick();
    qb::test::pumpMessages();
    EXPECT_EQ (e.presetBox().getText(), "Gentle Preamp");

    // `e` dangles from here on. The new editor is told nothing about the preset and has to
    // recognise it from the parameter values.
    make();
    EXPECT_EQ (editor->presetBox().getText(), "Gentle Preamp") << "the values loaded name the box";
    editor->nextButton().onClick();
    qb::test::pumpMessages();
    EXPECT_EQ (editor->presetBox().getText(), "Vocal Body");
    EXPECT_NEAR (value ("drive"), 0.3f, 1e-6f);

    // "Drum Edge" with Bypass on and other values moved: the eight others return to defaults and
    // Bypass stays on (a comparison the user is making, not part of the sound).
    set ("bypass", 1.0f);
    set ("outputDb", 5.0f);
    set ("lowCutOn", 1.0f);
    set ("lowCutHz", 200.0f);
    set ("highCutHz", 5000.0f);
    set ("autoGain", 1.0f);
    // Zeroed after the preparation, so that the count covers the choice below alone.
    source.restores = 0;
    // Id 4 is Drum Edge. The notification is synchronous, so no message pumping is needed before
    // the checks.
    editor->presetBox().setSelectedId (4, juce::sendNotificationSync);
    // The whole preset goes through the source as one restore, not as a series of separate
    // parameter changes.
    EXPECT_EQ (source.restores, 1);
    struct Row
    {
        // The first seven entries are what the preset itself sets. The others are defaults, which
        // undo the changes made above (highCutHz goes from 5000 back to 20000), except bypass,
        // which keeps the 1 it was given.
        const char* id;
        float v;
    } drumEdge[] = {{"style", 0.0f},         {"drive", 0.48f},    {"character", -0.2f}, {"dynamics", 0.2f},
                    {"dynamicsOn", 1.0f},    {"tone", 0.0f},      {"mix", 0.8f},        {"outputDb", 0.0f},
                    {"compensate", 0.0f},    {"inputDb", 0.0f},   {"lowCutHz", 20.0f},  {"lowCutOn", 0.0f},
                    {"highCutHz", 20000.0f}, {"highCutOn", 0.0f}, {"bypass", 1.0f},     {"autoGain", 0.0f}};
    for (const auto& r : drumEdge)
        EXPECT_NEAR (value (r.id), r.v, 1e-5f) << r.id;

    // A refused restore changes nothing, and the box names what is still loaded.
    source.refuseRestores = true;
    editor->presetBox().setSelectedId (6, juce::sendNotificationSync);
    // The box may show the new choice for a moment; the tick compares it with the loaded values
    // and puts the name back.
    tick (editor->refreshClock());
    EXPECT_EQ (editor->presetBox().getText(), "Drum Edge");
    EXPECT_NEAR (value ("drive"), 0.48f, 1e-6f);
    EXPECT_EQ (value ("style"), 0.0f);
}

TEST_F (EditorFixture, AbStripFlipsAndCopiesThroughTheSource)
{
    auto& e = make();
    auto& strip = e.abCompareStrip();
    EXPECT_TRUE (strip.isAActive());
    set ("drive", 0.7f);
    // After the flip the drive of 0.7 is stored in A and changes go to B. Setting 0.1 there and
    // flipping back must bring 0.7 back, which shows that the two sides are kept apart.
    strip.onFlip();
    EXPECT_FALSE (strip.isAActive());
    EXPECT_FALSE (source.isComparisonAActive());
    set ("drive", 0.1f);
    strip.onFlip();
    EXPECT_NEAR (value ("drive"), 0.7f, 1e-6f);
    // Copies A over B while A is active, so the next flip shows 0.7 in B instead of the 0.1 stored
    // there before.
    strip.onCopy();
    strip.onFlip();
    EXPECT_NEAR (value ("drive"), 0.7f, 1e-6f);
}

TEST_F (EditorFixture, TheTickFollowsStyleDynamicsAndBypass)
{
    auto& e = make();
    e.setVisible (true);
    set ("style", 1.0f);
    set ("dynamicsOn", 1.0f);
    set ("dynamics", -0.2f);
    // The values were set on the parameters, not through the controls, so the editor learns of
    // them at this tick.
    tick (e.refreshClock());
    EXPECT_TRUE (e.styleButton (1).getToggleState());
    EXPECT_FALSE (e.styleButton (0).getToggleState());
    EXPECT_EQ (e.dynamicsOnButton().getButtonText(), "On");
    // The counterpart of the inactive look: with dynamics on, the knob goes back to the normal
    // one.
    EXPECT_EQ (&e.slider (ColorEditor::dynamics).getLookAndFeel(), &e.knobLook());
    EXPECT_TRUE (e.rangeLabel (ColorEditor::character).getText().startsWith ("Clear"));
    EXPECT_TRUE (e.statusLine().getText().startsWith ("TUBE  /  Rounded weight"));
    EXPECT_TRUE (e.statusLine().getText().endsWith ("Dynamics Soften -20"));

    set ("bypass", 1.0f);
    tick (e.refreshClock());
    EXPECT_TRUE (e.isBypassShown());
}

TEST_F (EditorFixture, TheGlowFollowsTheSignalAndStopsWhenBypassedDryOrAnimationIsOff)
{
    auto& e = make();
    e.setVisible (true);
    set ("drive", 0.6f);
    playFor (0.5);
    auto& ribbon = e.ribbon();
    EXPECT_GT (ribbon.motion.glowIntensity, 0.05);
    EXPECT_GT (ribbon.inputLevel, 0.1f);
    // The motion reaches the Drive knob as a property on the slider, which the knob's look reads
    // when it draws the activity arc.
    EXPECT_GT ((double) e.slider (ColorEditor::drive).getProperties()[kColorActivityProperty], 0.05);

    set ("bypass", 1.0f);
    // A single tick with the signal still playing, so the zero shows a drop at once and not a
    // fade.
    playFor (1.0 / 60.0);
    EXPECT_EQ (ribbon.motion.glowIntensity + ribbon.motion.knobActivity, 0.0); // at once
    EXPECT_EQ ((double) e.slider (ColorEditor::drive).getProperties()[kColorActivityProperty], 0.0);
    EXPECT_GT (ribbon.inputLevel, 0.1f); // the meters keep moving
    set ("bypass", 0.0f);

    // With a mix of 0 the drive is not heard, so the glow has to stay dark although the signal
    // goes on.
    set ("mix", 0.0f);
    playFor (0.25);
    EXPECT_EQ (ribbon.motion.glowIntensity, 0.0);
    set ("mix", 1.0f);

    // Animation off writes the reduced-motion setting, which a new editor shows.
    e.animationButton().setToggleState (false, juce::sendNotificationSync);
    // The setting is held by the processor, not by the editor, which is how it survives the change
    // of editor below: 2 with animation off, 0 with it on.
    EXPECT_EQ (proc->motion.load(), 2);
    playFor (1.0 / 60.0);
    EXPECT_FALSE (ribbon.animationOn);
    EXPECT_EQ (ribbon.motion.glowIntensity, 0.0);
    // Reduced motion stops the glow but not the meters, which carry information.
    EXPECT_GT (ribbon.outputLevel, 0.01f);
    // Destroys the editor that `e` and `ribbon` refer to, so the remaining checks go through
    // `editor`.
    make();
    EXPECT_FALSE (editor->animationButton().getToggleState());
    editor->animationButton().setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (proc->motion.load(), 0);
}

TEST_F (EditorFixture, AnAncestorSwitchingDisplaysOffEmptiesTheMetersGlowAndReadouts)
{
    auto& e = make();
    juce::Component rack;
    rack.addAndMakeVisible (e);
    e.setVisible (true);
    set ("drive", 0.8f);
    set ("autoGain", 1.0f);
    playFor (0.5);
    ASSERT_GT (e.ribbon().inputLevel, 0.0f);

    // The property is set on the parent, not on the editor, so the editor has to look up through
    // its ancestors for it.
    rack.getProperties().set (qb::ui::processingDisplayProperty, false);
    // Audio is still fed in this tick, so the empty meters come from the switch and not from stale
    // values.
    playFor (1.0 / 60.0);
    EXPECT_EQ (e.ribbon().inputLevel, 0.0f);
    EXPECT_EQ (e.ribbon().outputLevel, 0.0f);
    EXPECT_EQ (e.ribbon().dynamicsDb, 0.0f);
    EXPECT_EQ (e.ribbon().motion.glowIntensity, 0.0);
    EXPECT_EQ (e.autoGainReadout().getText(), "0.0 dB");
    // The fixture still owns the editor while `rack` ends with this scope, so the two are
    // separated first.
    rack.removeChildComponent (&e);
}

TEST_F (EditorFixture, MetersFallWhenBlocksStopAndAnIdleEditorRepaintsNothing)
{
    auto& e = make();
    e.setVisible (true);
    auto& recorder = qb::test::recordRepaints (e);
    playFor (0.3);
    EXPECT_GT (recorder.count(), 0);
    // Taking the area also empties it, so it covers what was requested since the last call.
    EXPECT_FALSE (e.refreshClock().takeRequestedArea().isEmpty());

    // The last round of playing brought a new block, so the count of unchanged ticks starts here.
    // Two blocks of 512 last less than 0.1 s, which makes the limit 6 ticks.
    tick (e.refreshClock(), 5); // five ticks without a block: still shown
    EXPECT_GT (e.ribbon().inputLevel, 0.0f);
    tick (e.refreshClock()); // the sixth at 48 kHz / 512
    EXPECT_EQ (e.ribbon().inputLevel, 0.0f);

    // 360 ticks are six seconds, long enough for the slowest fade to reach zero; a fade still
    // under way would go on asking for repaints.
    tick (e.refreshClock(), 360); // the glow and the arc fade out
    recorder.clear();
    // The result is dropped on purpose: this empties the area gathered during the fade, so that
    // the half second below is judged alone.
    e.refreshClock().takeRequestedArea();
    tick (e.refreshClock(), 30);
    EXPECT_EQ (recorder.count(), 0);
    EXPECT_TRUE (e.refreshClock().takeRequestedArea().isEmpty());
}

TEST_F (EditorFixture, StaleLimitFollowsThePreparedRateAndBlock)
{
    // The rate and block are set before the editor is made. Two blocks of 8192 at 44.1 kHz last
    // 0.372 s or 22.3 ticks, rounded up to 23, where the fixture's usual setting gives 6.
    prepare (44100.0, 8192);
    auto& e = make();
    e.setVisible (true);
    // Exactly one block's length of audio, so that one display frame arrives.
    feed (0.5f, 8192.0 / 44100.0);
    tick (e.refreshClock());
    ASSERT_GT (e.ribbon().inputLevel, 0.0f);
    tick (e.refreshClock(), 22);
    EXPECT_GT (e.ribbon().inputLevel, 0.0f);
    tick (e.refreshClock()); // the 23rd unchanged tick
    EXPECT_EQ (e.ribbon().inputLevel, 0.0f);
}

TEST_F (EditorFixture, TheAdapterCreatesRetintsAndSetsTooltipsOnlyOnItsOwnEditor)
{
    auto module = qb::rack::makeColorModule (&source);
    // The caller owns the editor returned here. Declared after `module`, it is destroyed before
    // it.
    std::unique_ptr<juce::AudioProcessorEditor> created (module->createEmbeddedEditor (embedded()));
    auto* own = dynamic_cast<ColorEditor*> (created.get());
    ASSERT_NE (own, nullptr);

    module->pushEmbeddedTheme (*own, qb::ui::ThemeId::amber, true);
    EXPECT_EQ (own->theme(), qb::ui::Theme::forId (qb::ui::ThemeId::amber, true));
    // The inactive theme is derived from the main one, so a theme push has to rebuild it too, or
    // an inactive knob would keep the old colours.
    EXPECT_EQ (own->inactiveTheme().accent, own->theme().textDim.darker (0.4f));
    module->pushEmbeddedTooltipsEnabled (*own, false);
    EXPECT_FALSE (own->tooltipsButton().getToggleState());
    // Tooltips are switched off by a delay too long to run out, and switched on again by the
    // normal 700 ms.
    EXPECT_EQ (own->tooltipDelayMs(), std::numeric_limits<int>::max());
    module->pushEmbeddedTooltipsEnabled (*own, true);
    EXPECT_EQ (own->tooltipDelayMs(), 700);

    // Each of these calls takes an editor from outside; one of another kind has to be left alone,
    // not treated as a ColorEditor.
    qb::test::expectForeignEditorIgnored (*module);
}

//==============================================================================
TEST (ColorEditorInRack, ASingleClickOnAValueTypesAndADoubleClickOnTheKnobResetsAsTheTooltipSays)
{
    // The Color editor of a new rack (its factory chain holds a Color), on the rack's own
    // parameters. Each slider's tooltip promises "Click the value to type": one synthesised click
    // on its value box opens the field, the value is typed key by key and Return sets it; a double
    // click on the knob returns it to its default. So it stays after the rack pushes a theme,
    // which rebuilds every value box.
    qb::test::RackModuleEditor<ColorEditor> rack (qb::rack::schema::ModuleType::Color);
    ASSERT_NE (rack.editor, nullptr);
    auto& e = *rack.editor;
    e.setUtilitiesOpen (true);
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "a press reaches a value box only in a window on a display";
    e.addToDesktop (0); // a label opens for typing only when the release lands inside it on screen

    struct Row
    {
        ColorEditor::SliderIndex index;
        const char* id;
        // The text is in the units the box shows, `typedValue` in those of the parameter: 40
        // percent becomes 0.4, and 12k becomes 12000 Hz.
        const char* typed;
        float typedValue, reset;
    } rows[] = {
        {ColorEditor::drive, "drive", "40", 0.4f, 0.25f},
        {ColorEditor::character, "character", "-25", -0.25f, 0.0f},
        {ColorEditor::tone, "tone", "30", 0.3f, 0.0f},
        {ColorEditor::mix, "mix", "75", 0.75f, 1.0f},
        {ColorEditor::output, "outputDb", "3.5", 3.5f, 0.0f},
        {ColorEditor::input, "inputDb", "-6", -6.0f, 0.0f},
        {ColorEditor::highCut, "highCutHz", "12k", 12000.0f, 20000.0f},
    };
    for (const auto pushed : {false, true})
        for (const auto& row : rows)
        {
            // Drive is the first row, so the theme is pushed once, before the second pass begins.
            // Moving that row down would leave the rows above it without a push in their second
            // pass.
            if (pushed && row.index == ColorEditor::drive) // the rack's theme push rebuilds every value box
                rack.lease.get()->pushEmbeddedTheme (e, qb::ui::ThemeId::neutral, false);
            SCOPED_TRACE (juce::String (row.id) + (pushed ? ", after a theme push" : ""));
            auto& slider = e.slider (row.index);
            EXPECT_TRUE (slider.getTooltip().endsWith ("; click the value to type."));
            // Looked up afresh for each row, because a label found before the theme push would no
            // longer exist after it.
            juce::Label* box = nullptr;
            for (auto* child : slider.getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child))
                    box = label;
            ASSERT_NE (box, nullptr);

            // The mouse handlers are called through Component, where they are public; Label
            // declares its own overrides as protected.
            auto& pressed = static_cast<juce::Component&> (*box);
            const auto at = box->getLocalBounds().getCentre().toFloat();
            pressed.mouseDown (mouseEventOn (*box, juce::ModifierKeys::leftButtonModifier, 1, false, at));
            pressed.mouseUp (mouseEventOn (*box, juce::ModifierKeys::leftButtonModifier, 1, false, at));
            auto* field = box->getCurrentTextEditor();
            ASSERT_NE (field, nullptr) << "one click on the value opens it for typing";
            // With the old text selected, the first typed key replaces it instead of adding to it.
            field->selectAll();
            // The character travels as the key press's text and the key code stays 0, since the
            // field inserts by character.
            for (auto c : juce::String (row.typed))
                field->keyPressed (juce::KeyPress (0, juce::ModifierKeys(), c));
            field->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            qb::test::pumpMessages (30); // the field hands its Return on through the message loop
            EXPECT_EQ (box->getCurrentTextEditor(), nullptr);
            EXPECT_NEAR (rack.plainValue (row.id), row.typedValue, 1e-3f);

            // The typed value differs from the default in each row, so the reset is a real change.
            // It must also work right after typing.
            slider.mouseDoubleClick (mouseEventOn (slider, juce::ModifierKeys::leftButtonModifier, 2));
            EXPECT_NEAR (rack.plainValue (row.id), row.reset, 1e-3f);
        }
}

TEST (ColorEditorInRack, TheUtilitiesPanelLeavesTheInAndOutMetersWholeAtEverySize)
{
    // The Utilities toggle is clicked open in the rack's Color editor; at each size its two
    // backdrops, with everything on them, stay clear of the ribbon's In and Out meters (bar and
    // label) and of the Drive knob's disc, and every Utilities control lies on its backdrop.
    qb::test::RackModuleEditor<ColorEditor> rack (qb::rack::schema::ModuleType::Color);
    ASSERT_NE (rack.editor, nullptr);
    auto& e = *rack.editor;
    // As with the label, the press goes through Component because Button keeps its mouse handlers
    // protected.
    auto& toggle = static_cast<juce::Component&> (e.utilitiesButton());
    toggle.mouseDown (mouseEventOn (toggle, juce::ModifierKeys::leftButtonModifier));
    toggle.mouseUp (mouseEventOn (toggle, juce::ModifierKeys::leftButtonModifier));
    ASSERT_TRUE (e.isUtilitiesOpen());

    // The last size lies under the base height of 480: its ribbon is 440 - 275 = 165 px high,
    // which brings the meters and the Drive knob closest to the panel.
    for (const auto& size : {juce::Point<int> (800, 480), {1100, 600}, {1300, 720}, {800, 440}})
    {
        SCOPED_TRACE (juce::String (size.x) + " x " + juce::String (size.y));
        e.setSize (size.x, size.y);
        const auto& ribbon = e.ribbon();
        const auto geometry = qb::color::RibbonGeometry::forSize (ribbon.getWidth(), ribbon.getHeight());
        // Turns a meter's x within the ribbon into its full rectangle in editor pixels. At 800 ×
        // 480 it runs from y 112 to 80 + 182 + 12 = 274, past the backdrops at 135 to 203, so just
        // the horizontal gap keeps them apart: the Out meter starts at 16 + 749 = 765 and the
        // right backdrop ends at 758.
        const auto meter = [&] (float x)
        {
            // The bar from y 32 down and its label under it, in editor pixels.
            return juce::Rectangle<float> (x, 32.0f, qb::color::RibbonGeometry::kMeterWidth,
                                           static_cast<float> (geometry.meterLabelY + 12) - 32.0f)
                .translated (static_cast<float> (ribbon.getX()), static_cast<float> (ribbon.getY()));
        };
        const juce::Rectangle<float> meters[] = {meter (geometry.inMeterX), meter (geometry.outMeterX)};

        juce::Component* backdrops[] = {&e.utilitiesBackdrop (0), &e.utilitiesBackdrop (1)};
        for (auto* backdrop : backdrops)
        {
            const auto area = backdrop->getBounds();
            for (const auto& m : meters)
                EXPECT_FALSE (area.toFloat().intersects (m)) << area.toString() << " over " << m.toString();
            EXPECT_TRUE (backdrop->isVisible());
            // The backdrops leave the middle to the Drive knob: at 800 × 480 they end at 296 and
            // start again at 504, around a disc that reaches from 319 to 481.
            EXPECT_FALSE (area.intersects (e.driveBackdrop().getBounds()));
        }
        for (auto* control : std::initializer_list<juce::Component*>{
                 &e.slider (ColorEditor::input), &e.animationButton(), &e.compensateButton(),
                 &e.autoGainButton(), &e.autoGainReadout()})
        {
            EXPECT_TRUE (control->isVisible());
            // A control has to lie wholly on one of the two backdrops; one that straddles both or
            // sticks out at an edge fails.
            EXPECT_TRUE (backdrops[0]->getBounds().contains (control->getBounds()) ||
                         backdrops[1]->getBounds().contains (control->getBounds()))
                << control->getBounds().toString();
        }
    }
}
