#pragma once

// What the walks over a rack window's component tree share: the components they visit and how a
// press reaches them, the tooltips they read and the text field a gesture may have opened.

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <typeinfo>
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

/** Every showing component below `root` (itself included) with room to press in, held safely (a
    press may delete what it reaches); subtrees below `skip` are left out. What a press in its
    centre reaches decides what is pressed. */
inline void collectPressable (juce::Component& root, juce::Component* skip,
                              std::vector<juce::Component::SafePointer<juce::Component>>& found)
{
    if (&root == skip || !root.isShowing() || root.getWidth() <= 0 || root.getHeight() <= 0)
        return;
    found.emplace_back (&root);
    for (auto* child : root.getChildren())
        collectPressable (*child, skip, found);
}

/** The path of `c` from `window` down (each step its class and place among its siblings): the
    same control after a rebuild of the cards or the editor. */
inline juce::String pathOf (const juce::Component& c, const juce::Component& window)
{
    juce::String path;
    for (auto* p = &c; p != nullptr && p != &window; p = p->getParentComponent())
        path = juce::String (typeid (*p).name()) + "#" +
               juce::String (p->getParentComponent() != nullptr
                                 ? p->getParentComponent()->getIndexOfChildComponent (p)
                                 : 0) +
               "/" + path;
    return path;
}

/** The component a press in the centre of `c` reaches in `window`, after scrolling every
    viewport that holds `c` so that its centre shows; null when something else covers that point
    or it lies outside the window. */
inline juce::Component* bringUnderPointer (juce::Component& c, juce::Component& window)
{
    const auto centre = [&] { return window.getLocalPoint (&c, c.getLocalBounds().getCentre()); };
    const auto reaches = [&]
    {
        if (!window.getLocalBounds().contains (centre()))
            return (juce::Component*) nullptr;
        auto* hit = window.getComponentAt (centre());
        return hit == &c || c.isParentOf (hit) ? hit : nullptr;
    };
    if (auto* hit = reaches())
        return hit;
    for (auto* viewport = c.findParentComponentOfClass<juce::Viewport>(); viewport != nullptr;
         viewport = viewport->findParentComponentOfClass<juce::Viewport>())
    {
        if (auto* viewed = viewport->getViewedComponent())
        {
            const auto at = viewed->getLocalPoint (&c, c.getLocalBounds().getCentre());
            viewport->setViewPosition (std::max (0, at.x - viewport->getViewWidth() / 2),
                                       std::max (0, at.y - viewport->getViewHeight() / 2));
        }
    }
    return reaches();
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
