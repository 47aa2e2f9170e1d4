#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace qb::ui
{
/** The columns of a scrolling history display: one column per pixel, oldest first, covering a
    fixed span (seconds, samples: any unit, as long as lengths use the same one).

    Values arrive with a length (a processed block's duration, a run of samples) and are merged
    into the newest column; when it has been filled for a column's length it is complete, the
    oldest column drops out at the left and an idle column opens at the right. A value longer
    than what is left of the newest column spills into the next ones and counts in each of them.

    `Column` is a small value type with
      - `void merge (const Column& other)`: folds a value into the column (the maximum of each
        field, for level traces);
      - `bool isBlank() const`: true when the column draws exactly like the idle column (levels at
        or below the display floor), so a display can tell that nothing visible moved.

    The columns live in a ring, so completing a column moves nothing. Message thread (the view that
    owns it); resize and the constructor allocate, add and clear do not. */
template<typename Column>
class ColumnHistory
{
public:
    /** `count` idle columns covering `span`. */
    ColumnHistory (Column idleColumn, int count, double span)
        : idle (idleColumn)
        , spanLength (span)
    {
        setColumnCount (count);
    }

    /** Changes the number of columns (at least 1), keeping the newest min(old, new) columns
        right-aligned; the fill of the newest column is kept. Each column then covers span / count. */
    void setColumnCount (int count)
    {
        count = std::max (count, 1);
        if (count == size())
            return;

        std::vector<Column> next (static_cast<size_t> (count), idle);
        const auto kept = std::min (size(), count);
        for (int i = 0; i < kept; ++i)
            next[static_cast<size_t> (count - kept + i)] = (*this)[size() - kept + i];
        columns = std::move (next);
        head = 0;
        length = spanLength / static_cast<double> (count);
        if (quietColumns >= kept)
            quietColumns = kAllQuiet; // the last non-blank column did not survive
    }

    /** Merges `value`, which lasts `duration`, into the newest column; completes columns as it fills
        them. A duration of 1e−12 or less is ignored. */
    void add (const Column& value, double duration)
    {
        if (columns.empty() || duration <= kEpsilon)
            return;

        const auto blank = value.isBlank();
        while (duration > kEpsilon)
        {
            newest().merge (value);
            if (!blank)
                quietColumns = 0;
            // A resize may leave the newest column fuller than a column now is: it completes at once.
            const auto step = std::clamp (length - fill, 0.0, duration);
            fill += step;
            duration -= step;
            if (fill >= length - kEpsilon)
                completeColumn();
        }
    }

    /** Every column idle, the newest column empty. */
    void clear()
    {
        std::fill (columns.begin(), columns.end(), idle);
        fill = 0.0;
        quietColumns = kAllQuiet;
    }

    /** Number of columns. */
    int size() const noexcept { return static_cast<int> (columns.size()); }
    /** Column i, 0 the oldest, size() − 1 the newest. */
    const Column& operator[] (int i) const noexcept
    {
        return columns[static_cast<size_t> ((head + i) % size())];
    }

    /** The length one column covers (span / count). */
    double columnLength() const noexcept { return length; }
    /** How much of the newest column is filled, in the span's unit. */
    double filled() const noexcept { return fill; }
    /** The newest column's fill as a fraction of a column, 0 … 1. */
    double fillFraction() const noexcept { return length > 0.0 ? std::clamp (fill / length, 0.0, 1.0) : 0.0; }

    /** True when every column draws like an idle one: no value that was not blank is left. */
    bool isBlank() const noexcept { return quietColumns >= size(); }

    /** Columns completed since construction; a display compares it to see whether it scrolled. */
    std::uint64_t completedColumns() const noexcept { return completed; }

private:
    static constexpr double kEpsilon = 1e-12;
    static constexpr int kAllQuiet = std::numeric_limits<int>::max();

    Column& newest() noexcept { return columns[static_cast<size_t> ((head + size() - 1) % size())]; }

    void completeColumn()
    {
        // The oldest slot becomes the new newest.
        columns[static_cast<size_t> (head)] = idle;
        head = (head + 1) % size();
        fill = 0.0;
        ++completed;
        if (quietColumns < kAllQuiet)
            ++quietColumns;
    }

    Column idle;
    double spanLength;
    std::vector<Column> columns;
    int head = 0; // index of the oldest column
    double length = 0.0;
    double fill = 0.0;
    // Columns completed since the newest non-blank value was merged; size() or more: all blank.
    int quietColumns = kAllQuiet;
    std::uint64_t completed = 0;
};

} // namespace qb::ui
