#pragma once

#include "foundation/ui/ParameterSliderAttachment.h"
#include "foundation/ui/Theme.h"
#include "foundation/ui/TypeableSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>

namespace qb::ui
{
/** What KnobBlock and SliderRow share: the parameter they bind to, their slider, and their
    captions and end words. Message thread only. */

/** A control's parameter (null leaves the control unbound) and the undo manager edits go
    through (null inside the rack, which keeps its own undo). */
struct ControlBinding
{
    juce::RangedAudioParameter* parameter = nullptr;
    juce::UndoManager* undoManager = nullptr;
};

/** The binding of `id` on a module processor that offers parameterForControl (id) and
    parameterUndoManager () (the Image and Attack processors). */
template<typename Processor>
ControlBinding bindingFor (Processor& processor, const juce::String& id)
{
    return {processor.parameterForControl (id), processor.parameterUndoManager()};
}

/** A captioned control bound to one parameter through its one slider: the base of KnobBlock and
    SliderRow. The block takes the look-and-feel it is given (a BipolarSliderLookAndFeel) and
    clears it when it goes; a double click on the slider, an Option-click and a Command-click
    reset it to the parameter's default in one gesture. */
class ControlBlock : public juce::Component
{
public:
    ~ControlBlock() override;

    /** Replaces the attachment as a whole: an open drag on the old parameter ends first; the
        slider then follows `binding`'s parameter (range, value, texts, gestures) and resets to
        its default. A null parameter leaves the slider unbound. */
    void bind (ControlBinding binding);
    /** Ends an open drag's gesture (the editor hides or rebuilds). */
    void interruptGesture();

    const juce::String& parameterId() const noexcept { return id; }
    juce::Rectangle<int> wordsArea() const noexcept { return words; }
    bool isBound() const noexcept { return attachment != nullptr; }

    void lookAndFeelChanged() override;
    void enablementChanged() override;

protected:
    /** `theme` and `look` must outlive the block. Not bound until bind is called. */
    ControlBlock (const Theme& editorTheme, juce::LookAndFeel& look, const juce::String& controlId,
                  const juce::String& captionText, const juce::String& left, const juce::String& right);

    bool hasWords() const noexcept { return leftWord.isNotEmpty() || rightWord.isNotEmpty(); }
    const juce::String& leftEndWord() const noexcept { return leftWord; }
    const juce::String& rightEndWord() const noexcept { return rightWord; }
    /** The caption in `captionArea` and (unless `withEndWords` is false) the end words in
        wordsArea, faded when disabled. */
    void paintTexts (juce::Graphics& g, juce::Rectangle<float> captionArea,
                     juce::Justification captionJustification, bool withEndWords = true);

    const Theme* theme;
    TypeableSlider control;
    juce::Rectangle<int> words;

private:
    juce::String id, caption, leftWord, rightWord;
    // After the slider: the attachment goes first.
    std::unique_ptr<ParameterSliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE (ControlBlock)
};

/** A block (KnobBlock, SliderRow) bound through a module processor's parameterForControl
    (Image, Attack). */
template<typename Block, typename Processor>
class ProcessorBound : public Block
{
public:
    /** `args` are the block's own constructor arguments. */
    template<typename... Args>
    explicit ProcessorBound (Processor& processor, Args&&... args)
        : Block (std::forward<Args> (args)...)
    {
        bind (processor);
    }

    using Block::bind;
    void bind (Processor& processor) { Block::bind (bindingFor (processor, this->parameterId())); }
    /** Binds to the same parameter of another processor. */
    void retarget (Processor& processor) { bind (processor); }
};

} // namespace qb::ui
