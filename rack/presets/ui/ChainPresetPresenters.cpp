// The product's presenters of the chain preset controller: a pop-up menu dropping from the
// owner (the rack window's chain name button) and three heap alert windows, all asynchronous
// (modal loops are off), all drawn with the owner's look-and-feel. Message thread only.

#include "foundation/ui/OpenedWindows.h"
#include "rack/presets/ui/ChainPresetController.h"

#include "foundation/ui/AlertDialogs.h"
#include "foundation/ui/FocusWhenShowing.h"

namespace qb::rack::ui
{
namespace
{
constexpr int kMenuMinimumWidth = 220;
constexpr int kDismissed = 0;
constexpr int kAccepted = 1;
const char* const kNameField = "name";

using Owner = juce::Component::SafePointer<juce::Component>;

/** A self-deleting alert window drawn with its owner's look-and-feel while the owner exists.
    The owner's look-and-feel may die with the owner (the rack window owns it), and JUCE must not
    find it still in use then: when the owner is deleted, the window takes the default look and
    stays open, so a late answer still arrives (and the controller drops it). */
class OwnedAlertWindow final : public juce::AlertWindow, private juce::ComponentListener
{
public:
    OwnedAlertWindow (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon,
                      juce::Component* ownerComponent)
        : juce::AlertWindow (title, message, icon, nullptr)
        , owner (ownerComponent)
    {
        // Before any content is added, so buttons and field are made with the owner's look.
        if (ownerComponent != nullptr)
        {
            setLookAndFeel (&ownerComponent->getLookAndFeel());
            ownerComponent->addComponentListener (this);
        }
    }

    ~OwnedAlertWindow() override
    {
        if (auto* o = owner.getComponent())
            o->removeComponentListener (this);
    }

    /** Shows the window without blocking, as every dialog shows (AlertDialogs: the right button
        clicks none of its buttons); it deletes itself once dismissed, after `done` ran with the
        result and the window (null when the window was deleted without an answer). */
    void show (std::function<void (int, OwnedAlertWindow*)> done)
    {
        juce::Component::SafePointer<OwnedAlertWindow> self (this);
        qb::ui::AlertDialogs::show (
            *this,
            [self, done = std::move (done)] (int result)
            {
                if (done)
                    done (result, self.getComponent());
            },
            true);
    }

private:
    void componentBeingDeleted (juce::Component& component) override
    {
        component.removeComponentListener (this);
        setLookAndFeel (nullptr);
    }

    Owner owner;
};
} // namespace

ChainPresetController::Presenters ChainPresetController::defaultPresenters (juce::Component& ownerComponent)
{
    const Owner owner (&ownerComponent);
    Presenters p;

    p.menu = [owner] (juce::PopupMenu menu, std::function<void (int)> answer)
    {
        auto* o = owner.getComponent();
        if (o == nullptr)
            return;
        menu.setLookAndFeel (&o->getLookAndFeel());
        qb::ui::opened_windows::showMenu (
            menu, juce::PopupMenu::Options().withTargetComponent (o).withMinimumWidth (kMenuMinimumWidth),
            std::move (answer));
    };

    p.nameDialog = [owner] (NameDialog dialog, std::function<void (std::optional<juce::String>)> answer)
    {
        auto* window = new OwnedAlertWindow (
            "Save chain",
            dialog.message.isNotEmpty() ? dialog.message : juce::String ("Choose a name for this chain."),
            juce::MessageBoxIconType::NoIcon, owner.getComponent());
        window->addTextEditor (kNameField, dialog.initialName, "Name");
        window->addButton ("Save", kAccepted, juce::KeyPress (juce::KeyPress::returnKey));
        window->addButton ("Cancel", kDismissed, juce::KeyPress (juce::KeyPress::escapeKey));
        // Typing goes into the name (Return then saves what was typed), not to the first button;
        // what is typed in the rack's window before the dialog has the focus too.
        qb::ui::focusFirstWhenShowing (*window->getTextEditor (kNameField), owner.getComponent());
        window->show (
            [answer = std::move (answer)] (int result, OwnedAlertWindow* w)
            {
                // Exactly as typed: the name rules (trimming among them) run in the store.
                if (result == kAccepted && w != nullptr)
                    answer (w->getTextEditorContents (kNameField));
                else
                    answer (std::nullopt);
            });
    };

    p.confirmation = [owner] (Confirmation question, std::function<void (bool)> answer)
    {
        auto* window = new OwnedAlertWindow (question.title, question.message,
                                             juce::MessageBoxIconType::QuestionIcon, owner.getComponent());
        // Every question that replaces or deletes a file has the same buttons: Cancel, the
        // default (Return answers it too), then the action.
        qb::ui::AlertDialogs::addFileQuestionButtons (*window, question.confirmLabel);
        window->show ([answer = std::move (answer)] (int result, OwnedAlertWindow*)
                      { answer (result == qb::ui::AlertDialogs::kConfirmed); });
    };

    p.notification = [owner] (juce::String message, bool ok)
    {
        auto* window = new OwnedAlertWindow (ok ? "Preset updated with a warning" : "Chain presets", message,
                                             juce::MessageBoxIconType::WarningIcon, owner.getComponent());
        window->addButton ("OK", kDismissed, juce::KeyPress (juce::KeyPress::returnKey),
                           juce::KeyPress (juce::KeyPress::escapeKey));
        window->show ({});
    };

    return p;
}

} // namespace qb::rack::ui
