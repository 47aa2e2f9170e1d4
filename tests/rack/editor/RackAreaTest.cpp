// Which sizes a host gives the rack window the rack takes as its own, and which are a host's
// answer to a size the rack asked for (kept inside a larger window), its window's sizes while
// the window opens inside a host's restored window, or sizes below the smallest rack. Sizes are
// window pixels.

#include "rack/editor/RackArea.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using qb::rack::ui::RackArea;
using Size = juce::Point<int>;

constexpr Size kSmall{820, 748};
constexpr Size kLarge{1320, 988};

enum class Event
{
    rackAsks,     // the rack resizes its window itself
    hostGives,    // the host gives the window a size: its answer, which the rack keeps out of
    userDrags,    // the host gives the window a size the rack takes as the user's
    hostWindowIs, // the host's window around it is seen to have a size
    hostFollows,  // the host's window is seen to hold exactly the size asked
    opened,       // the window has been open a while
    openedIn,     // the same, the host's window then having the step's size
};

struct Step
{
    Event event;
    Size size;
    Size rack;         // the rack's size after the step
    int afterMs = 100; // since the step before
};

struct Row
{
    const char* what;
    Size opening;
    std::vector<Step> steps;
};

/** Plays `row` on a rack that opened at its opening size, still opening unless `opened`. */
void play (const Row& row, bool opened)
{
    SCOPED_TRACE (row.what);
    RackArea area (row.opening);
    area.setSmallest (kSmall);
    if (opened)
        area.endOpening();
    EXPECT_EQ (area.size(), row.opening);
    juce::int64 nowMs = 0;
    int index = 0;
    for (const auto& step : row.steps)
    {
        SCOPED_TRACE (index++);
        nowMs += step.afterMs;
        switch (step.event)
        {
            case Event::rackAsks:
                area.asked (step.size, nowMs, area.size());
                break;
            case Event::hostGives:
                EXPECT_FALSE (area.hostGave (step.size, nowMs)) << "the host's answer is not the user's";
                break;
            case Event::userDrags:
                EXPECT_TRUE (area.hostGave (step.size, nowMs)) << "the user's size";
                break;
            case Event::hostWindowIs:
                area.hostWindowIs (step.size);
                break;
            case Event::hostFollows:
                area.hostFollowed();
                break;
            case Event::opened:
                area.endOpening();
                break;
            case Event::openedIn:
                area.endOpening (step.size);
                break;
        }
        EXPECT_EQ (area.size(), step.rack);
    }
}

constexpr auto asks = Event::rackAsks;
constexpr auto gives = Event::hostGives;
constexpr auto drags = Event::userDrags;
/** Long after the step before: past any wait for an answer. */
constexpr int kLater = 5000;

TEST (RackArea, AHostsAnswersToTheRacksRequestsAreKeptAndItsOwnSizesTaken)
{
    const Row rows[]{
        {"a host that follows", kLarge, {{asks, kSmall, kSmall}, {gives, kSmall, kSmall}}},
        {"a host that keeps its window (Ardour's LV2)",
         kLarge,
         {{asks, kSmall, kSmall}, {gives, kLarge, kSmall}}},
        {"the answer comes first with the size asked, then with the host's own",
         kLarge,
         {{asks, kSmall, kSmall}, {gives, kSmall, kSmall}, {gives, kLarge, kSmall}, {gives, kLarge, kSmall}}},
        {"a grip drag answered step by step",
         kLarge,
         {{asks, {1200, 900}, {1200, 900}},
          {asks, {1100, 850}, {1100, 850}},
          {gives, kLarge, {1100, 850}},
          {gives, kLarge, {1100, 850}}}},
        {"a host that grows only as far as it must",
         {1000, 900},
         {{asks, {1200, 800}, {1200, 800}}, {gives, {1200, 900}, {1200, 800}}}},
        {"the user drags the host's edge", kLarge, {{drags, {1100, 900}, {1100, 900}}}},
        {"the host's edge after an answered request",
         kLarge,
         {{asks, kSmall, kSmall}, {gives, kLarge, kSmall}, {drags, {1000, 800}, {1000, 800}, kLater}}},
        {"a host window too small for what was asked is drawn at, not stored",
         kSmall,
         {{asks, kLarge, kLarge}, {gives, {1300, 960}, {1300, 960}}}},
        {"a new request after the host's own size",
         kLarge,
         {{drags, {1100, 900}, {1100, 900}}, {asks, kSmall, kSmall}, {gives, {1100, 900}, kSmall}}},
        {"the host's window seen around the rack, then given to it",
         kLarge,
         {{asks, kSmall, kSmall},
          {Event::hostWindowIs, {1400, 1000}, kSmall},
          {gives, {1400, 1000}, kSmall},
          {drags, {1380, 1000}, {1380, 1000}, kLater}}},
    };
    for (const auto& row : rows)
        play (row, true);
}

TEST (RackArea, EverySizeTheHostGivesWhileARequestWaitsIsItsAnswerHoweverLateItComes)
{
    constexpr Size kDragged{912, 748};
    const Row rows[]{
        {"Small after Large from a dragged size, answered later with the host's larger window",
         kLarge,
         {{Event::opened, {}, kLarge},
          {drags, kDragged, kDragged},
          {asks, kLarge, kLarge, kLater},
          {asks, kSmall, kSmall, kLater},
          {gives, kLarge, kSmall, 400}}},
        {"the same answered after the wait: the size the window had is the host's",
         kLarge,
         {{Event::opened, {}, kLarge},
          {drags, kDragged, kDragged},
          {asks, kLarge, kLarge, kLater},
          {asks, kSmall, kSmall, kLater},
          {gives, kLarge, kSmall, kLater}}},
        {"an answer with a size the host's window never had",
         kLarge,
         {{asks, kSmall, kSmall}, {gives, {1250, 900}, kSmall, 1500}}},
        {"a host that answers twice, the second time larger",
         kLarge,
         {{asks, kSmall, kSmall}, {gives, kSmall, kSmall, 300}, {gives, {1000, 800}, kSmall, 200}}},
        {"an answer smaller than asked in one direction (a window manager's limit)",
         kSmall,
         {{asks, kLarge, kLarge}, {gives, {1320, 900}, {1320, 900}, 500}, {gives, kLarge, kLarge}}},
        {"a host silent for the whole wait: a later drag is the user's",
         kLarge,
         {{asks, kSmall, kSmall}, {drags, {1000, 800}, {1000, 800}, RackArea::kAnswerWaitMs}}},
        {"once the host settled after its answer, a drag is the user's",
         kLarge,
         {{asks, kSmall, kSmall},
          {gives, kSmall, kSmall, 1000},
          {drags, {1000, 800}, {1000, 800}, RackArea::kAnswerSettleMs}}},
        {"a host seen holding the size asked has answered: its next size is the user's",
         kLarge,
         {{asks, kSmall, kSmall}, {Event::hostFollows, {}, kSmall}, {drags, {1000, 800}, {1000, 800}, 40}}},
    };
    for (const auto& row : rows)
        play (row, true);
}

TEST (RackArea, NoSizeTheHostGivesWhileTheWindowOpensIsTheUsersLargerOrSmaller)
{
    constexpr Size kArdourWindow{1120, 902};
    const Row rows[]{
        {"the host restores its larger window at once", kSmall, {{gives, kArdourWindow, kSmall}}},
        {"the host follows first, then restores its window",
         kSmall,
         {{gives, kSmall, kSmall}, {gives, kArdourWindow, kSmall}, {gives, kArdourWindow, kSmall}}},
        {"another size after the restored window is the host's too, till the window has opened",
         kSmall,
         {{gives, kArdourWindow, kSmall},
          {gives, {1100, 880}, kSmall},
          {Event::opened, {}, kSmall},
          {drags, {1140, 900}, {1140, 900}}}},
        {"the host's window seen around the rack", kSmall, {{Event::hostWindowIs, {1320, 988}, kSmall}}},
        {"once the window has opened a larger size is the user's",
         kSmall,
         {{Event::opened, {}, kSmall}, {drags, kArdourWindow, kArdourWindow}}},
        {"the rack's own request leaves the window opening",
         kSmall,
         {{asks, {900, 800}, {900, 800}}, {gives, kArdourWindow, {900, 800}, kLater}}},
        {"a smaller restored window is drawn at, not taken",
         kLarge,
         {{gives, kArdourWindow, kArdourWindow}, {Event::opened, {}, kArdourWindow}}},
    };
    for (const auto& row : rows)
        play (row, false);
}

TEST (RackArea, WhenTheWindowHasOpenedTheRackKeepsItsSizeInALargerHostWindowAndIsDrawnAtASmallerOne)
{
    constexpr Size kDragged{1400, 1000};
    constexpr Size kRestored{1120, 902};
    const Row rows[]{
        {"a host window larger than asked while the window opened",
         kLarge,
         {{gives, kDragged, kLarge, 500}, {Event::openedIn, kDragged, kLarge, 1500}}},
        {"the same smaller than asked",
         kLarge,
         {{gives, kRestored, kRestored, 500}, {Event::openedIn, kRestored, kRestored}}},
        {"a restored window larger than the rack asked for (Ardour's LV2 in a reopened session)",
         kSmall,
         {{gives, kRestored, kSmall}, {Event::openedIn, kRestored, kSmall}}},
        {"the host's window seen larger than the plug-in's",
         kSmall,
         {{Event::hostWindowIs, kRestored, kSmall}, {Event::openedIn, kRestored, kSmall}}},
        {"a window below the smallest rack is not drawn at", kLarge, {{Event::openedIn, {800, 700}, kLarge}}},
        // The host's window is the host's: that size given again is the host's, and so is a
        // size the host gave before.
        {"the host's sizes after it",
         kSmall,
         {{gives, {1001, 816}, kSmall},
          {Event::openedIn, kRestored, kSmall},
          {gives, kRestored, kSmall, kLater},
          {gives, {1001, 816}, kSmall, kLater}}},
        {"a drag after it is the user's",
         kSmall,
         {{Event::openedIn, kRestored, kSmall}, {drags, {1200, 950}, {1200, 950}, kLater}}},
    };
    for (const auto& row : rows)
        play (row, false);
}

TEST (RackArea, ASizeBelowTheSmallestRackIsNeverTheUsersAndLeavesTheRackAsItWas)
{
    // Ardour 7 gives a VST3's window 1 x 1 as it maps it, then its restored window, at the
    // opening and again later; the rack opens at the smallest and asks for the stored size.
    constexpr Size kOne{1, 1};
    constexpr Size kRestored{1001, 816};
    constexpr Size kLargeFitted{1320, 841};
    const Row rows[]{
        {"at the opening, before the rack asks for its stored size",
         kSmall,
         {{gives, kOne, kSmall}, {gives, kRestored, kSmall}, {asks, kLargeFitted, kLargeFitted}}},
        {"in answer to the rack's request, then late",
         kSmall,
         {{asks, kLargeFitted, kLargeFitted},
          {gives, kOne, kLargeFitted, 30},
          {gives, kRestored, kRestored, 30},
          {gives, kOne, kRestored, 1500},
          {gives, kRestored, kRestored, 30}}},
        {"after the window has opened: the restored window is the host's size seen before",
         kSmall,
         {{asks, kLargeFitted, kLargeFitted},
          {gives, kRestored, kRestored, 100},
          {Event::opened, {}, kRestored, kLater},
          {gives, kOne, kRestored, kLater},
          {gives, kRestored, kRestored, 30}}},
        {"a restored window larger than the rack, after the window has opened",
         kSmall,
         {{asks, kSmall, kSmall},
          {gives, kRestored, kSmall, 100},
          {Event::opened, {}, kSmall, kLater},
          {gives, kOne, kSmall, kLater},
          {gives, kRestored, kSmall, 30}}},
        {"below the smallest one way only",
         kLarge,
         {{Event::opened, {}, kLarge}, {gives, {1320, 700}, kLarge}}},
        {"a drag of the host's edge is still the user's after it",
         kLarge,
         {{Event::opened, {}, kLarge}, {gives, kOne, kLarge}, {drags, {1000, 800}, {1000, 800}}}},
    };
    for (const auto& row : rows)
        play (row, false);
}
} // namespace
