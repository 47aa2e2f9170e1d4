// The scrolling display columns: fill and spill, right-aligned resizing, and the blank test that
// lets a display skip repaints while nothing visible moves.

#include "foundation/ui/ColumnHistory.h"

#include <gtest/gtest.h>

namespace
{
/** A one-value column: merged by maximum, blank at or below 0. */
struct Level
{
    float v = 0.0f;
    void merge (const Level& o) { v = std::max (v, o.v); }
    bool isBlank() const { return v <= 0.0f; }
};

using History = qb::ui::ColumnHistory<Level>;

std::vector<float> values (const History& h)
{
    std::vector<float> out;
    for (int i = 0; i < h.size(); ++i)
        out.push_back (h[i].v);
    return out;
}
} // namespace

TEST (ColumnHistory, AValueFillsTheNewestColumnAndSpillsIntoTheNextCountingInBoth)
{
    History h ({}, 4, 4.0); // columns of 1.0
    h.add ({5.0f}, 0.6);
    EXPECT_EQ (values (h), (std::vector<float>{0, 0, 0, 5}));
    EXPECT_NEAR (h.fillFraction(), 0.6, 1e-12);

    h.add ({7.0f}, 0.9); // 0.4 completes the column, 0.5 goes into the next
    EXPECT_EQ (values (h), (std::vector<float>{0, 0, 7, 7}));
    EXPECT_NEAR (h.fillFraction(), 0.5, 1e-12);
    EXPECT_EQ (h.completedColumns(), 1u);

    h.add ({1.0f}, 2.5); // completes three columns
    EXPECT_EQ (values (h), (std::vector<float>{7, 1, 1, 0}));
    EXPECT_EQ (h.completedColumns(), 4u);

    h.add ({9.0f}, 1e-13); // too short to count
    EXPECT_EQ (values (h).back(), 0.0f);
}

TEST (ColumnHistory, ResizingKeepsTheNewestColumnsAtTheRightAndTheSpanFixed)
{
    History h ({}, 4, 4.0);
    for (float v : {1.0f, 2.0f, 3.0f, 4.0f})
        h.add ({v}, 1.0);
    h.add ({9.0f}, 0.25);

    h.setColumnCount (2);
    EXPECT_EQ (values (h), (std::vector<float>{4, 9}));
    EXPECT_DOUBLE_EQ (h.columnLength(), 2.0);
    EXPECT_DOUBLE_EQ (h.filled(), 0.25);

    h.setColumnCount (5);
    EXPECT_EQ (values (h), (std::vector<float>{0, 0, 0, 4, 9}));
    EXPECT_DOUBLE_EQ (h.columnLength(), 0.8);

    h.setColumnCount (0); // at least one column
    EXPECT_EQ (h.size(), 1);
}

TEST (ColumnHistory, IsBlankOnlyOnceTheLastValueThatShowsHasScrolledOut)
{
    History h ({}, 3, 3.0);
    EXPECT_TRUE (h.isBlank());
    h.add ({0.0f}, 5.0); // blank values scroll blank columns
    EXPECT_TRUE (h.isBlank());

    h.add ({2.0f}, 0.5);
    EXPECT_FALSE (h.isBlank());
    h.add ({0.0f}, 1.5); // the value is now in the oldest column
    EXPECT_FALSE (h.isBlank());
    h.add ({0.0f}, 1.0);
    EXPECT_TRUE (h.isBlank());

    h.add ({2.0f}, 0.5);
    h.setColumnCount (1); // the newest column survives a shrink …
    EXPECT_FALSE (h.isBlank());

    h.setColumnCount (2);
    h.clear();
    h.add ({2.0f}, 0.75);
    h.add ({0.0f}, 0.75); // the value moves to the older of the two columns
    EXPECT_FALSE (h.isBlank());
    h.setColumnCount (1); // … an older one is cut away
    EXPECT_TRUE (h.isBlank());

    h.add ({3.0f}, 0.5);
    h.clear();
    EXPECT_TRUE (h.isBlank());
    EXPECT_EQ (h.filled(), 0.0);
}
