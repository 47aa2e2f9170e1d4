#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qb::ui
{
/** The one way the editors and the rack window show a dialog (an alert window asking a name or a
    question, or telling a message): every dialog of ours goes through show, or is made and shown
    by showMessage or showOkCancel, never by enterModalState or AlertWindow's own static calls.
    Each button in it follows the right-button rule of every window the rack opens: JUCE makes an
    alert window's buttons itself, and each is given the rule as the window shows
    (RightButtonGuard), so a right press, click or double click on one neither answers nor closes
    the dialog. Its keys and left clicks are JUCE's. The button a Return press would press
    (returnButton) is drawn as the default by the studio glass look. All of them return at once
    and answer later, on the message thread (modal loops are off). Message thread only. */
struct AlertDialogs
{
    /** What a question that replaces or deletes a file answers: Cancel, or its action. */
    static constexpr int kCancelled = 0;
    static constexpr int kConfirmed = 1;

    /** Puts `window` (buttons added) on the screen, modal, without blocking; `onResult`, when
        given, gets the result of the button that closed it (or what exitModalState was given).
        With `deleteWhenDismissed` the window deletes itself once closed. */
    static void show (juce::AlertWindow& window, std::function<void (int)> onResult,
                      bool deleteWhenDismissed);

    /** A message with one button (`buttonText`; Return and Escape press it too), made and drawn
        with `associatedComponent`'s look-and-feel and placed over it (null: the default look,
        centred on the screen), as JUCE's showMessageBoxAsync shows it; should that component go
        while the message shows, the message takes the default look and stays. `onResult`, when
        given, gets 0 once it closes. */
    static void showMessage (juce::MessageBoxIconType icon, const juce::String& title,
                             const juce::String& message, const juce::String& buttonText,
                             juce::Component* associatedComponent, std::function<void (int)> onResult = {});

    /** A question with two buttons, as JUCE's showOkCancelBox shows it: `okText` answers 1 (Return
        and its first letter press it), `cancelText` answers 0 (Escape and its first letter, when
        that differs). Not for a question whose yes replaces or deletes a file: showFileQuestion. */
    static void showOkCancel (juce::MessageBoxIconType icon, const juce::String& title,
                              const juce::String& message, const juce::String& okText,
                              const juce::String& cancelText, juce::Component* associatedComponent,
                              std::function<void (int)> onResult);

    /** A question whose yes replaces or deletes a file ("Replace preset?"), made and placed as
        showOkCancel makes it, with the buttons of addFileQuestionButtons: Cancel is the default,
        so a Return pressed by mistake loses nothing. `onResult` gets kCancelled or kConfirmed. */
    static void showFileQuestion (juce::MessageBoxIconType icon, const juce::String& title,
                                  const juce::String& message, const juce::String& actionText,
                                  juce::Component* associatedComponent, std::function<void (int)> onResult);

    /** The buttons of every question that replaces or deletes a file, in the one order: "Cancel"
        (kCancelled; Return and Escape press it), then `actionText` (kConfirmed; only a click or,
        once the keyboard focus is moved onto it and drawn there, its own keys). */
    static void addFileQuestionButtons (juce::AlertWindow& window, const juce::String& actionText);

    /** The button of `window` a Return press presses now: the button holding the keyboard focus,
        else the first one registered for Return, else the only one; null for none. A field with
        the focus hands Return to the window, so its registered button. */
    static juce::Button* returnButton (const juce::AlertWindow& window);
};

} // namespace qb::ui
