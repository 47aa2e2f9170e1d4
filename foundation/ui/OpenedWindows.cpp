#include "foundation/ui/OpenedWindows.h"

#include <algorithm>
#include <vector>

namespace qb::ui::opened_windows
{
namespace
{
struct Opened
{
    juce::Component::SafePointer<juce::Component> window;
    juce::Component::SafePointer<juce::Component> from;
};

std::vector<Opened>& opened()
{
    static std::vector<Opened> list;
    return list;
}

std::vector<Listener*>& listeners()
{
    static std::vector<Listener*> list;
    return list;
}

/** Drops the menus that have closed (JUCE deletes a menu's window once it has answered). */
void forgetClosed()
{
    auto& list = opened();
    list.erase (std::remove_if (list.begin(), list.end(),
                                [] (const Opened& o)
                                { return o.window == nullptr || !o.window->isVisible(); }),
                list.end());
}

bool isIn (const juce::Component& window, const juce::Component* from)
{
    return from != nullptr && (from == &window || window.isParentOf (from));
}
} // namespace

Listener::~Listener() = default;

void openFrom (const juce::Component& from, const std::function<void()>& open)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* before = juce::Component::getCurrentlyModalComponent();
    open();
    // JUCE makes a menu's window, and makes it modal, before showMenuAsync returns.
    auto* window = juce::Component::getCurrentlyModalComponent();
    if (window == nullptr || window == before || !window->isOnDesktop())
        return;
    forgetClosed();
    opened().push_back ({window, const_cast<juce::Component*> (&from)});
    const juce::Component::SafePointer<juce::Component> safeFrom (const_cast<juce::Component*> (&from));
    for (auto* l : std::vector<Listener*> (listeners()))
        if (safeFrom != nullptr && std::find (listeners().begin(), listeners().end(), l) != listeners().end())
            l->menuOpened (*safeFrom);
}

void showMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
               std::function<void (int)> onResult)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* from = options.getTargetComponent();
    jassert (from != nullptr); // every menu of ours is opened from a component
    if (from == nullptr)
    {
        menu.showMenuAsync (options, std::move (onResult));
        return;
    }
    openFrom (*from, [&] { menu.showMenuAsync (options, std::move (onResult)); });
}

int closeOpenedFrom (const juce::Component& window)
{
    JUCE_ASSERT_MESSAGE_THREAD
    forgetClosed();
    std::vector<juce::Component::SafePointer<juce::Component>> closing;
    for (const auto& o : opened())
        // A menu whose component is gone is closed as well: nothing answers it any more.
        if (o.from == nullptr || isIn (window, o.from.getComponent()))
            closing.push_back (o.window);
    int closed = 0;
    for (auto& menu : closing)
    {
        if (menu == nullptr || !menu->isVisible())
            continue;
        // Its look may go with the window (as JUCE's own dismissal of every menu does), and it
        // closes on Escape as on a click beside it: hidden at once, nothing chosen, its answer 0.
        menu->setLookAndFeel (nullptr);
        menu->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        if (menu != nullptr && menu->isVisible())
        {
            menu->exitModalState (0);
            if (menu != nullptr)
                menu->setVisible (false);
        }
        ++closed;
    }
    forgetClosed();
    return closed;
}

bool anyOpenedFrom (const juce::Component& window)
{
    forgetClosed();
    return std::any_of (opened().begin(), opened().end(),
                        [&] (const Opened& o) { return isIn (window, o.from.getComponent()); });
}

void addListener (Listener& listener)
{
    listeners().push_back (&listener);
}

void removeListener (Listener& listener)
{
    auto& list = listeners();
    list.erase (std::remove (list.begin(), list.end(), &listener), list.end());
}

} // namespace qb::ui::opened_windows
