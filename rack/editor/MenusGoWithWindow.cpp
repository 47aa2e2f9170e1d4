#include "rack/editor/MenusGoWithWindow.h"

#include "rack/editor/JuceX11.h"

namespace qb::rack::ui
{
namespace
{
/** While a menu is open, 60 checks a second (one a frame of a 60 Hz display). */
constexpr int kChecksPerSecond = 60;

/** False when the window system says the window is not viewable (an ancestor unmapped); true
    when it is, or where nobody can say (no X11, no display, no answer). */
bool viewableOnScreen ([[maybe_unused]] juce::ComponentPeer* peer)
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return true;
    ::XWindowAttributes attributes{};
    const auto own = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (windowSystem->getDisplay(), own,
                                                               &attributes) == 0)
        return false; // gone with the host's window
    return attributes.map_state == IsViewable;
#else
    return true;
#endif
}
} // namespace

MenusGoWithWindow::MenusGoWithWindow (juce::Component& w)
    : juce::ComponentMovementWatcher (&w)
    , window (w)
{
    qb::ui::opened_windows::addListener (*this);
}

MenusGoWithWindow::~MenusGoWithWindow()
{
    stopTimer();
    qb::ui::opened_windows::removeListener (*this);
    qb::ui::opened_windows::closeOpenedFrom (window);
}

bool MenusGoWithWindow::isSeen (juce::Component& w)
{
    return w.isShowing() && viewableOnScreen (w.getPeer());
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
    if (!qb::ui::opened_windows::anyOpenedFrom (window) || isSeen (window))
        return;
    stopTimer();
    qb::ui::opened_windows::closeOpenedFrom (window);
}

} // namespace qb::rack::ui
