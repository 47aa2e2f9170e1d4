// The De-Ess editor: its layout at worked sizes, the drawer and its preference file, the listen
// modes (latched Listen, momentary band audition, Escape) and what a new, hidden or destroyed
// editor does with them, what hiding ends, the rack's pushes, and an idle editor's clock.

#include "modules/deess/ui/DeEssEditor.h"
#include "foundation/ui/BrandFolder.h"
#include "foundation/ui/InterfaceIds.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/modules/deess/ui/DeEssUiFixture.h"
#include "tests/support/TestSettings.h"

using namespace deess::ui;
using juce::Rectangle;
using qb::test::mouseEventOn;

namespace
{
using qb::test::kLeft;
using qb::test::kRight;

// Builds the editor on the fixture's processor and drives it by calling its handlers directly,
// without a window or keyboard focus. What the audition model sends is recorded on its way to the
// processor, where 1 is the latched Listen, 0 the momentary audition of what is removed and -1
// neither. The editor is held by pointer so that a test can destroy it in the middle of a press.
struct EditorFixture : qb::test::DeEssUiFixture
{
    std::unique_ptr<DeEssEditor> editor;
    std::vector<int> sent; // what the editor forwarded to the processor's audition selector

    static qb::ui::EmbedContext embedded()
    {
        qb::ui::EmbedContext c;
        c.embedded = true;
        return c;
    }

    // Replaces the current editor, so references from an earlier make() are dead afterwards. The
    // old one is destroyed first: plain assignment would build the new editor while the old one
    // still existed, and the old one's shutdown could then change the selector after the new one
    // had read it.
    DeEssEditor& make (qb::ui::EmbedContext context = embedded())
    {
        editor.reset();
        editor = std::make_unique<DeEssEditor> (*proc, context);
        auto& model = editor->auditionModel();
        // The capture copies the original send before it is replaced, so the wrapper calls the
        // editor's own function and not itself. It is installed after construction, so anything
        // sent by the constructor reaches the processor but is not in sent.
        model.send = [this, forward = model.send] (int v)
        {
            sent.push_back (v);
            forward (v);
        };
        return *editor;
    }

    juce::File writePrefs (bool drawerOpen)
    {
        qb::ui::brandFolder().createDirectory();
        auto file =
            qb::ui::openPreferenceFile (qb::ui::brandFolder(), "deess.xml", "Quillbrook De-Ess", true);
        file->setValue ("drawerOpen", drawerOpen);
        // Written to disk at once, because the editor made next reads the file.
        file->saveIfNeeded();
        return file->getFile();
    }

    // The actions of the listen sequences.
    void listen() { editor->listenButton().onClick(); }
    // Returns whether the editor consumed the key, which it is expected to do even when nothing is
    // being auditioned.
    bool escape() { return editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); }
    // The geometric mean of the edges is the middle in pixels on a logarithmic axis, well clear of
    // both edge handles.
    float bandMiddle()
    {
        auto& strip = editor->bandStrip();
        const auto b = strip.currentBand();
        return strip.axis().xOf (std::sqrt (b.lowHz * b.highHz));
    }
    void pressBand (juce::ModifierKeys mods, float x)
    {
        auto& strip = editor->bandStrip();
        strip.mouseDown (mouseEventOn (strip, mods, 1, false, juce::Point<float> (x, 10.0f)));
    }
    // Drags with the right button held, as in a momentary audition.
    void dragBand (float from, float to)
    {
        auto& strip = editor->bandStrip();
        strip.mouseDrag (qb::test::mouseDragOn (strip, {from, 10.0f}, {to, 10.0f}, kRight));
    }
    void releaseBand (juce::ModifierKeys mods)
    {
        auto& strip = editor->bandStrip();
        strip.mouseUp (mouseEventOn (strip, mods));
    }

    bool pillOn() { return editor->listenButton().getToggleState(); }

    // Presses the centre and drags 15 pixels up, then leaves the button down, so the slider's
    // gesture stays open for the test to end in another way.
    static void startDrag (juce::Slider& slider)
    {
        const auto c = slider.getLocalBounds().getCentre().toFloat();
        slider.mouseDown (mouseEventOn (slider, kLeft, 1, false, c));
        slider.mouseDrag (mouseEventOn (slider, kLeft, 1, true, c.translated (0, -15)));
    }

    bool anyViewRunning()
    {
        return editor->waveformView().isRefreshRunning() || editor->bandStrip().isRefreshRunning() ||
               editor->controlStrip().isRefreshRunning() || editor->meterPanel().isRefreshRunning();
    }
};
} // namespace

TEST (DeEssEditorLayout, PlacesEveryPartAtTheWorkedSizes)
{
    // The header takes 28 of the 480 pixels and leaves a body of 452. The control row is 34 % of
    // that, 154, and ends at the bottom edge. Eight percent would be only 36, but the band strip
    // is held at 40.
    const auto closed = layoutEditor (760, 480, false);
    EXPECT_EQ (closed.meterPanel, Rectangle<int> (654, 32, 104, 246));
    EXPECT_EQ (closed.waveform, Rectangle<int> (4, 32, 644, 246));
    EXPECT_EQ (closed.bandStrip, Rectangle<int> (4, 284, 752, 40));
    EXPECT_EQ (closed.controlStrip, Rectangle<int> (0, 326, 670, 154));
    // Centred in the 90 pixel column that the control strip leaves free on the right: 676 + 39 =
    // 670 + 45, and 388 + 15 = 326 + 77.
    EXPECT_EQ (closed.listenButton, Rectangle<int> (676, 388, 78, 30));
    EXPECT_EQ (closed.advancedButton, Rectangle<int> (12, 2, 102, 24));
    EXPECT_EQ (closed.abStrip, Rectangle<int> (122, 2, 146, 24));
    EXPECT_EQ (closed.sizeButton, Rectangle<int> (738, 2, 20, 24));
    EXPECT_EQ (closed.tooltipsButton, Rectangle<int> (714, 2, 20, 24));
    EXPECT_TRUE (closed.drawer.isEmpty());

    // The open drawer sits under the header and moves the body down by its height.
    const auto open = layoutEditor (760, 576, true);
    EXPECT_EQ (open.drawer, Rectangle<int> (0, 28, 760, 96));
    for (auto [a, b] : {std::pair{open.meterPanel, closed.meterPanel},
                        {open.waveform, closed.waveform},
                        {open.bandStrip, closed.bandStrip},
                        {open.controlStrip, closed.controlStrip},
                        {open.listenButton, closed.listenButton}})
        EXPECT_EQ (a, b.translated (0, 96));
    EXPECT_EQ (open.advancedButton, closed.advancedButton);

    // The ladder's larger sizes: the control row takes 34 % of the body, the band strip 8 %.
    const auto large = layoutEditor (1100, 680, false);
    // The body is 652 here and 34 % would be 222, but the row stops at 220. The width still leaves
    // the same 90 pixel column.
    EXPECT_EQ (large.controlStrip, Rectangle<int> (0, 680 - 220, 1010, 220));
    EXPECT_EQ (large.bandStrip.getHeight(), 52 - 4); // round (0.08 × 652) = 52
    EXPECT_EQ (large.meterPanel.getX(), 1100 - 108 + 2);

    // A visible lockup pushes the header's buttons right of it.
    EXPECT_EQ (layoutEditor (760, 480, false, 100).advancedButton.getX(), 100 + 12 + 4);

    // Sizes too small for the layout: lower than the header, or with almost nothing left under it.
    // At 130 with the drawer open, 130 - 28 - 96 leaves 6 pixels of body. Rectangles may come out
    // empty but not with a negative width or height.
    for (auto size : {juce::Point<int> (0, 0), juce::Point<int> (50, 20), juce::Point<int> (200, 100),
                      juce::Point<int> (100, 130)})
        for (const auto drawer : {false, true})
        {
            const auto l = layoutEditor (size.x, size.y, drawer);
            for (const auto& r : {l.advancedButton, l.abStrip, l.tooltipsButton, l.sizeButton, l.drawer,
                                  l.waveform, l.meterPanel, l.bandStrip, l.controlStrip})
                EXPECT_TRUE (r.getWidth() >= 0 && r.getHeight() >= 0) << size.x << " x " << size.y;
        }
}

TEST_F (EditorFixture, StartsClosedOrAsThePreferenceFileSaysWithTheStandAlonePartsHidden)
{
    // No preference file exists at this point, so the drawer starts closed.
    auto& closed = make();
    EXPECT_EQ (closed.getBounds(), Rectangle<int> (0, 0, 760, 480));
    EXPECT_FALSE (closed.isDrawerOpen());
    EXPECT_EQ (closed.advancedButton().getButtonText(),
               juce::String (juce::CharPointer_UTF8 ("Advanced \xe2\x96\xbe")));
    EXPECT_EQ (closed.advancedButton().getTooltip(),
               "Show or hide the advanced attack, stereo link, mix and output controls.");
    EXPECT_EQ (
        closed.listenButton().getTooltip(),
        "Latch onto hearing the frequency range being watched, so you can tune where the detection band "
        "sits. Right click and hold the detection band to hear what's being removed instead.");
    // Inside the rack these stay hidden, since the rack pushes the theme and the tooltip setting
    // itself.
    for (auto* hidden : std::initializer_list<juce::Component*>{
             &closed.brandLockup(), &closed.sizeButton(), &closed.tooltipsButton(),
             &closed.advancedDrawer().themeBox(), &closed.advancedDrawer().themeCaptionLabel()})
        EXPECT_FALSE (hidden->isVisible());
    EXPECT_EQ (closed.getNumChildComponents(), 11); // no tooltip window of its own
    // Opening an embedded editor must not create the file either.
    EXPECT_FALSE (qb::ui::brandFolder().getChildFile ("deess.xml").exists());

    const auto file = writePrefs (true);
    const auto before = file.loadFileAsString();
    auto& open = make();
    EXPECT_EQ (open.getBounds(), Rectangle<int> (0, 0, 760, 576));
    EXPECT_TRUE (open.isDrawerOpen());
    EXPECT_EQ (open.advancedDrawer().getBounds(), Rectangle<int> (0, 28, 760, 96));
    EXPECT_EQ (open.waveformView().getBounds(), Rectangle<int> (4, 128, 644, 246));
    // Changes the very state the file stores, then destroys the editor before comparing, so a
    // write on either occasion would show.
    open.setDrawerOpen (false);
    editor.reset();
    EXPECT_EQ (file.loadFileAsString(), before); // the rack's editor never writes the file
}

TEST_F (EditorFixture, TheAdvancedButtonGrowsAndShrinksTheEditorByTheDrawer)
{
    auto& e = make();
    // Called directly, as a click would do. The last character of the label follows the drawer's
    // state.
    e.advancedButton().onClick();
    EXPECT_EQ (e.getBounds(), Rectangle<int> (0, 0, 760, 576));
    EXPECT_EQ (e.advancedButton().getButtonText(),
               juce::String (juce::CharPointer_UTF8 ("Advanced \xe2\x96\xb4")));
    e.advancedButton().onClick();
    EXPECT_EQ (e.getBounds(), Rectangle<int> (0, 0, 760, 480));

    e.setDrawerOpen (true);
    e.setDrawerOpen (true); // already open: nothing grows
    EXPECT_EQ (e.getHeight(), 576);
    // With the drawer open, a height of 520 leaves 424 without it. Closing stops at 480, the
    // height of the smallest layout, instead of subtracting the full 96.
    e.setSize (760, 520);
    e.setDrawerOpen (false);
    EXPECT_EQ (e.getHeight(), 480); // not 424
}

TEST_F (EditorFixture, ListenLatchesTheBandTheRightButtonAuditionsWhatIsRemovedAndEscapeCancels)
{
    struct Case
    {
        const char* label;
        std::function<void (EditorFixture&)> act;
        // The exact sequence expected at the processor's selector, with no repeats allowed. An
        // empty list means the action must send nothing.
        std::vector<int> sent;
        bool pill;
    };
    const Case cases[] = {
        {"Listen, Listen", [] (EditorFixture& f) { f.listen(), f.listen(); }, {1, -1}, false},
        {"Listen", [] (EditorFixture& f) { f.listen(); }, {1}, true},
        {"Listen, Escape", [] (EditorFixture& f) { f.listen(), f.escape(); }, {1, -1}, false},
        {"Escape while idle", [] (EditorFixture& f) { EXPECT_TRUE (f.escape()); }, {}, false},
        {"right press and release on the band",
         [] (EditorFixture& f)
         {
             f.pressBand (kRight, f.bandMiddle());
             f.releaseBand (kRight);
         },
         {0, -1},
         false},
        {"right press, drag and release on the band",
         [] (EditorFixture& f)
         {
             const auto x = f.bandMiddle();
             f.pressBand (kRight, x);
             // Moving the pointer during the hold adds nothing to the sequence: one 0 at the
             // press, one -1 at the release.
             f.dragBand (x, x + 30.0f);
             f.releaseBand (kRight);
         },
         {0, -1},
         false},
        {"a right press and release on the band while latched ends the latch, and the pill shows it",
         [] (EditorFixture& f)
         {
             f.listen();
             // The momentary audition replaces the latch. Its release goes to -1 and not back to
             // 1, so the pill has to go out as well.
             f.pressBand (kRight, f.bandMiddle());
             f.releaseBand (kRight);
         },
         {1, 0, -1},
         false},
        {"then Listen again",
         [] (EditorFixture& f)
         {
             f.listen();
             f.pressBand (kRight, f.bandMiddle());
             f.releaseBand (kRight);
             // The release has already ended the latch, so this click starts a new one. A pill
             // left on by mistake would send -1 here.
             f.listen();
         },
         {1, 0, -1, 1},
         true},
        {"a right press outside the band ends a latched Listen on its release",
         [] (EditorFixture& f)
         {
             f.listen();
             // Two pixels from the left end, far below the band. Nothing is grabbed and no 0 is
             // sent, yet the latch is still ended.
             f.pressBand (kRight, 2.0f);
             EXPECT_EQ (f.editor->bandStrip().dragMode(), band::DragMode::none);
             f.releaseBand (kRight);
         },
         {1, -1},
         false},
        {"a left press and release on the band leaves a latch alone",
         [] (EditorFixture& f)
         {
             f.listen();
             // Only the right button takes part in auditioning. A left press edits the band while
             // Listen goes on.
             f.pressBand (kLeft, f.bandMiddle());
             f.releaseBand (kLeft);
         },
         {1},
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // A new editor takes over whatever the selector holds, so a latch left by the previous
        // case would light the pill before this one starts.
        proc->setAuditionBand (-1);
        auto& e = make();
        e.setVisible (true);
        // Drops anything sent while the editors were exchanged and shown.
        sent.clear();
        c.act (*this);
        EXPECT_EQ (sent, c.sent);
        EXPECT_EQ (pillOn(), c.pill);
        // The processor must end on the last value sent, which shows that the wrapper forwards as
        // well as records.
        EXPECT_EQ (proc->auditionBand(), c.sent.empty() ? -1 : c.sent.back());
    }
}

TEST_F (EditorFixture, AMomentaryAuditionEndsWhenTheEditorHidesOrGoesALatchedOneStays)
{
    auto& e = make();
    e.setVisible (true);
    pressBand (kRight, bandMiddle());
    ASSERT_EQ (proc->auditionBand(), 0);
    // One 0 and one -1: hiding ends the hold without a mouse release, and exactly once.
    e.setVisible (false);
    EXPECT_EQ (proc->auditionBand(), -1);
    EXPECT_EQ (sent, (std::vector<int>{0, -1}));

    e.setVisible (true);
    pressBand (kRight, bandMiddle());
    // Destroyed while visible and with the button still down, so the end has to come from the
    // editor's own teardown.
    editor.reset();
    EXPECT_EQ (proc->auditionBand(), -1);

    auto& latched = make();
    latched.setVisible (true);
    listen();
    latched.setVisible (false);
    // Hiding and destroying both leave the selector alone, because a latch belongs to the
    // processor and outlives its editor.
    editor.reset();
    EXPECT_EQ (proc->auditionBand(), 1); // deliberate: it stays
}

TEST_F (EditorFixture, ANewEditorTakesOverWhatTheProcessorPlays)
{
    // Set before the editor exists, so the pill can only get its state from the processor.
    proc->setAuditionBand (1); // a latch from an earlier editor
    make();
    EXPECT_TRUE (pillOn());
    EXPECT_TRUE (escape());
    // Taking over the latch sends nothing of its own. The single -1 comes from Escape.
    EXPECT_EQ (sent, (std::vector<int>{-1}));
    EXPECT_FALSE (pillOn());

    proc->setAuditionBand (0); // a momentary audition whose editor went away mid-hold
    make();
    // Nobody is holding the button any more, so the new editor switches the audition off. That
    // happens during construction, before sent is connected, so the check is made on the
    // processor.
    EXPECT_EQ (proc->auditionBand(), -1);
    EXPECT_FALSE (pillOn());
}

TEST_F (EditorFixture, HidingEndsEveryOpenGestureOnceAndStopsTheViews)
{
    // The drawer has to be open for its mix knob to be on show and draggable.
    writePrefs (true); // drawer open
    auto& e = make();
    // Being constructed is not enough: the views start refreshing when the editor becomes visible.
    EXPECT_FALSE (anyViewRunning()); // not on screen yet
    e.setVisible (true);
    EXPECT_EQ (e.waveformView().refreshRateHz(), 30);
    EXPECT_EQ (e.bandStrip().refreshRateHz(), 30);
    EXPECT_EQ (e.meterPanel().refreshRateHz(), 30);
    EXPECT_EQ (e.controlStrip().refreshRateHz(), 20);

    qb::test::GestureCounter range (&parameter ("range_db")), mix (&parameter ("mix")),
        low (&parameter ("band_lo_hz"));
    // Three gestures are left open at once, in the control strip, the drawer and the band strip,
    // each without a mouse release.
    startDrag (e.controlStrip().knob (ControlStrip::range));
    startDrag (e.advancedDrawer().knob (AdvancedDrawer::mix));
    pressBand (kLeft, bandMiddle());
    for (auto* g : {&range, &mix, &low})
        ASSERT_EQ (g->begins, 1);

    // Hiding has to close them all, since the mouse release may never reach a hidden editor and
    // the host would keep the parameters in a touched state.
    e.setVisible (false);
    for (auto* g : {&range, &mix, &low})
        EXPECT_EQ (g->ends, 1);
    EXPECT_FALSE (anyViewRunning());
    EXPECT_FALSE (e.refreshClock().isTicking());

    // Showing starts the clock again. The second hide finds no open gesture and must not send
    // further ends.
    e.setVisible (true);
    EXPECT_TRUE (e.refreshClock().isTicking());
    e.setVisible (false);
    for (auto* g : {&range, &mix, &low})
        EXPECT_EQ (g->ends, 1);

    // Closing the drawer mid-drag ends its gesture before it hides.
    e.setVisible (true);
    startDrag (e.advancedDrawer().knob (AdvancedDrawer::mix));
    // Here the editor stays visible and only the drawer goes, so this path has to end the knob's
    // gesture by itself.
    e.setDrawerOpen (false);
    EXPECT_EQ (mix.begins, 2);
    EXPECT_EQ (mix.ends, 2);
}

TEST_F (EditorFixture, TheRacksThemePushRecoloursEveryChildAndTheTooltipPushIsRecorded)
{
    auto context = embedded();
    context.tooltipsEnabled = false;
    auto& e = make (context);
    e.setDrawerOpen (true);
    // With tooltips off the delay is the largest int, in effect never. Switching them on below
    // brings it to 700 ms.
    EXPECT_EQ (e.tooltipDelayMs(), std::numeric_limits<int>::max());
    EXPECT_FALSE (e.tooltipsButton().getToggleState());

    e.applyEmbeddedTheme ({qb::ui::ThemeId::amber, true});
    const auto amber = qb::ui::Theme::forId (qb::ui::ThemeId::amber, true);
    EXPECT_EQ (e.theme(), amber);
    EXPECT_EQ (
        e.controlStrip().knob (ControlStrip::range).findColour (juce::Slider::textBoxBackgroundColourId),
        amber.surface);
    EXPECT_EQ (
        e.advancedDrawer().knob (AdvancedDrawer::output).findColour (juce::Slider::rotarySliderFillColourId),
        amber.accent);
    EXPECT_EQ (e.controlStrip().consonantLabel().findColour (juce::Label::textColourId), amber.textDim);
    // The views paint themselves, so their colours are checked on a rendered pixel near the corner
    // instead of through findColour.
    EXPECT_EQ (qb::test::paintComponent (e.waveformView()).getPixelAt (3, 3), amber.backgroundRaised);
    EXPECT_EQ (qb::test::paintComponent (e.meterPanel()).getPixelAt (2, 2), amber.backgroundRaised);
    // The rack's push must not look like a choice made in the box. Item ids are the theme's number
    // plus one, because JUCE uses id 0 for no selection.
    EXPECT_EQ (e.advancedDrawer().themeBox().getSelectedId(), (int) qb::ui::kDefaultTheme + 1); // left alone

    e.setEmbeddedTooltipsEnabled (true);
    EXPECT_EQ (e.tooltipDelayMs(), 700);
    EXPECT_TRUE (e.tooltipsButton().getToggleState());

    // This destroys the embedded editor, so e is not used again. A stand-alone editor ignores the
    // rack's push and keeps the default theme.
    auto& standalone = make (qb::ui::EmbedContext{});
    standalone.applyEmbeddedTheme ({qb::ui::ThemeId::violet, false});
    EXPECT_EQ (standalone.theme(), qb::ui::Theme::forId (qb::ui::kDefaultTheme, false));
}

TEST_F (EditorFixture, AnIdleEditorsTicksRequestNoRepaint)
{
    auto& e = make();
    e.setVisible (true);
    // Half a second of silence and 30 ticks let the first paints and any moving levels settle
    // before recording starts.
    feed (0.0f, 0.5);
    tick (e.refreshClock(), 30);
    auto& repaints = qb::test::recordRepaints (e);
    repaints.clear();
    // Taking the area also empties it, so what is read at the end was requested during the loop.
    e.refreshClock().takeRequestedArea();
    // One second of silence in thirty steps, with two ticks to each step. Silence scrolling
    // through the views must look the same as what is already drawn.
    for (int i = 0; i < 30; ++i)
    {
        feed (0.0f, 1.0 / 30.0);
        tick (e.refreshClock(), 2);
    }
    EXPECT_EQ (repaints.count(), 0);
    EXPECT_TRUE (e.refreshClock().takeRequestedArea().isEmpty());

    // The counter-check: sound does cause repaints, so the zero above is not due to a probe that
    // sees nothing.
    feed (0.5f, 0.1);
    tick (e.refreshClock(), 2);
    EXPECT_GT (repaints.count(), 0);
}

TEST_F (EditorFixture, PaintsWholeAtEverySizeInEveryTheme)
{
    auto& e = make();
    e.setVisible (true);
    set ("threshold_db", -50.0f);
    play (qb::test::sibilantSpeech (1.0, rate), e.refreshClock());
    for (auto size : {juce::Point<int> (760, 480), juce::Point<int> (900, 588), juce::Point<int> (1100, 680),
                      juce::Point<int> (1100, 776)})
        for (auto id : {qb::ui::ThemeId::aqua, qb::ui::ThemeId::neutral, qb::ui::ThemeId::amber})
        {
            SCOPED_TRACE (juce::String (size.x) + " x " + juce::String (size.y));
            // Only the 776 high size has the drawer open, 680 + 96. It is switched before setSize
            // because opening or closing changes the height, and setSize then fixes the final one.
            e.setDrawerOpen (size.y == 776);
            e.setSize (size.x, size.y);
            e.applyEmbeddedTheme ({id, id == qb::ui::ThemeId::amber});
            const auto image = qb::test::paintComponent (e);
            // A pixel in the header at the right-hand edge. It has the plain background colour
            // only if the editor fills its whole width after the resize.
            EXPECT_EQ (image.getPixelAt (size.x - 1, 12), e.theme().background); // opaque to its corner
            // Two pixels in from the lower left corner of each view, the colour must differ from
            // the editor's background, so the view has painted down to its new bottom edge.
            for (auto* child : std::initializer_list<juce::Component*>{&e.waveformView(), &e.meterPanel(),
                                                                       &e.bandStrip(), &e.controlStrip()})
                EXPECT_GT (
                    qb::test::colourDistance (image.getPixelAt (child->getX() + 2, child->getBottom() - 2),
                                              e.theme().background),
                    0);
        }
}
