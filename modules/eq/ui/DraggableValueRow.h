#pragma once

#include "foundation/parameters/TypedParameter.h"
#include "foundation/ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qb::plugin
{
class QuillbrookEqAudioProcessor;
}

namespace qb::ui
{
/** The compact numeric control of the EQ's band panels: shows one parameter of the band it is
    bound to and edits it by vertical drag, mouse wheel (a turn that starts on it), Command-click
    and Option-click reset, double-click text
    entry and, for slopes, a click menu of common slopes.

    Every written value is one complete host gesture on the processor's parameter object. An
    "edit" groups the writes of one user action (a drag, a reset, a typed value, a menu choice,
    or wheel steps until 400 ms after the last) and ends with the processor's
    flushParameterState(); editing a threshold switches the band's automatic threshold off.
    Typed text is applied only by Return; Escape and losing the keyboard focus drop it.
    The row takes every mouse click itself; an open text entry gets keys only.
    Message thread only. */
class DraggableValueRow : public juce::Component,
                          public juce::TooltipClient,
                          private juce::Timer,
                          public juce::TextEditor::Listener
{
public:
    using Processor = qb::plugin::QuillbrookEqAudioProcessor;

    /** What the row shows; fixes text, clamp, drag and wheel behaviour. */
    enum ValueKind : int
    {
        Frequency = 0,
        Gain = 1,
        Q = 2,
        Shape = 3,
        Slope = 4,
        Range = 5,
        Threshold = 6,
        Attack = 7,
        Release = 8,
    };

    enum RowLayout : int
    {
        Centred = 0,      ///< value only, centred, 11.5 px
        LabelAbove = 1,   ///< a caption strip of up to 12 px above the value (the band dock)
        RightAligned = 2, ///< value only, right-aligned (the band HUD)
    };

    /** The behaviour a kind fixes. Written values are limited to the bound parameter's range,
        and typed text is read by the parameter (qb::parameters::typedPlainValue). */
    struct KindSpec
    {
        bool logarithmic;    ///< drags and wheel steps multiply (× e^k) instead of adding
        double dragPer150Px; ///< k: the change for 150 px of vertical drag
        double wheelStep;    ///< one wheel step (a factor's logarithm when logarithmic)
    };
    static const KindSpec& specFor (ValueKind kind) noexcept;

    /** The wheel's edit ends this long after the last step. */
    static constexpr int kWheelEditMs = 400;

    /** `parameterSuffix` and `label` must be string literals (kept as pointers). */
    DraggableValueRow (Processor& processor, const Theme& theme, const char* parameterSuffix,
                       const char* label, ValueKind kind, RowLayout layout);
    ~DraggableValueRow() override;

    /** Binds to band `slot` (0 … 23) or to nothing (−1); drops any open entry, drag and wheel edit
        without applying them. */
    void setSlot (int slot);
    int getSlot() const noexcept { return slot; }
    bool isBound() const noexcept { return parameter != nullptr; }
    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }

    /** Replaces the snap applied to every value shown, written or offered (may be empty). */
    void setSnap (std::function<double (double)> snap);
    /** Re-reads the parameter unless a drag, edit or text entry is open. Repaints and returns true
        when the shown value changed. */
    bool refreshValue();

    /** Clamps, snaps and writes `v` as one complete gesture, then calls onValueApplied. */
    void applyValue (double v);
    /** Opens an edit (a threshold edit switches "dyn_auto" off first). Nothing while one is open. */
    void beginEdit();
    /** Ends an open edit: flushParameterState(). */
    void endEdit();

    /** The kind's text for a value ("1.50 kHz", "+3.0 dB", "0.71", "24 dB/oct", "20.0 ms"). */
    juce::String formatValue (double v) const;
    /** What the row paints now (" Q" appended for Q); empty while unbound. */
    juce::String displayText() const;

    /** Offers `steps` (dB/oct) in a popup menu at the row; a choice is applied only while the row
        is still bound to the parameter the menu was opened for. */
    void showStepMenu (std::vector<double> steps);
    /** What a step-menu choice `id` (1-based; 0 = dismissed) does, given the parameter the menu was
        opened for. */
    void applyStepMenuResult (int id, const std::vector<double>& steps,
                              const juce::RangedAudioParameter* openedFor);

    double getValue() const noexcept { return value; }
    bool isDragging() const noexcept { return dragging; }
    bool isEditing() const noexcept { return editing; }
    juce::TextEditor* getTextEntry() const noexcept { return editor.get(); }
    /** The user is busy with the row: dragging, in an open edit, typing, or choosing from its
        step menu. */
    bool isInUse() const noexcept { return dragging || editing || editor != nullptr || stepMenuOpen; }
    ValueKind getKind() const noexcept { return kind; }
    /** What the row edits, then the gestures it takes (the row is its own value text). While
        disabled it takes none: what it edits, then the reason set (setOffReason). */
    juce::String getTooltip() override;
    /** Why the row is off and when its value applies, for its tooltip while it is disabled
        (empty: none given). The owner sets it with the enabled state. */
    void setOffReason (const juce::String& reason) { offReason = reason; }
    const char* getParameterSuffix() const noexcept { return parameterSuffix; }

    /** Draws the value in `tint` instead of the text colour (the HUD's gain row); repaints only
        when the tint changes. */
    void setValueTint (std::optional<juce::Colour> tint);
    std::optional<juce::Colour> getValueTint() const noexcept { return valueTint; }

    /** Called after every written value. */
    std::function<void()> onValueApplied;
    /** Asked to offer the slope steps after a single click on a Slope row; shows the step menu by
        default. */
    std::function<void (std::vector<double>)> onStepMenu;
    /** Runs a callback after a delay in ms on the message thread (juce::Timer::callAfterDelay by
        default); the single-click step menu waits the double-click timeout through it. */
    std::function<void (int, std::function<void()>)> scheduleAfter;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The wheel's end-of-edit timer: stops and ends the edit. */
    void timerCallback() override;

    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

protected:
    /** Shows the step menu; `onResult` gets the chosen id (0 when dismissed). Tests replace it. */
    virtual void presentMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                              std::function<void (int)> onResult);

private:
    double readPlain() const;
    double snapped (double v) const { return snap ? snap (v) : v; }
    void openTextEntry();
    void closeTextEntry (bool apply);
    void layoutTextEntry();
    void scheduleStepMenu();

    Processor& processor;
    const Theme* theme;
    const char* parameterSuffix;
    const char* label;
    ValueKind kind;
    RowLayout layout;
    int slot = -1;
    juce::RangedAudioParameter* parameter = nullptr;
    double value = 0.0;
    std::function<double (double)> snap;
    std::optional<juce::Colour> valueTint;
    juce::String offReason;
    bool dragging = false;
    int clickCount = 0;
    bool moved = false;
    float dragStartY = 0.0f;
    double dragStartValue = 0.0;
    bool editing = false;
    std::unique_ptr<juce::TextEditor> editor;
    bool stepMenuOpen = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DraggableValueRow)
};

namespace model
{
/** The slopes a step menu offers: 6, 12, 18, 24, 30, 36, 48, 72, 96 within lo … hi, each through
    `snap` when set, without repeats. */
std::vector<double> slopeMenuSteps (double lo, double hi, const std::function<double (double)>& snap);
} // namespace model

} // namespace qb::ui
