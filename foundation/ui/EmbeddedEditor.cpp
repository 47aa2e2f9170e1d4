#include "foundation/ui/EmbeddedEditor.h"

#include "foundation/ui/FocusWhenShowing.h"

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
    // Every button and menu the editor has built by now keeps the keyboard focus off on a click.
    if (isVisible())
        keepClicksFromFocusing (*this);
    setViewsActive (isVisible());
}

void EmbeddedEditor::embeddedThemeApplied (ThemeChoice) {}

void EmbeddedEditor::embeddedTooltipsChanged (bool) {}

} // namespace qb::ui
