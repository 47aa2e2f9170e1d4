// The Comp editor: its layout at worked sizes, the drawer and its preference file, the momentary
// audition, what hiding and destroying end, the rack's theme and tooltip pushes, and that an idle
// editor's clock repaints nothing.

#include "modules/comp/ui/CompEditor.h"
#include "foundation/ui/BrandFolder.h"
#include "foundation/ui/InterfaceIds.h"
#include "modules/comp/ParameterLayout.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/modules/comp/ui/CompUiFixture.h"
#include "tests/support/LayoutHolder.h"
#include "tests/support/RackModuleEditor.h"

#include <algorithm>

using namespace qb::comp::ui;
using juce::Rectangle;
using qb::test::mouseEventOn;

namespace
{
// Fixture for the whole-editor tests. Each test builds its editor through make(), changes
// parameters or audio through the base fixture, and moves the refresh clock by hand, so that what
// the editor shows depends on explicit ticks and not on real time. Mouse helpers call the handlers
// directly and leave the button down, which lets a test hide or destroy the editor in the middle
// of a gesture.
struct EditorFixture : qb::test::CompUiFixture
{
    // Declared in the derived fixture, so it is destroyed before the base fixture's members, among
    // them the processor the editor was built on.
    std::unique_ptr<CompEditor> editor;

    static qb::ui::EmbedContext embedded()
    {
        qb::ui::EmbedContext c;
        c.embedded = true;
        return c;
    }

    // The new editor is constructed before the old one is released, so two exist for a moment on
    // the same processor. After a second call, a reference returned by the first one dangles.
    CompEditor& make (qb::ui::EmbedContext context = embedded())
    {
        editor = std::make_unique<CompEditor> (*proc, context);
        return *editor;
    }

    /** Writes "comp.xml" in the brand folder with the drawer open. */
    juce::File writePrefs (bool drawerOpen)
    {
        qb::ui::brandFolder().createDirectory();
        auto file = qb::ui::openPreferenceFile (qb::ui::brandFolder(), "comp.xml", "Quillbrook Comp", true);
        file->setValue ("drawerOpen", drawerOpen);
        // The value must be on disk before the next make(), because the editor learns the drawer
        // state from the file and not from this object.
        file->saveIfNeeded();
        return file->getFile();
    }

    // Calls the handler without hit testing: `at` is in the component's own coordinates, and
    // nothing checks that the component would really receive a press there. Tests that depend on
    // this ask getComponentAt() first.
    void pressOn (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods)
    {
        c.mouseDown (mouseEventOn (c, mods, 1, false, at));
    }

    // Presses the centre and moves 15 px up with no mouseUp, so the slider's parameter gesture
    // stays open until the code under test ends it.
    static void startDrag (juce::Slider& slider)
    {
        const auto c = slider.getLocalBounds().getCentre().toFloat();
        slider.mouseDown (mouseEventOn (slider, juce::ModifierKeys::leftButtonModifier, 1, false, c));
        slider.mouseDrag (
            mouseEventOn (slider, juce::ModifierKeys::leftButtonModifier, 1, true, c.translated (0, -15)));
    }

    /** Starts a drag on the threshold line of the history view. */
    void grabThresholdLine()
    {
        // The plot spans 60 dB, with −60 dB at its bottom edge and 0 dB at its top. A threshold of
        // −20 dB gives (−20 + 60) / 60, so the press lands two thirds of the way up, on the line
        // itself. The x of 100 only has to fall inside the plot.
        auto& view = editor->historyView();
        const auto plot = view.plotArea();
        const auto y = plot.getBottom() - (view.thresholdDb() + 60.0f) / 60.0f * plot.getHeight();
        view.mouseDown (mouseEventOn (view, juce::ModifierKeys::leftButtonModifier, 1, false,
                                      juce::Point<float> (100.0f, y)));
    }

    // Not the opposite of allViewsRunning(): with some views running and others stopped, this is
    // true and that is false. Tests therefore ask for "not any" after hiding and for "all" after
    // showing, so a single view left behind fails either way.
    bool anyViewRunning()
    {
        return editor->historyView().isRefreshRunning() || editor->meterPanel().isRefreshRunning() ||
               editor->controlStrip().isRefreshRunning() || editor->colorCluster().isRefreshRunning();
    }
    bool allViewsRunning()
    {
        return editor->historyView().isRefreshRunning() && editor->meterPanel().isRefreshRunning() &&
               editor->controlStrip().isRefreshRunning() && editor->colorCluster().isRefreshRunning();
    }
};
} // namespace

// Checks the layout function alone, with no editor or processor, so a failure here points at the
// arithmetic and not at the component tree.
TEST (CompEditorLayout, PlacesEveryPartAtTheWorkedSizes)
{
    // A 146 px control row starts at 480 − 146 = 334, and its parts are inset by 2 px, hence y 336
    // and height 142. The history view ends at x 688 and the meters begin at 694, which leaves a
    // bare 6 px margin that the audition tests press on.
    const auto closed = layoutEditor (800, 480, false);
    EXPECT_EQ (closed.abStrip, Rectangle<int> (8, 2, 146, 20));
    EXPECT_EQ (closed.advancedButton, Rectangle<int> (669, 2, 82, 20));
    EXPECT_EQ (closed.hqBox, Rectangle<int> (478, 2, 92, 20));
    EXPECT_EQ (closed.hqCaption, Rectangle<int> (452, 4, 24, 16));
    EXPECT_EQ (closed.meterPanel, Rectangle<int> (694, 28, 104, 302));
    EXPECT_EQ (closed.historyView, Rectangle<int> (4, 28, 684, 302));
    EXPECT_EQ (closed.colorCluster, Rectangle<int> (632, 336, 166, 142));
    EXPECT_EQ (closed.controlStrip, Rectangle<int> (2, 336, 626, 142));
    EXPECT_TRUE (closed.drawer.isEmpty());

    // The open drawer adds its height without moving anything else.
    auto open = layoutEditor (800, 592, true);
    // The drawer takes the 112 px that 592 has beyond 480. It is emptied next so that a single
    // comparison covers the other rectangles.
    EXPECT_EQ (open.drawer, Rectangle<int> (0, 480, 800, 112));
    open.drawer = {};
    EXPECT_EQ (open, closed);

    // Body height against the height of the control row. A body of 456 gives 146, about 32 %; 300
    // would give 96 and is raised to 120; 800 would give 256 and is held at 220. The row cannot
    // exceed the body, so 119 stays 119, and a negative body yields 0.
    struct Row
    {
        int body, controls;
    } rows[] = {{456, 146}, {300, 120}, {800, 220}, {119, 119}, {0, 0}, {-5, 0}};
    for (const auto& r : rows)
        EXPECT_EQ (controlRowHeight (r.body), r.controls) << r.body;

    // With the drawer's 112 px taken from 130, only 18 px remain for everything else. Sizes have
    // to collapse to zero here and not turn negative.
    const auto tiny = layoutEditor (100, 130, true); // a body under 120 px: the controls take it all
    EXPECT_EQ (tiny.historyView.getHeight(), 0);
    EXPECT_EQ (tiny.meterPanel.getHeight(), 0);
    for (const auto& r : {tiny.abStrip, tiny.hqBox, tiny.hqCaption, tiny.advancedButton, tiny.historyView,
                          tiny.meterPanel, tiny.controlStrip, tiny.colorCluster, tiny.drawer})
        EXPECT_TRUE (r.getWidth() >= 0 && r.getHeight() >= 0);
}

TEST_F (EditorFixture, StartsClosedWithoutAPreferenceFileAndOpenWhenTheFileSaysSo)
{
    auto& closed = make();
    EXPECT_EQ (closed.getBounds(), Rectangle<int> (0, 0, 800, 480));
    EXPECT_FALSE (closed.isDrawerOpen());
    EXPECT_EQ (closed.advancedButton().getButtonText(),
               juce::String (juce::CharPointer_UTF8 ("Advanced \xe2\x96\xbe")));
    // Has to be checked before writePrefs() creates the file; later the check could not tell who
    // wrote it.
    EXPECT_FALSE (qb::ui::brandFolder().getChildFile ("comp.xml").exists()); // nothing is written

    const auto file = writePrefs (true);
    const auto before = file.loadFileAsString();
    // This replaces the first editor, so `closed` must not be used from here on. The preference is
    // read during construction, which is why the file had to be written first.
    auto& open = make();
    EXPECT_EQ (open.getBounds(), Rectangle<int> (0, 0, 800, 592));
    EXPECT_TRUE (open.isDrawerOpen());
    EXPECT_EQ (open.advancedDrawer().getBounds(), Rectangle<int> (0, 480, 800, 112));
    EXPECT_EQ (open.advancedButton().getButtonText(),
               juce::String (juce::CharPointer_UTF8 ("Advanced \xe2\x96\xb4")));

    // Changing the drawer and destroying the editor are the two moments at which a save could
    // happen, so both take place before the file's text is compared with its earlier content.
    open.setDrawerOpen (false);
    editor.reset();
    EXPECT_EQ (file.loadFileAsString(), before); // the rack's editor never writes the file
}

TEST_F (EditorFixture, TheAdvancedButtonGrowsAndShrinksTheEditorByTheDrawer)
{
    auto& e = make();
    // Starts above the default height, so that opening to 600 + 112 = 712 and closing back to 600
    // shows the drawer is added to the current height and not to a fixed one.
    e.setSize (800, 600);
    // Calls the callback itself, without the mouse path through the button; the rack test at the
    // end of the file clicks with press and release.
    e.advancedButton().onClick();
    EXPECT_EQ (e.getHeight(), 712);
    EXPECT_TRUE (e.isDrawerOpen());
    e.advancedButton().onClick();
    EXPECT_EQ (e.getHeight(), 600);

    e.setDrawerOpen (true);
    e.setDrawerOpen (true); // already open: nothing grows
    EXPECT_EQ (e.getHeight(), 712);
    // Resizing while the drawer is open leaves less than a full editor above it: 560 − 112 = 448.
    // Closing stops at the minimum of 480 instead.
    e.setSize (800, 560);
    e.setDrawerOpen (false);
    EXPECT_EQ (e.getHeight(), 480); // not 448
    EXPECT_EQ (e.getWidth(), 800);
}

TEST_F (EditorFixture, TheRightButtonHeldOnTheEditorsOwnSurfaceAuditions)
{
    auto& e = make();
    e.setVisible (true);
    const juce::Point<float> margin (691.0f, 100.0f); // between the history view and the meters
    // pressOn() bypasses hit testing, so this proves that a real press at the margin would reach
    // the editor and not one of its children.
    ASSERT_EQ (e.getComponentAt (margin.toInt()), &e);

    pressOn (e, margin, juce::ModifierKeys::leftButtonModifier); // a left press changes nothing
    EXPECT_FALSE (e.isAuditionHeld());
    EXPECT_FALSE (proc->auditioning.load());

    pressOn (e, margin, juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (e.isAuditionHeld());
    EXPECT_TRUE (proc->auditioning.load());
    const auto framed = qb::test::paintComponent (e);
    // While the audition is held, a frame in the accent colour surrounds the history view. The
    // view covers x 4 to 687, so a frame 2 px outside it has its first column at 2 and its last at
    // 689.
    EXPECT_EQ (framed.getPixelAt (2, 100), e.theme().accent); // history view (4, 28, …) expanded by 2
    EXPECT_EQ (framed.getPixelAt (689, 200), e.theme().accent);

    e.mouseUp (mouseEventOn (e));
    EXPECT_FALSE (e.isAuditionHeld());
    EXPECT_FALSE (proc->auditioning.load());
    EXPECT_EQ (qb::test::paintComponent (e).getPixelAt (2, 100), e.theme().background);

    // Held again for the keyboard part. Keys other than a plain Escape, Shift+Escape included,
    // must return false so that JUCE offers them to the parent, and they must leave the hold
    // alone.
    pressOn (e, margin, juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (e.keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (
        e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (proc->auditioning.load());
    EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (proc->auditioning.load());
    EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); // nothing held: still taken

    // A right press on the history view reaches the view, not the editor.
    EXPECT_EQ (e.getComponentAt (300, 100), &e.historyView());
}

TEST_F (EditorFixture, HidingEndsEveryOpenGestureOnceStopsTheViewsAndTheAuditionShowingRestartsThem)
{
    // The editor reads the file when it is made, so the drawer is already open and its Range
    // slider is on show for the drag below.
    writePrefs (true); // drawer open
    auto& e = make();
    EXPECT_FALSE (anyViewRunning()); // not on screen yet
    e.setVisible (true);
    EXPECT_TRUE (allViewsRunning());
    EXPECT_TRUE (e.refreshClock().isTicking());

    // The counters are attached before the first press, so they see each begin and each end that
    // reaches the parameters.
    qb::test::GestureCounter threshold (&parameter ("threshold_db")), attack (&parameter ("attack_ms")),
        amount (&parameter ("color_amount")), range (&parameter ("range_db"));
    // One open gesture in each part that can own one: control strip, saturation cluster, drawer
    // and history view. The audition hold is added on top, so hiding has to reach five separate
    // pieces of state.
    startDrag (e.controlStrip().knob (ControlStrip::attack));
    startDrag (e.colorCluster().amountKnob());
    startDrag (e.advancedDrawer().slider (Drawer::range));
    grabThresholdLine();
    pressOn (e, {691.0f, 100.0f}, juce::ModifierKeys::rightButtonModifier);
    // An assertion and not an expectation, because an end count says nothing if the drag did not
    // begin.
    for (auto* g : {&threshold, &attack, &amount, &range})
        ASSERT_EQ (g->begins, 1);

    e.setVisible (false);
    for (auto* g : {&threshold, &attack, &amount, &range})
        EXPECT_EQ (g->ends, 1);
    EXPECT_FALSE (anyViewRunning());
    EXPECT_FALSE (e.refreshClock().isTicking());
    EXPECT_FALSE (proc->auditioning.load()); // a hold does not outlive a hidden editor

    // Showing restarts the views but must not reopen a gesture, and hiding a second time must not
    // end one again. A second end without a begin would leave the host with an unbalanced pair, so
    // both counts have to stay at 1.
    e.setVisible (true);
    EXPECT_TRUE (allViewsRunning());
    e.setVisible (false);
    for (auto* g : {&threshold, &attack, &amount, &range})
    {
        EXPECT_EQ (g->begins, 1);
        EXPECT_EQ (g->ends, 1);
    }
}

TEST_F (EditorFixture, DestroyingTheEditorMidDragOrMidHoldLeavesNothingOpen)
{
    auto& e = make();
    e.setVisible (true);
    // The counters watch the processor's parameters and not the editor, so they can still be read
    // after the editor is gone.
    qb::test::GestureCounter threshold (&parameter ("threshold_db")), mix (&parameter ("mix"));
    startDrag (e.controlStrip().knob (ControlStrip::mix));
    grabThresholdLine();
    pressOn (e, {691.0f, 100.0f}, juce::ModifierKeys::rightButtonModifier);
    // Destroys the editor while still visible, with no setVisible (false) before it, so the
    // destructor path has to close the gestures and release the audition. `e` dangles from here
    // on.
    editor.reset();
    EXPECT_EQ (threshold.ends, 1);
    EXPECT_EQ (mix.ends, 1);
    EXPECT_FALSE (proc->auditioning.load());
}

TEST_F (EditorFixture, TheRacksThemePushRecoloursEveryChildAndTheTooltipPushIsRecorded)
{
    // With tooltips off in the context, the editor starts with the largest int as its delay, which
    // in practice keeps a tooltip from appearing. The rack's later push brings the delay back to
    // 700 ms.
    qb::ui::EmbedContext context = embedded();
    context.tooltipsEnabled = false;
    auto& e = make (context);
    e.setDrawerOpen (true);
    EXPECT_EQ (e.tooltipDelayMs(), std::numeric_limits<int>::max());
    EXPECT_FALSE (e.tooltipsButton().getToggleState());

    e.applyEmbeddedTheme ({qb::ui::ThemeId::amber, true});
    const auto amber = qb::ui::Theme::forId (qb::ui::ThemeId::amber, true);
    EXPECT_EQ (e.theme(), amber);
    // One control from each child is sampled, since a child that missed the push would keep its
    // old colours while the editor's own theme() already reports the new one.
    EXPECT_EQ (
        e.controlStrip().knob (ControlStrip::ratio).findColour (juce::Slider::rotarySliderFillColourId),
        amber.accent);
    EXPECT_EQ (
        e.controlStrip().knob (ControlStrip::ratio).findColour (juce::Slider::textBoxBackgroundColourId),
        amber.surface);
    EXPECT_EQ (e.colorCluster().thirdLabel().findColour (juce::Label::textColourId), amber.textDim);
    EXPECT_EQ (
        e.advancedDrawer().slider (Drawer::stereoLink).findColour (juce::Slider::rotarySliderFillColourId),
        amber.accent);
    EXPECT_EQ (e.hqCaptionLabel().findColour (juce::Label::textColourId), amber.textDim);
    // The history view and the meters are checked by their painted pixels, because their backdrop
    // is drawn in paint() and not set as a colour on a child control.
    const auto view = qb::test::paintComponent (e.historyView());
    EXPECT_EQ (view.getPixelAt (2, 150), amber.backgroundRaised);
    const auto meters = qb::test::paintComponent (e.meterPanel());
    EXPECT_EQ (meters.getPixelAt (2, 2), amber.backgroundRaised);

    e.setEmbeddedTooltipsEnabled (true);
    EXPECT_EQ (e.tooltipDelayMs(), 700);
    EXPECT_TRUE (e.tooltipsButton().getToggleState());

    // An editor outside the rack ignores both pushes.
    auto& standalone = make (qb::ui::EmbedContext{});
    // Violet differs from the default theme, so the comparison below would fail if the push were
    // taken.
    standalone.applyEmbeddedTheme ({qb::ui::ThemeId::violet, false});
    EXPECT_EQ (standalone.theme(), qb::ui::Theme::forId (qb::ui::kDefaultTheme, false));
}

TEST_F (EditorFixture, TheHqSelectorFollowsItsParameter)
{
    auto& e = make();
    EXPECT_EQ (e.hqBox().getNumItems(), 3);
    EXPECT_EQ (e.hqBox().getText(), "Off");
    set ("hq", 2.0f);
    EXPECT_EQ (e.hqBox().getText(), "4x");
    // ComboBox item ids start at 1, as JUCE keeps 0 for "nothing selected", so id 2 is the middle
    // item and the parameter value 1. The synchronous notification makes the change reach the
    // parameter before the next line reads it.
    e.hqBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (source.plainValue ("hq"), 1.0f);
    EXPECT_EQ (e.hqBox().getTooltip(),
               "Oversamples the saturation stage to reduce aliasing at high Saturation "
               "settings. It costs CPU, so it is off by default.");
}

TEST_F (EditorFixture, AnIdleEditorsTicksRequestNoRepaint)
{
    auto& e = make();
    e.setVisible (true);
    feed (0.0f, 0.5);
    // 200 ticks at 30 Hz are more than 6 s, long enough for falling bars, holds and glow to reach
    // rest. With fewer ticks, their remaining movement would be counted as idle repaints.
    tick (e.refreshClock(), 200); // the operating point settles on silence
    auto& repaints = qb::test::recordRepaints (e);
    repaints.clear(); // installing the recorder repaints once
    for (int i = 0; i < 30; ++i)
    {
        // One thirtieth of a second of audio goes with each tick, so the views keep receiving
        // fresh blocks of silence and cannot pass merely because no data arrived.
        feed (0.0f, 1.0 / 30.0); // the rack keeps processing silence
        tick (e.refreshClock());
    }
    EXPECT_EQ (repaints.count(), 0);

    // The counterpart to the zero above: a burst at 0.5 must cause repaints, which proves that the
    // recorder is listening and the views are still alive.
    feed (0.5f, 0.1);
    tick (e.refreshClock());
    EXPECT_GT (repaints.count(), 0);
}

TEST_F (EditorFixture, PaintsWholeAtEverySizeInEveryTheme)
{
    auto& e = make();
    e.setVisible (true);
    // Gives the views something to draw, with saturation and a loud signal, before the sizes and
    // themes are run through.
    set ("color_amount", 40.0f);
    feed (0.6f, 1.0);
    tick (e.refreshClock(), 3);
    for (auto size :
         {juce::Point<int> (800, 480), juce::Point<int> (1100, 600), juce::Point<int> (1300, 832)})
        for (auto id : {qb::ui::ThemeId::aqua, qb::ui::ThemeId::neutral, qb::ui::ThemeId::amber})
        {
            SCOPED_TRACE (juce::String (size.x) + " x " + juce::String (size.y));
            // The drawer goes first because opening or closing it changes the editor's height;
            // setSize() afterwards settles the exact size. Only the 832 px case opens it.
            e.setDrawerOpen (size.y > 720);
            e.setSize (size.x, size.y);
            e.applyEmbeddedTheme ({id, id == qb::ui::ThemeId::amber});
            const auto image = qb::test::paintComponent (e);
            EXPECT_EQ (image.getPixelAt (size.x - 1, 12), e.theme().background); // opaque to its corner
            // Looks at the bottom-left corner of each child, 1 px in and on its last row. A colour
            // distance above 0 from the editor's background means the child painted its area down
            // to that corner.
            for (auto* child : std::initializer_list<juce::Component*>{&e.historyView(), &e.meterPanel(),
                                                                       &e.controlStrip(), &e.colorCluster()})
                EXPECT_GT (
                    qb::test::colourDistance (image.getPixelAt (child->getX() + 1, child->getBottom() - 1),
                                              e.theme().background),
                    0);
        }
}

//==============================================================================
TEST (CompEditorInRack, EveryTooltipUnderThePointerNamesTheCompsOwnControls)
{
    // The pointer goes over the whole editor in the rack, drawer open (opened by a click on
    // "Advanced"); what a tooltip window would show there is the tooltip of the component under
    // the pointer. None names a parameter by its id or speaks of a control the Comp lacks.
    qb::test::RackModuleEditor<CompEditor> rack (qb::rack::schema::ModuleType::Comp);
    ASSERT_NE (rack.editor, nullptr);
    auto& e = *rack.editor;
    // juce::Button declares its mouse handlers as protected, while juce::Component has them
    // public, so the call goes through the base type.
    auto& advanced = static_cast<juce::Component&> (e.advancedButton());
    const auto centre = advanced.getLocalBounds().getCentre().toFloat();
    // A press and a release at the same point make a full click, which drives the button's own
    // handling and not just its callback.
    advanced.mouseDown (mouseEventOn (advanced, juce::ModifierKeys::leftButtonModifier, 1, false, centre));
    advanced.mouseUp (mouseEventOn (advanced, juce::ModifierKeys::leftButtonModifier, 1, false, centre));
    ASSERT_TRUE (e.isDrawerOpen());

    // The parameter ids that read as code (plain-word ids such as "ratio" or "mix" are also names).
    juce::StringArray ids;
    qb::test::LayoutHolder layout (qb::comp::createParameterLayout());
    for (auto* p : layout.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            if (withId->getParameterID().containsChar ('_'))
                ids.add (withId->getParameterID());
    // Guards the loops below: with an empty id list, the check that no tooltip contains an id
    // would pass without testing anything.
    ASSERT_TRUE (ids.contains ("threshold_db"));

    juce::StringArray shown;
    // Scans on a 3 px grid, fine enough for controls of ordinary size without visiting each pixel.
    // getComponentAt() returns the deepest child at a point, and a component that is no
    // TooltipClient is skipped without asking its parent, as juce::TooltipWindow does.
    for (int y = 0; y < e.getHeight(); y += 3)
        for (int x = 0; x < e.getWidth(); x += 3)
            if (auto* client = dynamic_cast<juce::TooltipClient*> (e.getComponentAt (x, y)))
                shown.addIfNotAlreadyThere (client->getTooltip());
    shown.removeEmptyStrings();
    // A lower bound, so that the wording checks cannot succeed on an editor that shows few
    // tooltips or none.
    EXPECT_GE (shown.size(), 20) << "every control shows one";

    for (const auto& tip : shown)
    {
        SCOPED_TRACE (tip);
        for (const auto& id : ids)
            EXPECT_FALSE (tip.contains (id)) << id;
        // Whole words only, so "driven" in the saturation tooltip checked below does not count as
        // "drive".
        EXPECT_FALSE (tip.containsWholeWordIgnoreCase ("drive")) << "the Comp has no Drive";
        EXPECT_FALSE (tip.containsWholeWordIgnoreCase ("color") || tip.containsWholeWordIgnoreCase ("colour"))
            << "in a rack with a Color module, that name points at the other module";
    }
    EXPECT_TRUE (shown.contains ("Drag the threshold line to set the Threshold; the shaded band around it is "
                                 "the knee."));
    EXPECT_TRUE (shown.contains ("Oversamples the saturation stage to reduce aliasing at high Saturation "
                                 "settings. It costs CPU, so it is off by default."));
    EXPECT_TRUE (std::any_of (
        shown.begin(), shown.end(),
        [] (const juce::String& tip)
        { return tip.startsWith ("How much of the Comp's own saturation is added, from clean to driven."); }))
        << "the knob's tooltip goes on with its gestures";
}
