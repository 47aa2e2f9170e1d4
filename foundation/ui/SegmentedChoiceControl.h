#pragma once

#include "foundation/ui/SuiteButtons.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace qb::ui
{
/** A row of connected buttons that edits a choice parameter, one button per choice (the De-Ess
    Detect, Band and Channels switches, the Gate's sidechain source).

    The lit button always shows the parameter: only the parameter's value (from a click, the
    host or an undo) lights a button, so clicking the button that is already lit keeps it lit
    and sends nothing. A click on another button sets that choice as one complete gesture
    (begin, set, end). The buttons carry style::kSegment, so the studio-glass look draws them as
    one row with the lit segment's text bright.

    Message thread only. The parameter must outlive the control. */
class SegmentedChoiceControl : public juce::Component
{
public:
    /** One button per label, in order; `tooltip` (when not empty) on every button; `undoManager`
        may be null. Shows the parameter's current value at once. */
    SegmentedChoiceControl (juce::RangedAudioParameter& parameter, const juce::StringArray& labels,
                            const juce::String& tooltip, juce::UndoManager* undoManager);
    ~SegmentedChoiceControl() override;

    int numSegments() const noexcept { return static_cast<int> (buttons.size()); }
    TextButton& segment (int index) { return *buttons[static_cast<size_t> (index)]; }
    /** The lit segment, −1 when none is (a value outside the labels). */
    int litSegment() const noexcept;

    /** Equal parts of width / count px (truncated), the last segment taking the rest. */
    void resized() override;

    /** The segment a parameter value lights: the nearest integer, halves away from zero. */
    static int segmentFor (float plainValue) noexcept;

private:
    void show (float plainValue);

    std::vector<std::unique_ptr<TextButton>> buttons;
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE (SegmentedChoiceControl)
};

} // namespace qb::ui
