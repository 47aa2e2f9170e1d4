/*
 * Folds JUCE's visibility, parent and peer callbacks and the display's notices into one flag. They
 * all lead to update(), which recomputes the flag and calls back only when it differs. The
 * constructor sets the first state without a callback.
 */
#include "rack/editor/WindowSeen.h"

namespace qb::rack::ui
{
namespace
{
juce::pointer_sized_uint nativeWindowOf (juce::Component& c)
{
    auto* peer = c.getPeer();
    return peer != nullptr ? (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
}
} // namespace

WindowSeen::WindowSeen (juce::Component& w, std::function<void (bool)> onChange)
    : juce::ComponentMovementWatcher (&w)
    , window (w)
    , changed (std::move (onChange))
    , viewable ([this] { update(); })
{
    viewable.follow (nativeWindowOf (window));
    seen = visibleAllTheWay() && (window.getPeer() == nullptr || viewable.isViewable());
}

WindowSeen::~WindowSeen() = default;

bool WindowSeen::visibleAllTheWay() const
{
    // isShowing() would not do here: it is false without a peer.
    for (auto* c = &window; c != nullptr; c = c->getParentComponent())
        if (!c->isVisible())
            return false;
    return true;
}

void WindowSeen::componentPeerChanged()
{
    viewable.follow (nativeWindowOf (window));
    update();
}

void WindowSeen::componentVisibilityChanged (juce::Component& changedOne)
{
    juce::ComponentMovementWatcher::componentVisibilityChanged (changedOne);
    update();
}

void WindowSeen::componentParentHierarchyChanged (juce::Component& changedOne)
{
    // The base goes first: it listens to the new parents and may itself call
    // componentPeerChanged().
    juce::ComponentMovementWatcher::componentParentHierarchyChanged (changedOne);
    update();
}

void WindowSeen::update()
{
    // A peer made anew (JUCE does for some of its changes) is followed from its first notice.
    viewable.follow (nativeWindowOf (window));
    // Without a peer, viewable is not asked: after its window was destroyed it stays false, as
    // follow (0) then returns early.
    const bool now = visibleAllTheWay() && (window.getPeer() == nullptr || viewable.isViewable());
    if (now == seen)
        return;
    // Stored first, so isSeen() agrees inside the callback.
    seen = now;
    if (changed)
        changed (seen);
}
} // namespace qb::rack::ui
