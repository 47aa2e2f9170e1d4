// The titled panels and the footer line: what they show and that they repaint only on a change,
// and only the header strip for a new right-hand text.

#include "modules/image/ui/FooterLine.h"
#include "modules/image/ui/TitledPanel.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/foundation/ui/RepaintProbe.h"

#include <gtest/gtest.h>

using qb::image::ui::FooterLine;
using qb::image::ui::TitledPanel;

namespace
{
// One theme serves as both the widgets' input and the source of the expected colours.
struct PanelsFixture : ::testing::Test
{
    qb::ui::Theme theme = qb::ui::Theme::forId (qb::ui::ThemeId::aqua);
};
} // namespace

TEST_F (PanelsFixture, AHeaderTextRepaintsOnlyTheHeaderStripAndOnlyOnAChange)
{
    TitledPanel panel (theme, "Stereo field");
    panel.setBounds (0, 0, 476, 236);
    panel.setVisible (true);
    auto& repaints = qb::test::recordRepaints (panel);
    // Drops the repaints caused by setting the bounds and showing the panel.
    repaints.clear();

    panel.setHeaderRight ("Spread 40 %");
    EXPECT_EQ (repaints.count(), 1);
    // The strip is inset by 14 on both sides: 476 − 28 = 448.
    EXPECT_EQ (repaints.area(), juce::Rectangle<int> (14, 10, 448, 16));
    repaints.clear();
    panel.setHeaderRight ("Spread 40 %");
    // A default Colour is transparent and means "no colour given", so this call equals the one
    // before it.
    panel.setHeaderRight ("Spread 40 %", juce::Colour());
    EXPECT_EQ (repaints.count(), 0);

    panel.setHeaderRight ("Spread 40 %", juce::Colours::black); // an opaque black is a colour of its own
    EXPECT_EQ (repaints.count(), 1);
    EXPECT_EQ (panel.headerRightColour(), juce::Colours::black);
    // Leaving the colour out goes back to the theme's accent; the black is not remembered.
    panel.setHeaderRight ("Spread 40 %");
    EXPECT_EQ (panel.headerRightColour(), theme.accentBright);

    panel.setHeaderRight ("");
    EXPECT_EQ (panel.headerRightText(), "");

    TitledPanel narrow (theme, "Correlation");
    // 28 is exactly the two insets, which leaves no width. The height of 20 further down cannot
    // hold a strip that would end at 26.
    narrow.setBounds (0, 0, 28, 100);
    EXPECT_TRUE (narrow.headerStrip().isEmpty());
    narrow.setBounds (0, 0, 100, 20);
    EXPECT_TRUE (narrow.headerStrip().isEmpty());
    const auto image = qb::test::paintComponent (narrow); // frame only, no title
    EXPECT_FALSE (qb::test::isBlank (image));
}

TEST_F (PanelsFixture, TheFooterShowsTheMonoRangeRoundedAndNeverTwenty)
{
    FooterLine footer (theme);
    // 20 Hz is the bottom of the range and means off. The words change between 20.05 and 20.06,
    // and from there the value shows at least 21: plain rounding would give 20, which reads like
    // the off position. Higher up it rounds normally, with halves going up.
    struct Row
    {
        float hz;
        const char* words;
    } rows[] = {{20.0f, "Mono Range off"},
                {20.05f, "Mono Range off"},
                {20.06f, "Mono below 21 Hz"},
                {120.4f, "Mono below 120 Hz"},
                {120.5f, "Mono below 121 Hz"}};
    for (const auto& r : rows)
    {
        footer.setState (false, false, "Natural", r.hz);
        EXPECT_EQ (footer.monoRangeWords(), r.words) << r.hz;
        EXPECT_EQ (footer.runs()[2].text, juce::String ("     ") + r.words);
    }
}

TEST_F (PanelsFixture, TheFooterPicksBypassedThenMonoThenWidth)
{
    FooterLine footer (theme);
    // The first flag is the mono track and the second is bypass. With both set, bypass wins.
    footer.setState (true, true, "Wider", 120.0f);
    EXPECT_EQ (footer.runs()[0].text, "BYPASSED");
    EXPECT_EQ (footer.runs()[0].colour, theme.danger);
    EXPECT_EQ (footer.runs()[2].text, "Hear the dry signal");

    // The width word and the frequency are still passed in but must not show, as neither applies
    // to a mono track.
    footer.setState (true, false, "Wider", 120.0f);
    EXPECT_EQ (footer.runs()[0].text, "MONO TRACK  /  ");
    EXPECT_EQ (footer.runs()[1].text, "Nothing to widen.");
    EXPECT_EQ (footer.runs()[2].text, "     Settings are kept for stereo");

    footer.setState (false, false, "Wider", 120.0f);
    EXPECT_EQ (footer.runs()[0].text, "WIDTH  /  ");
    EXPECT_EQ (footer.runs()[1].text, "Wider");
}

TEST_F (PanelsFixture, TheFooterRepaintsOnlyWhenWhatItShowsChanges)
{
    FooterLine footer (theme);
    footer.setBounds (0, 0, 760, 54);
    footer.setVisible (true);
    auto& repaints = qb::test::recordRepaints (footer);
    repaints.clear();
    // The first state differs from that of a new footer, so it repaints once.
    footer.setState (false, false, "Natural", 120.0f);
    EXPECT_EQ (repaints.count(), 1);
    repaints.clear();
    footer.setState (false, false, "Natural", 120.2f); // still 120
    // 120.2 and 119.6 both round to 120, so the words stay the same. Comparing the raw frequency
    // would repaint on both.
    footer.setState (false, false, "Natural", 119.6f);
    EXPECT_EQ (repaints.count(), 0);
    footer.setState (false, false, "Natural", 20.01f);
    footer.setState (false, false, "Natural", 20.04f); // both off
    // The one repaint is the step from 120 Hz to off.
    EXPECT_EQ (repaints.count(), 1);

    // The runs sit one after another from x 16.
    const auto image = qb::test::paintComponent (footer);
    EXPECT_EQ (image.getPixelAt (5, 27), theme.background);
    EXPECT_GT (qb::test::countMarked (image, {16, 6, 200, 32}, theme.background), 0);
}
