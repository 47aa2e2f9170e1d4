// The echo display component: its static layer cache (what rebuilds it, the haze blend, the
// fall-back to direct drawing), the live-frame filter (what repaints), the intro on an injected
// clock, and the bypass dimming. Painted into images; pixel checks allow 6 per channel for the
// renderer's rounding.

#include "modules/delay/ui/DelayDisplay.h"
#include "modules/delay/ui/DisplayGeometry.h"
#include "modules/delay/ui/Palette.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/foundation/ui/RepaintProbe.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
using namespace qbdelay_m3;
using namespace qbdelay_m3::ui;
using View = DelayDisplay::View;

/** The panel's stand-in: a palette provider holding the display at its design size. */
struct Host : juce::Component, PaletteProvider
{
    // The palette step of the first test assigns this member and makes no call on the display, so
    // the display has to notice a new palette by itself at its next paint.
    Palette own = makePalette (qb::ui::Theme::forId (qb::ui::ThemeId::aqua));
    const Palette& palette() const override { return own; }
};

struct DisplayFixture : ::testing::Test
{
    // Declared before the display on purpose: members are destroyed in reverse order, so the child
    // goes while its parent still exists.
    Host host;
    DelayDisplay display;
    double nowMs = 1000.0;

    DisplayFixture()
    {
        host.setSize (736, 364);
        host.addAndMakeVisible (display);
        display.setBounds (0, 0, 736, 364);
        // The lambda reads the member at every call, so adding to nowMs is all a test needs to
        // move the display's time.
        display.setClock ([this] { return nowMs; });
        show (RawValues{});
    }

    /** Hands the display the preview and marks of `v` at 120 BPM over 8 beats, as the panel does. */
    void show (const RawValues& v, double span = 8.0)
    {
        // These are plain fields, set without a setter. The bypass flag is overwritten from `v`
        // each time, so a test that sets display.bypassed directly must do it after its last call
        // here. The readout, the view and the live frame are left as they were.
        display.values = v;
        display.preview = computePreview (v, 120.0, span);
        display.spaceMarks = spaceMarks (display.preview, v, 120.0);
        display.bypassed = v.bypass;
    }

    /** The display painted at `scale` physical pixels per unit. */
    juce::Image paint (float scale = 1.0f)
    {
        // The image grows with the scale (1104 x 546 at 1.5) so the whole display fits. The
        // transform on the graphics context is the only way the display learns the scale; its own
        // size in units stays the same.
        juce::Image image (juce::Image::ARGB, juce::roundToInt (736 * scale), juce::roundToInt (364 * scale),
                           true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        display.paintEntireComponent (g, false);
        return image;
    }

    static LiveFrame inputAt (float level)
    {
        LiveFrame f{};
        f.inputLevel = level;
        return f;
    }
};

bool closeTo (juce::Colour a, juce::Colour b)
{
    // The channels are 8-bit but are promoted to int before the subtraction, so a negative
    // difference is kept and abs gives the true distance. Alpha is not compared.
    return std::abs (a.getRed() - b.getRed()) <= 6 && std::abs (a.getGreen() - b.getGreen()) <= 6 &&
           std::abs (a.getBlue() - b.getBlue()) <= 6;
}
} // namespace

TEST_F (DisplayFixture, TheStaticLayerIsRebuiltExactlyWhenSizeScaleViewBypassSpanOrPaletteChange)
{
    paint();
    ASSERT_EQ (display.staticLayerBuilds(), 1);

    struct Step
    {
        const char* label;
        std::function<void()> change;
        float scale;
        bool rebuilds;
    };
    // The rows run in order on one display, each starting from the state and scale the row before
    // left. That is why the scale stays at 1.5 once changed: going back to 1.0 would itself cause
    // a rebuild. The bypass row also has to follow the span row, because show() resets the flag.
    const Step steps[] = {
        {"nothing changed", [] {}, 1.0f, false},
        {"new marks and readout",
         [this]
         {
             RawValues v;
             v.feedbackPct = 80.0f;
             show (v);
             display.readout = "1/4";
             display.repeatsCleared = true;
         },
         1.0f, false},
        {"a span change in Space", [this] { show (RawValues{}, 4.0); }, 1.0f, false},
        {"pixel scale", [] {}, 1.5f, true},
        {"same scale again", [] {}, 1.5f, false},
        {"size", [this] { display.setSize (700, 364); }, 1.5f, true},
        {"view", [this] { display.setView (View::Timeline); }, 1.5f, true},
        {"span in the Timeline", [this] { show (RawValues{}, 16.0); }, 1.5f, true},
        {"bypass", [this] { display.bypassed = true; }, 1.5f, true},
        {"palette", [this] { host.own = makePalette (qb::ui::Theme::forId (qb::ui::ThemeId::amber, true)); },
         1.5f, true},
        {"nothing changed again", [] {}, 1.5f, false},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.label);
        const auto before = display.staticLayerBuilds();
        step.change();
        paint (step.scale);
        EXPECT_EQ (display.staticLayerBuilds() - before, step.rebuilds ? 1 : 0);
    }
}

TEST_F (DisplayFixture, TheSpaceHazeBlendsOnlyForAudibleInputAndOnlyOnANewWeight)
{
    // Pure rules first: the weight is round(level × 256), halves to even, at most 256.
    const std::pair<float, int> weights[] = {{0.002f, 1},
                                             {0.001f, 0},
                                             {0.5f / 256.0f, 0},
                                             {0.5f, 128},
                                             {3.0f, 256},
                                             {-1.0f, 0},
                                             {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& [level, weight] : weights)
        EXPECT_EQ (hazeBlendWeight (level), weight) << level;
    const std::uint8_t a[] = {10, 250, 0, 255};
    const std::uint8_t b[] = {250, 10, 0, 255};
    std::uint8_t out[4];
    blendBytes (a, b, out, 4, 128);
    EXPECT_EQ (out[0], 130);
    EXPECT_EQ (out[1], 130);
    // One step of 256 between 10 and 250 is 240 / 256 = 0.94, so the exact results are 10.94 and
    // 249.06. Expecting 11 and 249 pins rounding to the nearest in both directions; plain
    // truncation of the step would leave the first byte at 10.
    blendBytes (a, b, out, 4, 1);
    EXPECT_EQ (out[0], 11);
    EXPECT_EQ (out[1], 249) << "the shift is arithmetic";
    EXPECT_EQ (out[3], 255);

    struct Step
    {
        float level;
        int blends;
        int weight;
    };
    // The blends column is a running total, not a count per row: 0.002 makes the first and 0.5 the
    // second. The last row still expects 2 because weight 128 was held through the silence. A
    // weight of -1 means no blend is held.
    const Step steps[] = {
        {0.001f, 0, -1},                 // below one step: the unblended layer
        {0.002f, 1, 1},  {0.002f, 1, 1}, // same weight: the blended image is reused
        {0.5f, 2, 128},  {0.0f, 2, 128}, // silence draws the unblended layer, keeping the blend
        {0.5f, 2, 128},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.level);
        // Through silence: a step within 1/255 of the held level would not be taken.
        display.setLive (LiveFrame{});
        display.setLive (inputAt (step.level));
        paint();
        EXPECT_EQ (display.hazeBlends(), step.blends);
        EXPECT_EQ (display.heldBlendWeight(), step.weight);
    }

    display.setView (View::Timeline);
    display.setLive (inputAt (0.8f));
    paint();
    EXPECT_EQ (display.hazeBlends(), 2) << "the Timeline has no haze";
    // The held blend was made for the Space layer, so it must not survive the switch: the weight
    // returns to -1 while the total stays at 2.
    EXPECT_EQ (display.heldBlendWeight(), -1);
}

TEST_F (DisplayFixture, TheTimelineDrawsTheRepeatsGlowsOnceUntilThePreviewMovesThem)
{
    display.setView (View::Timeline);
    auto image = paint();
    EXPECT_EQ (display.glowLayerBuilds(), 1);
    // Repeat 1 sits at x 128 on the left lane (y 96..140): its glow lights the floor beside it.
    EXPECT_GT (qb::test::colourDistance (image.getPixelAt (135, 108), image.getPixelAt (160, 108)), 10);

    struct Step
    {
        const char* label;
        std::function<void()> change;
        float scale;
        int builds;
    };
    // Builds are running totals again. The bypass row renews the static layer, as the first test
    // shows, yet the glow count stays at 3 because glows drawn directly need no layer.
    const Step steps[] = {
        {"live echoes", [this] { display.setLive (inputAt (0.7f)); }, 1.0f, 1},
        {"readout", [this] { display.readout = "1/4"; }, 1.0f, 1},
        {"motion moves the Tape repeats",
         [this]
         {
             RawValues v;
             v.motionPct = 80.0f;
             show (v);
         },
         1.0f, 2},
        {"a new static layer", [] {}, 1.5f, 3},
        {"bypassed: drawn directly", [this] { display.bypassed = true; }, 1.5f, 3},
        {"Space has no repeat glows",
         [this]
         {
             display.bypassed = false;
             display.setView (View::Space);
         },
         1.5f, 3},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.label);
        step.change();
        paint (step.scale);
        EXPECT_EQ (display.glowLayerBuilds(), step.builds);
    }
}

TEST_F (DisplayFixture, AScaleOutsideZeroToEightOrAnEmptyDisplayIsDrawnDirectly)
{
    const auto layerAt = [this] (float scale)
    {
        // Eight pixels square is enough, since only the returned flag and the build count are
        // checked, never the picture.
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        return display.drawStaticLayer (g, 0.5f);
    };
    // At the full design size, scale 8 would need a layer of 5888 x 2912 pixels; here it needs 736
    // x 368.
    display.setSize (92, 46); // an eighth: the layer at scale 8 is the size of one at scale 1
    EXPECT_TRUE (layerAt (8.0f));
    const auto builds = display.staticLayerBuilds();
    // NaN fails every comparison, so a check that only rejects values below or above the limits
    // would let it through. The range has to be tested as a condition for accepting the scale.
    for (const auto scale : {9.0f, 0.0f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_FALSE (layerAt (scale)) << scale;
    display.setSize (0, 364);
    EXPECT_FALSE (layerAt (1.0f));
    EXPECT_EQ (display.staticLayerBuilds(), builds);

    // A whole paint at a scale the cache refuses still draws the picture.
    display.setSize (736, 364);
    juce::Image image (juce::Image::ARGB, 200, 200, true);
    {
        // The inner block ends the graphics context before the pixels are read. At scale 9 the
        // image covers only about 22 x 22 units of the top left corner, and 30000 is three
        // quarters of its 40000 pixels.
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (9.0f));
        display.paintEntireComponent (g, false);
    }
    EXPECT_GT (qb::test::countInked (image, image.getBounds()), 30000);
    EXPECT_EQ (display.staticLayerBuilds(), builds);
}

TEST_F (DisplayFixture, OnlyFramesThatChangeThePictureRepaint)
{
    auto& repaints = qb::test::recordRepaints (display);
    // The log is cleared first, so the result counts this one frame. The display is not reset, so
    // each call is judged against what the earlier calls left and the order of the expectations
    // matters.
    const auto repaintsOf = [&] (const LiveFrame& f)
    {
        repaints.clear();
        display.setLive (f);
        return repaints.count();
    };

    LiveFrame quietSpace{};
    quietSpace.inputHalo = 0.3f; // the Space view does not draw the lane activity
    EXPECT_EQ (repaintsOf (LiveFrame{}), 0);
    EXPECT_EQ (repaintsOf (quietSpace), 0) << "two frames with nothing visible";
    EXPECT_FLOAT_EQ (display.liveFrame().inputHalo, 0.3f) << "stored all the same";

    LiveFrame one{};
    one.onsetEchoes[0] = {0, 1, 1.0, 0.5f, 0.2f};
    one.onsetEchoCount = 1;
    EXPECT_EQ (repaintsOf (one), 1);
    // An ignored frame must not become the new reference. The first drift of 0.9/255 is dropped,
    // and another 0.5/255 makes 1.4/255 from the frame still held, which repaints. Comparing with
    // the latest frame instead would see 0.5/255 and let a slow change go undrawn forever.
    auto drift = one;
    drift.onsetEchoes[0].strength += 0.9f / 255.0f;
    drift.onsetEchoes[0].age += 0.9f / 255.0f;
    EXPECT_EQ (repaintsOf (drift), 0) << "within 1/255";
    drift.onsetEchoes[0].strength += 0.5f / 255.0f;
    EXPECT_EQ (repaintsOf (drift), 1) << "past 1/255 of the held frame";
    auto two = drift;
    two.onsetEchoes[1] = {1, 1, 1.0, 0.001f, 0.9f};
    two.onsetEchoCount = 2;
    EXPECT_EQ (repaintsOf (two), 1) << "one mark more";
    auto other = two;
    // Only the index differs here, so a mark's identity is compared exactly and has no tolerance.
    other.onsetEchoes[1].index = 2;
    EXPECT_EQ (repaintsOf (other), 1) << "another mark";
    auto echo = other;
    echo.levelEchoes[0] = {0, 3, 0.4f};
    echo.levelEchoCount = 1;
    EXPECT_EQ (repaintsOf (echo), 1);
    // An empty frame costs nothing after another empty one, but here it needs one repaint to erase
    // the marks still on screen.
    EXPECT_EQ (repaintsOf (LiveFrame{}), 1) << "everything stopped";
}

TEST_F (DisplayFixture, TheLanesShowTheNewestActivityAfterAViewSwitch)
{
    display.setView (View::Timeline);
    LiveFrame f{};
    f.inputHalo = 0.3f;
    display.setLive (f);
    f.inputHalo = 0.303f; // within 1/255: not shown
    display.setLive (f);
    EXPECT_FLOAT_EQ (display.liveFrame().inputHalo, 0.3f);
    // The dropped 0.303 has to be remembered apart from the held frame, since the switch brings it
    // forward without another setLive.
    display.setView (View::Space);
    EXPECT_FLOAT_EQ (display.liveFrame().inputHalo, 0.303f);

    // In Space an unchanged frame still hands over its activity.
    f.inputLevel = 0.5f;
    display.setLive (f);
    // A change of 0.02 is well past 1/255 (about 0.004), but Space does not draw this value, so it
    // is stored without counting as a change of the picture.
    f.inputHalo = 0.32f;
    display.setLive (f);
    EXPECT_FLOAT_EQ (display.liveFrame().inputHalo, 0.32f);
}

TEST_F (DisplayFixture, TheIntroFadesRepeatsInOneByOneHidesLiveActivityAndEndsOnTheFirstPaintAt600Ms)
{
    for (int n = 1; n <= 12; ++n)
    {
        // Repeat 1 starts at 50 ms and repeat 8 at 400 ms; repeats 9 to 12 share that 400 ms. With
        // a fade of 200 ms the last ones are full at 600 ms, exactly when the intro ends, however
        // many repeats there are.
        const auto start = 50.0 * std::min (n, 8);
        EXPECT_FLOAT_EQ (introRepeatOpacity (start, n), 0.0f) << n;
        EXPECT_GT (introRepeatOpacity (start + 1.0, n), 0.0f) << n;
        EXPECT_FLOAT_EQ (introRepeatOpacity (start + 200.0, n), 1.0f) << n;
    }
    EXPECT_FLOAT_EQ (introEntryOpacity (0.0), 0.0f);
    EXPECT_FLOAT_EQ (introEntryOpacity (100.0), 0.5f);
    EXPECT_FLOAT_EQ (introEntryOpacity (200.0), 1.0f);

    // Timeline, Mono: the dry hit covers x 41..47, y 149..201; (30, 160) is background only.
    RawValues mono;
    mono.stereoMode = 0;
    show (mono);
    display.setView (View::Timeline);
    display.startIntro();
    EXPECT_TRUE (display.isIntroActive());
    EXPECT_TRUE (display.hasIntroDriver());
    auto image = paint();
    EXPECT_TRUE (closeTo (image.getPixelAt (46, 160), image.getPixelAt (30, 160))) << "nothing yet at 0 ms";

    // Space: live input during the intro is hidden, so the haze does not follow it.
    display.setView (View::Space);
    display.setLive (inputAt (0.5f));
    nowMs += 599.0;
    paint();
    EXPECT_TRUE (display.isIntroActive());
    EXPECT_TRUE (display.hasIntroDriver());
    EXPECT_EQ (display.hazeBlends(), 0);

    // This reaches exactly 600 ms, so the end is inclusive. The paint that finds the time up also
    // drops the driver and already draws the live frame stored during the intro, with no new
    // setLive.
    nowMs += 1.0;
    paint();
    EXPECT_FALSE (display.isIntroActive());
    EXPECT_FALSE (display.hasIntroDriver());
    EXPECT_EQ (display.hazeBlends(), 1) << "live again";

    display.setView (View::Timeline);
    image = paint();
    EXPECT_EQ (image.getPixelAt (44, 160), juce::Colours::white);
}

TEST_F (DisplayFixture, BypassDimsThePictureTo40Percent)
{
    RawValues mono;
    mono.stereoMode = 0;
    show (mono);
    display.setView (View::Timeline);
    // Sampled before bypass and beside the dry hit, this is the undimmed floor. The expected
    // colour is 60 percent of it plus 40 percent white: a channel of 20 would become 20 + 0.4 x
    // 235 = 114.
    const auto background = paint().getPixelAt (30, 175);
    display.bypassed = true;
    const auto dimmed = paint().getPixelAt (44, 175);
    const auto expected = background.interpolatedWith (juce::Colours::white, 0.4f);
    EXPECT_TRUE (closeTo (dimmed, expected))
        << dimmed.toDisplayString (true) << " vs " << expected.toDisplayString (true);
}

TEST_F (DisplayFixture, PaintsEveryViewAndStateInsideItsBounds)
{
    RawValues v;
    v.stereoMode = 1;
    v.lrOffsetPct = 20.0f;
    v.widthPct = 150.0f;
    v.duckPct = 100.0f;
    v.drivePct = 80.0f;
    v.voice = 2;
    show (v);
    display.readout = "1/4";
    display.repeatsCleared = true;
    LiveFrame f = inputAt (1.0f);
    f.inputHalo = 0.5f;
    for (int i = 0; i < kMaxLiveEchoes; ++i)
    {
        // The pairs run (0, 1), (1, 1), (0, 2), (1, 2) and so on, so no two echoes share an
        // identity while both arrays are filled to capacity.
        f.onsetEchoes[(size_t) i] = {i % 2, i / 2 + 1, 1.0, 1.0f, 0.1f};
        f.levelEchoes[(size_t) i] = {i % 2, i / 2 + 1, 1.0f};
    }
    f.onsetEchoCount = f.levelEchoCount = kMaxLiveEchoes;
    display.setLive (f);

    for (const auto view : {View::Timeline, View::Space})
        for (const auto bypassed : {false, true})
        {
            SCOPED_TRACE ((int) view * 2 + (bypassed ? 1 : 0));
            display.setView (view);
            display.bypassed = bypassed;
            // Painted in a larger image: nothing lands outside the display's own area.
            juce::Image image (juce::Image::ARGB, 800, 420, true);
            {
                juce::Graphics g (image);
                // With this origin the display covers x 20 to 756 and y 20 to 384, and the four
                // strips checked below are the margins around it.
                g.setOrigin (20, 20);
                display.paintEntireComponent (g, false);
            }
            EXPECT_EQ (qb::test::countInked (image, {0, 0, 800, 20}), 0);
            EXPECT_EQ (qb::test::countInked (image, {0, 384, 800, 36}), 0);
            EXPECT_EQ (qb::test::countInked (image, {0, 0, 20, 420}), 0);
            EXPECT_EQ (qb::test::countInked (image, {756, 0, 44, 420}), 0);
            // Without this check a display that painted nothing at all would pass the four empty
            // margins.
            EXPECT_GT (qb::test::countMarked (image, {40, 80, 700, 240}, host.own.washStrong, 120), 200);
        }
}
