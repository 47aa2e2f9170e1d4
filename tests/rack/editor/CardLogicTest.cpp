// The module cards' rules as pure functions: which parameters each kind's card binds, where a
// card puts its controls, which slot a dragged card drops into and where the others make room,
// the add menu's entries, the chip's fixed-decimal text and what the gain-reduction bar shows.
// Rectangles are (x, y, width, height) in card pixels.

#include "foundation/ui/TextMetrics.h"
#include "rack/editor/AddMenu.h"
#include "rack/editor/CardSliders.h"
#include "rack/editor/DockBinding.h"
#include "rack/editor/FooterStatus.h"
#include "rack/editor/GrBar.h"
#include "rack/editor/RackEditorCell.h"
#include "rack/editor/RackLayout.h"
#include "tests/rack/editor/FakeModules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
namespace layout = qb::rack::ui::layout;
using qb::rack::schema::Identity;
using qb::rack::schema::ModuleType;
using Rect = juce::Rectangle<int>;
using Cell = qb::rack::ui::RackV3Editor::Impl::Cell;

/** A binding as one line: knob|chip|captions|gr|groups. */
juce::String describe (const qb::rack::ui::DockBinding& b)
{
    // Empty fields keep their bars, so every field stays at a fixed position: a lone output gain
    // knob reads "out_gain||Out Gain||-||", with nothing for the chip, its caption or either
    // group. Group ids are joined with commas, so they can't be mistaken for a new field.
    return b.knobId + "|" + b.chipId + "|" + b.knobCaption + "|" + b.chipCaption + "|" +
           (b.hasGainReduction ? "gr" : "-") + "|" + b.knobGroup.joinIntoString (",") + "|" +
           b.chipGroup.joinIntoString (",");
}
} // namespace

// Each row builds one fake module, asks dockBindingFor for its binding and compares the result as
// a single line, so a wrong id, caption, flag or group shows up in the same failure message.
TEST (CardBinding, EachKindBindsItsMainParametersAndTheEqFollowsItsSelectedBand)
{
    qb::test::FakeModules fakes;
    struct Row
    {
        const char* label;
        ModuleType kind;
        bool withEditor;
        // -1 stands for no selected band. The first row pairs band 3 with a missing editor and
        // still expects the output gain, so the band counts only when an editor is passed in.
        int band;
        const char* expected;
    };
    // Band ids carry two digits, so band 3 gives b03_gain and band 23 gives b23_gain. The EQ has a
    // chip only while a band is selected. For Attack, the main knob and chip ids are also the
    // first entries of their groups, so each group lists all the parameters moved together,
    // including the main one.
    const Row rows[] = {
        {"EQ without an editor: its band is not asked", ModuleType::Eq, false, 3, "out_gain||Out Gain||-||"},
        {"EQ with no band selected", ModuleType::Eq, true, -1, "out_gain||Out Gain||-||"},
        {"EQ band 0", ModuleType::Eq, true, 0, "b00_gain|b00_freq|Gain|Freq|-||"},
        {"EQ band 3", ModuleType::Eq, true, 3, "b03_gain|b03_freq|Gain|Freq|-||"},
        {"EQ band 23", ModuleType::Eq, true, 23, "b23_gain|b23_freq|Gain|Freq|-||"},
        {"Comp", ModuleType::Comp, true, -1, "threshold_db|ratio|Threshold|Ratio|gr||"},
        {"De-Ess", ModuleType::DeEss, true, -1, "threshold_db|range_db|Threshold|Range|gr||"},
        {"Gate", ModuleType::Gate, true, -1, "threshold_db|ratio|Threshold|Ratio|gr||"},
        {"Limit", ModuleType::Limit, true, -1, "threshold|out_ceiling|Threshold|Ceiling|gr||"},
        {"Color", ModuleType::Color, true, -1, "drive|mix|Drive|Mix|-||"},
        {"Image", ModuleType::Image, true, -1, "width|monoHz|Width|Mono Range|-||"},
        {"Attack: four bands together", ModuleType::Attack, true, -1,
         "b0Attack|b0Sustain|Attack|Sustain|-|b0Attack,b1Attack,b2Attack,b3Attack|"
         "b0Sustain,b1Sustain,b2Sustain,b3Sustain"},
        {"Delay: its ducking", ModuleType::Delay, true, -1, "mix_pct|feedback_pct|Mix|Feedback|gr||"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        // Set on every row, even for kinds that expect nothing from it, so a band chosen by an
        // earlier row can't leak into a later one. It comes before the module and editor are built
        // from the same kind.
        qb::test::fakeKind (row.kind).selectedBand = row.band;
        qb::test::FakeModule module (row.kind, nullptr);
        // The editor is built for every row. Only the pointer passed below decides whether the
        // binding sees one.
        qb::test::FakeEditor editor (module, {});
        EXPECT_EQ (describe (qb::rack::ui::dockBindingFor (module, row.withEditor ? &editor : nullptr)),
                   row.expected);
    }
}

// In these rows C is the card width less 22 with a gain-reduction bar and less 8 without: 244
// gives 222, 183 gives 175. The bar, readout, power and remove controls hang from the right edge,
// at width minus 15, 34, 82 and 25. On the 244 card that makes x 229, 210, 162 and 219.
TEST (CardLayout, ControlsSitWhereTheCardsWidthAndBindingPutThem)
{
    struct Row
    {
        const char* label;
        int width;
        // These flags are inputs to the layout. It returns a rectangle for every control either
        // way: the 128 row has no bar but still expects one at x 113. A caller must go by the
        // binding, not by an empty rectangle, to know what to show.
        bool chip, gr;
        // The trailing underscore keeps the chip's expected rectangle apart from the chip flag
        // above.
        Rect knob, knobCaption, chip_, chipCaption, grBar, readout, power, remove;
    };
    // The chip starts 6 px after the knob and ends at C - 4. With C = 222 and an 82-wide knob at
    // 8, it runs from 96 to 218, which is 122 wide. With C = 78 that sum leaves nothing (74 - 74),
    // so the 40 floor applies. Its caption is 210 - 2 - 96 = 112 wide beside the readout at 210,
    // but takes the chip's full width when there is no bar.
    const Row rows[] = {
        // The chip's caption ends 2 px short of the readout where a card shows one.
        {"Comp 244 wide (three cards at 820): C = 222",
         244,
         true,
         true,
         {8, 36, 82, 65},
         {6, 107, 86, 18},
         {96, 58, 122, 28},
         {96, 107, 112, 18},
         {229, 37, 6, 65},
         {210, 107, 30, 18},
         {162, 7, 52, 20},
         {219, 7, 19, 20}},
        {"EQ alone on a 183 card: a 74-wide knob centred in C = 175",
         183,
         false,
         false,
         {50, 36, 74, 65},
         {48, 107, 78, 18},
         {130, 58, 41, 28},
         {130, 107, 41, 18},
         {168, 37, 6, 65},
         {149, 107, 30, 18},
         {101, 7, 52, 20},
         {158, 7, 19, 20}},
        {"C = 119: a 60-wide knob",
         141,
         true,
         true,
         {8, 36, 60, 65},
         {6, 107, 64, 18},
         {74, 58, 41, 28},
         {74, 107, 31, 18},
         {126, 37, 6, 65},
         {107, 107, 30, 18},
         {59, 7, 52, 20},
         {116, 7, 19, 20}},
        {"C = 120: half of C",
         128,
         true,
         false,
         {8, 36, 60, 65},
         {6, 107, 64, 18},
         {74, 58, 42, 28},
         {74, 107, 42, 18},
         {113, 37, 6, 65},
         {94, 107, 30, 18},
         {46, 7, 52, 20},
         {103, 7, 19, 20}},
        {"a narrow card: the chip keeps 40, and its caption the chip's width",
         100,
         true,
         true,
         {8, 36, 60, 65},
         {6, 107, 64, 18},
         {74, 58, 40, 28},
         {74, 107, 40, 18},
         {85, 37, 6, 65},
         {66, 107, 30, 18},
         {18, 7, 52, 20},
         {75, 7, 19, 20}},
        {"a taller card: the knob and bar grow",
         300,
         true,
         true,
         {8, 36, 82, 95},
         {6, 137, 86, 18},
         {96, 58, 178, 28},
         {96, 137, 168, 18},
         {285, 37, 6, 95},
         {266, 137, 30, 18},
         {218, 7, 52, 20},
         {275, 7, 19, 20}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        // Rows have no height of their own, so the 300-wide row alone is laid out at 160; another
        // row of that width would get 160 too. The knob and bar take the height less 65, giving 95
        // there and 65 at 130, and the captions start 6 px below the knob.
        const int height = row.width == 300 ? 160 : 130;
        const auto c = layout::card (row.width, height, row.chip, row.gr);
        // Compared as text, a mismatch prints the coordinates of both rectangles.
        EXPECT_EQ (c.knob.toString(), row.knob.toString());
        EXPECT_EQ (c.knobCaption.toString(), row.knobCaption.toString());
        EXPECT_EQ (c.chip.toString(), row.chip_.toString());
        EXPECT_EQ (c.chipCaption.toString(), row.chipCaption.toString());
        EXPECT_EQ (c.grBar.toString(), row.grBar.toString());
        EXPECT_EQ (c.readout.toString(), row.readout.toString());
        EXPECT_EQ (c.power.toString(), row.power.toString());
        EXPECT_EQ (c.remove.toString(), row.remove.toString());
        // Checks the minimum chip width apart from the table, so a row edited to expect a narrower
        // chip still fails.
        EXPECT_GE (c.chip.getWidth(), 40);
    }
}

// Crosses each width with each shape and checks three things: the badge lies within the frame, it
// overlaps no control that is present, and its width fits every listed word with padding.
TEST (CardLayout, TheStateBadgeStaysInsideTheCardClearOfItsControlsAndHoldsEveryWord)
{
    // Every card the strip gives (130 high, 180 wide and up) with each binding shape the kinds
    // have: knob and chip with or without the bar, or the EQ's lone knob.
    struct Shape
    {
        const char* label;
        bool chip, gr;
    };
    // These match the bindings tested above: Comp has all three, Color has no bar, and an EQ with
    // no band selected has only its knob.
    const Shape shapes[] = {
        {"knob, chip, bar", true, true}, {"knob, chip", true, false}, {"lone knob", false, false}};
    // The list's backing array lives as long as this named list, so the loops below can walk it
    // repeatedly.
    const std::initializer_list<qb::rack::OwnPlayState> states{
        qb::rack::OwnPlayState::bypassed, qb::rack::OwnPlayState::listen, qb::rack::OwnPlayState::delta,
        qb::rack::OwnPlayState::solo};
    // Font, padding and title area come from the cell itself, so changing any of them is checked
    // against the badge rectangle here.
    const auto font = Cell::badgeFont();
    for (const int width : {180, 183, 220, 244, 320, 640, 1280})
        for (const auto& shape : shapes)
        {
            SCOPED_TRACE (juce::String (shape.label) + " " + juce::String (width) + " wide");
            const int height = layout::kCardHeight;
            const auto c = layout::card (width, height, shape.chip, shape.gr);
            // Takes 2 px off each side, so a 180 by 130 card leaves (2, 2, 176, 126) for the
            // badge.
            const auto frame = Rect (0, 0, width, height).reduced (2);
            EXPECT_TRUE (frame.contains (c.badge)) << c.badge.toString();
            std::vector<std::pair<const char*, Rect>> neighbours{{"knob", c.knob},
                                                                 {"knob caption", c.knobCaption},
                                                                 {"power", c.power},
                                                                 {"remove", c.remove},
                                                                 {"title", Cell::titleArea (width)}};
            // The layout also returns rectangles for controls the card lacks. Adding them only
            // when present lets the badge use the space of an absent chip or bar.
            if (shape.chip)
            {
                neighbours.push_back ({"chip", c.chip});
                neighbours.push_back ({"chip caption", c.chipCaption});
            }
            if (shape.gr)
            {
                neighbours.push_back ({"bar", c.grBar});
                neighbours.push_back ({"readout", c.readout});
            }
            // Touching edges do not count as an intersection, so the badge may sit directly
            // against a neighbour.
            for (const auto& [name, r] : neighbours)
                EXPECT_FALSE (c.badge.intersects (r)) << name << " " << r.toString();
            for (const auto state : states)
            {
                const auto word = qb::rack::ui::ownStateBadge (state);
                // The padding counts twice, once for each end of the word. The measured width is a
                // float, so the badge's width is converted rather than the text rounded down.
                EXPECT_LE (qb::ui::type::stringWidth (font, word) + 2 * Cell::kBadgePadding,
                           (float) c.badge.getWidth())
                    << word;
            }
        }
}

TEST (CardDrag, ThePointerChoosesTheNearestSlotAndTheCardsBetweenMakeRoom)
{
    // Four cards 200 wide: slot centres 100, 300, 500, 700.
    struct Row
    {
        int x, slot;
    };
    // The boundaries lie midway between centres, and a tie goes to the lower slot: 200 is 100 px
    // from both the first and second centres and gives 0, while 201 gives 1. Positions off either
    // end clamp to the first or last slot.
    for (const auto& row : {Row{-50, 0}, Row{199, 0}, Row{200, 0}, Row{201, 1}, Row{350, 1}, Row{400, 1},
                            Row{401, 2}, Row{799, 3}, Row{5000, 3}})
    {
        SCOPED_TRACE (row.x);
        EXPECT_EQ (layout::dropSlot (row.x, 4, 800), row.slot);
    }
    // An empty strip must still give a usable slot, with no division by a zero card count.
    EXPECT_EQ (layout::dropSlot (300, 0, 800), 0) << "no cards";
    EXPECT_EQ (layout::dropSlot (300, 1, 800), 0);
    // Four cards share 800 px, so slot 2 starts at 2 * 200. With no cards, the next check expects
    // the full strip, as if there were one.
    EXPECT_EQ (layout::cardSlot (2, 4, 800, 130), Rect (400, 0, 200, 130));
    EXPECT_EQ (layout::cardSlot (0, 0, 800, 130), Rect (0, 0, 800, 130));

    // The first of four over slot 2: the second and third move left, the fourth stays.
    EXPECT_EQ (layout::slotDuringDrag (1, 0, 2), 0);
    // The arguments are the card asked about, the dragged card's home slot and the slot under the
    // pointer. Cards after the home slot up to the target shift down by one, which leaves slot 2
    // free for the dragged card.
    EXPECT_EQ (layout::slotDuringDrag (2, 0, 2), 1);
    EXPECT_EQ (layout::slotDuringDrag (3, 0, 2), 3);
    // The fourth over slot 1: the second and third move right, the first stays.
    EXPECT_EQ (layout::slotDuringDrag (0, 3, 1), 0);
    // Dragging towards the start reverses the shift: cards from the target up to just before the
    // home slot move up by one, leaving slot 1 free.
    EXPECT_EQ (layout::slotDuringDrag (1, 3, 1), 2);
    EXPECT_EQ (layout::slotDuringDrag (2, 3, 1), 3);
    // Back over its own slot: everyone home.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (layout::slotDuringDrag (i, 2, 2), i);
}

// Two limits act separately. Eight live modules disable everything, while a kind whose eight
// ordinals are all reserved loses only its own add entry. The arguments are the live count, the
// reserved identities and the parked ones.
TEST (AddMenu, KindsAreAddableWhileTheChainHasRoomAndOrdinalsAreFreeParkedModulesWhileItHasRoom)
{
    auto identities = [] (ModuleType type, std::initializer_list<int> ordinals)
    {
        std::vector<Identity> list;
        // The cast is needed because braces reject narrowing a non-constant int to the ordinal's
        // byte.
        for (const int o : ordinals)
            list.push_back ({type, static_cast<std::uint8_t> (o)});
        return list;
    };
    auto describe = [] (const std::vector<qb::rack::ui::AddMenuEntry>& entries)
    {
        juce::StringArray items;
        for (const auto& e : entries)
            items.add (juce::String (e.id) + " " + e.label + (e.enabled ? "" : " (off)"));
        return items.joinIntoString ("|");
    };

    // A factory chain: Color, EQ, Comp, Limit live and reserved; nothing parked.
    const std::vector<Identity> factory{
        {ModuleType::Color, 1}, {ModuleType::Eq, 1}, {ModuleType::Comp, 1}, {ModuleType::Limit, 1}};
    // EQ 1 is reserved here, yet EQ stays enabled, since a kind needs just one free ordinal to be
    // addable.
    auto entries = qb::rack::ui::addMenuEntries (4, factory, {});
    EXPECT_EQ (describe (entries.add),
               "1 EQ|2 Comp|3 De-Ess|4 Gate|5 Limit|6 Color|7 Image|8 Attack|9 Delay");
    EXPECT_TRUE (entries.restore.empty());

    // Eight live: everything listed, nothing enabled.
    const auto parked = identities (ModuleType::Eq, {1, 2});
    entries = qb::rack::ui::addMenuEntries (8, factory, parked);
    EXPECT_EQ (describe (entries.add), "1 EQ (off)|2 Comp (off)|3 De-Ess (off)|4 Gate (off)|5 Limit (off)|"
                                       "6 Color (off)|7 Image (off)|8 Attack (off)|9 Delay (off)");
    EXPECT_EQ (describe (entries.restore), "100 EQ 1 (off)|101 EQ 2 (off)") << "a parked first EQ reads EQ 1";

    // All eight Comps reserved (six live, two parked): no new Comp, the parked two restorable.
    const auto comps = identities (ModuleType::Comp, {1, 2, 3, 4, 5, 6, 7, 8});
    // Restoring stays possible although no Comp ordinal is free, because a parked module keeps the
    // one it already holds. Restore ids count from 100 by position in the parked list, not by
    // ordinal, so Comp 7 gets 100 and Comp 3 gets 101.
    entries = qb::rack::ui::addMenuEntries (6, comps, identities (ModuleType::Comp, {7, 3}));
    EXPECT_EQ (describe (entries.add),
               "1 EQ|2 Comp (off)|3 De-Ess|4 Gate|5 Limit|6 Color|7 Image|8 Attack|9 Delay");
    EXPECT_EQ (describe (entries.restore), "100 Comp 7|101 Comp 3") << "in the processor's order";
}

TEST (AddMenu, TheMenuListsTheKindsTheNoteAndOnlyWithSomethingParkedTheRestoreSection)
{
    // Flattens the real popup menu, so order, headers, separators, ticks and enabled state are all
    // compared. Headers and separators are handled first and print no id.
    auto describe = [] (const juce::PopupMenu& menu)
    {
        juce::StringArray items;
        // The iterator starts before the first item, so next() has to succeed before getItem() may
        // be called.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            items.add (item.isSectionHeader ? "[" + item.text + "]"
                       : item.isSeparator
                           ? juce::String ("--")
                           : juce::String (item.itemID) + " " + item.text + (item.isTicked ? " *" : "") +
                                 (item.isEnabled ? "" : " (off)"));
        }
        return items.joinIntoString ("|");
    };
    const std::vector<Identity> reserved{{ModuleType::Eq, 1}};
    // The note is a disabled item with id -1, apart from the kinds' 1 to 9 and the restore ids
    // from 100. With nothing parked the menu ends there, without a trailing separator.
    EXPECT_EQ (describe (qb::rack::ui::buildAddMenu (qb::rack::ui::addMenuEntries (1, reserved, {}))),
               "[Add module]|1 EQ|2 Comp|3 De-Ess|4 Gate|5 Limit|6 Color|7 Image|8 Attack|9 Delay|--|"
               "-1 New modules start inactive (off)");
    // Nothing is live here, but EQ 1 is both reserved and parked, so the restore section appears
    // and its entry is enabled.
    EXPECT_EQ (describe (qb::rack::ui::buildAddMenu (
                   qb::rack::ui::addMenuEntries (0, reserved, {{ModuleType::Eq, 1}}))),
               "[Add module]|1 EQ|2 Comp|3 De-Ess|4 Gate|5 Limit|6 Color|7 Image|8 Attack|9 Delay|--|"
               "-1 New modules start inactive (off)|--|[Restore removed]|100 EQ 1");
    // A full rack greys every entry and says why, first.
    EXPECT_EQ (describe (qb::rack::ui::buildAddMenu (
                   qb::rack::ui::addMenuEntries (8, reserved, {{ModuleType::Eq, 1}}))),
               "[Add module]|-1 Rack full: remove a module first (off)|1 EQ (off)|2 Comp (off)|"
               "3 De-Ess (off)|4 Gate (off)|5 Limit (off)|6 Color (off)|7 Image (off)|8 Attack (off)|"
               "9 Delay (off)|--|-1 New modules start inactive (off)|--|[Restore removed]|100 EQ 1 (off)");
}

TEST (CardValues, TheBarsValue)
{
    using qb::rack::ui::GrBar;
    struct Row
    {
        float reported, shown;
    };
    // The shown value is held between 0 and 24, so -3 gives 0 and both 30 and infinity give 24.
    // NaN needs its own row because every ordered comparison with it is false and a plain clamp
    // could let it through; it must show as 0.
    for (const auto& row : {Row{std::numeric_limits<float>::quiet_NaN(), 0.0f}, Row{-3.0f, 0.0f},
                            Row{0.0f, 0.0f}, Row{6.3f, 6.3f}, Row{24.0f, 24.0f}, Row{30.0f, 24.0f},
                            Row{std::numeric_limits<float>::infinity(), 24.0f}})
    {
        SCOPED_TRACE (row.reported);
        // Exact equality is meant: a value within the range, such as 6.3, has to come back
        // unchanged, without rounding or scaling.
        EXPECT_EQ (GrBar::shownValue (row.reported), row.shown);
    }
}
