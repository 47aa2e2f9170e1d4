#pragma once

#include <juce_core/juce_core.h>

namespace qb::test
{
/** A list as a tooltip writes it: "a", "a or b", "a, b or c". */
inline juce::String joinWithOr (const juce::StringArray& items)
{
    if (items.size() < 2)
        return items.joinIntoString ("");
    juce::StringArray first (items);
    first.removeRange (items.size() - 1, 1);
    return first.joinIntoString (", ") + " or " + items[items.size() - 1];
}
} // namespace qb::test
