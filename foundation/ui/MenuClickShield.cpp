#include "foundation/ui/MenuClickShield.h"

#include "foundation/ui/SwallowedPress.h"
#include "foundation/ui/WindowCover.h"

namespace qb::ui
{
/** Hears every press of the program (a global mouse listener): the shield's own, also one the
    menu still blocked, is recorded as swallowed. A label in the window that edits on a double
    click stops doing so from the release that would make a double click with such a press until
    that double click has passed (JUCE calls global listeners after the label's own release and
    after its own double click). */
class MenuClickShield::PressWatch final : public juce::MouseListener
{
public:
    explicit PressWatch (MenuClickShield& s)
        : shield (s)
    {
        juce::Desktop::getInstance().addGlobalMouseListener (this);
    }

    ~PressWatch() override
    {
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
        resumeLabel();
    }

    void mouseDown (const juce::MouseEvent& event) override
    {
        resumeLabel();
        if (event.eventComponent == &shield)
            SwallowedPress::note (event);
    }

    void mouseUp (const juce::MouseEvent& event) override
    {
        resumeLabel();
        auto* label = dynamic_cast<juce::Label*> (event.eventComponent);
        if (label == nullptr || !label->isEditableOnDoubleClick() || !shield.window.isParentOf (label) ||
            !SwallowedPress::madeTheDoubleClick (event))
            return;
        suspended = label;
        editsOnSingleClick = label->isEditableOnSingleClick();
        lossOfFocusDiscards = label->doesLossOfFocusDiscardChanges();
        wantsFocus = label->getWantsKeyboardFocus();
        focusContainer = label->isKeyboardFocusContainer() ? FocusContainer::keyboardFocusContainer
                         : label->isFocusContainer()       ? FocusContainer::focusContainer
                                                           : FocusContainer::none;
        label->setEditable (editsOnSingleClick, false, lossOfFocusDiscards);
    }

    void mouseDoubleClick (const juce::MouseEvent&) override { resumeLabel(); }

private:
    using FocusContainer = juce::Component::FocusContainerType;

    void resumeLabel()
    {
        auto* label = suspended.getComponent();
        suspended = nullptr;
        if (label == nullptr)
            return;
        // As it was: setEditable alone would hand the box the keyboard focus rules of JUCE's.
        label->setEditable (editsOnSingleClick, true, lossOfFocusDiscards);
        label->setWantsKeyboardFocus (wantsFocus);
        label->setFocusContainerType (focusContainer);
    }

    MenuClickShield& shield;
    juce::Component::SafePointer<juce::Label> suspended;
    bool editsOnSingleClick = false;
    bool lossOfFocusDiscards = false;
    bool wantsFocus = false;
    FocusContainer focusContainer = FocusContainer::none;
};

MenuClickShield::MenuClickShield (juce::Component& w)
    : window (w)
{
    coverWholeWindow (*this, window, *this);
    pressWatch = std::make_unique<PressWatch> (*this);
}

MenuClickShield::~MenuClickShield()
{
    pressWatch.reset();
    window.removeComponentListener (this);
    window.removeChildComponent (this);
}

void MenuClickShield::setWatching (bool watching)
{
    if (watching && pressWatch == nullptr)
        pressWatch = std::make_unique<PressWatch> (*this);
    else if (!watching)
        pressWatch.reset();
}

bool MenuClickShield::isShielding() const
{
    // A menu is a window of its own on the desktop; a dialog drawn inside this window is not, and
    // neither is what another window holds modal inside it (a value box of another instance's
    // rack while it is edited: JUCE's box is modal then, and a press here commits it and acts).
    const auto* modal = juce::Component::getCurrentlyModalComponent();
    return modal != nullptr && modal != &window && !window.isParentOf (modal) && modal->isOnDesktop();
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
