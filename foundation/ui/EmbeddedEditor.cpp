/*
 * Passes each rack push to the chrome first and calls the kind's hook only when the chrome
 * accepted it, so the hook already reads the new theme or tooltip delay.
 */
#include "foundation/ui/EmbeddedEditor.h"

namespace qb::ui
{
EmbeddedEditor::EmbeddedEditor (juce::AudioProcessor& owner, const EmbedContext& context)
    : juce::AudioProcessorEditor (owner)
    , chrome (*this, context)
{
}

EmbeddedEditor::~EmbeddedEditor() = default;

void EmbeddedEditor::applyEmbeddedTheme (ThemeChoice choice)
{
    if (chrome.applyEmbeddedTheme (choice))
        embeddedThemeApplied (choice);
}

void EmbeddedEditor::setEmbeddedTooltipsEnabled (bool enabled)
{
    if (chrome.setEmbeddedTooltipsEnabled (enabled))
        embeddedTooltipsChanged (enabled);
}

void EmbeddedEditor::visibilityChanged()
{
    // This is the editor's own visible flag: hiding only a parent leaves the views running.
    setViewsActive (isVisible());
}

std::unique_ptr<juce::ComponentTraverser> EmbeddedEditor::createKeyboardFocusTraverser()
{
    return ClickFocusRule::createTraverser();
}

void EmbeddedEditor::embeddedThemeApplied (ThemeChoice) {}

void EmbeddedEditor::embeddedTooltipsChanged (bool) {}

} // namespace qb::ui
