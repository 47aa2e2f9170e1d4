#include "foundation/ui/AlertDialogs.h"

#include "foundation/ui/RightButtonGuard.h"

namespace qb::ui
{
namespace
{
/** An alert window made the way the look-and-feel of `associatedComponent` makes the ones JUCE's
    static calls show (the default look without one). */
juce::AlertWindow* makeAlertWindow (juce::MessageBoxIconType icon, const juce::String& title,
                                    const juce::String& message, const juce::String& button1,
                                    const juce::String& button2, int numButtons,
                                    juce::Component* associatedComponent)
{
    auto& lf = associatedComponent != nullptr ? associatedComponent->getLookAndFeel()
                                              : juce::LookAndFeel::getDefaultLookAndFeel();
    return lf.createAlertWindow (title, message, button1, button2, {}, icon, numButtons, associatedComponent);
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
