#include "foundation/ui/FocusRing.h"

#include <vector>

namespace qb::ui
{
namespace
{
/** The ring around `focused` in `container`'s coordinates, as paintFocusRing draws it. */
juce::Rectangle<float> ringAround (const juce::Component& container, const juce::Component& focused)
{
    return container.getLocalArea (&focused, focused.getLocalBounds()).expanded (2).toFloat();
}

/** Repaints the rings as the keyboard focus moves. A ring is drawn over its panel's children, so
    the focused control's own repaint as it gains or loses the focus never covers it: without
    this, a focus that Tab brings, or that JUCE hands back as the window gets the system's focus
    again, stayed undrawn until something else repainted the panel, while Return already acted on
    the control. Listens to the desktop from the first panel marked (or ring painted) until JUCE
    shuts down (before the desktop goes). Message thread only. */
class FocusRingFollower final : private juce::FocusChangeListener, private juce::DeletedAtShutdown
{
public:
    FocusRingFollower() { juce::Desktop::getInstance().addFocusChangeListener (this); }

    ~FocusRingFollower() override
    {
        juce::Desktop::getInstance().removeFocusChangeListener (this);
        clearSingletonInstance();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (FocusRingFollower)

public:
    /** Notes a ring as it is painted, so the move that takes the focus away repaints it. */
    void painted (const juce::Component& container, juce::Rectangle<float> ring)
    {
        const auto area = ring.getSmallestIntegerContainer().expanded (kStrokeMarginPx);
        for (const auto& r : rings)
            if (r.container == &container && r.area == area)
                return;
        rings.push_back ({const_cast<juce::Component*> (&container), area});
    }

private:
    void globalFocusChanged (juce::Component* focused) override
    {
        // The rings drawn until now and the one that comes (the desktop tells the last of several
        // moves made in one turn of the message loop; none of the moves between was painted).
        // The rings are repainted where they were drawn: the component that had the focus may be
        // gone by now (a value box's text field that Tab closed) or may have moved.
        auto drawn = std::move (rings);
        rings.clear();
        for (const auto& r : drawn)
            if (auto* container = r.container.getComponent())
                container->repaint (r.area);
        repaintRingsAround (previous.getComponent());
        repaintRingsAround (focused);
        previous = focused;
    }

    static void repaintRingsAround (juce::Component* focused)
    {
        if (focused == nullptr)
            return;
        for (auto* p = focused->getParentComponent(); p != nullptr; p = p->getParentComponent())
            if (p->getProperties().contains (kDrawsFocusRing))
                p->repaint (
                    ringAround (*p, *focused).getSmallestIntegerContainer().expanded (kStrokeMarginPx));
    }

    /** Beyond the ring's rectangle: half its 1.5 px stroke and its antialiased edge. */
    static constexpr int kStrokeMarginPx = 2;

    struct Ring
    {
        juce::Component::SafePointer<juce::Component> container;
        juce::Rectangle<int> area;
    };
    std::vector<Ring> rings;
    juce::Component::SafePointer<juce::Component> previous;
};

JUCE_IMPLEMENT_SINGLETON (FocusRingFollower)
} // namespace

void markDrawsFocusRing (juce::Component& panel)
{
    panel.getProperties().set (kDrawsFocusRing, true);
    FocusRingFollower::getInstance();
}

void paintFocusRing (juce::Graphics& g, const juce::Component& container, const Theme& theme)
{
    // A panel that draws the ring is painted before its controls can take the focus.
    auto* follower = FocusRingFollower::getInstance();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || focused == &container || !container.isParentOf (focused))
        return;
    const auto ring = ringAround (container, *focused);
    g.setColour (theme.accentBright);
    g.drawRoundedRectangle (ring, 3.0f, 1.5f);
    follower->painted (container, ring);
}

} // namespace qb::ui
