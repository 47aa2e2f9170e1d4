// The Attack footer line (words per band, groups, solo and bypass lines, fitting whole groups,
// what setState repaints) and the ceiling chip's hold.

#include "modules/attack/ui/FooterLine.h"
#include "tests/foundation/ui/RepaintProbe.h"

#include <gtest/gtest.h>

using namespace qb::attack::ui;

namespace
{
struct FooterFixture : ::testing::Test
{
    qb::ui::Theme theme = qb::ui::Theme::forId (qb::ui::ThemeId::aqua);
    FooterLine footer{theme};

    FooterFixture() { footer.setBounds (0, 0, 980, 68); }

    // Builds a state from (band, attack, sustain) triples. Bands that are not listed keep the
    // FooterState defaults, which count as unshaped.
    static FooterState shaped (std::initializer_list<std::tuple<int, float, float>> bands)
    {
        FooterState s;
        for (const auto& [b, a, su] : bands)
        {
            s.bands[(size_t) b].attack = a;
            s.bands[(size_t) b].sustain = su;
        }
        return s;
    }
};
} // namespace

// The words depend on the sign of each amount, not its size: 0.3 and 0.2 of attack both read
// "punchier", so LOW and HIGH share one group. Bands join a group only when all their words agree,
// which is why "punchier, tighter" and "punchier" stay apart.
TEST_F (FooterFixture, TheLineSaysWhatTheShapingDoes)
{
    struct Row
    {
        const char* label;
        FooterState state;
        const char* line;
    };
    auto soloLowMid = FooterState{};
    // Bit b of the mask stands for band b, so 0b0010 solos LOW MID and 0b0001 solos LOW.
    soloLowMid.soloMask = 0b0010;
    auto soloOffBand = FooterState{};
    soloOffBand.soloMask = 0b0001;
    soloOffBand.bands[0].on = false;
    // The attack is set to show that "off" wins over the shaping words for a soloed band.
    soloOffBand.bands[0].attack = 0.5f;
    auto bypassedSolo = soloLowMid;
    bypassedSolo.bypassed = true;
    auto offBand = shaped ({{0, 0.5f, 0.0f}, {1, 0.5f, 0.0f}});
    offBand.bands[0].on = false;

    // All rows go through one footer, so each state must fully replace the line of the row before.
    // The dead zone includes its edge: 0.05 still reads as flat, 0.0501 does not.
    for (const auto& row :
         {Row{"default", {}, "Flat. Turn Attack or Sustain on a band to shape it."},
          Row{"two bands punchier", shaped ({{0, 0.3f, 0.0f}, {3, 0.2f, 0.0f}}), "LOW, HIGH  punchier"},
          Row{"two groups", shaped ({{0, 0.3f, -0.4f}, {1, 0.3f, 0.0f}}),
              "LOW  punchier, tighter     LOW MID  punchier"},
          Row{"all four", shaped ({{0, 0.5f, 0.5f}, {1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, {3, 0.5f, 0.5f}}),
              "ALL BANDS  punchier, longer"},
          Row{"an off band is not named", offBand, "LOW MID  punchier"},
          Row{"solo with no shaping", soloLowMid, "SOLO:  LOW MID  no change"},
          Row{"a soloed band that is off", soloOffBand, "SOLO:  LOW  off"},
          Row{"bypass wins over solo", bypassedSolo, "BYPASSED  /  Hear the dry signal"},
          Row{"exactly 0.05 is no change", shaped ({{2, 0.05f, -0.05f}}),
              "Flat. Turn Attack or Sustain on a band to shape it."},
          Row{"0.0501 is punchier", shaped ({{2, 0.0501f, 0.0f}}), "HIGH MID  punchier"}})
    {
        SCOPED_TRACE (row.label);
        footer.setState (row.state);
        EXPECT_EQ (footer.lineText(), row.line);
    }
}

TEST_F (FooterFixture, RunsCarryKindsBandsAndGroups)
{
    // Bands 0 and 3 share group 0 and band 2 forms group 1. That gives two band runs and one words
    // run, then a gap, a band run and a words run: six in all. The comma and the spaces belong to
    // the band runs' text.
    footer.setState (shaped ({{0, 0.3f, 0.0f}, {3, 0.2f, 0.0f}, {2, -0.3f, 0.0f}}));
    const auto& runs = footer.allRuns();
    ASSERT_EQ (runs.size(), 6u);
    EXPECT_EQ (runs[0].text, "LOW, ");
    EXPECT_EQ (runs[0].kind, FooterLine::Kind::Band);
    EXPECT_EQ (runs[1].text, "HIGH  ");
    EXPECT_EQ (runs[1].band, 3);
    EXPECT_EQ (runs[2].kind, FooterLine::Kind::Words);
    EXPECT_EQ (runs[3].text, "     ");
    EXPECT_EQ (runs[3].kind, FooterLine::Kind::Gap);
    EXPECT_EQ (runs[3].group, 1) << "a gap opens its group";
    EXPECT_EQ (runs[5].group, 1);
}

TEST_F (FooterFixture, TheHintFollowsTheLink)
{
    EXPECT_TRUE (footer.hintText().startsWith ("Bands linked: moving one band moves all four. "));
    FooterState unlinked;
    unlinked.linked = false;
    footer.setState (unlinked);
    EXPECT_TRUE (footer.hintText().endsWith (" + click resets a control. Double click a value to type it."));
}

TEST_F (FooterFixture, WholeGroupsDropFromTheEnd)
{
    // The four sign pairs all differ, so every band forms its own group and there are three gaps
    // that could be left dangling at the end.
    footer.setState (shaped ({{0, 0.3f, 0.4f}, {1, -0.3f, -0.4f}, {2, 0.3f, -0.4f}, {3, -0.3f, 0.4f}}));
    const auto all = footer.allRuns();
    EXPECT_EQ (footer.fittingRuns (FooterLine::kFitWidth).size(), all.size()) << "four groups fit 548 px";
    const auto fit = footer.fittingRuns (300.0f);
    ASSERT_LT (fit.size(), all.size());
    ASSERT_FALSE (fit.empty());
    EXPECT_EQ (fit.back().kind, FooterLine::Kind::Words) << "a group is kept whole";
    // The index is in range because fit was asserted to be shorter than all. The first dropped run
    // must open another group; if it carried the same group number, a group would have been cut in
    // the middle.
    EXPECT_NE (all[fit.size()].group, fit.back().group);
    EXPECT_TRUE (footer.fittingRuns (40.0f).empty()) << "the first group too when alone too wide";
}

TEST_F (FooterFixture, AnEqualStateDoesNothingAndADeadZoneChangeRepaintsNothing)
{
    footer.setVisible (true);
    auto& repaints = qb::test::recordRepaints (footer);
    repaints.clear();
    // An empty state equals the footer's starting state. The next one differs from it, but 0.02
    // and -0.01 lie inside the dead zone, so the line keeps its words and nothing needs drawing.
    footer.setState ({});
    EXPECT_EQ (repaints.count(), 0);
    footer.setState (shaped ({{1, 0.02f, -0.01f}}));
    EXPECT_EQ (repaints.count(), 0);
    footer.setState (shaped ({{1, 0.2f, -0.01f}}));
    // Only the left 552 pixels change, starting one pixel below the top: 68 high less that row
    // leaves 67. The rest of the footer stays as it is.
    EXPECT_EQ (repaints.area(), juce::Rectangle<int> (0, 1, 552, 67));
}

TEST (CeilingHold, APeakAboveTheKneeLightsForFifteenMoreTicks)
{
    // The threshold is exclusive, and a peak above it lights its own tick plus the 15 after it.
    CeilingHold hold;
    EXPECT_FALSE (hold.tick (0.75f, true)) << "exactly 0.75 stays dark";
    EXPECT_TRUE (hold.tick (0.7501f, true));
    for (int i = 1; i <= 15; ++i)
        EXPECT_TRUE (hold.tick (0.0f, true)) << "tick " << i;
    EXPECT_FALSE (hold.tick (0.0f, true)) << "dark on the 16th";

    // A peak of 1.0 while the display is off must not start a hold. If it did, the quiet tick that
    // follows would light up.
    EXPECT_FALSE (hold.tick (1.0f, false)) << "dark while the display is off";
    EXPECT_FALSE (hold.tick (0.0f, true)) << "and the hold is forgotten";
}

TEST (CeilingChip, RepaintsOnlyOnAChange)
{
    const auto theme = qb::ui::Theme::forId (qb::ui::ThemeId::aqua);
    CeilingChip chip (theme);
    chip.setBounds (0, 0, 92, 24);
    chip.setVisible (true);
    auto& repaints = qb::test::recordRepaints (chip);
    repaints.clear();
    // The chip starts unlit, so this call changes nothing and must not repaint. Only the real
    // change to lit costs one repaint.
    chip.setLit (false);
    EXPECT_EQ (repaints.count(), 0);
    chip.setLit (true);
    EXPECT_EQ (repaints.count(), 1);
    EXPECT_TRUE (chip.isLit());
}
