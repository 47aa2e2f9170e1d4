#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qb::ui
{
/** A compact choice field: the current choice of a choice parameter as plain right-aligned text
    with a small chevron, and on click a popup menu of all choices. No frame or background of
    its own; the owner sets the three colours. It talks to its parameter only through a
    juce::ParameterAttachment, so automation and other views stay in step.

    A menu pick is applied only to the parameter the menu was opened for: a field rebound to
    another parameter (or unbound, or destroyed) while its menu was open ignores the late pick.
    Message thread only. */
class PlainMenuField : public juce::Component
{
public:
    /** `items`: the choice texts, index = choice value. */
    explicit PlainMenuField (juce::StringArray items);
    ~PlainMenuField() override;

    /** Binds to `parameter` (null unbinds) with `undo` (may be null) and shows its value at once. */
    void bind (juce::RangedAudioParameter* parameter, juce::UndoManager* undo);
    bool isBound() const noexcept { return attachment != nullptr; }
    juce::RangedAudioParameter* getBoundParameter() const noexcept { return boundParameter; }

    /** The choice shown; −1 (or out of range) shows nothing. */
    int getSelectedIndex() const noexcept { return selectedIndex; }
    /** Its menu is open (until a pick or a dismissal comes back). */
    bool isMenuOpen() const noexcept { return menuOpen; }
    const juce::StringArray& getItems() const noexcept { return items; }

    /** Applies a menu result (1-based id; 0 = dismissed) picked from a menu opened for
        `openedFor`. */
    void applyMenuResult (int result, const juce::RangedAudioParameter* openedFor);

    juce::Colour textColour{juce::Colours::white};
    juce::Colour arrowColour{juce::Colours::white};
    juce::Colour arrowHoverColour{juce::Colours::white};

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

protected:
    /** Shows the menu; `onResult` gets the chosen id (0 when dismissed). Tests replace it. */
    virtual void presentMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                              std::function<void (int)> onResult);

private:
    juce::StringArray items;
    int selectedIndex = -1;
    bool menuOpen = false;
    juce::RangedAudioParameter* boundParameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PlainMenuField)
};

} // namespace qb::ui
