// Which sizes a host gives the rack window the rack takes as its own, and which are a host's
// answer to a size the rack asked for (kept inside a larger window). Sizes are window pixels.

#include "rack/editor/RackArea.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using qb::rack::ui::RackArea;
using Size = juce::Point<int>;

constexpr Size kSmall{820, 748};
constexpr Size kLarge{1320, 988};

TEST (RackArea, AHostsAnswersToTheRacksRequestsAreKeptAndItsOwnSizesTaken)
{
    struct Step
    {
        bool rackAsks; // else the host gives the size
        Size size;
        Size rack; // the rack's size after the step
    };
    struct Row
    {
        const char* what;
        Size opening;
        std::vector<Step> steps;
    };
    const Row rows[]{
        {"a host that follows", kLarge, {{true, kSmall, kSmall}, {false, kSmall, kSmall}}},
        {"a host that keeps its window (Ardour's LV2)",
         kLarge,
         {{true, kSmall, kSmall}, {false, kLarge, kSmall}}},
        {"the answer comes first with the size asked, then with the host's own",
         kLarge,
         {{true, kSmall, kSmall}, {false, kSmall, kSmall}, {false, kLarge, kSmall}, {false, kLarge, kSmall}}},
        {"a grip drag answered step by step",
         kLarge,
         {{true, {1200, 900}, {1200, 900}},
          {true, {1100, 850}, {1100, 850}},
          {false, kLarge, {1100, 850}},
          {false, kLarge, {1100, 850}}}},
        {"a host that grows only as far as it must",
         {1000, 900},
         {{true, {1200, 800}, {1200, 800}}, {false, {1200, 900}, {1200, 800}}}},
        {"the user drags the host's edge", kLarge, {{false, {1100, 900}, {1100, 900}}}},
        {"the host's edge after an answered request",
         kLarge,
         {{true, kSmall, kSmall}, {false, kLarge, kSmall}, {false, {1000, 800}, {1000, 800}}}},
        {"a host window too small for what was asked is taken",
         kSmall,
         {{true, kLarge, kLarge}, {false, {1300, 988}, {1300, 988}}}},
        {"a new request after the host's own size",
         kLarge,
         {{false, {1100, 900}, {1100, 900}}, {true, kSmall, kSmall}, {false, {1100, 900}, kSmall}}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        RackArea area (row.opening);
        EXPECT_EQ (area.size(), row.opening);
        int index = 0;
        for (const auto& step : row.steps)
        {
            SCOPED_TRACE (index++);
            if (step.rackAsks)
                area.asked (step.size);
            else
                area.hostGave (step.size);
            EXPECT_EQ (area.size(), step.rack);
        }
    }
}
} // namespace
