#include "foundation/ui/WheelGesture.h"

namespace qb::ui
{
namespace
{
/** The desktop's wheel gestures and whom the current one belongs to. Registered with the
    desktop on first use and removed at shutdown, before the desktop goes. Message thread only. */
/** The windows that hold a WheelGesture::ShownWindow now, and whether any ever did. */
int shownWindows = 0;
bool windowsTell = false;

class WheelLatch final : public juce::MouseListener, public juce::DeletedAtShutdown
{
public:
    WheelLatch() { follow(); }
    ~WheelLatch() override
    {
        if (listening)
            juce::Desktop::getInstance().removeGlobalMouseListener (this);
        clearSingletonInstance();
    }

    /** Listens to the desktop while a window shows, or while no window ever told. */
    void follow()
    {
        const bool listen = !windowsTell || shownWindows > 0;
        if (listen == listening)
            return;
        listening = listen;
        if (listen)
            juce::Desktop::getInstance().addGlobalMouseListener (this);
        else
            juce::Desktop::getInstance().removeGlobalMouseListener (this);
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (WheelLatch)

    bool takes (juce::Component& control, const juce::MouseEvent& e)
    {
        see (e);
        // The first control asked during a gesture's first event owns it. A slider's value box
        // swallows the wheel and its slider hears of it only as a listener, after this class
        // did, so who asks first is no rule: the event's place in the gesture is.
        if (firstOfGesture && owner == nullptr)
        {
            owner = &control;
            owned = true;
        }
        return owner.getComponent() == &control;
    }

    bool continues (juce::Component& control, const juce::MouseEvent& e)
    {
        see (e);
        return !firstOfGesture && owner.getComponent() == &control;
    }

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails&) override { see (e); }

    // The pointer, from the events that move it. A wheel event's own position cannot be told
    // once a scroll has moved the component it was given in, and JUCE reports a mouse's live
    // position instead of the event's; every position change reaches the listeners as a move
    // (or drag) before the wheel event at that position is dispatched.
    void mouseMove (const juce::MouseEvent& e) override { pointer = e.getScreenPosition().toFloat(); }
    void mouseDrag (const juce::MouseEvent& e) override { pointer = e.getScreenPosition().toFloat(); }
    void mouseDown (const juce::MouseEvent& e) override { pointer = e.getScreenPosition().toFloat(); }
    void mouseUp (const juce::MouseEvent& e) override { pointer = e.getScreenPosition().toFloat(); }

private:
    /** Places the wheel event under way in its gesture, once per event whoever hears of it first
        (the desktop counts the wheel events it dispatches; one handed to a control directly
        keeps the count and differs in time). */
    void see (const juce::MouseEvent& e)
    {
        const auto counter = juce::Desktop::getInstance().getMouseWheelMoveCounter();
        if (seen && counter == eventCounter && e.eventTime == lastTime)
            return;
        const auto quietMs = e.eventTime.toMilliseconds() - lastTime.toMilliseconds();
        // A control's turn ends when the pointer leaves where it was, so the next control takes
        // the wheel at once; a scroll goes on while the hand drifts over the strip.
        const bool controlLeft =
            owner != nullptr && pointer.getDistanceFrom (pointerAtLast) > WheelGesture::kMovePx;
        // A control deleted during its turn (a panel rebuilt under the pointer) leaves the
        // gesture to whatever the pointer is over next.
        const bool ownerGone = owned && owner == nullptr;
        // A scroll holds a pointer that has not moved since its last event over a longer rest: what
        // the scroll brought under it (a dial, a box) was never pointed at, also when the hand
        // stops a moment to turn the wheel back.
        const bool stillAfterScroll = !owned && quietMs <= WheelGesture::kStillScrollRestMs &&
                                      pointer.getDistanceFrom (pointerAtLast) <= WheelGesture::kMovePx;
        const bool rested = quietMs > WheelGesture::kGapMs && !stillAfterScroll;
        firstOfGesture = !seen || rested || quietMs < 0 || controlLeft || ownerGone;
        if (firstOfGesture)
        {
            owner = nullptr;
            owned = false;
        }
        seen = true;
        eventCounter = counter;
        lastTime = e.eventTime;
        pointerAtLast = pointer;
    }

    juce::Component::SafePointer<juce::Component> owner;
    juce::Time lastTime;
    juce::Point<float> pointer, pointerAtLast;
    int eventCounter = 0;
    bool seen = false;
    bool firstOfGesture = false;
    bool owned = false; // the gesture under way has had an owner
    bool listening = false;
};

JUCE_IMPLEMENT_SINGLETON (WheelLatch)

/** The latch, made after the desktop: objects deleted at shutdown go in the reverse order of
    their making, so the latch leaves the desktop's listeners while the desktop still exists
    (made the other way round, its destructor would make a new desktop during shutdown). */
WheelLatch& latch()
{
    juce::Desktop::getInstance();
    return *WheelLatch::getInstance();
}
} // namespace

bool WheelGesture::takes (juce::Component& control, const juce::MouseEvent& wheelEvent)
{
    return latch().takes (control, wheelEvent);
}

bool WheelGesture::continues (juce::Component& control, const juce::MouseEvent& wheelEvent)
{
    return latch().continues (control, wheelEvent);
}

void WheelGesture::watch()
{
    latch();
}

WheelGesture::ShownWindow::ShownWindow()
{
    windowsTell = true;
    ++shownWindows;
    if (auto* l = WheelLatch::getInstanceWithoutCreating())
        l->follow();
}

WheelGesture::ShownWindow::~ShownWindow()
{
    --shownWindows;
    if (auto* l = WheelLatch::getInstanceWithoutCreating())
        l->follow();
}

} // namespace qb::ui
