// The rack window's geometry as pure functions: sizes and limits, the size box, the grip, the
// header, the body and the strip. Rectangles are (x, y, width, height) in window pixels.

#include "rack/editor/RackLayout.h"
#include "foundation/ui/SizePresets.h"

#include <gtest/gtest.h>

namespace
{
namespace layout = qb::rack::ui::layout;
using Rect = juce::Rectangle<int>;
using Size = juce::Point<int>;
} // namespace

// Three rules meet here: the width limits move with the panel, a preset index outside 0 to 2 goes
// to the nearest end, and a saved size replaces the preset only if both of its sides lie within
// the limits. A saved size outside them is dropped whole, not trimmed to fit.
TEST (RackLayout, WindowSizesComeFromThePresetsTheSavedSizeAndThePanel)
{
    EXPECT_EQ (layout::limits (false).minWidth, 820);
    EXPECT_EQ (layout::limits (false).maxWidth, 1600);
    // The open panel moves both width limits by its own 220 pixels: 820 + 220 = 1040 and 1600 +
    // 220 = 1820. The rack beside the panel thus keeps the same range of widths.
    EXPECT_EQ (layout::limits (true).minWidth, 1040);
    EXPECT_EQ (layout::limits (true).maxWidth, 1820);
    EXPECT_EQ (layout::limits (true).minHeight, 748);
    EXPECT_EQ (layout::limits (true).maxHeight, 1138);

    struct Row
    {
        const char* label;
        // A saved width and height of -1 stand for nothing saved. They fall below the lower
        // limits, so the preset decides.
        int preset, savedWidth, savedHeight;
        bool useSaved;
        Size expected;
    };
    // Rows that expect a saved size pair it with a preset of another size, so the result shows
    // which source was used. In the row of 1000 × 700 the width alone would be allowed, but 700 is
    // below 748, so Medium's 1120 × 868 replaces both numbers.
    const Row rows[] = {
        {"no saved size: Small", 0, -1, -1, true, {820, 748}},
        {"Medium", 1, -1, -1, true, {1120, 868}},
        {"Large", 2, -1, -1, true, {1320, 988}},
        {"a preset index above 2 counts as Large", 5, -1, -1, true, {1320, 988}},
        {"a negative preset index counts as Small", -4, -1, -1, true, {820, 748}},
        {"a saved size inside the limits wins", 0, 1000, 800, true, {1000, 800}},
        {"the limits themselves are inside", 2, 820, 1138, true, {820, 1138}},
        {"the upper width limit is inside", 2, 1600, 748, true, {1600, 748}},
        {"too wide a saved size is ignored", 0, 1700, 800, true, {820, 748}},
        {"too low a saved size is ignored", 1, 1000, 700, true, {1120, 868}},
        {"under the Audio Unit wrapper the saved size is not used", 0, 1000, 800, false, {820, 748}},
    };
    for (const auto& row : rows)
    {
        // A failed expectation inside a loop reports the same source line for each row, so the
        // label is what tells the rows apart.
        SCOPED_TRACE (row.label);
        EXPECT_EQ (layout::initialWindowSize (row.preset, row.savedWidth, row.savedHeight, row.useSaved),
                   row.expected);
    }

    // Every preset's focus area is the preset plus (20, 12).
    for (int i = 0; i < 3; ++i)
    {
        const auto& preset = qb::ui::model::kSizePresets[(size_t) i];
        const auto window = layout::presetWindowSize (i);
        // The panel is closed and the chain empty here. At Small, the 820 × 748 window leaves a
        // focus viewport of 820 × 492, which requires a preset of 800 × 480. A change to the
        // height of the header, strip or footer has to change the preset window sizes with it, or
        // these checks fail.
        const auto focus = layout::body (window.x, window.y, false, 0).focusViewport;
        EXPECT_EQ (focus.getWidth(), preset.width + 20) << preset.name;
        EXPECT_EQ (focus.getHeight(), preset.height + 12) << preset.name;
    }
}

// The arguments are the current width, whether the panel was open and whether it is open now. The
// width is first reduced to what the rack has without the panel, then limited to 820 to 1600, and
// only then are 220 pixels added if the panel is open now.
TEST (RackLayout, ThePanelAddsItsColumnToAWidthKeptWithinTheLimitsWithoutIt)
{
    EXPECT_EQ (layout::widthAfterPanelChange (1600, false, true), 1820);
    EXPECT_EQ (layout::widthAfterPanelChange (1820, true, false), 1600);
    EXPECT_EQ (layout::widthAfterPanelChange (820, false, true), 1040);
    EXPECT_EQ (layout::widthAfterPanelChange (1040, true, false), 820);
    // 700 is raised to 820 before the panel is added, giving 1040. Adding first would give 920,
    // which is under the minimum for an open panel.
    EXPECT_EQ (layout::widthAfterPanelChange (700, false, true), 1040) << "below the limit without it";
    // 1900 - 220 = 1680, which is then cut to 1600.
    EXPECT_EQ (layout::widthAfterPanelChange (1900, true, false), 1600) << "beyond the limit without it";
}

// The panel's 220 pixels are taken off the width before it is compared with the presets, so
// opening or closing the panel keeps the preset's name in the box.
TEST (RackLayout, TheSizeBoxNamesAPresetOnlyAtItsExactSize)
{
    struct Row
    {
        int width, height;
        bool panel;
        // The id is the preset's index plus one, and 0 means that no preset has this size.
        int id;
    };
    // 1340 × 868 with the panel is 1120 × 868 without it, hence Medium. 1120 × 868 with the panel
    // leaves 900 for the rack, which matches no preset. A single pixel too many, as in 821 × 748,
    // is enough for 0.
    const Row rows[] = {
        {820, 748, false, 1},  {1120, 868, false, 2}, {1320, 988, false, 3},
        {1000, 800, false, 0}, {1340, 868, true, 2},  {1120, 868, true, 0},
        {1540, 988, true, 3},  {821, 748, false, 0},  {1040, 748, true, 1},
    };
    for (const auto& row : rows)
        EXPECT_EQ (layout::sizeBoxIdFor (row.width, row.height, row.panel), row.id)
            << row.width << " x " << row.height << (row.panel ? " with panel" : "");
}

// The new size is the start size plus the drag distance, and each side is limited on its own: a
// drag that hits the width limit leaves the height alone. The width limits are those for the
// panel's state.
TEST (RackLayout, GripDragsStopAtTheLimits)
{
    struct Row
    {
        Size start;
        juce::Point<float> delta;
        bool panel;
        Size expected;
    };
    // In the first row the sums are 1040.4 and 879.4, giving 1040 and 879. The fraction is dropped
    // from the sum: cutting -20.6 to -20 beforehand would give a height of 880.
    const Row rows[] = {
        {{1000, 900}, {40.4f, -20.6f}, false, {1040, 879}},
        {{1000, 900}, {-1000.0f, -1000.0f}, false, {820, 748}},
        {{1000, 900}, {1000.0f, 1000.0f}, false, {1600, 1138}},
        {{1200, 900}, {-1000.0f, 0.0f}, true, {1040, 900}},
        {{1200, 900}, {1000.0f, 0.0f}, true, {1820, 900}},
    };
    for (const auto& row : rows)
        EXPECT_EQ (layout::gripDragSize (row.start, row.delta, row.panel), row.expected)
            << row.delta.x << ", " << row.delta.y;
}

TEST (RackLayout, AnAskedSizeIsLimitedToWhatTheDisplaysUserAreaHoldsAroundTheWindow)
{
    // A Standalone window at (300, 226): a 26-high title bar and a 30-high notice above the rack
    // window (820 × 748), a 1-pixel border around it all.
    const Rect kRack{301, 283, 820, 748};
    // The frame is the difference between the outer rectangle and the rack window: 822 - 820 = 2
    // across, and 806 - 748 = 58 down, made of 1 + 26 + 30 above the rack and 1 below.
    const Rect kStandalone{300, 226, 822, 806};
    // A host's window around the rack window: Ardour's, a 24-high title bar and a 34-high
    // toolbar above it.
    const Rect kArdour{0, 0, 820, 748 + 58};
    constexpr Size kLargeRack{1320, 988};
    // The window may move to make room, so its position doesn't count: the room is the area's size
    // less the frame. On 1600 × 900 that is 1598 × 842.
    constexpr auto kOwn = layout::Placement::ownWindow;
    // The window stays where it is during a grip drag, so the room runs from the rack's top-left
    // corner to the area's far edges, less the border there. Downwards that is 1160 - 283 - 1 =
    // 876. Across it is 1618, and the rack's own limit of 1600 then applies.
    constexpr auto kHeld = layout::Placement::ownWindowHeld;
    // The room also depends on where the window is, as with a held window, but the host's frame is
    // taken into account as well.
    constexpr auto kHost = layout::Placement::hostWindow;
    struct Row
    {
        const char* label;
        // All three rectangles share the same screen coordinates, so an area on a second display
        // starts at x = 1920 and not at 0.
        Rect userArea, outer, rackWindow;
        layout::Placement placement;
        Size asked;
        bool panel;
        Size expected;
    };
    // The frame's far border normally counts: 1920 - 1000 - 1 = 919 across, and 1200 - 295 - 5 =
    // 900 down for the window moved past the bottom. The exception is the rack that ends exactly
    // on the right edge, 600 + 1320 = 1920, with only its border beyond: it keeps 1320 and is not
    // cut to 1319. Otherwise merely asking for a size would shrink it by a pixel.
    const Row rows[] = {
        {"Large fits 1920 × 1200 less a 40-high panel once the window moves",
         {0, 0, 1920, 1160},
         kStandalone,
         kRack,
         kOwn,
         kLargeRack,
         false,
         kLargeRack},
        {"on 1600 × 900 Large is as tall as the area holds with the window's chrome",
         {0, 0, 1600, 900},
         kStandalone,
         kRack,
         kOwn,
         kLargeRack,
         false,
         {1320, 842}},
        {"on 1280 × 1024 Large with the panel is as wide and as tall as the area holds",
         {0, 0, 1280, 1024},
         kStandalone,
         kRack,
         kOwn,
         {1540, 988},
         true,
         {1278, 966}},
        {"a grip drag ends at the area's edges from where the window is",
         {0, 0, 1920, 1160},
         kStandalone,
         kRack,
         kHeld,
         {1800, 1100},
         false,
         {1600, 876}},
        {"in a host's window low on the screen the rack reaches no further than the area's bottom edge",
         {0, 0, 1920, 1160},
         kArdour.withPosition (100, 200),
         kRack.withPosition (100, 258),
         kHost,
         kLargeRack,
         false,
         {1320, 902}},
        {"in a host's window lower still, the smallest rack",
         {0, 0, 1920, 1160},
         kArdour.withPosition (100, 400),
         kRack.withPosition (100, 458),
         kHost,
         kLargeRack,
         false,
         {1320, 748}},
        {"in a host's window on a second display to the right, less the host's frame",
         {1920, 0, 1600, 900},
         kArdour.withPosition (2000, 0),
         kRack.withPosition (2000, 58),
         kHost,
         kLargeRack,
         false,
         {1320, 842}},
        {"a screen smaller than the smallest rack gets the smallest",
         {0, 0, 800, 600},
         kStandalone,
         kRack,
         kOwn,
         kLargeRack,
         false,
         {820, 748}},
        {"a host's window put back at x = 601 (Ardour's reopened session) reaches the area's right edge",
         {0, 0, 1600, 900},
         kArdour.withPosition (601, 0),
         kRack.withPosition (601, 58),
         kHost,
         kLargeRack,
         false,
         {999, 842}},
        {"a framed host window (1-pixel borders) whose frame ends at the area's right edge gets no "
         "wider: its border stays on the area",
         {0, 0, 1920, 1200},
         {598, 0, 1322, 1047},
         {599, 58, 1320, 988},
         kHost,
         {1540, 988},
         true,
         {1320, 988}},
        {"a framed host window whose border lies past the area's right edge already keeps its size",
         {0, 0, 1920, 1200},
         {599, 0, 1322, 1047},
         {600, 58, 1320, 988},
         kHost,
         {1540, 988},
         true,
         {1320, 988}},
        {"a framed host window whose frame ends at the area's bottom edge gets no taller",
         {0, 0, 1920, 1200},
         {100, 153, 1322, 1047},
         {101, 211, 1320, 988},
         kHost,
         {1320, 1100},
         false,
         {1320, 988}},
        {"a framed host window moved with its frame well past the bottom edge (Ardour's, a 5-high "
         "handle below it) is fitted with its frame on the area",
         {0, 0, 1920, 1200},
         {100, 241, 1322, 1047},
         {101, 295, 1320, 988},
         kHost,
         {1320, 988},
         false,
         {1320, 900}},
        {"a framed host window left of the right edge grows until its frame reaches the edge",
         {0, 0, 1920, 1200},
         {999, 0, 822, 807},
         {1000, 58, 820, 748},
         kHost,
         {1320, 988},
         false,
         {919, 988}},
        {"a host's window below the area's bottom gets the smallest rack",
         {0, 0, 1920, 1160},
         kRack.withPosition (0, 1200),
         kRack.withPosition (0, 1200),
         kHost,
         kLargeRack,
         false,
         {1320, 748}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        const auto room = layout::roomOnScreen (row.userArea, row.outer, row.rackWindow, row.placement);
        // The room limits the asked size first, and the rack's minimum has the last word. On the
        // 800 × 600 screen the room is 798 × 542, yet the result is 820 × 748, so the window may
        // be larger than the area.
        EXPECT_EQ (layout::sizeWithin (row.asked, room, row.panel), row.expected);
    }
}

// Each display is combined with each frame and position, with and without the panel, and the
// result is compared with a formula worked out here on its own. The frames have no side or bottom
// borders, so only the height above the rack enters the formula.
TEST (RackLayout, InAHostsWindowTheRackTakesTheAreasHeightLessTheHostsFrameUpToTheAreasRightAndBottomEdges)
{
    // The host or the window manager places the window, and the user may move it anywhere: the
    // rack takes the height the area holds with what the host's window adds above the rack
    // (title bar, toolbar), and a window opened far right or low (a host putting a reopened
    // session's window back) grows no further than the area's right and bottom edges, or the
    // size menu and the grip would lie beyond them.
    struct Display
    {
        const char* label;
        Rect userArea;
    };
    const Display displays[] = {
        {"1920 x 1200 less a 40-high panel", {0, 0, 1920, 1160}},
        {"1600 x 1000", {0, 0, 1600, 1000}},
        {"1600 x 900 right of another display", {1920, 0, 1600, 900}},
        {"1280 x 1024", {0, 0, 1280, 1024}},
        {"1366 x 768 less a 40-high panel", {0, 0, 1366, 728}},
        {"800 x 600: the smallest rack", {0, 0, 800, 600}},
    };
    struct Frame
    {
        const char* label;
        int above; // what the host's window adds above the rack window
    };
    const Frame frames[] = {
        {"no frame", 0},
        {"a 24-high title bar", 24},
        {"a 24-high title bar and a 34-high toolbar (Ardour's)", 58},
    };
    struct Position
    {
        const char* label;
        int x, y; // the host window's top-left corner from the area's
    };
    // Offsets count from the area's corner, so the same positions also work for the display that
    // starts at x = 1920.
    const Position positions[] = {
        {"at the area's top-left", 0, 0},   {"far right (x = 1100)", 1100, 200},
        {"low (y = 700)", 100, 700},        {"past the bottom-right corner", 2000, 1300},
        {"a little low (y = 150)", 0, 150}, {"partly left of the area", -300, 50},
    };
    for (const auto& display : displays)
        for (const auto& frame : frames)
            for (const auto& position : positions)
            {
                SCOPED_TRACE (juce::String (display.label) + ", " + frame.label + ", " + position.label);
                const auto area = display.userArea;
                for (const bool panel : {false, true})
                {
                    // The window opens at the smallest rack for the panel's state. This width is
                    // also the lower bound of the expected result.
                    const int width = panel ? 1040 : 820;
                    const Rect outer (area.getX() + position.x, area.getY() + position.y, width,
                                      748 + frame.above);
                    const Rect rackWindow (outer.getX(), outer.getY() + frame.above, width, 748);
                    const auto room =
                        layout::roomOnScreen (area, outer, rackWindow, layout::Placement::hostWindow);
                    const auto large =
                        layout::sizeWithin (panel ? Size (1540, 988) : Size (1320, 988), room, panel);
                    const int widest = panel ? 1540 : 1320;
                    // The cap at the area's width matters for a window that starts left of the
                    // area: at x = -300 on a 1280-wide area the distance to the right edge is
                    // 1580, but only 1280 may be used.
                    const int reach = std::min (area.getWidth(), area.getRight() - rackWindow.getX());
                    // With the 58-high frame and y = 150 on the 1600 × 1000 area, this is 1000 -
                    // 150 - 58 = 792.
                    const int down =
                        std::min (area.getHeight() - frame.above, area.getBottom() - rackWindow.getY());
                    // Past the bottom-right corner both distances can be negative, and the lower
                    // bounds turn them into the smallest rack. The upper bounds are the asked
                    // Large size, since room to spare never enlarges a request.
                    EXPECT_EQ (large, Size (std::clamp (reach, width, widest), std::clamp (down, 748, 988)))
                        << (panel ? "with the panel" : "without the panel");
                }
            }
}

// Between the two ends the width is the remaining space less 108, so 238 gives 130. Below 218 it
// stays at 110 and above 258 at 150, with no jump at either end.
TEST (RackLayout, TheHeaderPowerPillGrowsOnePixelPerPixelBetween218And258)
{
    const std::pair<int, int> rows[] = {{0, 110},   {150, 110}, {217, 110}, {218, 110}, {219, 111},
                                        {238, 130}, {257, 149}, {258, 150}, {259, 150}, {600, 150}};
    for (const auto& [remaining, width] : rows)
        EXPECT_EQ (layout::headerPowerWidth (remaining), width) << remaining;
}

TEST (RackLayout, HeaderControlsSitFromTheRightEdgeWithThePillAndStatusBetween)
{
    // The third argument is the lockup's width. The pill starts 12 pixels after the lockup, at 12
    // + 150 + 12 = 174, and what remains for it and the status ends at the A/B strip: 444 - 174 =
    // 270. The controls on the right don't depend on the lockup.
    const auto h = layout::header (820, 748, 150);
    EXPECT_EQ (h.lockup, Rect (12, 12, 150, 24));
    EXPECT_EQ (h.gear, Rect (782, 11, 26, 26));
    EXPECT_EQ (h.tooltips, Rect (750, 11, 26, 26));
    EXPECT_EQ (h.bypass, Rect (672, 11, 70, 26));
    EXPECT_EQ (h.instances, Rect (598, 11, 68, 26));
    EXPECT_EQ (h.abStrip, Rect (444, 11, 146, 26));
    EXPECT_EQ (h.power, Rect (174, 12, 150, 24)) << "270 remain: the full 150";
    // The status has a 6-pixel gap on both sides: it starts at 174 + 150 + 6 = 330 and ends at
    // 438, six short of 444.
    EXPECT_EQ (h.status, Rect (330, 11, 108, 26));

    // 80 more pixels of lockup leave 190 (< 218): a 110-wide pill and less room for the status.
    const auto narrow = layout::header (820, 748, 230);
    EXPECT_EQ (narrow.power, Rect (254, 12, 110, 24));
    EXPECT_EQ (narrow.status, Rect (370, 11, 68, 26));

    // Less than 110 left: the pill keeps its width, centred on what is left; the status has none.
    const auto squeezed = layout::header (820, 748, 330);
    EXPECT_EQ (squeezed.power, Rect (354 + (90 - 110) / 2, 12, 110, 24));
    // The pill now ends at 454, beyond the status's right end at 438. The width has to stop at 0
    // there and not turn negative.
    EXPECT_EQ (squeezed.status.getWidth(), 0);
}

// The open window is 220 pixels wider than the closed one, so the parts right of the panel keep
// their size and only move by 220. The heights join without gaps: 86 + 492 = 578, 578 + 147 = 725
// and 725 + 23 = 748.
TEST (RackLayout, BodyAt820x748MatchesThePresetGeometryAndThePanelShiftsIt)
{
    struct Row
    {
        const char* part;
        Rect closed, open;
    };
    const auto closed = layout::body (820, 748, false, 0);
    const auto open = layout::body (1040, 748, true, 0);
    const Row rows[] = {
        {"panel", {0, 48, 0, 700}, {0, 48, 220, 700}},
        {"previous", {12, 54, 26, 26}, {232, 54, 26, 26}},
        {"chain name", {44, 54, 360, 26}, {264, 54, 360, 26}},
        {"next", {410, 54, 26, 26}, {630, 54, 26, 26}},
        {"focus viewport", {0, 86, 820, 492}, {220, 86, 820, 492}},
        {"strip viewport", {0, 578, 732, 147}, {220, 578, 732, 147}},
        {"add slot", {736, 580, 80, 126}, {956, 580, 80, 126}},
        {"footer label", {12, 725, 660, 23}, {232, 725, 660, 23}},
        {"size box", {680, 726, 116, 20}, {900, 726, 116, 20}},
        {"grip", {802, 730, 18, 18}, {1022, 730, 18, 18}},
    };
    // Pointers to members let one loop compare the same part in both bodies. They are matched to
    // the rows by index alone, so a part added to one list must be added to the other at the same
    // place; the loop takes its count from the rows.
    const Rect layout::Body::*members[] = {
        &layout::Body::panel,   &layout::Body::previous,      &layout::Body::chainName,
        &layout::Body::next,    &layout::Body::focusViewport, &layout::Body::stripViewport,
        &layout::Body::addSlot, &layout::Body::footerLabel,   &layout::Body::sizeBox,
        &layout::Body::grip,
    };
    for (size_t i = 0; i < std::size (rows); ++i)
    {
        SCOPED_TRACE (rows[i].part);
        EXPECT_EQ (closed.*members[i], rows[i].closed);
        EXPECT_EQ (open.*members[i], rows[i].open);
    }

    // A small window keeps every part inside it: the chain name leaves 32 for the gap and the
    // next arrow.
    const auto tiny = layout::body (100, 300, false, 2);
    EXPECT_EQ (tiny.previous, Rect (12, 54, 26, 26));
    // 360 is the most the name takes. Here 100 - 44 - 12 leaves 44, and less the 32 for gap and
    // arrow that is 12. The next arrow then ends at 88, the usual 12 pixels from the edge.
    EXPECT_EQ (tiny.chainName, Rect (44, 54, 12, 26));
    EXPECT_EQ (tiny.next, Rect (62, 54, 26, 26));
    EXPECT_EQ (tiny.footerLabel.getWidth(), 0);
    EXPECT_EQ (tiny.sizeBox.getWidth(), 116) << "the size box keeps its width, centred on what is left";
}

// The number of visible cards is the available width divided by 180, rounded down, but no more
// than the chain has and no fewer than one. The pitch is the available width divided by that
// number, again rounded down.
TEST (RackLayout, TheStripShowsWholeCardsOfAtLeast180AndScrollsBeyond)
{
    struct Row
    {
        int available, cards, pitch, viewport, content, card;
    };
    // For 1232 pixels and 8 cards, 1232 / 180 gives 6 visible cards and 1232 / 6 a pitch of 205.
    // The viewport is 6 × 205 = 1230, so the 2 left-over pixels are given up and no sliver of a
    // seventh card shows. An empty chain is laid out like one card, and a negative width counts as
    // 0.
    const Row rows[] = {
        {732, 3, 244, 732, 732, 244},  // three cards fit: each takes a third
        {732, 4, 183, 732, 732, 183},  // exactly four fit
        {732, 8, 183, 732, 1464, 183}, // eight: four visible, the strip scrolls
        {732, 0, 732, 732, 732, 732},  // empty chain
        {1232, 8, 205, 1230, 1640, 205},
        {100, 2, 100, 100, 200, 100}, // less than one card's width: one at a time
        {-5, 1, 0, 0, 0, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.available) + " px, " + juce::String (row.cards) + " cards");
        const auto s = layout::strip (row.available, row.cards);
        EXPECT_EQ (s.pitch, row.pitch);
        EXPECT_EQ (s.viewportWidth, row.viewport);
        EXPECT_EQ (s.contentWidth, row.content);
        EXPECT_EQ (s.cardWidth, row.card);
    }
    // The body passes its own strip width, 732 in this window, to the same calculation: 8 × 183 =
    // 1464.
    EXPECT_EQ (layout::body (820, 748, false, 8).strip.contentWidth, 1464);
}

// Each bar takes 8 pixels from the other direction, so one bar can make the second necessary. The
// content is the larger of the minimum and what the bars leave of the viewport, on each side
// separately.
TEST (RackLayout, TheFocusContentFillsTheViewportWithScrollBarsOnlyWhereNeeded)
{
    // A 820 × 492 focus viewport with 8-pixel scroll bars.
    struct Row
    {
        const char* label;
        Size minimum, expected;
    };
    // In the row of 900 × 486 the height alone would fit 492, but the width needs a horizontal
    // bar, which leaves 484. That brings the vertical bar too. With 484 the height just fits and
    // one bar is enough.
    const Row rows[] = {
        {"fits: no bars, the viewport's size", {800, 466}, {820, 492}},
        {"exactly the viewport: no bars", {820, 492}, {820, 492}},
        {"too high: a vertical bar only", {500, 600}, {812, 600}},
        {"too wide: a horizontal bar only", {900, 300}, {900, 484}},
        {"both", {900, 600}, {900, 600}},
        {"fits beside a vertical bar", {812, 600}, {812, 600}},
        {"one pixel too wide beside the vertical bar: both bars", {813, 600}, {813, 600}},
        {"the horizontal bar pushes it over the height: both bars", {900, 486}, {900, 486}},
        {"fits above the horizontal bar", {900, 484}, {900, 484}},
        {"no minimum", {0, 0}, {820, 492}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        EXPECT_EQ (layout::focusContentSize ({820, 492}, 8, row.minimum), row.expected);
    }
}

// For a fixed proportion the full width is tried first, with the height rounded down. If that is
// too high, the full height is used and the width rounded up. The rest is split evenly, with an
// odd pixel going to the right or bottom: (820 - 793) / 2 gives 13.
TEST (RackLayout, FixedProportionEditorsAreCentredAsLargeAsFitsAndOthersFillTheContent)
{
    using qb::rack::schema::ModuleType;
    struct Row
    {
        const char* label;
        ModuleType type;
        // The second size matters for Attack alone; the Limit and Image rows leave it empty and
        // still get their proportion. If either side of it is 0 there is no proportion to use, and
        // the editor fills the content.
        Size attackSecond, content;
        Rect expected;
    };
    // Rounding the width up keeps the height consistent. For Limit, 492 × 560 / 466 = 591.2
    // becomes 592, and 592 × 466 / 560 rounds down to 492 again, while 591 would give 491.
    const Row rows[] = {
        {"Comp fills", ModuleType::Comp, {}, {820, 492}, {0, 0, 820, 492}},
        {"EQ fills", ModuleType::Eq, {}, {1320, 732}, {0, 0, 1320, 732}},
        // Limit 560 : 466: the height limits it (820 × 466 / 560 = 682 > 492).
        {"Limit, wide area", ModuleType::Limit, {}, {820, 492}, {114, 0, 592, 492}},
        // The width limits it: floor(560 × 466 / 560) = 466 ≤ 600.
        {"Limit, tall area", ModuleType::Limit, {}, {560, 600}, {0, 67, 560, 466}},
        // Image 760 : 472: floor(820 × 472 / 760) = 509 > 492, width ceil(492 × 760 / 472) = 793.
        {"Image", ModuleType::Image, {}, {820, 492}, {13, 0, 793, 492}},
        {"Image, narrow", ModuleType::Image, {}, {760, 600}, {0, 64, 760, 472}},
        // Attack at its second content size's proportion, 1000 : 400: height floor(820 × 0.4) = 328.
        {"Attack", ModuleType::Attack, {1000, 400}, {820, 492}, {0, 82, 820, 328}},
        {"Attack without a usable second size fills",
         ModuleType::Attack,
         {0, 400},
         {820, 492},
         {0, 0, 820, 492}},
        {"Attack with a second size of no height fills",
         ModuleType::Attack,
         {1000, 0},
         {820, 492},
         {0, 0, 820, 492}},
        {"no room", ModuleType::Limit, {}, {0, 0}, {0, 0, 0, 0}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        EXPECT_EQ (layout::focusEditorBounds (row.type, row.attackSecond, row.content), row.expected);
    }
}
