#include "foundation/ui/FocusRing.h"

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

private:
    void globalFocusChanged (juce::Component* focused) override
    {
        // The ring that goes and the one that comes (the desktop tells the last of several moves
        // made in one turn of the message loop; none of the moves between was painted).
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
    FocusRingFollower::getInstance();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || focused == &container || !container.isParentOf (focused))
        return;
    g.setColour (theme.accentBright);
    g.drawRoundedRectangle (ringAround (container, *focused), 3.0f, 1.5f);
}

} // namespace qb::ui
