#include "foundation/ui/AlertDialogs.h"

#include "foundation/ui/RightButtonGuard.h"
#include "foundation/ui/StudioGlassLookAndFeel.h"

#include <vector>

namespace qb::ui
{
namespace
{
/** Draws a window in its owner's look: a look-and-feel's createAlertWindow makes a window that
    draws with the default look (it sets none on it), so a question or message of an editor's
    looked like no dialog of ours, JUCE's large icon run off the window's corner and under the
    title. The window gets a studio glass of its own, on a copy of the owner's theme, rather than
    the owner's look-and-feel itself: an editor owns its look-and-feel and may go while the
    question shows (a module removed), and a look-and-feel must not be deleted while a window
    still draws with it. Lives as long as the window. */
class OwnersLook final : private juce::ComponentListener
{
public:
    static void give (juce::AlertWindow& window, juce::Component& owner)
    {
        if (auto* glass = dynamic_cast<StudioGlassLookAndFeel*> (&owner.getLookAndFeel()))
            new OwnersLook (window, glass->currentTheme());
    }

private:
    OwnersLook (juce::AlertWindow& w, const Theme& ownersTheme)
        : window (w)
        , theme (ownersTheme)
        , look (theme)
    {
        window.setLookAndFeel (&look);
        window.addComponentListener (this);
    }

    void componentBeingDeleted (juce::Component& c) override
    {
        c.removeComponentListener (this);
        window.setLookAndFeel (nullptr);
        delete this;
    }

    juce::AlertWindow& window;
    const Theme theme;
    StudioGlassLookAndFeel look;
};

/** Repaints a window whenever the keyboard focus moves, so the button drawn as the default
    (returnButton) follows the focus: a field or button taking it changes which button Return
    presses, and neither repaints the others. Lives as long as the window. */
class DefaultFollowsFocus final : private juce::ComponentListener, private juce::FocusChangeListener
{
public:
    static void attach (juce::Component& window) { new DefaultFollowsFocus (window); }

private:
    explicit DefaultFollowsFocus (juce::Component& w)
        : window (w)
    {
        window.addComponentListener (this);
        juce::Desktop::getInstance().addFocusChangeListener (this);
    }

    void globalFocusChanged (juce::Component*) override { window.repaint(); }

    void componentBeingDeleted (juce::Component& c) override
    {
        juce::Desktop::getInstance().removeFocusChangeListener (this);
        c.removeComponentListener (this);
        delete this;
    }

    juce::Component& window;
};

/** An alert window made the way the look-and-feel of `associatedComponent` makes the ones JUCE's
    static calls show, and drawn with it (the default look without one). */
juce::AlertWindow* makeAlertWindow (juce::MessageBoxIconType icon, const juce::String& title,
                                    const juce::String& message, const juce::String& button1,
                                    const juce::String& button2, int numButtons,
                                    juce::Component* associatedComponent)
{
    auto& lf = associatedComponent != nullptr ? associatedComponent->getLookAndFeel()
                                              : juce::LookAndFeel::getDefaultLookAndFeel();
    auto* window =
        lf.createAlertWindow (title, message, button1, button2, {}, icon, numButtons, associatedComponent);
    if (window != nullptr && associatedComponent != nullptr)
        OwnersLook::give (*window, *associatedComponent);
    return window;
}

/** Every button below `c`: those JUCE made for the window and any a component added to it holds. */
void guardButtonsBelow (juce::Component& c)
{
    for (auto* child : c.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child))
            RightButtonGuard::attach (*button);
        guardButtonsBelow (*child);
    }
}
} // namespace

void AlertDialogs::show (juce::AlertWindow& window, std::function<void (int)> onResult,
                         bool deleteWhenDismissed)
{
    JUCE_ASSERT_MESSAGE_THREAD
    guardButtonsBelow (window);
    DefaultFollowsFocus::attach (window);
    window.enterModalState (true,
                            onResult ? juce::ModalCallbackFunction::create (std::move (onResult)) : nullptr,
                            deleteWhenDismissed);
}

void AlertDialogs::showMessage (juce::MessageBoxIconType icon, const juce::String& title,
                                const juce::String& message, const juce::String& buttonText,
                                juce::Component* associatedComponent, std::function<void (int)> onResult)
{
    auto* window = makeAlertWindow (icon, title, message, buttonText.isEmpty() ? TRANS ("OK") : buttonText,
                                    {}, 1, associatedComponent);
    if (window != nullptr)
        show (*window, std::move (onResult), true);
}

void AlertDialogs::showOkCancel (juce::MessageBoxIconType icon, const juce::String& title,
                                 const juce::String& message, const juce::String& okText,
                                 const juce::String& cancelText, juce::Component* associatedComponent,
                                 std::function<void (int)> onResult)
{
    auto* window =
        makeAlertWindow (icon, title, message, okText.isEmpty() ? TRANS ("OK") : okText,
                         cancelText.isEmpty() ? TRANS ("Cancel") : cancelText, 2, associatedComponent);
    if (window != nullptr)
        show (*window, std::move (onResult), true);
}

void AlertDialogs::showFileQuestion (juce::MessageBoxIconType icon, const juce::String& title,
                                     const juce::String& message, const juce::String& actionText,
                                     juce::Component* associatedComponent, std::function<void (int)> onResult)
{
    auto* window = makeAlertWindow (icon, title, message, {}, {}, 0, associatedComponent);
    if (window == nullptr)
        return;
    addFileQuestionButtons (*window, actionText);
    show (*window, std::move (onResult), true);
}

void AlertDialogs::addFileQuestionButtons (juce::AlertWindow& window, const juce::String& actionText)
{
    window.addButton (TRANS ("Cancel"), kCancelled, juce::KeyPress (juce::KeyPress::returnKey),
                      juce::KeyPress (juce::KeyPress::escapeKey));
    window.addButton (actionText, kConfirmed);
}

juce::Button* AlertDialogs::returnButton (const juce::AlertWindow& window)
{
    std::vector<juce::Button*> buttons;
    for (auto* child : window.getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->isVisible())
            buttons.push_back (b);
    for (auto* b : buttons)
        if (b->hasKeyboardFocus (false) && b->isEnabled())
            return b;
    const juce::KeyPress returnKey (juce::KeyPress::returnKey);
    for (auto* b : buttons)
        if (b->isRegisteredForShortcut (returnKey))
            return b;
    return buttons.size() == 1 ? buttons.front() : nullptr;
}

} // namespace qb::ui
