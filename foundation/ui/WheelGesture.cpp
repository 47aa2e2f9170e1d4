#include "foundation/ui/WheelGesture.h"

namespace qb::ui
{
namespace
{
/** The desktop's last wheel event and whom its gesture belongs to. Registered with the desktop
    on first use and removed at shutdown, before the desktop goes. */
class WheelLatch final : public juce::MouseListener, public juce::DeletedAtShutdown
{
public:
    WheelLatch() { juce::Desktop::getInstance().addGlobalMouseListener (this); }
    ~WheelLatch() override
    {
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
        clearSingletonInstance();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (WheelLatch)

    /** Where the pointer is on the screen. Not through the event's component: a scroll moves the
        component under the resting pointer before the listener hears of the event. */
    static juce::Point<float> pointerOf (const juce::MouseEvent& e) { return e.source.getScreenPosition(); }

    bool startsGesture (const juce::MouseEvent& e) const
    {
        if (!seen)
            return true;
        const auto quiet = e.eventTime.toMilliseconds() - lastTime.toMilliseconds();
        return quiet > WheelGesture::kGapMs || quiet < 0 ||
               pointerOf (e).getDistanceFrom (lastPosition) > WheelGesture::kMovePx;
    }

    bool takes (juce::Component& control, const juce::MouseEvent& e)
    {
        if (startsGesture (e))
        {
            owner = &control;
            claimedAt = e.eventTime;
            return true;
        }
        return owner.getComponent() == &control;
    }

    // Called for every wheel event after the component under the pointer handled it: a gesture
    // that began with this event and that no control claimed is a scroll.
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails&) override
    {
        if (startsGesture (e) && claimedAt != e.eventTime)
            owner = nullptr;
        seen = true;
        lastTime = e.eventTime;
        lastPosition = pointerOf (e);
    }

private:
    juce::Component::SafePointer<juce::Component> owner;
    juce::Time claimedAt, lastTime;
    juce::Point<float> lastPosition;
    bool seen = false;
};

JUCE_IMPLEMENT_SINGLETON (WheelLatch)
} // namespace

bool WheelGesture::takes (juce::Component& control, const juce::MouseEvent& wheelEvent)
{
    return WheelLatch::getInstance()->takes (control, wheelEvent);
}

void WheelGesture::watch()
{
    WheelLatch::getInstance();
}

} // namespace qb::ui
