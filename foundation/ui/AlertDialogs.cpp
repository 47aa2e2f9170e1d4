#include "foundation/ui/AlertDialogs.h"

#include "foundation/ui/RightButtonGuard.h"

namespace qb::ui
{
namespace
{
/** Draws a window with its owner's look-and-feel while the owner exists. A look-and-feel's
    createAlertWindow makes a window that draws with the default look (it sets none on it), so a
    question or message of an editor's looked like no dialog of ours: JUCE's large icon run off
    the window's corner and under the title. The owner's look-and-feel may go with the owner (an
    editor owns its own), and JUCE must not find it still in use then: when the owner is deleted,
    the window takes the default look and stays open, so its answer still arrives. Deletes itself
    with the window. */
class OwnersLook final : private juce::ComponentListener
{
public:
    static void give (juce::AlertWindow& window, juce::Component& owner) { new OwnersLook (window, owner); }

private:
    OwnersLook (juce::AlertWindow& w, juce::Component& o)
        : window (w)
        , owner (&o)
    {
        window.setLookAndFeel (&o.getLookAndFeel());
        window.addComponentListener (this);
        o.addComponentListener (this);
    }

    void componentBeingDeleted (juce::Component& c) override
    {
        c.removeComponentListener (this);
        if (&c == owner.getComponent())
        {
            window.setLookAndFeel (nullptr);
            owner = nullptr;
            return;
        }
        if (auto* o = owner.getComponent())
            o->removeComponentListener (this);
        delete this;
    }

    juce::AlertWindow& window;
    juce::Component::SafePointer<juce::Component> owner;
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

} // namespace qb::ui
