#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::test
{
/** Records every repaint that reaches a top-level component (its own and its children's, which
    JUCE hands up the parent chain), without a window: it stands in as the component's cached
    image, which JUCE invalidates for each repaint. Only visible components pass repaints up, so
    make the component and the children of interest visible.

    Made by recordRepaints(); the component owns it and deletes it when replaced. */
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    explicit RepaintRecorder (juce::Component& c)
        : component (c)
    {
    }

    /** Repaints seen since the last clear(). */
    int count() const noexcept { return repaints; }
    /** The union of the areas repainted since the last clear() (component coordinates). */
    juce::Rectangle<int> area() const noexcept { return dirty; }
    /** The areas repainted since the last clear(), as a window would repaint them. */
    const juce::RectangleList<int>& region() const noexcept { return areas; }
    void clear() noexcept
    {
        repaints = 0;
        dirty = {};
        areas.clear();
    }
    /** The areas repainted since the last clear(), then clear(). */
    juce::RectangleList<int> take()
    {
        auto taken = areas;
        clear();
        return taken;
    }

    void paint (juce::Graphics& g) override { component.paintEntireComponent (g, false); }
    bool invalidateAll() override { return invalidate (component.getLocalBounds()); }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        ++repaints;
        dirty = dirty.isEmpty() ? area : dirty.getUnion (area);
        areas.add (area);
        return true;
    }
    void releaseResources() override {}

private:
    juce::Component& component;
    int repaints = 0;
    juce::Rectangle<int> dirty;
    juce::RectangleList<int> areas;
};

/** Installs a recorder on `component` (which owns it) and returns it. */
inline RepaintRecorder& recordRepaints (juce::Component& component)
{
    auto* recorder = new RepaintRecorder (component);
    component.setCachedComponentImage (recorder);
    return *recorder;
}

} // namespace qb::test
