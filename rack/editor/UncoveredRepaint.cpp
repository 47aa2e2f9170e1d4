#include "rack/editor/UncoveredRepaint.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>

namespace qb::rack::ui
{
namespace
{
constexpr int kLooksPerSecond = 30;

constexpr std::size_t kWentLately = 16;

juce::pointer_sized_uint nativeWindowOf (juce::Component& c)
{
    auto* peer = c.getPeer();
    return peer != nullptr ? (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
}

/** Whether `component` is or holds a plug-in's window. */
bool holdsPluginWindow (juce::Component& component)
{
    if (dynamic_cast<juce::AudioProcessorEditor*> (&component) != nullptr)
        return true;
    for (auto* child : component.getChildren())
        if (holdsPluginWindow (*child))
            return true;
    return false;
}
} // namespace

UncoveredRepaint::UncoveredRepaint (juce::Component& w)
    : window (w)
{
    lookForNewWindows();
    window.addMouseListener (this, true);
    startTimerHz (kLooksPerSecond);
}

UncoveredRepaint::~UncoveredRepaint()
{
    stopTimer();
    window.removeMouseListener (this);
    for (auto& w : watched)
        if (auto* c = w.component.getComponent())
            c->removeComponentListener (this);
}

void UncoveredRepaint::setActive (bool shouldBeActive)
{
    if (shouldBeActive == active)
        return;
    active = shouldBeActive;
    if (!active)
    {
        stopTimer();
        return;
    }
    // What windows left meanwhile is repainted with the rest of the window.
    bool complete = true;
    ownWindowNotices.take (complete);
    place.reset();
    lookForNewWindows();
    startTimerHz (kLooksPerSecond);
}

void UncoveredRepaint::timerCallback()
{
    lookForNewWindows();
    repaintWhatPopupsLeft();
    repaintControlLeftWhileBlocked();
}

void UncoveredRepaint::mouseEnter (const juce::MouseEvent& event)
{
    underMouse = event.eventComponent;
}

void UncoveredRepaint::repaintControlLeftWhileBlocked()
{
    // Only in the window the pointer is in (held there by the menu click shield): another
    // window's control was left before anything blocked it, and JUCE repainted it then.
    auto* entered = underMouse.getComponent();
    auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    auto* top = window.getTopLevelComponent();
    if (entered == nullptr || entered == under || under == nullptr || top == nullptr ||
        !top->isParentOf (under) || !entered->isCurrentlyBlockedByAnotherModalComponent())
        return;
    // JUCE skips the repaint of a control the pointer leaves while a dialog or menu blocks it
    // (Component::internalMouseExit), which then stays drawn as the pointer left it.
    underMouse = nullptr;
    entered->repaint();
}

void UncoveredRepaint::repaintWhatPopupsLeft()
{
    bool complete = true;
    const auto left = ownWindowNotices.take (complete);
    if (!complete)
    {
        // More than it remembers: wherever they were.
        if (const auto onScreen = topLevelOnScreen())
            repaintUnder (juce::RectangleList<int> (*onScreen));
        return;
    }
    juce::RectangleList<int> area;
    for (const auto& l : left)
    {
        // Repainted as it went (or as it goes: followed since it showed), or a plug-in's window
        // (this one's own top level among them). A window found already hidden (a menu dismissed
        // at once, deleted only on a later turn of the loop) left its area before it was found.
        const bool handled =
            std::find (wentLately.begin(), wentLately.end(), l.window) != wentLately.end() ||
            std::any_of (watched.begin(), watched.end(),
                         [&l] (const Watched& w) { return w.seenShowing && w.nativeWindow == l.window; });
        const bool pluginWindow =
            l.window == nativeWindowOf (*window.getTopLevelComponent()) ||
            std::any_of (ignored.begin(), ignored.end(),
                         [&l] (const auto& c) { return c != nullptr && nativeWindowOf (*c) == l.window; });
        if (!handled && !pluginWindow)
            area.add (l.area);
    }
    if (!area.isEmpty())
        repaintUnder (area);
}

void UncoveredRepaint::lookForNewWindows()
{
    // A window taken off the desktop without being hidden or deleted has uncovered its area too.
    for (auto it = watched.begin(); it != watched.end();)
    {
        auto* c = it->component.getComponent();
        if (c != nullptr && c->isOnDesktop())
        {
            // JUCE makes a window's peer anew for some of its changes (opaque, always on top).
            if (const auto nativeWindow = nativeWindowOf (*c); nativeWindow != 0)
                it->nativeWindow = nativeWindow;
            ++it;
            continue;
        }
        const auto gone = *it;
        if (c != nullptr)
            c->removeComponentListener (this);
        it = watched.erase (it);
        uncovered (gone);
    }
    ignored.erase (std::remove_if (ignored.begin(), ignored.end(),
                                   [] (const auto& c) { return c == nullptr || !c->isOnDesktop(); }),
                   ignored.end());

    auto* own = window.getTopLevelComponent();
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* c = desktop.getComponent (i);
        if (c == nullptr || c == own || find (*c) != nullptr || isIgnored (*c))
            continue;
        if (holdsPluginWindow (*c))
        {
            ignored.emplace_back (c);
            continue;
        }
        c->addComponentListener (this);
        watched.push_back ({c, c->getScreenBounds(), c->isVisible(), c->isVisible(), nativeWindowOf (*c)});
    }
}

UncoveredRepaint::Watched* UncoveredRepaint::find (juce::Component& component)
{
    const auto it = std::find_if (watched.begin(), watched.end(),
                                  [&component] (const Watched& w) { return w.component == &component; });
    return it != watched.end() ? &*it : nullptr;
}

bool UncoveredRepaint::isIgnored (juce::Component& component) const
{
    return std::any_of (ignored.begin(), ignored.end(),
                        [&component] (const auto& c) { return c == &component; });
}

void UncoveredRepaint::forget (juce::Component& component)
{
    component.removeComponentListener (this);
    watched.erase (std::remove_if (watched.begin(), watched.end(),
                                   [&component] (const Watched& w)
                                   { return w.component == nullptr || w.component == &component; }),
                   watched.end());
}

void UncoveredRepaint::componentMovedOrResized (juce::Component& component, bool, bool)
{
    auto* w = find (component);
    if (w == nullptr)
        return;
    const auto before = *w;
    w->bounds = component.getScreenBounds();
    if (const auto nativeWindow = nativeWindowOf (component); nativeWindow != 0)
        w->nativeWindow = nativeWindow;
    // Grown where it was, it uncovered nothing; else what it no longer covers.
    if (!before.visible || w->bounds.contains (before.bounds))
        return;
    juce::RectangleList<int> left (before.bounds);
    if (w->visible)
        left.subtract (w->bounds);
    repaintUnder (left);
}

void UncoveredRepaint::componentVisibilityChanged (juce::Component& component)
{
    auto* w = find (component);
    if (w == nullptr)
        return;
    if (const auto nativeWindow = nativeWindowOf (component); nativeWindow != 0)
        w->nativeWindow = nativeWindow;
    const auto before = *w;
    w->visible = component.isVisible();
    w->seenShowing = w->seenShowing || w->visible;
    w->bounds = component.getScreenBounds();
    if (!w->visible)
        uncovered (before);
}

void UncoveredRepaint::componentBeingDeleted (juce::Component& component)
{
    if (auto* w = find (component))
    {
        const auto before = *w;
        forget (component);
        uncovered (before);
    }
}

void UncoveredRepaint::uncovered (const Watched& gone)
{
    // Only what is repainted here is left out of the display's notices: a window that went
    // hidden left its area earlier, which they still tell.
    if (gone.visible && gone.nativeWindow != 0)
    {
        if (wentLately.size() >= kWentLately)
            wentLately.erase (wentLately.begin());
        wentLately.push_back (gone.nativeWindow);
    }
    if (gone.visible && !gone.bounds.isEmpty())
        repaintUnder (juce::RectangleList<int> (gone.bounds));
}

std::optional<juce::Rectangle<int>> UncoveredRepaint::topLevelOnScreen()
{
    auto* top = window.getTopLevelComponent();
    auto* peer = top != nullptr ? top->getPeer() : nullptr;
    if (peer == nullptr || !top->isShowing())
        return std::nullopt;
    const auto believed = top->getScreenBounds();
    const auto nativeWindow = (juce::pointer_sized_uint) peer->getNativeHandle();
    const auto moves = windowSystemNotices::screenMoves();
    if (!place.has_value() || place->believed != believed.getPosition() ||
        place->nativeWindow != nativeWindow || place->screenMoves != moves)
        place = Place{believed.getPosition(), placeOnScreen (*top).value_or (believed.getPosition()),
                      nativeWindow, moves};
    return believed.withPosition (place->onScreen);
}

void UncoveredRepaint::repaintUnder (const juce::RectangleList<int>& area)
{
    if (!active)
        return;
    const auto onScreen = topLevelOnScreen();
    if (!onScreen.has_value() || !area.intersects (*onScreen))
        return;
    juce::RectangleList<int> local;
    for (const auto& r : area)
        if (const auto part = r.getIntersection (*onScreen); !part.isEmpty())
            local.addWithoutMerging (part - onScreen->getPosition());
    local.consolidate();
    // On the loop's next turn: the closing window's own peer goes after this call, and a menu
    // that hides is deleted on the same turn.
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<juce::Component> (window.getTopLevelComponent()), local]
        {
            if (auto* t = safe.getComponent())
                for (const auto& r : local)
                    t->repaint (r);
        });
}

} // namespace qb::rack::ui
