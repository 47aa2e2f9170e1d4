/*
 * Pins down the colour themes and the small UI helpers around them by comparing results with
 * literal values. Palettes come from Theme::forId, first plain and then muted, and band colours
 * are looked up on the resulting theme. The theme box tests fill a real combo box from a
 * ThemeChoice and pass item ids to themeChoiceAfterPick, which returns the next choice to fill the
 * box with. The last tests cover a component property looked up through parents and the defaults
 * of EmbedContext.
 */
#include "foundation/ui/Theme.h"
#include "foundation/ui/EmbedContext.h"
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/ThemeBox.h"
#include "tests/foundation/ui/MouseEvents.h"

#include <gtest/gtest.h>

using qb::ui::Theme;
using qb::ui::ThemeChoice;
using qb::ui::ThemeId;

namespace
{
// Packs a colour as 0xAARRGGBB, so expectations can be written as hex literals with alpha first.
juce::uint32 argb (juce::Colour c)
{
    return c.getARGB();
}
} // namespace

TEST (Theme, EachIdGivesItsPaletteAndEveryOtherIdGivesVerdant)
{
    struct Row
    {
        // Cast to ThemeId and also used as an index into kThemeNames, so it must stay within 0 to
        // 4.
        int id;
        // Rows are filled by position and these fields share one type, so a swapped pair still
        // compiles and only shows up as a failed colour.
        juce::uint32 background, backgroundRaised, surface, text, textDim, accent, accentDeep, accentBright,
            outline, panel;
    };
    const Row rows[] = {
        {0, 0xFF060807, 0xFF0A0D0C, 0xFF0F1311, 0xFFEAEFEC, 0xFF9CA6A1, 0xFF3DDC84, 0xFF2A9D63, 0xFF6AF0A6,
         0xFF545957, 0xFF151A18},
        {1, 0xFF060708, 0xFF0A0C0E, 0xFF0E1214, 0xFFE9F1F4, 0xFF9AA7AC, 0xFF38BDF8, 0xFF278FC0, 0xFF6CD8FF,
         0xFF52595D, 0xFF15191D},
        {2, 0xFF070609, 0xFF0B0A0E, 0xFF100E14, 0xFFEEEAF4, 0xFFA59EAC, 0xFFA78BFA, 0xFF7C5CD4, 0xFFC3B0FF,
         0xFF56515D, 0xFF17141C},
        {3, 0xFF080706, 0xFF0D0B08, 0xFF12100B, 0xFFF3EEE6, 0xFFABA294, 0xFFFAAC27, 0xFFC48300, 0xFFFFC576,
         0xFF5A544B, 0xFF1A1713},
        {4, 0xFF070707, 0xFF0B0B0C, 0xFF101012, 0xFFEDEDEE, 0xFFA2A2A5, 0xFFD8DADC, 0xFFA4A7AA, 0xFFF2F3F4,
         0xFF565658, 0xFF161619},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (qb::ui::kThemeNames[row.id]);
        const auto t = Theme::forId (static_cast<ThemeId> (row.id));
        EXPECT_EQ (argb (t.background), row.background);
        EXPECT_EQ (argb (t.backgroundRaised), row.backgroundRaised);
        EXPECT_EQ (argb (t.surface), row.surface);
        EXPECT_EQ (argb (t.text), row.text);
        EXPECT_EQ (argb (t.textDim), row.textDim);
        EXPECT_EQ (argb (t.accent), row.accent);
        EXPECT_EQ (argb (t.accentDeep), row.accentDeep);
        EXPECT_EQ (argb (t.accentBright), row.accentBright);
        EXPECT_EQ (argb (t.outline), row.outline);
        // The secondary accent has no column of its own because it equals the accent in all five
        // plain palettes.
        EXPECT_EQ (argb (t.accentSecondary), row.accent);
        EXPECT_EQ (argb (t.danger), 0xFFFF6B6Bu);
        EXPECT_EQ (argb (t.white), 0xFFFFFFFFu);
        // White at alpha 0x16, which is 22 of 255 or about 9 percent; like danger and white, it is
        // the same in every theme.
        EXPECT_EQ (argb (t.hairline), 0x16FFFFFFu);
        EXPECT_EQ (argb (t.panel), row.panel);
        EXPECT_FALSE (t.muted);
    }

    // Ids outside 0 to 4 fall back to verdant and still honour the muted flag. This fallback is
    // not the default theme, which is id 1.
    EXPECT_EQ (Theme::forId (static_cast<ThemeId> (7)), Theme::forId (ThemeId::verdant));
    EXPECT_EQ (Theme::forId (static_cast<ThemeId> (-1)), Theme::forId (ThemeId::verdant));
    EXPECT_EQ (Theme::forId (static_cast<ThemeId> (-1), true), Theme::forId (ThemeId::verdant, true));
    EXPECT_EQ (static_cast<int> (qb::ui::kDefaultTheme), 1);
    EXPECT_EQ (qb::ui::kThemeNames, juce::StringArray ({"Verdant", "Aqua", "Violet", "Amber", "Neutral"}));
}

TEST (Theme, MutedVariantDesaturatesTheFourAccentsAndKeepsEverythingElse)
{
    for (int id = 0; id < 5; ++id)
    {
        SCOPED_TRACE (id);
        const auto plain = Theme::forId (static_cast<ThemeId> (id));
        const auto muted = Theme::forId (static_cast<ThemeId> (id), true);
        EXPECT_TRUE (muted.muted);
        EXPECT_EQ (Theme::forId (static_cast<ThemeId> (id), false), plain);

        if (id == 3)
        {
            // Amber has fixed muted accents instead of the saturation factor.
            EXPECT_EQ (argb (muted.accent), 0xFFE4B474u);
            EXPECT_EQ (argb (muted.accentSecondary), 0xFFE4B474u);
            EXPECT_EQ (argb (muted.accentDeep), 0xFFB28A54u);
            EXPECT_EQ (argb (muted.accentBright), 0xFFEECA9Cu);
        }
        else
        {
            EXPECT_EQ (muted.accent, plain.accent.withMultipliedSaturation (0.55f));
            EXPECT_EQ (muted.accentDeep, plain.accentDeep.withMultipliedSaturation (0.55f));
            EXPECT_EQ (muted.accentBright, plain.accentBright.withMultipliedSaturation (0.55f));
            EXPECT_EQ (muted.accentSecondary, plain.accentSecondary.withMultipliedSaturation (0.55f));
            // Neutral is left out because its accent is almost grey: the channels 0xD8, 0xDA and
            // 0xDC span only 4 steps, so rounding by a single step moves the saturation ratio by
            // about a quarter. For the others, 0.6 leaves slack above the 0.55 factor.
            if (id != 4)
            {
                EXPECT_LT (muted.accent.getSaturation(), plain.accent.getSaturation() * 0.6f);
            }
        }

        // Puts the plain accents and flag back into a copy of the muted theme, then compares whole
        // themes. A further field that muting changed would break the equality without being
        // listed here.
        auto rest = muted;
        rest.accent = plain.accent;
        rest.accentDeep = plain.accentDeep;
        rest.accentBright = plain.accentBright;
        rest.accentSecondary = plain.accentSecondary;
        rest.muted = false;
        EXPECT_EQ (rest, plain);
    }
}

TEST (Theme, BandColoursWrapEveryEightAndClampNegativeIndices)
{
    const auto t = Theme::forId (ThemeId::aqua);
    const juce::uint32 expected[] = {0xFFFF5252, 0xFFFF9D33, 0xFFFFCC29, 0xFF4ADE68,
                                     0xFF22D3EE, 0xFF3B9EFF, 0xFFA374FC, 0xFFF9548F};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (argb (t.bandColour (i)), expected[i]) << i;

    // Negative indices clamp to band 0 instead of wrapping: -3 gives the first colour, where
    // wrapping would give index 5. From 8 upwards they wrap, so 9 gives index 1.
    EXPECT_EQ (argb (t.bandColour (-3)), 0xFFFF5252u);
    EXPECT_EQ (argb (t.bandColour (8)), 0xFFFF5252u);
    EXPECT_EQ (argb (t.bandColour (9)), 0xFFFF9D33u);
    // The smallest int has no positive counterpart, so an implementation that negated the index
    // would overflow here.
    EXPECT_EQ (argb (t.bandColour (std::numeric_limits<int>::min())), 0xFFFF5252u);

    const auto muted = Theme::forId (ThemeId::aqua, true);
    // The index is resolved by the same clamp and wrap as in the plain theme, and the chosen
    // colour is then desaturated.
    EXPECT_EQ (muted.bandColour (-3), juce::Colour (0xFFFF5252).withMultipliedSaturation (0.55f));
    EXPECT_EQ (muted.bandColour (9), juce::Colour (0xFFFF9D33).withMultipliedSaturation (0.55f));
    EXPECT_EQ (argb (qb::ui::kCurveRestNeutral), 0xFF7D848Cu);
}

namespace
{
// Counts listener callbacks. The box's onChange function is a separate route, so the test counts
// that on its own.
struct ChangeCounter : juce::ComboBox::Listener
{
    int changes = 0;
    void comboBoxChanged (juce::ComboBox*) override { ++changes; }
};
} // namespace

TEST (ThemeBox, FillsFiveThemesASeparatorAndTheMutedItemWithoutNotifying)
{
    juce::ComboBox box;
    ChangeCounter counter;
    box.addListener (&counter);
    int onChange = 0;
    box.onChange = [&] { ++onChange; };

    qb::ui::populateThemeBox (box, {ThemeId::neutral, true});
    // Combo boxes deliver change notifications asynchronously by default, so pending messages must
    // run before the counters are read; otherwise a count of zero would prove nothing.
    qb::test::pumpMessages();

    ASSERT_EQ (box.getNumItems(), 6);
    for (int i = 0; i < 5; ++i)
    {
        // Item ids are the theme index plus one, because JUCE reserves id 0 for "nothing
        // selected". Neutral, index 4, is therefore selected as id 5 below.
        EXPECT_EQ (box.getItemId (i), i + 1);
        EXPECT_EQ (box.getItemText (i), qb::ui::kThemeNames[i]);
    }
    EXPECT_EQ (box.getItemId (5), 100);
    EXPECT_EQ (box.getItemText (5), "Muted colors (on)");
    EXPECT_EQ (box.getSelectedId(), 5);

    // The combo box leaves separators out of getNumItems, so the menu itself is walked to find the
    // one between its six items.
    juce::PopupMenu::MenuItemIterator it (*box.getRootMenu());
    int separators = 0;
    while (it.next())
        separators += it.getItem().isSeparator ? 1 : 0;
    EXPECT_EQ (separators, 1);

    // Filling a box that already has items replaces them: the count stays 6, the muted label
    // follows the new flag, and violet, index 2, is selected as id 3.
    qb::ui::populateThemeBox (box, {ThemeId::violet, false});
    qb::test::pumpMessages();
    EXPECT_EQ (box.getItemText (5), "Muted colors (off)");
    EXPECT_EQ (box.getNumItems(), 6);
    EXPECT_EQ (box.getSelectedId(), 3);

    EXPECT_EQ (counter.changes, 0);
    EXPECT_EQ (onChange, 0);
    // The counter is declared after the box and destroyed before it, so it is detached while both
    // still exist.
    box.removeListener (&counter);
}

TEST (ThemeBox, PickingTheMutedItemFlipsItAndPickingAThemeKeepsTheMutedSetting)
{
    const ThemeChoice violet{ThemeId::violet, false};
    const auto afterMuted = qb::ui::themeChoiceAfterPick (violet, qb::ui::kMutedColoursItemId);
    EXPECT_EQ (afterMuted, (ThemeChoice{ThemeId::violet, true}));

    juce::ComboBox box;
    qb::ui::populateThemeBox (box, afterMuted);
    EXPECT_EQ (box.getItemText (5), "Muted colors (on)");
    // The muted item acts as a switch and never stays selected, so the box goes on showing the
    // theme's name.
    EXPECT_EQ (box.getText(), "Violet");

    // Item 4 maps to theme index 3, amber, and the muted flag carries over. Id 0 and id 6, one
    // past the last theme, leave the choice as it was.
    EXPECT_EQ (qb::ui::themeChoiceAfterPick (afterMuted, 4), (ThemeChoice{ThemeId::amber, true}));
    EXPECT_EQ (qb::ui::themeChoiceAfterPick (afterMuted, 0), afterMuted);
    EXPECT_EQ (qb::ui::themeChoiceAfterPick (afterMuted, 6), afterMuted);
}

TEST (ProcessingDisplay, TheNearestComponentCarryingThePropertyDecides)
{
    // Three nested levels let each step below set the property one level closer to the view, with
    // the opposite value each time, so the result must flip whenever a nearer component speaks.
    juce::Component outer, inner, view;
    outer.addChildComponent (inner);
    inner.addChildComponent (view);
    EXPECT_TRUE (qb::ui::isProcessingDisplayEnabled (view)); // nobody says: runs

    outer.getProperties().set (qb::ui::processingDisplayProperty, false);
    EXPECT_FALSE (qb::ui::isProcessingDisplayEnabled (view));

    inner.getProperties().set (qb::ui::processingDisplayProperty, true);
    EXPECT_TRUE (qb::ui::isProcessingDisplayEnabled (view));

    view.getProperties().set (qb::ui::processingDisplayProperty, false);
    EXPECT_FALSE (qb::ui::isProcessingDisplayEnabled (view));
}

TEST (EmbedContext, DefaultsToAStandaloneAquaEditorWithVoidSharedValues)
{
    const qb::ui::EmbedContext context;
    EXPECT_FALSE (context.embedded);
    EXPECT_EQ (context.theme, ThemeId::aqua);
    EXPECT_FALSE (context.mutedColours);
    EXPECT_TRUE (context.tooltipsEnabled);
    // A void value means nothing has been set yet, which a reader can tell apart from a stored
    // false.
    EXPECT_TRUE (context.analyzerBackground.getValue().isVoid());
    EXPECT_TRUE (context.eqBandControlsDocked.getValue().isVoid());
}
