/*
 * Ties a slider, button or combo box to one parameter in both directions. Each function drops the
 * old attachment and, for a null parameter, stops there; otherwise it builds a new attachment,
 * installs the control's handlers and ends by showing the current value. The button and combo box
 * handlers capture the caller's unique_ptr itself by reference, so that pointer must stay at its
 * address for as long as the handlers can run.
 */
#include "foundation/ui/ControlBindings.h"

#include "foundation/parameters/TypedParameter.h"
#include "foundation/ui/RefusedTextNote.h"
#include "foundation/ui/SuiteSlider.h"
#include "foundation/ui/ValueGesture.h"

#include <cmath>

namespace qb::ui
{
void bindSlider (juce::Slider& slider, std::unique_ptr<ParameterSliderAttachment>& attachment,
                 juce::RangedAudioParameter* parameter, juce::UndoManager* undoManager,
                 juce::String (*text) (float, int), std::optional<double> (*fromText) (const juce::String&))
{
    // Reset before the new one is built: assignment alone would construct the new attachment while
    // the old one still listens to the slider.
    attachment.reset();
    if (parameter == nullptr)
        return;

    attachment = std::make_unique<ParameterSliderAttachment> (*parameter, slider, undoManager);

    // After the attachment: JUCE's attachment installs its own double-click value (without the
    // Alt single-click) and its own value text.
    const auto resetValue = ValueGesture::plainDefault (*parameter);
    slider.setDoubleClickReturnValue (true, resetValue, juce::ModifierKeys::altModifier);
    if (auto* suite = dynamic_cast<SuiteSlider*> (&slider))
    {
        suite->defaultValue = resetValue;
        suite->resetsToDefault = true;
    }
    if (text != nullptr)
        slider.textFromValueFunction = [text] (double value) { return text (static_cast<float> (value), 0); };
    if (fromText != nullptr)
        slider.valueFromTextFunction = [fromText, &slider, parameter] (const juce::String& typed)
        {
            if (const auto value = fromText (typed))
                return *value;
            sayTypedTextRefused (slider, typed, qb::parameters::typedTextTaken (*parameter));
            // The function must return some number; the slider's present value makes refused text
            // leave the value as it was.
            return slider.getValue();
        };
    // The text function may have been replaced after the attachment filled the value box, so the
    // box is written again.
    slider.updateText();
}

void bindToggle (juce::Button& button, std::unique_ptr<juce::ParameterAttachment>& attachment,
                 juce::RangedAudioParameter* parameter, juce::UndoManager* undoManager)
{
    attachment.reset();
    // Cleared along with the attachment, so an unbound button keeps no handler from its earlier
    // binding.
    button.onClick = nullptr;
    if (parameter == nullptr)
        return;

    attachment = std::make_unique<juce::ParameterAttachment> (
        *parameter,
        [&button] (float value) { button.setToggleState (value >= 0.5f, juce::dontSendNotification); },
        undoManager);
    button.onClick = [&button, &attachment]
    {
        // The button has already flipped when onClick runs, so this reads the new state.
        if (attachment != nullptr)
            attachment->setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
    };
    attachment->sendInitialUpdate();
}

void bindChoice (juce::ComboBox& box, std::unique_ptr<juce::ParameterAttachment>& attachment,
                 juce::RangedAudioParameter* parameter, juce::UndoManager* undoManager)
{
    attachment.reset();
    box.onChange = nullptr;
    if (parameter == nullptr)
        return;

    // Ids are shifted by one because JUCE keeps id 0 for "nothing selected": value 2 selects id 3,
    // and choosing id 3 writes 2.
    attachment = std::make_unique<juce::ParameterAttachment> (
        *parameter,
        [&box] (float value)
        { box.setSelectedId (static_cast<int> (std::lround (value)) + 1, juce::dontSendNotification); },
        undoManager);
    box.onChange = [&box, &attachment]
    {
        // Without the id test, a box with no selection would write −1.
        if (attachment != nullptr && box.getSelectedId() > 0)
            attachment->setValueAsCompleteGesture (static_cast<float> (box.getSelectedId() - 1));
    };
    attachment->sendInitialUpdate();
}

} // namespace qb::ui
