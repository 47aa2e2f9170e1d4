/*
 * Draws buttons, menus, sliders, scrollbars and combo boxes through the look-and-feel into images,
 * then compares single pixels, sizes and fonts with the theme. The fixture owns the theme and a
 * look-and-feel that keeps referring to it, so a test can change the theme in place and apply it
 * again. Drawing methods are called directly, with hover, pressed and highlighted states passed as
 * arguments instead of coming from a mouse. Sample points are picked from the geometry of the part
 * under test, so a change of size, padding or inset can move a part off its sample point.
 */
#include "foundation/ui/StudioGlassLookAndFeel.h"
#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/TextMetrics.h"
#include "tests/foundation/ui/PaintProbe.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qb::ui;
using qb::test::colourDistance;

namespace
{
// Fresh for each test, so a theme changed in one does not reach the next. The look-and-feel is
// built from the theme and refers to it afterwards, so theme must stay declared before lf.
struct GlassFixture : ::testing::Test
{
    Theme theme = Theme::forId (ThemeId::aqua);
    StudioGlassLookAndFeel lf{theme};
    juce::PopupMenu::Options options;

    // Paints the background first and the text over it; the other way round a fill would cover the
    // label. The colour argument is left transparent, so the fill has to come from the button's
    // own colours and properties and from the look-and-feel.
    juce::Image paintButton (juce::TextButton& b, bool over, bool down)
    {
        return qb::test::paintInto (b.getWidth(), b.getHeight(),
                                    [&] (juce::Graphics& g)
                                    {
                                        lf.drawButtonBackground (g, b, {}, over, down);
                                        lf.drawButtonText (g, b, over, down);
                                    });
    }

    // JUCE returns the size through two reference arguments; here they are packed into a point,
    // with x as the width and y as the height.
    juce::Point<int> idealItemSize (const juce::String& text, bool separator, int standardHeight)
    {
        int w = 0, h = 0;
        lf.getIdealPopupMenuItemSizeWithOptions (text, separator, standardHeight, w, h, options);
        return {w, h};
    }
};

/** Columns that hold a pixel brighter than `level` (text over a dark pill). */
juce::Range<int> brightColumns (const juce::Image& image, float level)
{
    // Both start beyond the image on opposite sides, so the first match sets them both. Without a
    // match the result is an empty range, as juce::Range lifts an end below its start up to the
    // start.
    int lo = image.getWidth(), hi = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > level && image.getPixelAt (x, y).getAlpha() > 200)
            {
                lo = std::min (lo, x);
                hi = std::max (hi, x);
            }
    // The end of the range is exclusive: ink in columns 30 to 89 gives 30 to 90.
    return {lo, hi + 1};
}
} // namespace

TEST_F (GlassFixture, ColourTableFollowsTheOwnersThemeAfterEachRetint)
{
    EXPECT_EQ (lf.findColour (juce::PopupMenu::backgroundColourId), theme.surface.withAlpha (0.99f));
    EXPECT_EQ (lf.findColour (juce::PopupMenu::highlightedBackgroundColourId),
               theme.accent.withAlpha (0.16f));
    EXPECT_EQ (lf.findColour (kCaptionColourId), theme.textDim);
    EXPECT_EQ (lf.findColour (juce::Slider::trackColourId), theme.accent);
    EXPECT_EQ (lf.findColour (juce::TooltipWindow::outlineColourId), theme.text.withAlpha (0.14f));
    EXPECT_EQ (lf.findColour (juce::ScrollBar::thumbColourId), theme.textDim.withAlpha (0.32f));
    EXPECT_EQ (lf.findColour (juce::ComboBox::arrowColourId), theme.textDim);

    // Assigned into the same object lf refers to, so no new look-and-feel is needed. applyTheme
    // then fills the colour table from the new values.
    theme = Theme::forId (ThemeId::amber, true); // re-tint in place
    lf.applyTheme();
    // A literal colour pins the re-tint itself, whereas the checks around it only compare the
    // table with whatever the theme holds now.
    EXPECT_EQ (lf.findColour (juce::Slider::trackColourId), juce::Colour (0xFFE4B474));
    EXPECT_EQ (lf.findColour (kCaptionColourId), theme.textDim);
    EXPECT_EQ (lf.findColour (juce::Label::textColourId), theme.text);

    // Fonts made without a typeface use the brand face from now on.
    EXPECT_EQ (juce::Font (13.0f).getTypefacePtr().get(), brandTypefaceSemiBold().get());
}

TEST_F (GlassFixture, PopupMenuItemsSeparatorsAndHeadersGetTheirSizes)
{
    EXPECT_EQ (lf.getPopupMenuBorderSizeWithOptions (options), 5);
    // A separator has a fixed size; neither its text nor the standard height of 24 counts.
    EXPECT_EQ (idealItemSize ("x", true, 24), juce::Point<int> (40, 9));

    // Maps the standard height JUCE passes to the height of a row. Zero or a negative value means
    // none was given and yields 26, 1 to 24 yield 24, and larger values are kept. Exactly −1 is
    // left out because it asks for a header, checked further down.
    struct Row
    {
        int standard, height;
    };
    for (const auto row :
         {Row{0, 26}, Row{-5, 26}, Row{1, 24}, Row{20, 24}, Row{24, 24}, Row{25, 25}, Row{30, 30}})
    {
        SCOPED_TRACE (row.standard);
        const auto size = idealItemSize ("Load preset", false, row.standard);
        EXPECT_EQ (size.y, row.height);
        EXPECT_EQ (
            size.x,
            static_cast<int> (std::ceil (type::stringWidth (type::semiBoldAt (12.5f), "Load preset"))) + 58);
    }

    // A header: JUCE 7 asks with height −1 and enlarges the answer by a half and a quarter.
    int headerW = 0, headerH = 0;
    lf.getIdealPopupMenuSectionHeaderSizeWithOptions ("Quillbrook rack", headerW, headerH, options);
    EXPECT_EQ (headerH, 22);
    // The header is measured as it is drawn, in capitals and with extra letter spacing, so the
    // width of the mixed-case text would not match.
    EXPECT_EQ (headerW, static_cast<int> (std::ceil (type::stringWidth (
                            type::semiBoldAt (10.5f).withExtraKerningFactor (0.06f), "QUILLBROOK RACK"))) +
                            30);
    // The answer has to be smaller than the header so that it comes out right once JUCE has
    // enlarged it. In whole numbers a height of 15 gives 15 + 7 = 22.
    const auto asked = idealItemSize ("Quillbrook rack", false, -1);
    EXPECT_EQ (asked.y + asked.y / 2, 22);
    // Not every width can be reached in whole numbers: 3 stays 3 but 4 becomes 5, so a header 4
    // wide would come out as 5. Hence up to one pixel more is allowed, but never less, which could
    // cut the text.
    EXPECT_GE (asked.x + asked.x / 4, headerW);
    EXPECT_LE (asked.x + asked.x / 4, headerW + 1);
}

TEST_F (GlassFixture, TogglePillShowsItsDotOnlyWhenTheLabelLeavesRoomAndOtherwiseCentresTheLabel)
{
    juce::TextButton pill;
    pill.getProperties().set (style::kToggle, true);
    pill.setSize (120, 24);

    pill.setButtonText ("On");
    // Checks the premise: the outline is inset by half a pixel on each side, which leaves 119 of
    // the 120, and 1.5 is the slack allowed before the dot is dropped.
    ASSERT_TRUE (119.0f + 1.5f >= StudioGlassLookAndFeel::togglePillWidth ("On", 24.0f));
    pill.setToggleState (true, juce::dontSendNotification);
    // 0.36 × 23 is 8.28, more than 7, so the dot runs from x 8.78 to 14.78 and from y 9 to 15. Its
    // middle, about (11.8, 12), falls in the pixel sampled below.
    auto image = paintButton (pill, false, false);
    // Dot of diameter 6 at (0.5 + max (0.36 × 23, 7), 0.5 + 11.5 − 3): its middle is the accent.
    EXPECT_LT (colourDistance (image.getPixelAt (11, 12), theme.accent), 40);

    // A label too long for the dot but short enough to fit: no dot, equal padding.
    juce::String label = "Sidechain";
    // Grows the label one letter at a time until the dot no longer fits (119 + 1.5 = 120.5).
    // Searching for the length keeps the test independent of exact glyph widths.
    while (StudioGlassLookAndFeel::togglePillWidth (label, 24.0f) <= 120.5f)
        label << "x";
    // The label must still fit between paddings of 6.9 on both sides, that is within 105.2;
    // otherwise the text could not be expected to sit centred at full length.
    ASSERT_LT (
        type::stringWidth (type::semiBoldAt (10.5f).withExtraKerningFactor (0.06f), label.toUpperCase()),
        119.0f - 2.0f * 6.9f);
    pill.setButtonText (label);
    pill.setToggleState (false, juce::dontSendNotification);
    image = paintButton (pill, false, false);
    const auto ink = brightColumns (image, 0.45f);
    ASSERT_FALSE (ink.isEmpty());
    // Compares the free columns on both sides: ink from 10 to 110 leaves 10 on the left and 120 −
    // 110 = 10 on the right. Two columns of difference allow for glyph edges and rounding.
    EXPECT_NEAR (ink.getStart(), 120 - ink.getEnd(), 2);
    EXPECT_GT (ink.getStart(), 6); // the text starts inside the padding, not after a dot
}

TEST_F (GlassFixture, QuietButtonHasOnlyItsOutlineUntilHovered)
{
    juce::TextButton quiet;
    quiet.getProperties().set (style::kQuiet, true);
    quiet.setSize (80, 24);

    // The button has no text, so a pixel inside it can only be coloured by a fill.
    auto image = paintButton (quiet, false, false);
    EXPECT_EQ (image.getPixelAt (40, 4).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (40, 0).getAlpha(), 0); // hairline outline on the top edge

    image = paintButton (quiet, true, false);
    EXPECT_LT (colourDistance (image.getPixelAt (40, 12), theme.panel.brighter (0.18f)), 8);
}

TEST_F (GlassFixture, AnOnColourOfHalfAlphaKeepsItsAlphaInTheFillAndTheOutlineUsesItOpaque)
{
    juce::TextButton b;
    b.setSize (80, 24);
    b.setToggleState (true, juce::dontSendNotification);
    b.setColour (juce::TextButton::buttonOnColourId, juce::Colours::red.withAlpha (0.5f));

    // Reads the alpha at the middle of the button, clear of the outline. The button is captured by
    // reference, so each call sees its current state, including the disabling further down.
    const auto fillAlpha = [&] (bool over)
    {
        const auto image = qb::test::paintInto (
            80, 24, [&] (juce::Graphics& g) { lf.drawButtonBackground (g, b, {}, over, false); });
        return image.getPixelAt (40, 12).getFloatAlpha();
    };
    EXPECT_NEAR (fillAlpha (false), 0.5f, 0.01f);
    // Hovering makes the fill stronger, from 0.5 to 0.65, yet leaves it see-through.
    EXPECT_NEAR (fillAlpha (true), 0.65f, 0.01f);

    // The outline: opaque red at 0.7, stroked one pixel on the inset rectangle (its top row at 0..1).
    const auto image = qb::test::paintInto (
        80, 24, [&] (juce::Graphics& g) { lf.drawButtonBackground (g, b, {}, false, false); });
    const auto top = image.getPixelAt (40, 0);
    EXPECT_GT (top.getRed(), 200);
    EXPECT_LT (top.getGreen(), 40);

    // A disabled button halves its fill alpha.
    b.setEnabled (false);
    // Half of the 0.5 at rest.
    EXPECT_NEAR (fillAlpha (false), 0.25f, 0.01f);
}

TEST_F (GlassFixture, ConnectedEdgesKeepTheirCornersSquare)
{
    juce::TextButton b;
    b.setSize (60, 24);
    // Pixel (1, 1) lies between the square corner and the rounded curve, so its alpha tells the
    // two shapes apart.
    const auto corner = [&]
    {
        const auto image = paintButton (b, false, false);
        return image.getPixelAt (1, 1).getAlpha();
    };
    EXPECT_EQ (corner(), 0); // rounded corner: transparent outside the curve
    // Joining the left edge squares the corners on that side, and the paint now reaches the
    // sampled pixel.
    b.setConnectedEdges (juce::Button::ConnectedOnLeft);
    EXPECT_GT (corner(), 0);
}

TEST_F (GlassFixture, OnlyHorizontalSlidersAreDrawnHereOtherStylesAreJucesOwn)
{
    juce::Slider vertical (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    vertical.setSize (30, 120);
    juce::LookAndFeel_V4 plain;
    // Draws the same slider with the same arguments through either look-and-feel. The slider
    // itself is not attached to lf, so colours looked up through it are the same in both images
    // and only the drawing code could make them differ.
    const auto draw = [&] (juce::LookAndFeel& l)
    {
        return qb::test::paintInto (30, 120,
                                    [&] (juce::Graphics& g) {
                                        l.drawLinearSlider (g, 0, 0, 30, 120, 60.0f, 0.0f, 0.0f,
                                                            juce::Slider::LinearVertical, vertical);
                                    });
    };
    EXPECT_FALSE (qb::test::differ (draw (lf), draw (plain)));

    juce::Slider horizontal (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    horizontal.setSize (200, 20);
    // Attached so that colours looked up through the slider come from the theme.
    horizontal.setLookAndFeel (&lf);
    const auto image =
        qb::test::paintInto (200, 20,
                             [&] (juce::Graphics& g) {
                                 lf.drawLinearSlider (g, 0, 0, 200, 20, 120.0f, 0.0f, 0.0f,
                                                      juce::Slider::LinearHorizontal, horizontal);
                             });
    // The thumb is at x 120: 60 lies in the filled part before it, and 170 beyond it on the bare
    // track.
    EXPECT_LT (
        colourDistance (image.getPixelAt (60, 10), theme.panel.overlaidWith (theme.accent.withAlpha (0.9f))),
        12);
    EXPECT_LT (colourDistance (image.getPixelAt (170, 10), theme.panel), 12); // bare track
    EXPECT_LT (image.getPixelAt (120, 10).getBrightness(), 0.3f);             // dark thumb
    // JUCE expects that no component still uses a look-and-feel when that is destroyed. The EXPECT
    // checks above do not return early, so this line is reached even when one fails.
    horizontal.setLookAndFeel (nullptr);
}

TEST_F (GlassFixture, TooltipsOpenAwayFromTheNearestCornerAndStayInsideTheArea)
{
    const juce::Rectangle<int> area (0, 0, 1000, 600);
    const auto layout = lf.tooltipLayout ("Copy this side onto the other.");
    // The box is the text plus 24 across and 16 down, rounded up so that a fraction of a pixel
    // never cuts the text.
    const auto w = static_cast<int> (std::ceil (layout.getWidth() + 24.0f));
    const auto h = static_cast<int> (std::ceil (layout.getHeight() + 16.0f));

    // With the pointer in the upper left the box opens to the right and down, 24 and 6 away from
    // it.
    EXPECT_EQ (lf.getTooltipBounds ("Copy this side onto the other.", {100, 100}, area),
               juce::Rectangle<int> (124, 106, w, h));
    // In the lower right it opens the other way: its right edge lands at 990 − 12 = 978 and its
    // bottom at 590 − 6 = 584.
    EXPECT_EQ (lf.getTooltipBounds ("Copy this side onto the other.", {990, 590}, area),
               juce::Rectangle<int> (990 - w - 12, 590 - h - 6, w, h));

    // Near the top-right corner of a narrow area: clamped inside, origin first.
    const auto clamped = lf.getTooltipBounds ("Copy this side onto the other.", {995, 2}, {900, 0, 100, 20});
    // The area starts at x 900, so this also shows that the box is held to the area's own origin
    // and not to zero.
    EXPECT_EQ (clamped.getX(), 900);
    EXPECT_EQ (clamped.getY(), 0);
    EXPECT_LE (clamped.getWidth(), 100);
    EXPECT_LE (clamped.getHeight(), 20);

    EXPECT_LE (layout.getWidth(), 260.0f);
    // Sixty words are far wider than 260, so the text has to wrap instead of widening the box.
    const auto longLayout = lf.tooltipLayout (juce::String::repeatedString ("word ", 60));
    EXPECT_LE (longLayout.getWidth(), 260.0f);
    EXPECT_GT (longLayout.getNumLines(), 1);
}

TEST_F (GlassFixture, ScrollbarsDrawOnlyAThumbAndNothingWhenItIsEmpty)
{
    juce::ScrollBar bar (true);
    bar.setSize (8, 100);
    // The bar is not attached to lf, so the theme's thumb colour is set on it by hand.
    bar.setColour (juce::ScrollBar::thumbColourId, lf.findColour (juce::ScrollBar::thumbColourId));
    const auto draw = [&] (int start, int size)
    {
        return qb::test::paintInto (
            8, 100,
            [&] (juce::Graphics& g)
            { lf.drawScrollbar (g, bar, 0, 0, 8, 100, true, start, size, false, false); });
    };
    EXPECT_TRUE (qb::test::isBlank (draw (10, 0)));
    // The thumb covers y 10 to 50 and, 4 wide in a bar of 8, x 2 to 6. So (4, 30) is inside it,
    // (4, 80) below it and (0, 30) beside it.
    const auto image = draw (10, 40);
    EXPECT_GT (image.getPixelAt (4, 30).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (4, 80).getAlpha(), 0); // no track
    EXPECT_EQ (image.getPixelAt (0, 30).getAlpha(), 0); // 4 wide, centred
    EXPECT_EQ (lf.getDefaultScrollbarWidth(), 8);
}

TEST_F (GlassFixture, MenuRowsHighlightOnlyActiveItemsAndSeparatorsAreAThinLine)
{
    const auto draw = [&] (bool separator, bool active, bool highlighted)
    {
        return qb::test::paintInto (200, 26,
                                    [&] (juce::Graphics& g)
                                    {
                                        lf.drawPopupMenuItem (g, {0, 0, 200, 26}, separator, active,
                                                              highlighted, false, false, "Item", {}, nullptr,
                                                              nullptr);
                                    });
    };
    // x 150 lies well past the short label, so colour there is the highlight and not a letter.
    EXPECT_GT (draw (false, true, true).getPixelAt (150, 13).getAlpha(), 0);
    // An inactive row gets no highlight even when the menu reports it as highlighted.
    EXPECT_EQ (draw (false, false, true).getPixelAt (150, 13).getAlpha(), 0);

    // Drawn 9 high, the height the look-and-feel gives separators. The line lies in the middle
    // row, 4, and stops short of the left edge, so x 5 stays empty.
    const auto sep = qb::test::paintInto (200, 9,
                                          [&] (juce::Graphics& g) {
                                              lf.drawPopupMenuItem (g, {0, 0, 200, 9}, true, true, false,
                                                                    false, false, {}, {}, nullptr, nullptr);
                                          });
    EXPECT_GT (sep.getPixelAt (100, 4).getAlpha(), 0);
    EXPECT_EQ (sep.getPixelAt (100, 2).getAlpha(), 0);
    EXPECT_EQ (sep.getPixelAt (5, 4).getAlpha(), 0);
}

TEST_F (GlassFixture, ComboBoxesPlaceTheirTextAndQuietOnesHaveNoFillAtRest)
{
    juce::ComboBox box;
    box.setSize (140, 26);
    box.setLookAndFeel (&lf);
    box.getProperties().set (style::kQuiet, true);
    juce::Label label;
    lf.positionComboBoxText (box, label);
    // The text runs from x 8 to 122, which leaves the last 18 of the 140 pixels for the arrow. One
    // pixel is kept free above and below.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (8, 1, 114, 24));
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 12.5f);

    const auto image = qb::test::paintInto (
        140, 26, [&] (juce::Graphics& g) { lf.drawComboBox (g, 140, 26, false, 0, 0, 140, 26, box); });
    EXPECT_EQ (image.getPixelAt (40, 13).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (127, 13).getAlpha(), 0); // the arrow at w − 13
    // Detached for the same reason as the slider above.
    box.setLookAndFeel (nullptr);
}

TEST_F (GlassFixture, SliderTextBoxesUseTheSmallBrandFontAndOtherLabelsKeepTheirOwn)
{
    juce::Slider slider;
    juce::Label inside;
    // Having a slider as its parent is what marks a label as a slider's text box; the label stands
    // alone otherwise and has no font set.
    slider.addChildComponent (inside);
    EXPECT_FLOAT_EQ (lf.getLabelFont (inside).getHeight(), 11.5f);

    juce::Label alone;
    // 17 matches none of the brand sizes used here, so getting it back shows that the label's own
    // font was kept.
    alone.setFont (juce::Font (17.0f));
    EXPECT_FLOAT_EQ (lf.getLabelFont (alone).getHeight(), 17.0f);
    slider.removeChildComponent (&inside);
}
