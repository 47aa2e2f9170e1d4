#include "foundation/ui/SegmentedChoiceControl.h"

#include "foundation/ui/InterfaceIds.h"

#include <cmath>

namespace qb::ui
{
SegmentedChoiceControl::SegmentedChoiceControl (juce::RangedAudioParameter& parameter,
                                                const juce::StringArray& labels, const juce::String& tooltip,
                                                juce::UndoManager* undoManager)
{
    const auto count = labels.size();
    for (int i = 0; i < count; ++i)
    {
        auto button = std::make_unique<TextButton> (labels[i]);
        // The parameter lights the segments; a click only asks for a value.
        button->setClickingTogglesState (false);
        button->getProperties().set (style::kSegment, true);
        button->setConnectedEdges ((i > 0 ? juce::Button::ConnectedOnLeft : 0) |
                                   (i < count - 1 ? juce::Button::ConnectedOnRight : 0));
        if (tooltip.isNotEmpty())
            button->setTooltip (tooltip);
        button->onClick = [this, i]
        {
            if (attachment != nullptr)
                attachment->setValueAsCompleteGesture (static_cast<float> (i));
        };
        addAndMakeVisible (*button);
        buttons.push_back (std::move (button));
    }

    attachment = std::make_unique<juce::ParameterAttachment> (
        parameter, [this] (float value) { show (value); }, undoManager);
    attachment->sendInitialUpdate();
}

SegmentedChoiceControl::~SegmentedChoiceControl()
{
    attachment.reset();
    while (!buttons.empty())
        buttons.pop_back();
}

int SegmentedChoiceControl::segmentFor (float plainValue) noexcept
{
    return std::isfinite (plainValue) ? static_cast<int> (std::lround (plainValue)) : -1;
}

void SegmentedChoiceControl::show (float plainValue)
{
    const auto lit = segmentFor (plainValue);
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState (static_cast<int> (i) == lit, juce::dontSendNotification);
}

int SegmentedChoiceControl::litSegment() const noexcept
{
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i]->getToggleState())
            return static_cast<int> (i);
    return -1;
}

void SegmentedChoiceControl::resized()
{
    if (buttons.empty())
        return;
    const auto part = getWidth() / numSegments();
    auto rest = getLocalBounds();
    for (size_t i = 0; i + 1 < buttons.size(); ++i)
        buttons[i]->setBounds (rest.removeFromLeft (part));
    buttons.back()->setBounds (rest);
}

} // namespace qb::ui
