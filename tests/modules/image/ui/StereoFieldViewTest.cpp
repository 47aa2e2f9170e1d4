// The stereo-field view: its geometry, the Mono Range label and its placement among the walls,
// what the static layer shows on a mono track and at a low top frequency, when the cached static
// layer is drawn again, the centre word and what each tick asks to repaint.

#include "modules/image/ui/StereoField.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/modules/image/ui/ImageUiFixture.h"

using juce::Rectangle;
using qb::image::ui::FieldGeometry;
using qb::image::ui::FieldWalls;
using qb::image::ui::StereoField;

namespace
{
// The fixture builds a view on the processor and theme it inherits. Tests size the view with make,
// feed it with play, and look at it in two ways: paintAt goes through paint and so through the
// cached static layer, while staticLayer calls the drawing routine directly.
struct ViewFixture : qb::image::test::ImageUiFixture
{
    std::unique_ptr<StereoField> view = std::make_unique<StereoField> (*processor, theme);

    // The inputs are, in order, the width that places the walls, the Mono Range in Hz, whether the
    // track is stereo, and whether the module is bypassed. The result is the fixture's own view,
    // so a second call resizes the same object.
    StereoField& make (int w, int h, StereoField::Inputs inputs = {})
    {
        view->setBounds (0, 0, w, h);
        view->setInputs (inputs);
        return *view;
    }

    /** The view painted at device scale `s` into an image of its size × s. */
    juce::Image paintAt (float s)
    {
        // Rounding up keeps a partly covered last pixel: at scale 1.999992 the width is 895.996
        // and still gives 896 pixels.
        return qb::test::paintInto ((int) std::ceil ((float) view->getWidth() * s),
                                    (int) std::ceil ((float) view->getHeight() * s),
                                    [&] (juce::Graphics& g)
                                    {
                                        // The view paints in its own coordinates; the device scale
                                        // reaches it only through this transform.
                                        g.addTransform (juce::AffineTransform::scale (s));
                                        view->paint (g);
                                    });
    }

    // Drawn at scale 1, so a pixel's position here is also its position in the view.
    juce::Image staticLayer()
    {
        return qb::test::paintInto (view->getWidth(), view->getHeight(),
                                    [&] (juce::Graphics& g) { view->drawStaticLayer (g); });
    }

    void play (float seconds)
    {
        // The two sides get noise with different second arguments, 12 and 13, so left and right
        // are not copies of each other and the field has something to spread.
        const auto noise = qb::test::noise ((int) (seconds * sampleRate), 12, 0.3f);
        view->update();
        feed ({noise, qb::test::noise ((int) (seconds * sampleRate), 13, 0.3f)}, [&] { view->update(); });
    }
};
} // namespace

TEST (StereoFieldGeometry, PlotsInsideItsMarginsAndEmptiesWhenTooSmall)
{
    const auto g = FieldGeometry::of ({0.0f, 0.0f, 448.0f, 194.0f});
    // The margins are 34 left, 8 top, 10 right and 18 bottom: 448 − 44 = 404 and 194 − 26 = 168.
    // The centre is 34 + 202 = 236, and the quarter lines lie 101 to either side of it.
    EXPECT_EQ (g.plot, Rectangle<float> (34.0f, 8.0f, 404.0f, 168.0f));
    EXPECT_FLOAT_EQ (g.centreX, 236.0f);
    EXPECT_FLOAT_EQ (g.quarterLeftX, 135.0f);
    EXPECT_FLOAT_EQ (g.quarterRightX, 337.0f);
    // 35 Hz is the bottom of the axis and the second argument is its top; frequencies beyond
    // either end are held at the plot's edge.
    EXPECT_FLOAT_EQ (g.yOf (35.0f, 20000.0f), 176.0f);
    EXPECT_FLOAT_EQ (g.yOf (20.0f, 20000.0f), 176.0f);
    EXPECT_FLOAT_EQ (g.yOf (20000.0f, 20000.0f), 8.0f);
    EXPECT_FLOAT_EQ (g.yOf (30000.0f, 20000.0f), 8.0f);

    // The margins take 44 across and 26 down, so these two sizes leave exactly nothing in one
    // direction, and 45 × 27 is the first size with a plot of one unit each way.
    EXPECT_EQ (FieldGeometry::of ({0.0f, 0.0f, 44.0f, 100.0f}).plot.getWidth(), 0.0f);
    EXPECT_EQ (FieldGeometry::of ({0.0f, 0.0f, 100.0f, 26.0f}).plot.getHeight(), 0.0f);
    EXPECT_GT (FieldGeometry::of ({0.0f, 0.0f, 45.0f, 27.0f}).plot.getWidth(), 0.0f);
}

TEST_F (ViewFixture, ATooSmallViewStillDrawsItsBackgroundAndLabels)
{
    // A width of 44 is used up by the margins, so the plot is empty while the view itself still
    // has area to paint.
    make (44, 120);
    const auto image = staticLayer();
    EXPECT_EQ (image.getPixelAt (40, 60), theme.surface);                          // background
    EXPECT_GT (qb::test::countMarked (image, {0, 100, 44, 20}, theme.surface), 0); // L, C, R
}

TEST_F (ViewFixture, TheMonoRangeLabelShowsTheRoundedFrequency)
{
    struct Row
    {
        float hz;
        const char* text;
    } rows[] = {{21.4f, "Mono Range 21 Hz"},
                {21.6f, "Mono Range 22 Hz"},
                {120.0f, "Mono Range 120 Hz"},
                {20.06f, "Mono Range 21 Hz"},
                {499.5f, "Mono Range 500 Hz"}};
    make (448, 194);
    // The text is rounded to whole Hz, with one exception: 20.06 would round to 20, the value that
    // means off, and is shown as 21 instead.
    for (const auto& r : rows)
    {
        view->setInputs ({1.0f, r.hz, true, false});
        EXPECT_EQ (view->monoLabelText(), r.text);
        EXPECT_FALSE (view->monoLabelLayout().isEmpty()) << r.hz;
    }
    // The off region includes 20.05 itself; 20.06 in the table above already has a label.
    for (const auto off : {20.05f, 20.0f})
    {
        view->setInputs ({1.0f, off, true, false});
        EXPECT_TRUE (view->monoLabelLayout().isEmpty()) << off;
    }
    view->setInputs ({1.0f, 120.0f, false, false}); // mono track
    EXPECT_TRUE (view->monoLabelLayout().isEmpty());
}

TEST_F (ViewFixture, TheLabelAvoidsTheWalls)
{
    auto& v = make (448, 194, {2.0f, 300.0f, true, false});
    const auto g = v.geometry();
    const auto walls = FieldWalls::build (g, 20000.0f, 2.0f, 300.0f);
    const auto yMono = g.yOf (300.0f, 20000.0f);
    const auto label = v.monoLabelLayout();
    const auto xR = g.plot.getRight() - 2.0f - label.getWidth();
    const auto xL = g.plot.getX() + 2.0f;

    // Both candidates above the line cross a wall (the walls open out towards the top) …
    for (const auto x : {xR, xL})
    {
        // The label's box at this candidate, grown by 1.2 on every side: the height is 14 + 2 ×
        // 1.2 = 16.4. The box starts 16 above the line, which leaves a gap of 2 under its 14 units
        // of height.
        const Rectangle<float> probe (x - 1.2f, yMono - 16.0f - 1.2f, label.getWidth() + 2.4f, 16.4f);
        EXPECT_GT (qb::image::ui::wallHits (walls.left, probe) + qb::image::ui::wallHits (walls.right, probe),
                   0);
    }
    // … so the label sits at the right, below the line.
    EXPECT_FLOAT_EQ (label.getX(), xR);
    EXPECT_FLOAT_EQ (label.getY(), yMono + 3.0f);
    EXPECT_FLOAT_EQ (label.getHeight(), 14.0f);

    // A plot with room for no candidate keeps the first one.
    auto& small = make (80, 40, {1.0f, 120.0f, true, false});
    // This is the same view as v, now smaller, with a plot of 36 × 14. The geometry, walls and
    // label taken earlier are copies and keep the old numbers.
    const auto sg = small.geometry();
    const auto tiny = small.monoLabelLayout();
    // The first candidate is at the right, above the line; it is the fallback whatever it
    // overlaps.
    EXPECT_FLOAT_EQ (tiny.getX(), sg.plot.getRight() - 2.0f - tiny.getWidth());
    EXPECT_FLOAT_EQ (tiny.getY(), sg.yOf (120.0f, 20000.0f) - 16.0f);
}

TEST (StereoFieldWalls, CountTheSegmentsTouchingARectangle)
{
    std::array<juce::Point<float>, FieldWalls::kPoints> wall;
    for (int k = 0; k < FieldWalls::kPoints; ++k)
        wall[(size_t) k] = {10.0f, 100.0f - (float) k}; // a vertical line from y 100 up to y 4
    // The rectangle spans y 50 to 52: segments 50–51 and 51–52 lie within it, and 49–50 and 52–53
    // touch it with one end, which is enough to count.
    EXPECT_EQ (qb::image::ui::wallHits (wall, {0.0f, 50.0f, 20.0f, 2.0f}), 4);  // edges count: 48..52
    // From y 50.5 to 51.5 only segments 50–51 and 51–52 are met. The wall runs exactly along the
    // rectangle's left side, and that counts as touching too.
    EXPECT_EQ (qb::image::ui::wallHits (wall, {10.0f, 50.5f, 5.0f, 1.0f}), 2);  // on the left edge
    EXPECT_EQ (qb::image::ui::wallHits (wall, {10.5f, 0.0f, 5.0f, 200.0f}), 0); // beside it
    EXPECT_EQ (qb::image::ui::wallHits (wall, {0.0f, 200.0f, 50.0f, 5.0f}), 0); // below it
}

TEST_F (ViewFixture, AMonoTrackHasNoWallsShadeOrLabel)
{
    // A Mono Range of 20 Hz is off, so neither its line nor its label can mark the sampled pixels.
    auto& v = make (448, 194, {1.5f, 20.0f, true, false});
    const auto g = v.geometry();
    // At width 1.5 the wall stands three quarters of the way from the centre to the edge: 236 +
    // 0.75 × 202 = 387.5, rounded to column 388.
    const auto wallX = (int) std::round (g.centreX + 0.75f * g.halfWidth);
    // Column 430 lies outside the right wall, where a stereo track is shaded.
    const auto shadeX = (int) std::round (g.plot.getRight() - 8.0f);
    const auto y = (int) g.yOf (3000.0f, 20000.0f);

    const auto stereo = staticLayer();
    // Only the stereo flag changes, so a difference between the two images comes from the track
    // being mono.
    v.setInputs ({1.5f, 20.0f, false, false});
    const auto mono = staticLayer();
    EXPECT_EQ (mono.getPixelAt (wallX, y), theme.surface);
    EXPECT_EQ (mono.getPixelAt (shadeX, y), theme.surface);
    EXPECT_NE (stereo.getPixelAt (wallX, y), theme.surface);
    EXPECT_NE (stereo.getPixelAt (shadeX, y), theme.surface);
    // The grid stays.
    const auto grid = (int) std::floor (g.yOf (1000.0f, 20000.0f));
    // The column that was plain at 3 kHz is marked on the 1 kHz grid line, so the mono track loses
    // its shade but not its grid.
    EXPECT_NE (mono.getPixelAt (shadeX, grid), theme.surface);
}

TEST_F (ViewFixture, The10kLabelNeedsATopAbove10kHz)
{
    auto& v = make (448, 194);
    const auto labelBox = [&] (float top)
    {
        const auto y = (int) v.geometry().yOf (10000.0f, top);
        return Rectangle<int> (8, y - 6, 24, 12); // clear of the background's rounded corner
    };

    // 44.1 kHz: the top is 19845 Hz and "10k" is there.
    prepare (44100.0);
    view = std::make_unique<StereoField> (*processor, theme);
    make (448, 194).update();
    // The top is 0.45 of the sample rate: 0.45 × 44100 = 19845, and 0.45 × 22050 = 9922.5 further
    // down.
    ASSERT_FLOAT_EQ (view->analysis().topHz(), 19845.0f);
    EXPECT_GT (qb::test::countMarked (staticLayer(), labelBox (19845.0f), theme.surface), 0);

    // 22.05 kHz: the top is 9922.5 Hz; no "10k" and no 10 kHz grid line.
    prepare (22050.0);
    view = std::make_unique<StereoField> (*processor, theme);
    make (448, 194).update();
    const auto top = view->analysis().topHz();
    ASSERT_LE (top, 10000.0f);
    EXPECT_EQ (qb::test::countMarked (staticLayer(), labelBox (top), theme.surface), 0);
}

TEST_F (ViewFixture, TheStaticLayerIsDrawnAgainOnlyWhenItsKeyChanges)
{
    make (448, 194);
    paintAt (2.0f);
    EXPECT_EQ (view->staticLayerDraws(), 1);
    EXPECT_EQ (view->staticLayerKey().pixelSize, juce::Point<int> (896, 388));
    paintAt (2.0f);
    // The scale differs by four millionths and the size still rounds up to 896 × 388, so the
    // cached layer must be used again.
    paintAt (2.0f * (1.0f - 4.0e-6f)); // within the tolerance, same pixel size
    EXPECT_EQ (view->staticLayerDraws(), 1);

    // A change of 0.05 % is beyond the tolerance and also widens the image, since 448 × 2.001
    // rounds up to 897.
    paintAt (2.001f);
    EXPECT_EQ (view->staticLayerDraws(), 2);
    view->setInputs ({1.2f, 120.0f, true, false});
    paintAt (2.001f);
    EXPECT_EQ (view->staticLayerDraws(), 3);
    view->setInputs ({1.2f, 120.0f, true, true}); // bypassed: dimmed walls
    paintAt (2.001f);
    EXPECT_EQ (view->staticLayerDraws(), 4);

    // Inside the off region every Mono Range is one key.
    view->setInputs ({1.2f, 20.01f, true, true});
    paintAt (2.001f);
    // Going from 120 Hz to 20.01 Hz cost one draw; 20.04 Hz is off as well, so this second paint
    // must not add another.
    view->setInputs ({1.2f, 20.04f, true, true});
    paintAt (2.001f);
    EXPECT_EQ (view->staticLayerDraws(), 5);

    // Nothing tells the view about the new colours; the next paint has to notice them by itself.
    theme = qb::ui::Theme::forId (qb::ui::ThemeId::violet); // a retint in place
    paintAt (2.001f);
    EXPECT_EQ (view->staticLayerDraws(), 6);
}

TEST_F (ViewFixture, TheCacheScaleIsCappedByThePixelBudget)
{
    make (448, 194);
    const auto key = view->currentKey (8.0f);
    // The cost grows with the square of the scale: 347648 + 356700 = 704348 at scale 1, and
    // √(22000000 / 704348) ≈ 5.59.
    EXPECT_NEAR (key.scale, 5.59f, 0.01f); // 4 × 448 × 194 + 5 × 410 × 174 pixels at scale 1
    EXPECT_EQ (key.requestedScale, 8.0f);
    // The static image alone uses about 10.9 million of the budget at this scale, so this is a
    // loose upper bound; the scale check above is the tight one.
    EXPECT_LE (4.0f * (float) key.pixelSize.x * (float) key.pixelSize.y, 22.0e6f * 1.01f);
}

TEST_F (ViewFixture, TheCentreWordSaysWhyThereAreNoDots)
{
    make (448, 194);
    EXPECT_EQ (view->centreWord(), "No signal"); // nothing heard yet
    play (0.5f);
    EXPECT_EQ (view->centreWord(), "");
    EXPECT_TRUE (view->showsDots());
    view->setModuleOff (true);
    // Switching off also resets the analysis to level 0, so this reason has to win over "No
    // signal".
    EXPECT_EQ (view->centreWord(), "Not processing");
    EXPECT_FALSE (view->showsDots());
    const auto box = view->centreWordBox();
    EXPECT_FLOAT_EQ (box.getCentreX(), view->geometry().plot.getCentreX());
    EXPECT_FLOAT_EQ (box.getHeight(), 20.0f);
}

TEST_F (ViewFixture, SwitchingTheModuleOffResetsOnceAndOnlyWhenSwitchingOff)
{
    make (448, 194);
    play (0.3f);
    // Without a level here the checks below would pass even if nothing were ever reset.
    ASSERT_GT (view->analysis().level(), 0.0f);
    // The module is already on, so this is no transition and the analysis keeps its level.
    view->setModuleOff (false);
    EXPECT_GT (view->analysis().level(), 0.0f);
    view->setModuleOff (true);
    EXPECT_EQ (view->analysis().level(), 0.0f);
    // A reset sets the silence count straight to 1000 rather than to 0, so the analysis starts out
    // as long silent.
    EXPECT_EQ (view->analysis().silentUpdates(), 1000);
    // One more update moves the count to 1001. A second reset would put it back to 1000, which is
    // how the last check tells the two apart.
    view->analysis().update();
    view->setModuleOff (true); // already off: no second reset
    EXPECT_EQ (view->analysis().silentUpdates(), 1001);
}

TEST_F (ViewFixture, TicksAskToRepaintOnlyWhatChanged)
{
    make (448, 194);
    view->update();
    EXPECT_TRUE (view->takeChangedArea().isEmpty()); // silent and unchanged

    play (0.3f);
    // Taking the area also clears it, so what play gathered does not count towards the next check.
    view->takeChangedArea();
    view->update(); // a new slice of noise arrives: the dots move
    juce::AudioBuffer<float> block (2, 1600);
    qb::test::fill (block, qb::test::noise (1600, 31, 0.3f));
    run (block);
    view->update();
    const auto dots = view->takeChangedArea();
    EXPECT_FALSE (dots.isEmpty());
    EXPECT_TRUE (view->getLocalBounds().contains (dots));
    // Moving dots ask for the whole plot, not just the pixels they cover, but leave out part of
    // the view's height.
    EXPECT_TRUE (dots.contains (view->geometry().plot.toNearestInt()));
    EXPECT_LT (dots.getHeight(), view->getHeight());

    view->setInputs ({1.3f, 120.0f, true, false}); // the walls move: everything
    EXPECT_EQ (view->takeChangedArea(), view->getLocalBounds());

    // No audio is run between these updates, so the dots have time to disappear.
    for (int i = 0; i < 12; ++i) // silence until the dots go
        view->update();
    // Drops the repaints of the fade itself; the two updates after it must ask for nothing.
    view->takeChangedArea();
    view->update();
    view->update();
    EXPECT_TRUE (view->takeChangedArea().isEmpty());
}

TEST_F (ViewFixture, PaintsDotsWithLiveSignalAtEveryScale)
{
    make (448, 194);
    play (0.5f);
    // The largest scale stays under the 5.59 cap that applies at this view size.
    for (const auto s : {1.0f, 2.0f, 5.0f})
    {
        SCOPED_TRACE (s);
        const auto image = paintAt (s);
        const auto plot = (view->geometry().plot * s).toNearestInt();
        EXPECT_GT (qb::test::countMarked (image, plot, theme.surface), 0);
        // Grid lines and walls mark the plot as well, so the count above cannot prove that dots
        // were drawn; their own dirty area can.
        EXPECT_FALSE (view->dots().dirtyArea().isEmpty());
    }
}
