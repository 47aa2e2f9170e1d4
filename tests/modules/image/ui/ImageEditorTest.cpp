// The Image editor: its layout at the three content sizes, the preference file it never writes,
// what showing, hiding, destroying and host writes do to gestures and the clock, the mono track,
// the rack's processing-display property, header and footer texts, tooltips, the rack's pushes,
// and that an idle editor repaints nothing.

#include "modules/image/ui/ImageEditor.h"
#include "foundation/ui/BrandFolder.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/MacModifiers.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/modules/image/ui/ImageUiFixture.h"

using namespace qb::image::ui;
using juce::Rectangle;
using qb::test::mouseEventOn;

namespace
{
// Holds the one editor under test. As a member of the derived fixture it is destroyed before the
// members of the base, among them the temporary home its preferences are read from. The helpers
// run no message loop: ticks, presses and drags are direct calls, so each step has finished when
// the next expectation looks at it.
struct EditorFixture : qb::image::test::ImageUiFixture
{
    std::unique_ptr<ImageEditor> editor;

    static qb::ui::EmbedContext embedded()
    {
        qb::ui::EmbedContext c;
        c.embedded = true;
        return c;
    }

    // The new editor is built before the old one is released, and a reference from an earlier call
    // dangles afterwards. The editor starts at the design size, where the scale is 1, and hidden:
    // a test that needs the clock must show it itself.
    ImageEditor& make (qb::ui::EmbedContext context = embedded())
    {
        editor = std::make_unique<ImageEditor> (*processor, context);
        editor->setSize (760, 472);
        return *editor;
    }

    // Presses at the slider's centre and drags 15 pixels up without a mouse-up, so the gesture
    // stays open. What closes it is left to the test: hiding, destruction or a mouseUp of its own.
    static void startDrag (juce::Slider& slider)
    {
        const auto c = slider.getLocalBounds().getCentre().toFloat();
        slider.mouseDown (mouseEventOn (slider, juce::ModifierKeys::leftButtonModifier, 1, false, c));
        slider.mouseDrag (
            mouseEventOn (slider, juce::ModifierKeys::leftButtonModifier, 1, true, c.translated (0, -15)));
    }

    // Calls the timer callback by hand after each slice, so the number of ticks follows from the
    // signal's length and not from real time: 0.3 s at 48 kHz is nine slices of 1600 frames.
    void tickWith (const qb::image::test::Stereo& signal)
    {
        feed (signal, [this] { editor->timerCallback(); });
    }

    // Seeds 100 apart make the two sides unrelated instead of identical.
    qb::image::test::Stereo noise (double seconds, std::uint32_t seed = 1)
    {
        const auto n = (int) (seconds * sampleRate);
        return {qb::test::noise (n, seed, 0.3f), qb::test::noise (n, seed + 100, 0.3f)};
    }
};
} // namespace

TEST (ImageEditorTexts, WidthWordsAndSpreadHeaders)
{
    // The rows sit on and beside the limits. 0.02 already belongs to "Narrow" and 1.5 to "Extra
    // wide", while "Natural" includes both of its ends, 0.93 and 1.07, so 1.0701 is the first row
    // past it.
    struct Word
    {
        float w;
        const char* word;
    } words[] = {
        {0.0f, "Mono"},       {0.0199f, "Mono"},    {0.02f, "Narrow"},         {0.6f, "Slightly narrow"},
        {0.93f, "Natural"},   {1.0f, "Natural"},    {1.07f, "Natural"},        {1.0701f, "Wider"},
        {1.5f, "Extra wide"}, {2.0f, "Extra wide"}, {0.92f, "Slightly narrow"}};
    for (const auto& w : words)
        EXPECT_EQ (widthWord (w.w), w.word) << w.w;

    // Spread = (high − low) / 0.8 × 100.
    EXPECT_EQ (spreadText (0.25f, 0.2739f), "Mono");                                 // 2.99 %
    // 0.025 / 0.8 × 100 is 3.125, shown without decimals. The header changes from "Mono" to a
    // number at 3 %, a difference of 0.024.
    EXPECT_EQ (spreadText (0.25f, 0.275f), "Spread 3 %");                            // 3.1 %
    // The factor adds about 2.4e-7, a few float steps at this size. Without it, rounding in the
    // sum could leave the difference a hair under 0.024 and the text at "Mono".
    EXPECT_EQ (spreadText (0.25f, 0.25f + 0.024f * (1.0f + 1.0e-5f)), "Spread 3 %"); // just at 3
    EXPECT_EQ (spreadText (0.1f, 0.9f), "Spread 100 %");
    // With the ends swapped the formula gives −25 %, which falls under the 3 % limit like any
    // small spread.
    EXPECT_EQ (spreadText (0.6f, 0.4f), "Mono"); // never negative
    EXPECT_EQ (withReset ("Side gain."),
               "Side gain. " + qb::ui::commandKeyName() + " + click to reset to default.");
}

TEST_F (EditorFixture, LaysTheDesignCanvasOutAtEveryContentSize)
{
    auto& e = make();
    for (const auto& size : {juce::Point<int> (646, 401), {760, 472}, {912, 566}})
    {
        SCOPED_TRACE (size.toString());
        e.setSize (size.x, size.y);
        // The height alone sets the scale: 401 / 472 is about 0.8496, which makes the canvas 645.7
        // wide in a 646 wide editor. At 566 it is 911.4 of 912, hence the tolerance of one pixel
        // below.
        const auto s = (float) size.y / 472.0f;
        EXPECT_FLOAT_EQ (e.canvasScale(), s);
        EXPECT_EQ (e.designCanvas().getBounds(), Rectangle<int> (0, 0, 760, 472));
        EXPECT_TRUE (e.designCanvas().getTransform() == juce::AffineTransform::scale (s));
        // The canvas fills the width to within a pixel.
        EXPECT_NEAR (760.0f * s, (float) size.x, 1.0f);

        // These bounds are in design units and relative to each parent, so they must be the same
        // at every size. Only the canvas transform changes; a layout that also scaled its children
        // would scale them twice.
        EXPECT_EQ (e.fieldPanel().getBounds(), Rectangle<int> (16, 36, 476, 236));
        EXPECT_EQ (e.correlationPanel().getBounds(), Rectangle<int> (16, 284, 476, 128));
        EXPECT_EQ (e.widthPanel().getBounds(), Rectangle<int> (508, 36, 236, 236));
        EXPECT_EQ (e.slidersPanel().getBounds(), Rectangle<int> (508, 284, 236, 128));
        EXPECT_EQ (e.abCompareStrip().getBounds(), Rectangle<int> (8, 2, 146, 20));
        EXPECT_EQ (e.stereoField().getBounds(), Rectangle<int> (14, 32, 448, 194));
        EXPECT_EQ (e.correlationBar().getBounds(), Rectangle<int> (14, 32, 448, 86));
        EXPECT_EQ (e.widthBlock().getBounds(), Rectangle<int> (12, 12, 212, 212));
        EXPECT_EQ (e.monoRangeRow().getBounds(), Rectangle<int> (14, 10, 208, 50));
        EXPECT_EQ (e.balanceRow().getBounds(), Rectangle<int> (14, 68, 208, 50));
        EXPECT_EQ (e.footerLine().getBounds(), Rectangle<int> (0, 418, 760, 54));

        // A design point lands where the scale puts it.
        const auto knobCentre = e.getLocalPoint (&e.widthBlock(), juce::Point<float> (106.0f, 106.0f));
        // The panel's 508, the block's 12 and half of its 212 add up to 626 design units, which is
        // about 531.8 pixels in the smallest editor.
        EXPECT_NEAR (knobCentre.x, (508.0f + 12.0f + 106.0f) * s, 0.01f);
    }
    EXPECT_EQ (e.widthBlock().maxKnobSize, 150);
    EXPECT_TRUE (ImageSliderLookAndFeel::isBipolar (e.widthBlock().knob));
    EXPECT_TRUE (ImageSliderLookAndFeel::isBipolar (e.balanceRow().slider));
    EXPECT_FALSE (ImageSliderLookAndFeel::isBipolar (e.monoRangeRow().slider));
}

// First runs an editor's whole life without a preference file, then with one whose theme is out of
// range, and compares the file's text before and after. Even correcting the bad theme on disk
// would fail it.
TEST_F (EditorFixture, ReadsImageXmlButNeverWritesOrCreatesIt)
{
    const auto file = qb::ui::brandFolder().getChildFile ("image.xml");
    make();
    editor.reset();
    EXPECT_FALSE (file.exists());
    EXPECT_FALSE (qb::ui::brandFolder().exists());

    qb::ui::brandFolder().createDirectory();
    {
        // The second argument lets this instance write to disk. The inner scope ends it before the
        // file is edited as text, so it cannot save over that edit later.
        Prefs writer (qb::ui::brandFolder(), true);
        writer.setTheme (qb::ui::ThemeId::violet);
        writer.setEditorSize ({900, 560});
    }
    // Violet is stored as "2". Were that number to change, the replacement would do nothing, and
    // the check for "7" two lines on stops the test instead of letting it pass on a valid theme.
    ASSERT_TRUE (file.replaceWithText (file.loadFileAsString().replace ("\"2\"", "\"7\"")));
    const auto before = file.loadFileAsString();
    ASSERT_TRUE (before.contains ("\"7\""));

    auto& e = make();
    EXPECT_EQ (e.preferences().theme(), qb::ui::ThemeId::aqua); // 7 is no theme: reads as 1
    EXPECT_EQ (e.preferences().editorSize(), juce::Point<int> (900, 560));
    EXPECT_FALSE (e.preferences().persists());
    e.setSize (912, 566);
    editor.reset(); // stores the size in memory only
    EXPECT_EQ (file.loadFileAsString(), before);
}

TEST_F (EditorFixture, PrefsReadTheirDefaultsAndOnlyKnownThemes)
{
    Prefs prefs (qb::ui::brandFolder(), false);
    EXPECT_EQ (prefs.editorSize(), juce::Point<int> (760, 472));
    EXPECT_EQ (prefs.theme(), qb::ui::ThemeId::aqua);
    EXPECT_FALSE (prefs.panelVisible());
    EXPECT_TRUE (prefs.tooltipsEnabled());
    EXPECT_FALSE (prefs.mutedColors());
    prefs.setTheme (qb::ui::ThemeId::neutral); // in memory only
    EXPECT_EQ (prefs.theme(), qb::ui::ThemeId::neutral);
    EXPECT_FALSE (prefs.file().exists());

    // A stored 0 is a real theme and must not be taken for a missing value. Numbers outside the
    // range, text and fractions all read as aqua; "4.5" in particular must not be cut down to 4,
    // which is neutral.
    struct Row
    {
        const char* stored;
        qb::ui::ThemeId read;
    } rows[] = {{"0", qb::ui::ThemeId::verdant}, {"4", qb::ui::ThemeId::neutral},
                {"7", qb::ui::ThemeId::aqua},    {"-3", qb::ui::ThemeId::aqua},
                {"x", qb::ui::ThemeId::aqua},    {"4.5", qb::ui::ThemeId::aqua}};
    qb::ui::brandFolder().createDirectory();
    for (const auto& r : rows)
    {
        {
            // The file object goes out of scope before the row is checked, and each row builds a
            // new Prefs, so the value comes from disk and not from an earlier instance's memory.
            auto file =
                qb::ui::openPreferenceFile (qb::ui::brandFolder(), "image.xml", "Quillbrook Image", true);
            file->setValue ("themeId", r.stored);
            file->saveIfNeeded();
        }
        EXPECT_EQ (Prefs (qb::ui::brandFolder(), false).theme(), r.read) << r.stored;
    }
}

// The processor feeds its tap only for a while after a stamp, so an editor that was built but
// never shown must not leave one, neither while it lives nor when it is destroyed.
TEST_F (EditorFixture, NeverShownItRunsNoClockAndStampsNothing)
{
    const auto stamp = processor->editorAliveStamp.load();
    auto& e = make();
    EXPECT_FALSE (e.isTicking());
    EXPECT_FALSE (e.refreshClock().isTicking());
    EXPECT_EQ (processor->editorAliveStamp.load(), stamp);
    editor.reset();
    EXPECT_EQ (processor->editorAliveStamp.load(), stamp);
}

TEST_F (EditorFixture, ShowingStartsTheClockAndHidingStopsItAndEndsEveryGesture)
{
    auto& e = make();
    e.setVisible (true);
    EXPECT_TRUE (e.isTicking());
    EXPECT_TRUE (e.refreshClock().isTicking());

    // The counters must be listening before the drags start, or the begins would be missed.
    qb::image::test::GestureCounter width (&parameter ("width")), mono (&parameter ("monoHz")),
        balance (&parameter ("balance"));
    startDrag (e.widthBlock().knob);
    startDrag (e.monoRangeRow().slider);
    startDrag (e.balanceRow().slider);
    for (auto* g : {&width, &mono, &balance})
        ASSERT_EQ (g->begins, 1);

    // Three drags are open and no mouse-up will come. Hiding has to close each of them, or the
    // host would go on treating the parameters as held.
    e.setVisible (false);
    EXPECT_FALSE (e.isTicking());
    for (auto* g : {&width, &mono, &balance})
    {
        EXPECT_EQ (g->begins, 1);
        EXPECT_EQ (g->ends, 1);
    }
    // A second round with no drag open: hiding must not send an end that has no begin.
    e.setVisible (true);
    e.setVisible (false);
    EXPECT_EQ (width.ends, 1);
}

// Two ways a drag can be disturbed. Automation in the middle must move the knob without splitting
// the gesture, and destroying the editor must close a gesture that never got its mouse-up.
TEST_F (EditorFixture, DestroyingTheEditorOrAHostWriteMidDragLeavesOneBeginAndOneEnd)
{
    auto& e = make();
    e.setVisible (true);
    qb::image::test::GestureCounter width (&parameter ("width"));

    startDrag (e.widthBlock().knob);
    // setValueNotifyingHost takes a normalised value, so the plain width of 1.6 is converted
    // first. The knob has to show it although the mouse still holds it.
    parameter ("width").setValueNotifyingHost (parameter ("width").convertTo0to1 (1.6f)); // automation
    EXPECT_NEAR (e.widthBlock().knob.getValue(), 1.6, 1.0e-6);
    e.widthBlock().knob.mouseDrag (mouseEventOn (e.widthBlock().knob, juce::ModifierKeys::leftButtonModifier,
                                                 1, true, juce::Point<float> (80.0f, 20.0f)));
    e.widthBlock().knob.mouseUp (mouseEventOn (e.widthBlock().knob));
    EXPECT_EQ (width.begins, 1);
    EXPECT_EQ (width.ends, 1);

    startDrag (e.widthBlock().knob);
    // The counter listens to the parameter, not to the editor, so it can still be read here. The
    // totals include the first drag, hence two of each. The reference e is dead from this line on.
    editor.reset(); // the rack destroys the editor before it lets the module go
    EXPECT_EQ (width.begins, 2);
    EXPECT_EQ (width.ends, 2);
}

TEST_F (EditorFixture, AMonoTrackDisablesTheControlsUntilTheTrackIsStereoAgain)
{
    // Prepared as mono before the editor exists: the checks up to the first tick prove that the
    // constructor itself picks up the layout.
    prepare (48000.0, juce::AudioChannelSet::mono());
    auto& e = make();
    EXPECT_TRUE (e.isMonoTrack());
    for (auto* c :
         std::initializer_list<juce::Component*>{&e.widthBlock(), &e.monoRangeRow(), &e.balanceRow()})
        EXPECT_FALSE (c->isEnabled());
    // Disabled, they take no gesture: each tooltip says why and names none.
    EXPECT_EQ (e.widthBlock().knob.getTooltip(), tooltips::kWidthAndMonoRangeMono);
    EXPECT_EQ (e.monoRangeRow().valueLabel.getTooltip(), tooltips::kWidthAndMonoRangeMono);
    EXPECT_EQ (e.balanceRow().slider.getTooltip(), tooltips::kBalanceMono);
    EXPECT_TRUE (e.correlationBar().monoTrack);

    e.setVisible (true);
    e.timerCallback();
    EXPECT_EQ (e.footerLine().runs()[0].text, "MONO TRACK  /  ");
    EXPECT_EQ (e.correlationBar().statusText(), "Mono track: already mono");

    // Nothing tells the editor about the new layout; it finds out on its next tick, which must
    // enable the controls and bring back the stereo tooltips and footer.
    prepare (48000.0); // the host makes the track stereo
    e.timerCallback();
    for (auto* c :
         std::initializer_list<juce::Component*>{&e.widthBlock(), &e.monoRangeRow(), &e.balanceRow()})
        EXPECT_TRUE (c->isEnabled());
    EXPECT_EQ (e.widthBlock().knob.getTooltip(), qb::ui::withGestures (tooltips::widthStereo()));
    EXPECT_EQ (e.monoRangeRow().slider.getTooltip(), qb::ui::withGestures (tooltips::monoRangeStereo()));
    EXPECT_EQ (e.balanceRow().valueLabel.getTooltip(), qb::ui::withGestures (tooltips::balanceStereo()));
    EXPECT_EQ (e.footerLine().runs()[0].text, "WIDTH  /  ");
}

TEST_F (EditorFixture, CarriesItsTooltipsVerbatim)
{
    auto& e = make();
    EXPECT_EQ (tooltips::widthStereo(),
               "Side gain, 0 to 200%. Linear: a hot side can exceed 0 dBFS. There is no output ceiling.");
    // The knob, its value box and a row's label show the description and the gestures.
    EXPECT_EQ (e.widthBlock().knob.getTooltip(), qb::ui::withGestures (tooltips::widthStereo()));
    // The slider's value box is a Label among its children, reachable only by searching them;
    // children of other types are skipped.
    for (auto* child : e.widthBlock().knob.getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            EXPECT_EQ (label->getTooltip(), qb::ui::withGestures (tooltips::widthStereo()));
        }
    }
    EXPECT_EQ (e.monoRangeRow().valueLabel.getTooltip(), qb::ui::withGestures (tooltips::monoRangeStereo()));
    EXPECT_TRUE (tooltips::monoRangeStereo().startsWith (
        "Below this frequency the sound is mono (24 dB per octave)."));
    EXPECT_TRUE (tooltips::balanceStereo().startsWith ("Stereo only. Attenuates one side."));
    EXPECT_EQ (e.stereoField().getTooltip(), tooltips::kStereoField);
    EXPECT_TRUE (e.stereoField().getTooltip().startsWith ("The output by frequency, lows at the bottom"));
    EXPECT_EQ (
        e.correlationBar().getTooltip(),
        "How alike left and right are in the output. +1 means identical, which is fully mono compatible; 0 "
        "means unrelated; below 0 means they partly cancel when summed to mono.");
    // Returning false lets a key travel on to the parent components, so the editor does not
    // swallow the host's or the rack's shortcuts, Escape included.
    EXPECT_FALSE (e.keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
}

TEST_F (EditorFixture, LiveSignalFillsTheHeadersAndTheFooterFollowsTheParameters)
{
    set ("width", 1.4f);
    set ("monoHz", 150.0f);
    auto& e = make();
    e.setVisible (true);
    tickWith (qb::image::test::galleryMix (sampleRate, 1.0));

    EXPECT_TRUE (e.fieldPanel().headerRightText().startsWith ("Spread "));
    EXPECT_TRUE (e.fieldPanel().headerRightText().endsWith (" %"));
    EXPECT_EQ (e.correlationPanel().headerRightText(), e.correlationBar().valueText());
    EXPECT_TRUE (e.correlationPanel().headerRightText().startsWith ("+"));
    EXPECT_EQ (e.correlationPanel().headerRightColour(),
               e.correlationBar().colourFor (e.correlationBar().value(), true));
    // 1.4 lies between the end of "Natural" at 1.07 and "Extra wide" at 1.5.
    EXPECT_EQ (e.footerLine().runs()[1].text, "Wider");
    EXPECT_EQ (e.footerLine().monoRangeWords(), "Mono below 150 Hz");
    EXPECT_FLOAT_EQ (e.stereoField().inputs().width, 1.4f);

    set ("bypass", 1.0f);
    e.timerCallback();
    EXPECT_EQ (e.footerLine().runs()[0].text, "BYPASSED");
    EXPECT_TRUE (e.stereoField().inputs().bypassed);

    // Silence: twelve quiet ticks later the headers are empty.
    set ("bypass", 0.0f);
    // These ticks come without any audio. Twelve is the exact limit: after eleven quiet updates
    // the analysis still reports a signal.
    for (int i = 0; i < 12; ++i)
        e.timerCallback();
    EXPECT_EQ (e.fieldPanel().headerRightText(), "");
    EXPECT_EQ (e.correlationPanel().headerRightText(), "");
    EXPECT_EQ (e.stereoField().centreWord(), "No signal");
}

TEST_F (EditorFixture, TheRacksProcessingDisplayPropertySwitchesTheDisplaysOffAndBackOn)
{
    juce::Component holder;
    auto& e = make();
    holder.addAndMakeVisible (e);
    ASSERT_TRUE (e.isTicking());
    tickWith (noise (0.5));
    ASSERT_NE (e.fieldPanel().headerRightText(), "");

    // The property sits on the parent, not on the editor, and takes effect on the next tick. The
    // headers and both displays must change at once, without waiting for twelve quiet ticks.
    holder.getProperties().set (qb::ui::processingDisplayProperty, false);
    e.timerCallback();
    EXPECT_EQ (e.fieldPanel().headerRightText(), "");
    EXPECT_EQ (e.correlationPanel().headerRightText(), "");
    EXPECT_EQ (e.stereoField().centreWord(), "Not processing");
    EXPECT_EQ (e.correlationBar().statusText(), "Not processing");

    const auto stamp = processor->editorAliveStamp.load();
    // Lets the clock move on, so that a stamp written while the display is off would differ from
    // the saved one and be noticed.
    juce::Thread::sleep (5);
    tickWith (noise (0.2, 3));
    EXPECT_EQ (processor->editorAliveStamp.load(), stamp); // nothing stamped while off
    EXPECT_EQ (e.stereoField().centreWord(), "Not processing");

    holder.getProperties().set (qb::ui::processingDisplayProperty, true);
    e.timerCallback();
    EXPECT_NE (processor->editorAliveStamp.load(), stamp); // retargeted
    // The bar starts again: no signal yet and its range collapsed onto the fresh reading.
    EXPECT_FALSE (e.correlationBar().hasSignal());
    EXPECT_EQ (e.correlationBar().rangeLow(), e.correlationBar().value());
    EXPECT_EQ (e.correlationBar().rangeHigh(), e.correlationBar().value());
    EXPECT_EQ (e.correlationBar().statusText(), "No signal");
    EXPECT_EQ (e.stereoField().centreWord(), "No signal");
    // The editor belongs to the fixture and outlives the local holder, so it is detached while
    // both still exist.
    holder.removeChildComponent (&e);
}

TEST_F (EditorFixture, AnIdleEditorRepaintsNothing)
{
    auto& e = make();
    e.setVisible (true);
    auto& repaints = qb::test::recordRepaints (e);
    tickWith (noise (0.3));
    EXPECT_GT (repaints.count(), 0); // live data repaints

    // Two ticks more than the twelve that count as silence, so the change to "No signal" is
    // painted before the counting starts.
    for (int i = 0; i < 14; ++i) // until the quiet shows
        e.timerCallback();
    repaints.clear();
    // Empties what the clock has gathered so far; otherwise the last check would see areas left
    // over from the live part.
    e.refreshClock().takeRequestedArea();
    for (int i = 0; i < 10; ++i)
        e.timerCallback();
    EXPECT_EQ (repaints.count(), 0);
    EXPECT_TRUE (e.refreshClock().takeRequestedArea().isEmpty());
}

TEST_F (EditorFixture, TheRacksThemePushRecoloursEverythingInPlace)
{
    auto& e = make();
    e.setVisible (true);
    const auto before = qb::test::paintComponent (e);
    // The second value asks for the muted colours, so the expected theme is built with the same
    // flag. The children are checked too, as they keep colours of their own that a new theme alone
    // would not change.
    e.applyEmbeddedTheme ({qb::ui::ThemeId::amber, true});
    const auto expected = qb::ui::Theme::forId (qb::ui::ThemeId::amber, true);
    EXPECT_EQ (e.theme(), expected);
    EXPECT_EQ (e.monoRangeRow().valueLabel.findColour (juce::Label::backgroundColourId), expected.surface);
    EXPECT_EQ (e.widthBlock().knob.findColour (juce::Slider::textBoxTextColourId), expected.text);
    const auto after = qb::test::paintComponent (e);
    EXPECT_TRUE (qb::test::differ (before, after));
    // x 2 lies left of the panels, which start at 16, so this pixel shows the bare background.
    EXPECT_EQ (after.getPixelAt (2, 300), expected.background);

    e.setEmbeddedTooltipsEnabled (false);
    // The largest int as a delay means a tooltip never appears in practice; switching them on
    // again restores 700 ms.
    EXPECT_EQ (e.tooltipDelayMs(), std::numeric_limits<int>::max());
    e.setEmbeddedTooltipsEnabled (true);
    EXPECT_EQ (e.tooltipDelayMs(), 700);

    // Outside the rack the pushes change nothing.
    auto& standalone = make (qb::ui::EmbedContext{});
    standalone.applyEmbeddedTheme ({qb::ui::ThemeId::violet, false});
    EXPECT_EQ (standalone.theme(), qb::ui::Theme::forId (qb::ui::ThemeId::aqua));
}

TEST_F (EditorFixture, PaintsEveryPartAtEverySize)
{
    auto& e = make();
    e.setVisible (true);
    tickWith (noise (0.4));
    for (const auto& size : {juce::Point<int> (646, 401), {760, 472}, {912, 566}})
    {
        e.setSize (size.x, size.y);
        const auto image = qb::test::paintComponent (e);
        const auto s = e.canvasScale();
        // The panel rectangles are in design units and are scaled to find them in the picture:
        // (16, 36, 476, 236) becomes about (19, 43, 571, 283) at 912 x 566. Each must hold more
        // than 100 pixels that differ from the background, so an empty panel fails.
        for (const auto& panel : {ImageEditor::kFieldPanel, ImageEditor::kCorrPanel, ImageEditor::kWidthPanel,
                                  ImageEditor::kSlidersPanel})
            EXPECT_GT (
                qb::test::countMarked (image, (panel.toFloat() * s).toNearestInt(), e.theme().background),
                100);
    }
}
