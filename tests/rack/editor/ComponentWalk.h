#pragma once

// What the walks over a rack window's component tree share: the components they visit, the
// tooltips they read and the text field a gesture may have opened.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace qb::test
{
/** Every showing component below `root` with an area, parents before their children; with
    `enabledOnly`, none that is disabled nor any below it. */
inline void collectShowing (juce::Component& root, std::vector<juce::Component*>& found, bool enabledOnly)
{
    for (auto* child : root.getChildren())
    {
        if (!child->isShowing() || (enabledOnly && !child->isEnabled()) || child->getWidth() <= 0 ||
            child->getHeight() <= 0)
            continue;
        found.push_back (child);
        collectShowing (*child, found, enabledOnly);
    }
}

/** The text field shown below `root`, if any (a value box or a number opened for typing). */
inline juce::TextEditor* openField (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* field = dynamic_cast<juce::TextEditor*> (child); field != nullptr && field->isShowing())
            return field;
        if (auto* field = openField (*child))
            return field;
    }
    return nullptr;
}

/** The component's tooltip; empty for one that has none. */
inline juce::String tooltipOf (juce::Component& c)
{
    auto* client = dynamic_cast<juce::TooltipClient*> (&c);
    return client != nullptr ? client->getTooltip() : juce::String();
}

/** Whether a tooltip names a gesture: a word of the gesture hints (withGestures and the custom
    controls' own). */
inline bool namesAGesture (const juce::String& tip)
{
    for (const auto* word : {"drag", "scroll", "click", "to type", "to reset"})
        if (tip.containsIgnoreCase (word))
            return true;
    return false;
}
} // namespace qb::test
