#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qbdelay_m3::ui
{
/** An invisible area over a readout's number that opens a text field on double-click and
    writes the typed value to its parameter.

    Return commits (one complete gesture at most); Escape, loss of focus and a click anywhere
    else close without writing. A disabled entry (its readout shows no value) opens nothing,
    closes an open field without writing and has no tooltip. While open the entry listens to
    every mouse press of the desktop; closing, rebinding and destruction stop that at once. The
    field itself is deleted asynchronously, never inside its own callbacks. Message thread only. */
class ValueEntry : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** Typed text longer than this is refused before it is parsed. */
    static constexpr int kMaxTypedLength = 32;

    ValueEntry();
    ~ValueEntry() override;

    /** Binds `parameter` (which must outlive the binding); closes an open field at once. Nothing
        when already bound. */
    void bind (juce::RangedAudioParameter& parameter);
    juce::RangedAudioParameter* boundParameter() const noexcept { return parameter; }

    /** Opens the field over the entry with the parameter's current text, all selected. False
        without a parameter, while already open or while disabled. */
    bool open();

    /** Closes without writing: stops listening, hides the field and deletes it later. */
    void closeLater();

    /** Parses `text` through the parameter's own reading of typed text
        (qb::parameters::typedPlainValue: a choice's names in any case, a note choice's note values
        too, a number with a unit the parameter knows, limited to its range) and writes it as one
        complete gesture. A choice (discrete and not a switch, whatever its class) refuses a number
        alone. False, writing nothing, when refused. */
    bool commitText (const juce::String& text);

    /** The unit of the parameter's current text ("ms" of "500 ms", empty for "1/4"). */
    juce::String ownUnit() const;

    bool isOpen() const noexcept { return opened; }
    /** True while the entry listens to the desktop's mouse presses (only while open). */
    bool isListeningGlobally() const noexcept { return outsideClicks != nullptr; }
    /** The text field while open (and after closing until its deletion); null otherwise. */
    juce::TextEditor* getEditor() const noexcept { return editor.get(); }

    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void enablementChanged() override;
    juce::String getTooltip() override;
    void resized() override;

private:
    class OutsideClickWatcher;

    void closeNow();
    void stopListening();

    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    std::unique_ptr<juce::TextEditor> editor;
    std::unique_ptr<OutsideClickWatcher> outsideClicks;
    bool opened = false;
    int openCount = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ValueEntry)
};

} // namespace qbdelay_m3::ui
