/*
 * Shows one choice of a bound parameter as right-aligned text with a chevron, and lets a click
 * pick another from a popup menu. Parameter changes arrive through the attachment's callback,
 * which sets the selected index and repaints. A menu pick goes the other way: it is written to the
 * attachment as one complete gesture and does not touch the index itself. Nothing is drawn or
 * opened until bind has been given a parameter.
 */
#include "modules/eq/ui/PlainMenuField.h"
#include "foundation/ui/OpenedWindows.h"

#include "foundation/ui/BrandTypefaces.h"

namespace qb::ui
{
namespace
{
constexpr int kChevronSpace = 12;
constexpr float kDisabledAlpha = 0.4f;
} // namespace

PlainMenuField::PlainMenuField (juce::StringArray choiceTexts)
    : items (std::move (choiceTexts))
{
    setRepaintsOnMouseActivity (true);
}

PlainMenuField::~PlainMenuField()
{
    // The attachment's callback captures this, so it is released before the other members are
    // destroyed.
    attachment.reset();
}

void PlainMenuField::bind (juce::RangedAudioParameter* parameter, juce::UndoManager* undo)
{
    attachment.reset();
    boundParameter = parameter;
    if (parameter == nullptr)
    {
        selectedIndex = -1;
        repaint();
        return;
    }

    attachment = std::make_unique<juce::ParameterAttachment> (
        *parameter,
        [this] (float plain)
        {
            selectedIndex = (int) plain;
            repaint();
        },
        undo);
    // Runs the callback with the current value; otherwise the index of the previous binding would
    // stay on show.
    attachment->sendInitialUpdate();
}

void PlainMenuField::mouseUp (const juce::MouseEvent& e)
{
    if (!isEnabled() || attachment == nullptr || !getLocalBounds().contains (e.getPosition()))
        return;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    // Item ids start at 1 because a popup menu reports 0 when dismissed: choice 2 gets id 3, and
    // applyMenuResult turns 3 back into 2.
    for (int i = 0; i < items.size(); ++i)
        menu.addItem (i + 1, items[i], true, i == selectedIndex);

    // The result may arrive after the field is deleted, so the callback holds it weakly.
    juce::WeakReference<PlainMenuField> weak (this);
    menuOpen = true;
    presentMenu (std::move (menu), juce::PopupMenu::Options().withTargetComponent (this),
                 [weak, openedFor = boundParameter] (int result)
                 {
                     if (auto* field = weak.get())
                     {
                         field->menuOpen = false;
                         field->applyMenuResult (result, openedFor);
                     }
                 });
}

void PlainMenuField::applyMenuResult (int result, const juce::RangedAudioParameter* openedFor)
{
    // A menu opened before a rebind to another parameter must not write its index to the new one.
    if (result < 1 || attachment == nullptr || boundParameter != openedFor)
        return;
    const int index = result - 1;
    if (index != selectedIndex)
        attachment->setValueAsCompleteGesture ((float) index);
}

void PlainMenuField::presentMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                                  std::function<void (int)> onResult)
{
    qb::ui::opened_windows::showMenu (menu, options, std::move (onResult));
}

void PlainMenuField::paint (juce::Graphics& g)
{
    if (!juce::isPositiveAndBelow (selectedIndex, items.size()))
        return;

    const bool enabled = isEnabled();
    const float cx = (float) getWidth() - 6.0f;
    const float cy = (float) getHeight() * 0.5f;
    juce::Path chevron;
    chevron.startNewSubPath (cx - 3.5f, cy - 1.75f);
    chevron.lineTo (cx, cy + 2.0f);
    chevron.lineTo (cx + 3.5f, cy - 1.75f);
    const auto arrow = !enabled ? arrowColour.withAlpha (kDisabledAlpha)
                                : (isMouseOver (true) ? arrowHoverColour : arrowColour);
    g.setColour (arrow);
    g.strokePath (chevron,
                  juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setColour (enabled ? textColour : textColour.withAlpha (kDisabledAlpha));
    g.setFont (type::semiBoldAt (12.5f));
    // The trim is capped at the width, so a field 8 px wide loses 8, not 12.
    const auto textArea = getLocalBounds().withTrimmedRight (std::min (getWidth(), kChevronSpace));
    g.drawText (items[selectedIndex], textArea, juce::Justification::centredRight, false);
}

} // namespace qb::ui
