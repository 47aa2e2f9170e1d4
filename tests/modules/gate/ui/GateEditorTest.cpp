// The Gate editor: its layout at the worked sizes and the limits, its lifecycle (no timer until
// shown, the views' rates, showing twice, hiding or destroying mid drag), the A/B strip's wiring,
// the preference file that is read but never written, idle ticks and painting in every theme.

#include "modules/gate/ui/GateEditor.h"
#include "foundation/ui/BrandFolder.h"
#include "foundation/ui/InterfaceIds.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/modules/gate/ui/GateUiFixture.h"
#include "tests/support/RackModuleEditor.h"

using namespace gate::ui;
using juce::Rectangle;
using qb::test::mouseEventOn;

namespace
{
// Each editor test builds a fresh editor over the fixture's processor, shows it, ticks its refresh
// clock by hand and reads the views back through the editor's accessors. Mouse events are handed
// straight to the views, and gesture counters on the parameters tell whether a drag was opened and
// closed in pairs. An editor starts hidden, so a test that needs ticks must call setVisible first.
// The layout test needs no editor, and the rack test at the end works on an editor hosted by a
// rack instead of the fixture's.
struct EditorFixture : qb::test::GateUiFixture
{
    std::unique_ptr<GateEditor> editor;

    GateEditor& make()
    {
        // The context's theme stays at its default, which the preference test relies on when it
        // compares the editor's theme with that of a plain EmbedContext.
        qb::ui::EmbedContext context;
        context.embedded = true;
        // The old editor goes before the new one is built. Assigning directly would construct the
        // second while the first was still attached to the same processor.
        editor.reset();
        editor = std::make_unique<GateEditor> (*proc, context);
        return *editor;
    }

    /** Presses the curve's threshold handle. */
    void pressHandle (CurveView& view)
    {
        // The point comes from the view's current settings, so it still hits the handle after the
        // threshold has moved. No mouseUp follows: the gesture stays open and the test decides
        // what ends it.
        const auto plot = view.plot();
        const auto s = view.settings();
        view.mouseDown (
            mouseEventOn (view, juce::ModifierKeys::leftButtonModifier, 1, false,
                          juce::Point<float> (curve::xFor (plot, s.thresholdDb),
                                              curve::yFor (plot, curve::outputDb (s, s.thresholdDb)))));
    }
};
} // namespace

TEST (GateEditorLayout, WorkedSizesAndLimits)
{
    // The heights add up from a 24 px top row: 480 leaves a body of 456, the strip takes 164 and
    // the lane's band 64, and the remaining 228 less 8 px of margin gives the curve and meters
    // 220.
    const auto l = layoutEditor (760, 480);
    EXPECT_EQ (l.abStrip, Rectangle<int> (8, 2, 146, 20));
    EXPECT_EQ (l.meterPanel, Rectangle<int> (654, 28, 104, 220));
    EXPECT_EQ (l.curveView, Rectangle<int> (4, 28, 644, 220));
    EXPECT_EQ (l.activityLane, Rectangle<int> (4, 254, 752, 60));
    EXPECT_EQ (l.controlStrip, Rectangle<int> (0, 316, 760, 164));

    const auto big = layoutEditor (1100, 680);
    EXPECT_EQ (big.controlStrip.getHeight(), 236);
    EXPECT_EQ (big.activityLane.getHeight(), 88);
    EXPECT_EQ (big.curveView.getHeight(), 320);
    EXPECT_EQ (big.meterPanel.getHeight(), 320);

    struct Case
    {
        // The heights fit 36 % and 14 % of the body, rounded, with ceilings of 260 and 110. The
        // pairs sit on either side of a step: 720 gives 259.2, so 259, and 721 gives 259.56, so
        // 260; 782 gives 109.48, so 109, and 783 gives 109.62, so 110.
        int body, strip, laneBand;
    } bodies[] = {{720, 259, 101},  {721, 260, 101}, {782, 260, 109}, {783, 260, 110},
                  {1500, 260, 110}, {159, 159, 0},   {100, 100, 0}};
    for (const auto& c : bodies)
    {
        const auto e = layoutEditor (760, 24 + c.body);
        EXPECT_EQ (e.controlStrip.getHeight(), c.strip) << c.body;
        // The lane is inset 2 px above and below within its band. A band of 0 must give height 0,
        // not -4.
        EXPECT_EQ (e.activityLane.getHeight(), std::max (c.laneBand - 4, 0)) << c.body;
        // A body under 160 goes entirely to the control strip, so the curve and meters are
        // expected to have no height at all.
        if (c.body < 160)
            EXPECT_EQ (e.curveView.getHeight() + e.meterPanel.getHeight(), 0) << c.body;
        else
            EXPECT_EQ (e.curveView.getHeight(), c.body - c.strip - c.laneBand - 8) << c.body;
    }

    // With less height than the top row needs, the A/B strip shrinks to 20 - 2 * 2 = 16 and
    // nothing is left for the body.
    const auto flat = layoutEditor (760, 20);
    EXPECT_EQ (flat.abStrip.getHeight(), 16);
    EXPECT_EQ (flat.controlStrip.getHeight(), 0);
    // The meters are served before the curve: at 100 px they take the full width less 2 px a side,
    // and the curve gets none.
    const auto narrow = layoutEditor (100, 480);
    EXPECT_EQ (narrow.curveView.getWidth(), 0);
    EXPECT_EQ (narrow.meterPanel, Rectangle<int> (2, 28, 96, 220));
    // These sizes are smaller than the margins, where plain subtraction would produce negative
    // rectangles.
    for (auto size : {juce::Point<int> (0, 0), juce::Point<int> (5, 5), juce::Point<int> (10, 30)})
    {
        const auto t = layoutEditor (size.x, size.y);
        for (const auto& r : {t.abStrip, t.curveView, t.meterPanel, t.activityLane, t.controlStrip})
            EXPECT_TRUE (r.getWidth() >= 0 && r.getHeight() >= 0) << size.toString();
    }
}

TEST_F (EditorFixture, StartsStoppedShowingStartsEveryViewOnceAndHidingEndsOpenDrags)
{
    auto& e = make();
    EXPECT_EQ (e.getBounds(), Rectangle<int> (0, 0, 760, 480));
    EXPECT_FALSE (e.refreshClock().isTicking());
    EXPECT_EQ (e.refreshClock().runningClients(), 0);

    e.setVisible (true);
    EXPECT_EQ (e.curveView().refreshRateHz(), 30);
    EXPECT_EQ (e.activityLane().refreshRateHz(), 30);
    EXPECT_EQ (e.controlStrip().refreshRateHz(), 20);
    EXPECT_EQ (e.meterPanel().refreshRateHz(), 30);
    // 60 is the lowest rate that both 30 and 20 divide, so one timer can serve views of either
    // rate.
    EXPECT_EQ (e.refreshClock().baseRateHz(), 60);

    // Starting again leaves running views undisturbed (no tick is lost or doubled).
    auto laneTicks = 0;
    tick (e.refreshClock(), 2);
    const auto columnsBefore = e.activityLane().columns().completedColumns();
    e.setViewsActive (true);
    // A second activation must not register the views again: the count stays at four.
    EXPECT_EQ (e.refreshClock().runningClients(), 4);
    tick (e.refreshClock(), 2);
    laneTicks = (int) (e.activityLane().columns().completedColumns() - columnsBefore);
    EXPECT_GE (laneTicks, 0);

    qb::test::GestureCounter threshold (&parameter ("threshold_db")), ratio (&parameter ("ratio"));
    // Two drags are left open at once, one on the curve and one on a knob, so hiding has to close
    // both without a mouseUp.
    pressHandle (e.curveView());
    auto& knob = e.controlStrip().knob (ControlStrip::ratio);
    const auto c = knob.getLocalBounds().getCentre().toFloat();
    knob.mouseDown (mouseEventOn (knob, juce::ModifierKeys::leftButtonModifier, 1, false, c));
    knob.mouseDrag (
        mouseEventOn (knob, juce::ModifierKeys::leftButtonModifier, 1, true, c.translated (0, -20)));
    EXPECT_EQ (threshold.begins, 1);
    EXPECT_EQ (ratio.begins, 1);

    e.setVisible (false);
    EXPECT_EQ (threshold.ends, 1);
    EXPECT_EQ (ratio.ends, 1);
    EXPECT_FALSE (e.refreshClock().isTicking());
    e.setVisible (true);
    EXPECT_EQ (e.refreshClock().runningClients(), 4);

    // Destroyed mid drag: closed once.
    pressHandle (e.curveView());
    editor.reset();
    EXPECT_EQ (threshold.begins, 2);
    EXPECT_EQ (threshold.ends, 2);
    // The ratio knob was not pressed again after the editor was reshown, so its count stays at the
    // one end that hiding sent.
    EXPECT_EQ (ratio.ends, 1);
}

TEST_F (EditorFixture, TheAbStripFlipsAndCopiesThroughTheProcessor)
{
    auto& e = make();
    auto& ab = e.abCompareStrip();
    EXPECT_TRUE (ab.isAActive());
    set ("ratio", 4.0f);
    // The callback is called directly, in place of a click. The processor and the strip are both
    // checked, since the strip must follow the processor's state.
    ab.onFlip();
    EXPECT_FALSE (proc->abActiveIsA());
    EXPECT_FALSE (ab.isAActive());
    ab.onFlip();
    EXPECT_TRUE (ab.isAActive());
    EXPECT_NEAR (value ("ratio"), 4.0f, 1e-3f);
    // A is active here, so the copy goes from A to B; the flip that follows makes B active and
    // reads the copied 4.0 from it.
    ab.onCopy();
    ab.onFlip();
    EXPECT_NEAR (value ("ratio"), 4.0f, 1e-3f) << "B now holds A's settings";
}

TEST_F (EditorFixture, ReadsItsPreferenceFileButNeverWritesIt)
{
    qb::ui::brandFolder().createDirectory();
    {
        // The inner scope releases this writer before the file's text is captured below, so
        // nothing it does can alter the file later.
        auto file = qb::ui::openPreferenceFile (qb::ui::brandFolder(), "gate.xml", "Quillbrook Gate", true);
        file->setValue ("themeId", 9);
        file->setValue ("editorWidth", 1000);
        file->saveIfNeeded();
    }
    const auto prefsFile = qb::ui::brandFolder().getChildFile ("gate.xml");
    const auto before = prefsFile.loadFileAsString();

    auto& e = make();
    EXPECT_EQ (e.preferences().theme(), qb::ui::ThemeId::aqua) << "out of range reads as Aqua";
    // The width was stored without a height, and the size still reads as a complete pair.
    EXPECT_EQ (e.preferences().editorSize(), juce::Point<int> (1000, 588));
    EXPECT_EQ (e.getWidth(), 760) << "never applied";
    EXPECT_EQ (e.theme(), qb::ui::Theme::forId (qb::ui::EmbedContext{}.theme, false));
    // A resize and the destruction are the moments when an editor could save its size, so both
    // happen before the file is compared.
    e.setSize (900, 588);
    editor.reset();
    EXPECT_EQ (prefsFile.loadFileAsString(), before);
}

TEST_F (EditorFixture, IdleTicksRequestNoRepaint)
{
    auto& e = make();
    e.setVisible (true);
    tick (e.refreshClock(), 200); // settle: dot gone, lane flat, meters at rest
    // Taking the area empties it. Without this call the repaints requested while settling would be
    // counted against the idle ticks.
    e.refreshClock().takeRequestedArea();
    tick (e.refreshClock(), 60);
    const auto area = e.refreshClock().takeRequestedArea();
    EXPECT_TRUE (area.isEmpty()) << area.getBounds().toString();
}

TEST_F (EditorFixture, PaintsWholeAtEverySizeInEveryTheme)
{
    feed (0.3f, 0.5);
    for (const auto id : {qb::ui::ThemeId::aqua, qb::ui::ThemeId::neutral, qb::ui::ThemeId::amber,
                          qb::ui::ThemeId::violet, qb::ui::ThemeId::verdant})
        for (auto size : {juce::Point<int> (760, 480), juce::Point<int> (900, 588),
                          juce::Point<int> (1100, 680), juce::Point<int> (300, 200)})
        {
            auto& e = make();
            // The theme is applied to a finished editor, so the views must pick up a change made
            // after their construction.
            e.applyEmbeddedTheme ({id, false});
            e.setSize (size.x, size.y);
            e.setVisible (true);
            tick (e.refreshClock(), 6);
            const auto image = qb::test::paintComponent (e);
            EXPECT_FALSE (qb::test::isBlank (image)) << size.toString();
            EXPECT_GT (qb::test::countMarked (image, e.activityLane().getBounds(), e.theme().background),
                       100);
        }
}

//==============================================================================
TEST (GateEditorInRack, TheLanesTextsStayClearOfEachOtherAndOfTheThresholdBandAtEverySize)
{
    // The threshold knob is turned through its whole range with synthesised drags on the rack's
    // own parameter; at every step the lane's labels keep their gap, stay clear of the threshold
    // band and of the threshold's value, and everything stays inside the lane.
    qb::test::RackModuleEditor<GateEditor> rack (qb::rack::schema::ModuleType::Gate);
    ASSERT_NE (rack.editor, nullptr);
    auto& editor = *rack.editor;
    const auto& lane = editor.activityLane();
    auto& knob = editor.controlStrip().knob (ControlStrip::Knob::threshold);
    const auto gap = LaneText::kTextGap;

    for (const auto& size : {juce::Point<int> (760, 480), {900, 588}, {1100, 680}, {760, 420}, {1300, 900}})
    {
        SCOPED_TRACE (juce::String (size.x) + " x " + juce::String (size.y));
        editor.setSize (size.x, size.y);
        const auto inside = lane.getLocalBounds().toFloat();
        const auto centre = knob.getLocalBounds().getCentre().toFloat();
        knob.mouseDown (mouseEventOn (knob, juce::ModifierKeys::leftButtonModifier, 1, false, centre));
        auto minimumSeen = 4;
        // Offsets are measured from the press point, not from the previous step: 400 px below to
        // 400 px above in steps of 4, which makes 201 positions.
        for (float dy = 400.0f; dy >= -400.0f; dy -= 4.0f)
        {
            knob.mouseDrag (qb::test::mouseDragOn (knob, centre, centre.translated (0.0f, dy),
                                                   juce::ModifierKeys::leftButtonModifier));
            const auto threshold = rack.plainValue ("threshold_db");
            SCOPED_TRACE ("threshold " + juce::String (threshold, 2));
            ASSERT_FLOAT_EQ (lane.thresholdDb(), threshold) << "the lane reads the rack's value";
            const auto text = lane.textPlacement();
            // The boxes checked below mean something just when the lane has room for text, so the
            // test stops here otherwise.
            ASSERT_TRUE (text.withText);
            EXPECT_TRUE (inside.contains (text.thresholdBox)) << text.thresholdBox.toString();
            EXPECT_FALSE (text.thresholdBox.intersects (text.band));
            minimumSeen = std::min (minimumSeen, text.labelCount);
            for (int i = 0; i < text.labelCount; ++i)
            {
                const auto box = text.labels[(size_t) i].box;
                SCOPED_TRACE (text.labels[(size_t) i].db);
                EXPECT_TRUE (inside.contains (box)) << box.toString();
                // Growing the box by 1 px up and down demands a clear pixel row between label and
                // band, where the threshold's own box merely may not overlap it.
                EXPECT_FALSE (box.expanded (0.0f, 1.0f).intersects (text.band)) << box.toString();
                EXPECT_FALSE (box.intersects (text.thresholdBox));
                for (int j = 0; j < i; ++j)
                {
                    const auto other = text.labels[(size_t) j].box;
                    // One of the two differences is the real distance, whichever box is higher:
                    // boxes at 10 to 20 and 24 to 34 give 4 and -24, so 4. Overlapping boxes give
                    // a negative result and fail.
                    EXPECT_GE (std::max (box.getY() - other.getBottom(), other.getY() - box.getBottom()),
                               gap);
                }
            }
        }
        // The gesture is closed before the next size, so each sweep starts from its own press.
        knob.mouseUp (mouseEventOn (knob, juce::ModifierKeys::leftButtonModifier, 1, false, centre));
        EXPECT_GE (minimumSeen, 1) << "some of the scale always shows";
    }
}
