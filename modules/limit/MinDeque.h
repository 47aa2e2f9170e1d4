#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qb::limit
{
/** Sliding-window minimum over (sample index, value) pairs: values increase from head to tail, so
    the head holds the minimum of the entries still inside the window. Amortised O(1) per sample.
    `prepare` allocates; everything else is real-time safe. */
class MinDeque
{
public:
    /** Sizes the ring for `slots` entries (at least 1) and empties it. */
    void prepare (int slots)
    {
        entries.assign ((size_t) std::max (1, slots), {});
        clear();
    }

    void clear() noexcept
    {
        head = 0;
        tail = 0;
        count = 0;
    }

    /** Appends (index, value) after dropping every tail entry that is not smaller, then drops head
        entries whose index is at or before `index − window`. */
    void push (std::int64_t index, float value, int window) noexcept
    {
        const int capacity = (int) entries.size();
        while (count > 0 && entries[(size_t) back()].value >= value)
        {
            tail = back();
            --count;
        }
        if (count == capacity) // cannot happen with capacity >= window + 1; keep the newest
        {
            head = next (head);
            --count;
        }
        entries[(size_t) tail] = {index, value};
        tail = next (tail);
        ++count;

        while (count > 0 && entries[(size_t) head].index <= index - window)
        {
            head = next (head);
            --count;
        }
    }

    /** The smallest value inside the window, or 0 when empty. */
    float minimum() const noexcept { return count > 0 ? entries[(size_t) head].value : 0.0f; }

    int size() const noexcept { return count; }

private:
    struct Entry
    {
        std::int64_t index = 0;
        float value = 0.0f;
    };

    int back() const noexcept { return tail == 0 ? (int) entries.size() - 1 : tail - 1; }
    int next (int i) const noexcept { return i + 1 == (int) entries.size() ? 0 : i + 1; }

    std::vector<Entry> entries;
    int head = 0, tail = 0, count = 0;
};

} // namespace qb::limit
