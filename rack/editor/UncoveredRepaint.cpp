#include "rack/editor/UncoveredRepaint.h"

#include <algorithm>

namespace qb::rack::ui
{
namespace
{
constexpr int kLooksPerSecond = 30;
} // namespace

UncoveredRepaint::UncoveredRepaint (juce::Component& w)
    : window (w)
{
    lookForNewWindows();
    startTimerHz (kLooksPerSecond);
}

UncoveredRepaint::~UncoveredRepaint()
{
    stopTimer();
    for (auto& w : watched)
        if (auto* c = w.component.getComponent())
            c->removeComponentListener (this);
}

void UncoveredRepaint::timerCallback()
{
    lookForNewWindows();
}

void UncoveredRepaint::lookForNewWindows()
{
    // A window taken off the desktop without being hidden or deleted has uncovered its area too.
    for (auto it = watched.begin(); it != watched.end();)
    {
        auto* c = it->component.getComponent();
        if (c != nullptr && c->isOnDesktop())
        {
            ++it;
            continue;
        }
        const auto gone = *it;
        if (c != nullptr)
            c->removeComponentListener (this);
        it = watched.erase (it);
        uncovered (gone);
    }

    auto* own = window.getTopLevelComponent();
    auto& desktop = juce::Desktop::getInstance();
    bool found = false;
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* c = desktop.getComponent (i);
        if (c == nullptr || c == own || find (*c) != nullptr)
            continue;
        c->addComponentListener (this);
        watched.push_back ({c, c->getScreenBounds(), c->isVisible()});
        found = true;
    }
    // A window that opened and closed between two looks (a menu whose item opened this dialog)
    // went unseen: a window found new is where the desktop changed since, and the whole window
    // is repainted.
    if (found && !watched.empty())
        repaintWindow();
}

UncoveredRepaint::Watched* UncoveredRepaint::find (juce::Component& component)
{
    const auto it = std::find_if (watched.begin(), watched.end(),
                                  [&component] (const Watched& w) { return w.component == &component; });
    return it != watched.end() ? &*it : nullptr;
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
    // Grown where it was, it uncovered nothing.
    if (!w->bounds.contains (before.bounds))
        uncovered (before);
}

void UncoveredRepaint::componentVisibilityChanged (juce::Component& component)
{
    auto* w = find (component);
    if (w == nullptr)
        return;
    const auto before = *w;
    w->visible = component.isVisible();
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
    if (gone.visible && !gone.bounds.isEmpty())
        repaintWindow();
}

void UncoveredRepaint::repaintWindow()
{
    auto* top = window.getTopLevelComponent();
    if (top == nullptr || !top->isShowing())
        return;
    // On the loop's next turn: the closing window's own peer goes after this call, and a menu
    // that hides is deleted on the same turn.
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<juce::Component> (top)]
        {
            if (auto* t = safe.getComponent())
                t->repaint();
        });
}
} // namespace qb::rack::ui
