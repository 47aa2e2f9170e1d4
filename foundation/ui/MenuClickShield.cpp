#include "foundation/ui/MenuClickShield.h"

namespace qb::ui
{
MenuClickShield::MenuClickShield (juce::Component& w)
    : window (w)
{
    setAlwaysOnTop (true);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setAccessible (false);
    setInterceptsMouseClicks (true, false);
    window.addAndMakeVisible (*this);
    setBounds (window.getLocalBounds());
    window.addComponentListener (this);
}

MenuClickShield::~MenuClickShield()
{
    window.removeComponentListener (this);
    window.removeChildComponent (this);
}

bool MenuClickShield::isShielding() const
{
    // A menu is a window of its own on the desktop; a dialog drawn inside this window is not.
    const auto* modal = juce::Component::getCurrentlyModalComponent();
    return modal != nullptr && modal != &window && !window.isParentOf (modal);
}

bool MenuClickShield::hitTest (int, int)
{
    return isShielding();
}

void MenuClickShield::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized)
        setBounds (window.getLocalBounds());
}

} // namespace qb::ui
