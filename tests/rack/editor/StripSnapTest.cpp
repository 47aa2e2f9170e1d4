// The strip's snap to whole cards after scrolling stops, as a pure state machine fed one view x
// per tick (pitch 183: eight cards in an 820-wide window).

#include "rack/editor/StripSnap.h"

#include <gtest/gtest.h>

namespace
{
using qb::rack::ui::StripSnap;

constexpr int kPitch = 183;
// Also 4 × 183, so the end of the content is itself a card boundary.
constexpr int kMaxViewX = 732; // 1464 of content, 732 visible

/** Runs `ticks` ticks at x (moving the view when a snap says so); the view x afterwards. */
int run (StripSnap& snap, int x, int ticks, bool held = false, int pitch = kPitch)
{
    for (int i = 0; i < ticks; ++i)
    {
        // A snap's target becomes the x of this tick's settle and of the ticks after it, as if the
        // view had really moved.
        if (const auto target = snap.advance (x, pitch, held, kMaxViewX))
            x = *target;
        snap.settle (x, pitch);
    }
    return x;
}
} // namespace

TEST (StripSnap, AfterFourUnchangedTicksTheStripSnapsInTheDirectionItWasScrolled)
{
    struct Row
    {
        const char* label;
        int alignedFirst, x, expected;
    };
    // The same x of 200 lies between the boundaries 183 and 366 and snaps to either, depending
    // only on the aligned x the strip left.
    const Row rows[] = {
        {"scrolled right from 183: the next boundary above", 183, 200, 366},
        {"scrolled left from 366: the boundary at or below", 366, 200, 183},
        {"scrolled right from 0", 0, 10, 183},
        {"beyond the last card: the end of the content", 549, 700, kMaxViewX},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        StripSnap snap;
        EXPECT_EQ (run (snap, row.alignedFirst, 2), row.alignedFirst) << "aligned: stays";
        EXPECT_EQ (snap.lastAlignedX, row.alignedFirst);
        // The first of these four ticks brings the new x, so only three count as idle. The count
        // lives in the snap and carries over to the next call.
        EXPECT_EQ (run (snap, row.x, 4), row.x) << "the x changed, then three unchanged ticks: not yet";
        EXPECT_EQ (run (snap, row.x, 1), row.expected) << "the fourth unchanged tick snaps";
        EXPECT_EQ (snap.idleTicks, 0);
    }
}

TEST (StripSnap, NothingSnapsWhileHeldWhileMovingOrWithoutAPitch)
{
    StripSnap snap;
    run (snap, 183, 1);
    EXPECT_EQ (run (snap, 200, 20, true), 200) << "a mouse button or card drag holds the strip";
    // The x was 200 during the hold too, so no tick goes to a change: these three are idle and the
    // next one is the fourth.
    EXPECT_EQ (run (snap, 200, 3), 200) << "released: the idle count starts again";
    EXPECT_EQ (run (snap, 200, 1), 366);

    StripSnap moving;
    // Ten ticks from 190 to 253, each at a new x, so no idle count builds up.
    for (int x = 190; x < 260; x += 7)
        EXPECT_EQ (run (moving, x, 1), x) << "a strip still moving never snaps";

    StripSnap noPitch;
    EXPECT_EQ (run (noPitch, 200, 20, false, 0), 200);
}

TEST (StripSnap, APressStopsASnapThatIsDueUntilTheStripIsScrolledAgain)
{
    struct Row
    {
        const char* label;
        int idleTicksBeforePress;
    };
    const Row rows[] = {{"pressed at once", 0}, {"pressed a tick before the snap", 3}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        StripSnap snap;
        run (snap, 183, 1);
        // The added tick is the one that brings the new x; with 3 idle ticks after it, one more
        // would snap.
        run (snap, 200, 1 + row.idleTicksBeforePress);
        snap.pressed (200);
        EXPECT_EQ (run (snap, 200, 20), 200) << "the strip stays where the press found it";
        // One tick for the change to 210 and four idle ones.
        EXPECT_EQ (run (snap, 210, 5), 366) << "scrolled again, it snaps";
    }

    StripSnap before;
    run (before, 183, 1);
    before.pressed (183);
    EXPECT_EQ (run (before, 200, 5), 366) << "a press before the scroll stops nothing";
}
