// Renders the whole EQ editor with live data to PNG files, so a person can look at it:
// <build>/gallery/eq-<size>-<theme>.png at every size preset in Aqua, Neutral and Amber-muted
// (a dynamic bell, two shelves, a high-pass; the floating panel on the selected bell), plus
// eq-800x480-aqua-dyn-open.png (the panel of a low bell with its dynamics unfolded),
// eq-800x480-aqua-docked.png, eq-1100x600-aqua-listening.png, eq-1100x600-aqua-bypassed.png (the
// cover over the panel too) and eq-1300x720-aqua-lighter.png (the lighter ground with a
// multi-selection). Pink noise and a 1 kHz tone run through the processor while the editor's
// clock ticks, as in the rack.

#include "foundation/ui/SizePresets.h"
#include "modules/eq/ui/QuillbrookEqEditor.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/modules/eq/ui/EqGallerySignal.h"
#include "tests/modules/eq/ui/EqUiFixture.h"
#include "tests/support/TemporaryHome.h"

using namespace qb::ui;

namespace
{
// Sets up five bands and an editor driven by a hand-advanced clock, so pictures do not depend on
// real time. A test makes an editor, plays signal through the processor, selects a band by
// clicking its node and then writes the image. The processor and the shared settings outlive each
// editor, so whatever one picture changes is seen by the next unless it is put back.
class EqEditorGallery : public qb::eqtest::EqUiTest
{
protected:
    void SetUp() override
    {
        EqUiTest::SetUp();
        // A failure here leaves SetUp early, and GoogleTest then skips the test body, so nothing
        // runs on a half-made fixture.
        ASSERT_TRUE (home.ok());
        makeBand (0, qb::Bell, 1000.0f, 6.0f);
        setBand (0, "q", 1.2f);
        setBand (0, "dyn_active", 1.0f);
        setBand (0, "dyn_range", -4.0f);
        setBand (0, "dyn_auto", 0.0f);
        setBand (0, "dyn_threshold", -30.0f);
        makeBand (1, qb::LowShelf, 120.0f, 3.0f);
        makeBand (2, qb::HighShelf, 7000.0f, -4.5f);
        setBand (2, "placement", (float) qb::Mid);
        makeBand (3, qb::HighPass, 30.0f);
        makeBand (4, qb::Bell, 320.0f, -3.0f);
        setBand (4, "q", 2.0f);
        setBand (4, "placement", (float) qb::Side);

        // This is a copy of the state, so the changes take effect only when it is handed back with
        // setUiState.
        auto ui = processor->uiState();
        ui.analyzer.source = 2; // Pre+Post
        ui.traceMode = 2;       // Both
        processor->setUiState (ui, false);
    }

    std::unique_ptr<QuillbrookEqEditor> makeEditor (ThemeChoice choice, int width, int height)
    {
        EmbedContext context;
        context.embedded = true;
        context.theme = choice.id;
        context.mutedColours = choice.muted;
        // referTo makes the context share the fixture's value instead of copying it. A test
        // therefore chooses the background or the docked layout by assigning the member before it
        // makes the editor.
        context.analyzerBackground.referTo (background);
        context.eqBandControlsDocked.referTo (docked);
        auto editor = std::make_unique<QuillbrookEqEditor> (*processor, context);
        // The curve view and the refresh clock must read the same time, or their animations would
        // drift apart. Both lambdas keep a pointer to the fixture, so the editor has to go before
        // it does.
        editor->getCurveView().clockMs = [this] { return nowMs; };
        editor->getRefreshClock().setTimeSource ([this] { return nowMs; });
        editor->setSize (width, height);
        editor->setVisible (true);
        return editor;
    }

    /** One tick of the editor's clock, 1/60 s after the last. */
    void tick (QuillbrookEqEditor& editor)
    {
        nowMs += 1000.0 / 60.0;
        editor.getRefreshClock().tick();
    }

    /** About 0.8 s of signal with the editor's clock ticking. */
    void play (QuillbrookEqEditor& editor)
    {
        // 48 ticks of 1/60 s make 0.8 s. Signal and clock advance in turn, so each tick finds
        // fresh audio to show.
        for (int i = 0; i < 48; ++i)
        {
            run (1, signal);
            tick (editor);
        }
    }

    // Clears any latch first, then presses and releases on the node without moving, which selects
    // the band and leaves its frequency and gain alone. The node's position depends on the layout,
    // so the editor must already have its size.
    void select (QuillbrookEqEditor& editor, int band)
    {
        auto& curve = editor.getCurveView();
        curve.escapeLatch();
        const auto p = curve.getNodePosition (band);
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
        curve.mouseDown (qb::test::mouseEventOn (curve, left, 1, false, p));
        curve.mouseUp (qb::test::mouseEventOn (curve, left, 1, false, p));
    }

    void write (QuillbrookEqEditor& editor, const juce::String& name)
    {
        SCOPED_TRACE (name);
        const auto image = qb::test::paintComponent (editor);
        // Catches an empty plot, which would otherwise still be written as a valid picture.
        EXPECT_GT (qb::test::countInked (image, editor.getCurveView().getBounds()), 0);
        // A failed assertion returns from this helper only; the calling test goes on to its next
        // picture.
        ASSERT_TRUE (qb::test::writePng (image, juce::File (QB_GALLERY_DIR), name));
    }

    static juce::String sizeName (int w, int h) { return juce::String (w) + "x" + juce::String (h); }

    qb::test::TemporaryHome home;
    juce::Value background{juce::var ("dark")};
    juce::Value docked{juce::var (false)};
    qb::eqtest::PinkNoiseAndTone signal;
    // Milliseconds, moved only by tick(). It carries on from one editor to the next within a test,
    // so time never runs backwards.
    double nowMs = 100000.0;
};

TEST_F (EqEditorGallery, RendersEverySizeInThreeThemesWithThePanelOnTheSelectedBell)
{
    for (const auto& size : model::kSizePresets)
        for (const auto& look : qb::test::kGalleryLooks)
        {
            // A new editor for each size and look, all on the same processor, so the signal
            // history carries over while the view starts afresh.
            auto editor = makeEditor ({look.theme, look.muted}, size.width, size.height);
            play (*editor);
            select (*editor, 0);
            // Gives the editor one more update between the click and the picture, so that the
            // panel is in place when it is checked and painted.
            tick (*editor);
            EXPECT_TRUE (editor->getCurveView().getHud().isVisible());
            write (*editor, "eq-" + sizeName (size.width, size.height) + "-" + look.name + ".png");
        }
}

TEST_F (EqEditorGallery, RendersThePanelWithItsDynamicsUnfoldedAtTheSmallestSize)
{
    auto editor = makeEditor ({ThemeId::aqua, false}, 800, 480);
    play (*editor);
    select (*editor, 4); // the bell at -3 dB, low in the plot
    auto& hud = editor->getCurveView().getHud();
    const auto strip = hud.getStripArea();
    // A point 4 px inside the right end of the strip, halfway down it. It is derived from the
    // strip's own area and so follows the panel's layout.
    const juce::Point<float> chevron ((float) strip.getRight() - 4.0f, (float) strip.getCentreY());
    // The release is enough, since the panel acts on mouseUp; no press is sent.
    hud.mouseUp (qb::test::mouseEventOn (hud, juce::ModifierKeys::leftButtonModifier, 1, false, chevron));
    tick (*editor);
    EXPECT_TRUE (hud.isDynamicsOpen());
    // Unfolding makes the panel taller, and this bell sits low in the smallest plot, so the panel
    // has to be placed where it still fits inside the curve view.
    EXPECT_TRUE (editor->getCurveView().getLocalBounds().contains (hud.getBounds()));
    write (*editor, "eq-800x480-aqua-dyn-open.png");
}

TEST_F (EqEditorGallery, RendersTheDockListeningBypassAndTheLighterGroundWithAMultiSelection)
{
    {
        // Set before the editor is made and put back at the end of the block, because the later
        // pictures need the floating panel.
        docked = true;
        auto editor = makeEditor ({ThemeId::aqua, false}, 800, 480);
        play (*editor);
        select (*editor, 2);
        EXPECT_EQ (editor->getBandDock().getShownBand(), 2);
        write (*editor, "eq-800x480-aqua-docked.png");
        docked = false;
    }
    {
        auto editor = makeEditor ({ThemeId::aqua, false}, 1100, 600);
        play (*editor);
        select (*editor, 0);
        // Listening is latched on the selected band, and the two ticks let the view follow before
        // its state is checked.
        editor->getCurveView().toggleLatchedAudition (0);
        for (int i = 0; i < 2; ++i)
            tick (*editor);
        EXPECT_EQ (editor->getCurveView().getAuditionedBand(), 0);
        write (*editor, "eq-1100x600-aqua-listening.png");
        // Ends the listening before this editor goes, as the next one works on the same processor.
        editor->getCurveView().escapeLatch();
    }
    {
        auto editor = makeEditor ({ThemeId::aqua, false}, 1100, 600);
        // Switched on before the signal plays, so the whole run is bypassed, and off again
        // afterwards for the next picture.
        setParam ("global_bypass", 1.0f);
        play (*editor);
        select (*editor, 0);
        tick (*editor);
        write (*editor, "eq-1100x600-aqua-bypassed.png");
        setParam ("global_bypass", 0.0f);
    }
    {
        background = juce::String ("lighter");
        auto editor = makeEditor ({ThemeId::aqua, false}, 1300, 720);
        play (*editor);
        auto& curve = editor->getCurveView();
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
        const auto a = curve.getNodePosition (4), b = curve.getNodePosition (0);
        // The drag spans a rectangle around both nodes. Band 4 at 320 Hz lies left of band 0 at 1
        // kHz, and y grows downwards, so min gives the higher node. With nodes at (300, 280) and
        // (420, 150) it would run from (270, 110) to (450, 320).
        const juce::Point<float> from (a.x - 30.0f, std::min (a.y, b.y) - 40.0f);
        const juce::Point<float> to (b.x + 30.0f, std::max (a.y, b.y) + 40.0f);
        curve.mouseDown (qb::test::mouseEventOn (curve, left, 1, false, from));
        curve.mouseDrag (qb::test::mouseDragOn (curve, from, to, left));
        curve.mouseUp (qb::test::mouseEventOn (curve, left, 1, false, to));
        // At least two, since another node may also lie inside the rectangle.
        EXPECT_GE (curve.getController().multiSelectionCount(), 2);
        tick (*editor);
        write (*editor, "eq-1300x720-aqua-lighter.png");
    }
}

} // namespace
