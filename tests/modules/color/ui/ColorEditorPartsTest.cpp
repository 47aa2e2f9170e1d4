// The Color editor's parts that need no editor: the layout at the worked sizes, the texts and
// the style rule, the preset stepping, the knob's activity arc, the glow's motion, the display
// feed's staleness rule and the ribbon's geometry.

#include "foundation/ui/KnobLookAndFeel.h"
#include "foundation/ui/MacModifiers.h"
#include "foundation/ui/StudioGlassLookAndFeel.h"
#include "modules/color/ColorEngine.h"
#include "modules/color/ParameterLayout.h"
#include "modules/color/ui/ColorDisplayFeed.h"
#include "modules/color/ui/ColorEditorLayout.h"
#include "modules/color/ui/ColorEditorText.h"
#include "modules/color/ui/ColorGlowMotion.h"
#include "modules/color/ui/ColorKnobLookAndFeel.h"
#include "modules/color/ui/ColorPresets.h"
#include "modules/color/ui/ColorRibbon.h"
#include "tests/foundation/ui/PaintProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace qb::color;
using juce::Rectangle;

namespace
{
// Non-finite inputs for the style, glow, arc and feed checks below; each is expected to be ignored
// or to fall back to a neutral result.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Expected width of a toggle: the measured text width rounded up to a whole pixel, but at least
// `floor`. It is measured at run time because text width depends on the font in use. A measured
// 65.2 gives 66; 31.5 with a floor of 40 gives 40.
int pill (const char* text, int h, int floor)
{
    return std::max ((int) std::ceil (qb::ui::StudioGlassLookAndFeel::togglePillWidth (text, (float) h)),
                     floor);
}
} // namespace

TEST (ColorEditorLayout, PlacesEveryPartAtTheThreeSizes)
{
    struct Row
    {
        int w, h;
        Rectangle<int> ribbon;
        // `c` is the ribbon's centre line in editor pixels, the ribbon's top plus its geometry's
        // own centre: 80 + 105 = 185 in the first row. `A` is the Drive knob's span, from which
        // the knob (142 + 22 = 164) and its backdrop (142 + 20 = 162) follow; the backdrop is
        // centred on `c`.
        int c, A;
        Rectangle<int> bypass, utilities, preamp, tube, tape, driveKnob, driveCaption, backdrop;
        // Column positions count from the ribbon's left edge, so the checks add 16. The five
        // columns share 768 px by truncating boundaries 153.6 px apart to 0, 153, 307, 460 and
        // 614. The widths therefore vary between 153 and 154 but still add up to 768, with no gap
        // and no overlap.
        int columnX[5], columnW[5];
        // These heights hang together. In the first row the caption starts at 293 and ends at 312,
        // where the dynamics button begins; the knob starts at 333, and the range text 7 px under
        // the knob's end, 333 + 93 + 7 = 433. The cut filters sit 77 px below `c`, 185 + 77 = 262.
        int knobY, knobH, captionY, rangeY, dynamicsCentre, dynamicsY, lowCutX, highCutX, cutY;
        Rectangle<int> utilLeft, utilRight, inputSlider, compensate, status;
    } rows[] = {
        {800,
         480,
         {16, 80, 768, 205},
         185,
         142,
         {622, 7, 76, 26},
         {705, 7, 79, 26},
         {16, 42, 256, 29},
         {272, 42, 256, 29},
         {528, 42, 256, 29},
         {318, 114, 164, 164},
         {365, 92, 70, 19},
         {319, 104, 162, 162},
         {0, 153, 307, 460, 614},
         {153, 154, 153, 154, 154},
         333,
         93,
         293,
         433,
         246,
         312,
         96,
         496,
         262,
         {42, 135, 254, 68}, // the Utilities halves stop 7 px short of the ribbon's meters
         {504, 135, 254, 68},
         {84, 139, 206, 28},
         {510, 141, 174, 24},
         {16, 455, 768, 22}},
        {1100,
         600,
         {16, 80, 1068, 305},
         235,
         142,
         {922, 7, 76, 26},
         {1005, 7, 79, 26},
         {16, 42, 356, 29},
         {372, 42, 356, 29},
         {728, 42, 356, 29},
         {468, 164, 164, 164},
         {515, 142, 70, 19},
         {469, 154, 162, 162},
         {0, 213, 427, 640, 854},
         {213, 214, 213, 214, 214},
         433,
         113,
         393,
         553,
         336,
         412,
         246,
         646,
         312,
         {42, 185, 404, 68},
         {654, 185, 404, 68},
         {84, 189, 356, 28},
         {660, 191, 174, 24},
         {16, 575, 1068, 22}},
        {1300,
         720,
         {16, 80, 1268, 425},
         295,
         142,
         {1122, 7, 76, 26},
         {1205, 7, 79, 26},
         {16, 42, 422, 29},
         {438, 42, 423, 29},
         {861, 42, 423, 29},
         {568, 224, 164, 164},
         {615, 202, 70, 19},
         {569, 214, 162, 162},
         {0, 253, 507, 760, 1014},
         {253, 254, 253, 254, 254},
         553,
         113,
         513,
         673,
         396,
         532,
         346,
         746,
         372,
         {42, 245, 504, 68},
         {754, 245, 504, 68},
         {84, 249, 456, 28},
         {760, 251, 174, 24},
         {16, 695, 1268, 22}},
    };

    // The button's text switches between On and Off, so the expected width is that of the wider
    // text and holds in both states.
    const int H = std::max (pill ("On", 19, 40), pill ("Off", 19, 40));
    // The floors 65 and 92 are the narrowest these toggles may be; a wider font pushes the
    // neighbouring slider or readout along, as the sums below show.
    const int L = pill ("Low Cut", 24, 65), M = pill ("High Cut", 24, 65), G = pill ("Auto Gain", 24, 92);

    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.w) + " x " + juce::String (r.h));
        const auto l = layoutColorEditor (r.w, r.h);
        // The left end of the top row is the same at each of the three sizes. The stepper buttons
        // touch the preset box (16 + 26 = 42, 42 + 166 = 208), and the A/B strip follows after a
        // 10 px gap.
        EXPECT_EQ (l.previous, Rectangle<int> (16, 7, 26, 26));
        EXPECT_EQ (l.presetBox, Rectangle<int> (42, 7, 166, 26));
        EXPECT_EQ (l.next, Rectangle<int> (208, 7, 26, 26));
        EXPECT_EQ (l.abStrip, Rectangle<int> (244, 7, 146, 26));
        EXPECT_EQ (l.bypass, r.bypass);
        EXPECT_EQ (l.utilities, r.utilities);
        EXPECT_EQ (l.preamp, r.preamp);
        EXPECT_EQ (l.tube, r.tube);
        EXPECT_EQ (l.tape, r.tape);
        EXPECT_EQ (l.ribbon, r.ribbon);
        EXPECT_EQ (l.ribbonCentreY, r.c);
        EXPECT_EQ (l.knobSpan, r.A);
        EXPECT_EQ (l.driveKnob, r.driveKnob);
        EXPECT_EQ (l.driveCaption, r.driveCaption);
        EXPECT_EQ (l.driveBackdrop, r.backdrop);
        for (int i = 0; i < 5; ++i)
        {
            // A column knob is its column less 24 px, held between 100 and 148. A 153 px column
            // gives 129, and a 213 px one would give 189 and is held at 148. The 100 px case
            // applies to columns under 124 px, which these three sizes do not have.
            const auto w = r.columnW[i];
            const auto s = w < 124 ? 100 : std::min (w - 24, 148);
            EXPECT_EQ (l.captions[(size_t) i], Rectangle<int> (r.columnX[i] + 16, r.captionY, w, 19)) << i;
            // The knob is centred in its column with integer division: for 153 px, (153 - 129) / 2
            // = 12, so the first knob starts at x 28.
            EXPECT_EQ (l.knobs[(size_t) i],
                       Rectangle<int> (r.columnX[i] + (w - s) / 2 + 16, r.knobY, s, r.knobH))
                << i;
            // The range text is inset 3 px on both sides of its column, hence 16 + 3 = 19 and a
            // width of w - 6.
            EXPECT_EQ (l.rangeLabels[(size_t) i], Rectangle<int> (r.columnX[i] + 19, r.rangeY, w - 6, 16))
                << i;
        }
        EXPECT_EQ (l.dynamicsOn, Rectangle<int> (r.dynamicsCentre - H / 2, r.dynamicsY, H, 19));
        EXPECT_EQ (l.lowCutToggle, Rectangle<int> (r.lowCutX, r.cutY, L, 24));
        // Toggle, 8 px gap and slider always fill 208 px together, so a wider toggle shortens its
        // slider and the row's end stays put. With L = 65 the slider starts at 96 + 73 = 169 and
        // is 135 wide. It is 4 px taller than the toggle and starts 2 px higher, which keeps both
        // on one centre line.
        EXPECT_EQ (l.lowCutSlider, Rectangle<int> (r.lowCutX + 8 + L, r.cutY - 2, 200 - L, 28));
        EXPECT_EQ (l.highCutToggle, Rectangle<int> (r.highCutX, r.cutY, M, 24));
        EXPECT_EQ (l.highCutSlider, Rectangle<int> (r.highCutX + 8 + M, r.cutY - 2, 200 - M, 28));
        EXPECT_EQ (l.utilitiesLeft, r.utilLeft);
        EXPECT_EQ (l.utilitiesRight, r.utilRight);
        EXPECT_EQ (l.inputSlider, r.inputSlider);
        EXPECT_EQ (l.compensate, r.compensate);
        EXPECT_EQ (l.autoGain, Rectangle<int> (r.w / 2 + 110, r.c - 12, G, 24));
        // The readout follows 8 px after the toggle: 110 + G + 8 = G + 118 from the middle of the
        // editor.
        EXPECT_EQ (l.autoGainReadout, Rectangle<int> (r.w / 2 + G + 118, r.c - 12, 70, 24));
        EXPECT_EQ (l.status, r.status);
    }
    EXPECT_GE (H, 40);
    EXPECT_GE (L, 65);
    EXPECT_GE (G, 92);
}

TEST (ColorEditorLayout, BelowTheBaseHeightTheKnobsKeepTheirHeightAndASmallRibbonGivesASmallDriveKnob)
{
    // At a height of 420 the ribbon gives way, not the knobs: it gets the height less 275, so 145
    // instead of 205, while the knobs keep the 93 px they have at 480.
    const auto short_ = layoutColorEditor (800, 420);
    for (const auto& knob : short_.knobs)
        EXPECT_EQ (knob.getHeight(), 93);
    EXPECT_EQ (short_.ribbon.getHeight(), 420 - 275);
    EXPECT_EQ (short_.knobSpan, 88); // a 145 px ribbon
    EXPECT_EQ (short_.driveKnob.getWidth(), 110);

    // The rows sit on both sides of each limit. In between, the span is the ribbon height less 60
    // (150 gives 90, 201 gives 141); up to 148 it stays at 88, and from 202 on at 142.
    struct Row
    {
        int ribbonHeight, span;
    } spans[] = {{147, 88}, {148, 88}, {150, 90}, {201, 141}, {202, 142}, {425, 142}};
    for (const auto& r : spans)
        EXPECT_EQ (driveKnobSpan (r.ribbonHeight), r.span) << r.ribbonHeight;

    // A 10 px height less 275 would make the ribbon's height -265, so the layout has to stop at
    // zero instead of passing on negative sizes.
    const auto tiny = layoutColorEditor (10, 10); // nothing negative
    for (const auto& rect : {tiny.previous, tiny.presetBox, tiny.abStrip, tiny.ribbon, tiny.lowCutSlider,
                             tiny.utilitiesLeft, tiny.inputSlider, tiny.status})
        EXPECT_TRUE (rect.getWidth() >= 0 && rect.getHeight() >= 0);
}

TEST (ColorEditorText, ValueTextsAndStyleRule)
{
    EXPECT_EQ (editor_text::highCutText (20000.0), "20.0 kHz");
    EXPECT_EQ (editor_text::lowCutText (20.0), "20 Hz");

    // The engine's rule: truncated within 0..2, anything else Preamp.
    struct Style
    {
        // 1.9 shows truncation rather than rounding. NaN and infinity must be sorted out before
        // the conversion, because converting them to int is undefined in C++.
        float raw;
        int index;
    } styles[] = {{0.0f, 0}, {1.0f, 1}, {1.9f, 1}, {2.0f, 2}, {3.0f, 0}, {-0.5f, 0}, {kNaN, 0}, {kInf, 0}};
    for (const auto& s : styles)
        EXPECT_EQ (editor_text::styleIndexFor (s.raw), s.index) << s.raw;

    const auto gap = juce::String::repeatedString (" ", 25);
    EXPECT_EQ (editor_text::statusText (0, false, 0.0f),
               "PREAMP  /  Density and edge" + gap + "Dynamics Off");
    // The sign picks the word and the amount is shown in percent: -0.2 reads Soften -20. Zero
    // counts as Preserve, and with dynamics off no amount is shown, as the check above has it.
    EXPECT_EQ (editor_text::statusText (0, true, -0.2f),
               "PREAMP  /  Density and edge" + gap + "Dynamics Soften -20");
    EXPECT_EQ (editor_text::statusText (1, true, 0.35f),
               "TUBE  /  Rounded weight" + gap + "Dynamics Preserve 35");
    EXPECT_EQ (editor_text::statusText (2, true, 0.0f),
               "TAPE  /  Magnetic character" + gap + "Dynamics Preserve 0");

    EXPECT_EQ (editor_text::characterRangeText (0),
               "Open" + juce::String::repeatedString (" ", 16) + "Rounded");
    EXPECT_EQ (editor_text::characterRangeText (1),
               "Clear" + juce::String::repeatedString (" ", 23) + "Rich");
    EXPECT_EQ (editor_text::characterRangeText (2), "Firm" + juce::String::repeatedString (" ", 24) + "Soft");

    // The descriptions; the sliders add the shared gestures (the editors' gesture table checks them).
    EXPECT_EQ (editor_text::sliderTooltip ("DRIVE", true),
               "Drive. Drag vertically; Shift for fine adjustment.");
    // The flag chooses between vertical and horizontal drag. A name in capitals such as DRIVE is
    // written as Drive, while a mixed-case name stays as it is.
    EXPECT_EQ (editor_text::sliderTooltip ("Low Cut frequency", false),
               "Low Cut frequency. Drag horizontally; Shift for fine adjustment.");
    EXPECT_TRUE (editor_text::dynamicsTooltip().endsWith (" Shift for fine adjustment."));
    // A small negative gain that rounds to zero must lose its minus sign, or the readout would say
    // -0.0 dB.
    EXPECT_EQ (editor_text::dynamicsGainText (-0.01f), "Dynamics 0.0 dB");
    EXPECT_EQ (editor_text::decibelText (-1.26f), "-1.3 dB");
}

TEST (ColorPresets, StepsThroughTheEightAndWraps)
{
    // The list counts from 0 but the ids count from 1, so id 8 is names()[7]. Id 0 is left free
    // for no preset chosen.
    EXPECT_EQ (presets::names().size(), 8);
    EXPECT_EQ (presets::names()[0], "Gentle Preamp");
    EXPECT_EQ (presets::names()[7], "Tape Push");

    struct Row
    {
        // From 0, no preset, stepping back lands on the last one and stepping on lands on the
        // first, just as wrapping from 1 and 8 does.
        int from, previous, next;
    } rows[] = {{0, 8, 1}, {1, 8, 2}, {2, 1, 3}, {8, 7, 1}};
    for (const auto& r : rows)
    {
        EXPECT_EQ (presets::previousId (r.from), r.previous) << r.from;
        EXPECT_EQ (presets::nextId (r.from), r.next) << r.from;
    }
}

//==============================================================================
namespace
{
// Both looks paint the same slider in the same theme, so a difference between two images comes
// from the look or from what the test set on the slider. `theme` has to stay declared before the
// two looks, since members are initialised in that order.
struct KnobArcFixture : ::testing::Test
{
    qb::ui::Theme theme = qb::ui::Theme::forId (qb::ui::ThemeId::aqua);
    ColorKnobLookAndFeel color{theme};
    qb::ui::KnobLookAndFeel base{theme};
    juce::Slider knob{juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox};

    // The position is handed straight to the look, so the slider's value plays no part; the slider
    // supplies its rotary angles, its enabled state and the activity property.
    juce::Image draw (juce::LookAndFeel& look, float pos)
    {
        knob.setSize (120, 120);
        const auto p = knob.getRotaryParameters();
        return qb::test::paintInto (120, 120,
                                    [&] (juce::Graphics& g) {
                                        look.drawRotarySlider (g, 0, 0, 120, 120, pos, p.startAngleRadians,
                                                               p.endAngleRadians, knob);
                                    });
    }
};
} // namespace

TEST_F (KnobArcFixture, DrawsTheBaseKnobUnlessAnEnabledKnobAboveItsMinimumCarriesActivity)
{
    const auto plain = draw (base, 0.6f);
    EXPECT_FALSE (qb::test::differ (draw (color, 0.6f), plain)); // no property: exactly the base

    knob.getProperties().set (kColorActivityProperty, 0.9);
    const auto full = draw (color, 0.6f);
    EXPECT_TRUE (qb::test::differ (full, plain));
    knob.getProperties().set (kColorActivityProperty, 1.0);
    EXPECT_FALSE (qb::test::differ (draw (color, 0.6f), full)); // 1.12 × 0.9 is already the full arc
    // 1.12 × 0.3 is about 0.34, so this arc is shorter than the full one.
    knob.getProperties().set (kColorActivityProperty, 0.3);
    EXPECT_TRUE (qb::test::differ (draw (color, 0.6f), full));

    // Non-finite activity and activity too small to see must leave the base drawing untouched to
    // the pixel, not draw an arc of no length.
    for (const double activity : {(double) kNaN, (double) kInf, 0.0, 0.0005})
    {
        knob.getProperties().set (kColorActivityProperty, activity);
        EXPECT_FALSE (qb::test::differ (draw (color, 0.6f), plain)) << activity;
    }

    knob.getProperties().set (kColorActivityProperty, 0.9);
    EXPECT_FALSE (qb::test::differ (draw (color, 0.0f), draw (base, 0.0f))); // at its minimum
    // The base is painted again here because `plain` was made while the knob was enabled, and the
    // comparison needs both images in the same state.
    knob.setEnabled (false);
    EXPECT_FALSE (qb::test::differ (draw (color, 0.6f), draw (base, 0.6f)));

    // The same factor of 1.12 without the limit coming into play: 1.12 × 0.5 = 0.56.
    EXPECT_FLOAT_EQ (ColorKnobLookAndFeel::glowStrength (0.5f, 0.5f, true), 0.56f);
}

//==============================================================================
TEST (ColorGlowMotion, FollowsGatedActivityAndDropsAtOnceWhenOffSuppressedOrDry)
{
    // The arguments are activity, whether the values are live, and the signal level. The level
    // acts as a gate that opens between about -60 and -42 dBFS, so activity reported during near
    // silence gives no glow.
    EXPECT_DOUBLE_EQ (ColorGlowMotion::target (1.0f, true, 1.0f), 1.0);
    EXPECT_DOUBLE_EQ (ColorGlowMotion::target (0.5f, true, 0.0009f), 0.0); // under −60 dBFS: closed
    EXPECT_DOUBLE_EQ (ColorGlowMotion::target (0.5f, false, 1.0f), 0.0);   // stale
    EXPECT_DOUBLE_EQ (ColorGlowMotion::target (kNaN, true, 1.0f), 0.0);
    EXPECT_DOUBLE_EQ (ColorGlowMotion::target (-0.1f, true, 1.0f), 0.0);
    EXPECT_NEAR (ColorGlowMotion::target (1.0f, true, 0.0079f), 1.0, 1e-3); // −42 dBFS: fully open

    ColorGlowMotion m;
    // One second of updates at 60 Hz with full activity. The level of 0.5, about -6 dBFS, holds
    // the gate open, so just the rise times shape the result.
    for (int i = 0; i < 60; ++i)
        m.update (1.0f, 1.0 / 60.0, true, false, 1.0f, true, 0.5f);
    EXPECT_GT (m.knobActivity, 0.99); // fastest rise
    EXPECT_GT (m.glowIntensity, m.glowSpread);

    // A copy of the lit state, used as the reference for the next checks and as the starting point
    // for each row of `offs`.
    const auto held = m;
    m.update (1.0f, 0.0, true, false, 1.0f, true, 0.5f);
    m.update (1.0f, kNaN, true, false, 1.0f, true, 0.5f);
    EXPECT_EQ (m.glowIntensity, held.glowIntensity); // no time, no move

    m.update (0.0f, 1.0 / 60.0, true, false, 1.0f, true, 0.5f);
    EXPECT_LT (m.knobActivity, held.knobActivity);
    EXPECT_GT (m.knobActivity, 0.0);                     // falls with its fall time
    // The comparison with zero is exact, so a fade that merely comes close to zero would fail.
    m.update (0.0f, 1e9, true, false, 1.0f, true, 0.5f); // a long pause counts as 30 s
    EXPECT_EQ (m.glowSpread, 0.0);

    // Each row starts fully lit and gets a single update that still asks for full activity, so the
    // zero has to come from the row's own condition and not from a fade.
    struct Off
    {
        const char* label;
        bool animate, suppressed;
        float mix;
    } offs[] = {{"animation off", false, false, 1.0f},
                {"bypassed or display off", true, true, 1.0f},
                {"dry", true, false, 0.0f},
                {"mix not a number", true, false, kNaN}};
    for (const auto& off : offs)
    {
        ColorGlowMotion lit = held;
        lit.update (1.0f, 1.0 / 60.0, off.animate, off.suppressed, off.mix, true, 0.5f);
        EXPECT_EQ (lit.glowIntensity + lit.glowSpread + lit.knobActivity, 0.0) << off.label;
    }
}

//==============================================================================
TEST (ColorDisplayFeed, ValuesGoStaleAfterTwoBlocksOrATenthOfASecond)
{
    // The limit is the longer of two blocks and 0.1 s, in 60 Hz ticks rounded up. 2 × 8192 / 44100
    // is 0.372 s or 22.3 ticks, so 23; two blocks of 512 at 48 kHz last 1.3 ticks, so the 6 ticks
    // of 0.1 s apply. A zero rate or block also gives 6.
    struct Limit
    {
        double rate;
        int block, ticks;
    } limits[] = {
        {48000.0, 512, 6}, {44100.0, 8192, 23}, {0.0, 512, 6}, {48000.0, 0, 6}, {48000.0, 4800, 12}};
    for (const auto& l : limits)
        EXPECT_EQ (ColorDisplayFeed::staleLimitTicks (l.rate, l.block), l.ticks) << l.rate << " " << l.block;

    // Each field tests one rule: a NaN channel is skipped in favour of the other, the louder
    // channel is the level, a gain of -9 dB is held at -6, and an infinite gain reads as 0.
    DisplayBlock block;
    block.inputPeak[0] = 0.5f;
    block.inputPeak[1] = kNaN;
    block.outputPeak[1] = 0.25f;
    block.dynamicsGainDb = -9.0f;
    block.autoGainDb = kInf;
    block.activity = 0.4f;
    block.frameCounter = 7;

    // The feed keeps state between reads: it remembers the frame counter and counts the reads that
    // find it unchanged, so the order and number of the calls below matter.
    ColorDisplayFeed feed;
    auto v = feed.read (block, true, 48000.0, 512);
    EXPECT_TRUE (v.live);
    EXPECT_FLOAT_EQ (v.inputLevel, 0.5f);
    EXPECT_FLOAT_EQ (v.outputLevel, 0.25f);
    EXPECT_FLOAT_EQ (v.dynamicsDb, -6.0f);
    EXPECT_FLOAT_EQ (v.autoGainDb, 0.0f);

    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE (feed.read (block, true, 48000.0, 512).live) << i;
    v = feed.read (block, true, 48000.0, 512); // the sixth unchanged tick
    EXPECT_FALSE (v.live);
    EXPECT_EQ (v.inputLevel, 0.0f);

    // One new frame makes the values live again at once, with no recovery time.
    block.frameCounter = 8;
    EXPECT_TRUE (feed.read (block, true, 48000.0, 512).live);

    // The counter moved just before, so these values are not stale; it is the false flag that
    // empties them.
    v = feed.read (block, false, 48000.0, 512);
    EXPECT_TRUE (v.suppressed);
    EXPECT_FALSE (v.live);
    EXPECT_EQ (v.inputLevel + v.outputLevel + v.activity + v.dynamicsDb, 0.0f);
}

TEST (ColorRibbonGeometry, MatchesTheWorkedSizes)
{
    // The numbers follow from the size. For 768 × 205 the centre is (205 + 5) / 2 = 105, the
    // vertical radius 0.47 × 205 = 96.35 and the horizontal one 2.9 times that, 279.415. The bar
    // is 205 - 59 = 146 high and its label sits at 205 - 23 = 182. At 425 the vertical radius
    // would be 199.75 and is held at 168.
    struct Row
    {
        int w, h;
        float cx, cy, ry, rx, bar;
        int labelY;
    } rows[] = {{768, 205, 384, 105, 96.35f, 279.415f, 146, 182},
                {1068, 305, 534, 155, 143.35f, 415.715f, 246, 282},
                {1268, 425, 634, 215, 168.0f, 487.2f, 366, 402}};
    for (const auto& r : rows)
    {
        const auto g = RibbonGeometry::forSize (r.w, r.h);
        EXPECT_FLOAT_EQ (g.centreX, r.cx);
        EXPECT_FLOAT_EQ (g.centreY, r.cy);
        EXPECT_NEAR (g.radiusY, r.ry, 0.01f);
        EXPECT_NEAR (g.radiusX, r.rx, 0.01f);
        EXPECT_FLOAT_EQ (g.meterBarHeight, r.bar);
        EXPECT_EQ (g.meterLabelY, r.labelY);
        EXPECT_FLOAT_EQ (g.outMeterX, (float) r.w - 19.0f);
    }
}
