/*
 * Funnels several triggers into one check, closeIfUnseen(): JUCE's peer, visibility and parent
 * callbacks, and a timer. menuOpened() starts that timer and timerCallback() stops it once none of
 * the window's menus is left. windowUnseen() makes no check and closes them at once.
 */
#include "rack/editor/MenusGoWithWindow.h"

namespace qb::rack::ui
{
namespace
{
/** While a menu is open, 60 checks a second (one a frame of a 60 Hz display). */
constexpr int kChecksPerSecond = 60;
} // namespace

MenusGoWithWindow::MenusGoWithWindow (juce::Component& w, std::function<bool()> isSeen)
    : juce::ComponentMovementWatcher (&w)
    , window (w)
    , seen (std::move (isSeen))
{
    qb::ui::opened_windows::addListener (*this);
}

MenusGoWithWindow::~MenusGoWithWindow()
{
    stopTimer();
    qb::ui::opened_windows::removeListener (*this);
    qb::ui::opened_windows::closeOpenedFrom (window);
}

void MenusGoWithWindow::windowUnseen()
{
    stopTimer();
    qb::ui::opened_windows::closeOpenedFrom (window);
}

void MenusGoWithWindow::componentPeerChanged()
{
    closeIfUnseen();
}

void MenusGoWithWindow::componentVisibilityChanged()
{
    closeIfUnseen();
}

void MenusGoWithWindow::componentParentHierarchyChanged (juce::Component& c)
{
    juce::ComponentMovementWatcher::componentParentHierarchyChanged (c);
    closeIfUnseen();
}

void MenusGoWithWindow::menuOpened (const juce::Component& from)
{
    // isParentOf() matches at any depth, and a second menu leaves a running timer as it is.
    if ((&from == &window || window.isParentOf (&from)) && !isTimerRunning())
        startTimerHz (kChecksPerSecond);
}

void MenusGoWithWindow::timerCallback()
{
    if (!qb::ui::opened_windows::anyOpenedFrom (window))
    {
        stopTimer();
        return;
    }
    closeIfUnseen();
}

void MenusGoWithWindow::closeIfUnseen()
{
    // With an empty `seen`, isShowing() alone decides.
    if (!qb::ui::opened_windows::anyOpenedFrom (window) || (window.isShowing() && (!seen || seen())))
        return;
    windowUnseen();
}

} // namespace qb::rack::ui
