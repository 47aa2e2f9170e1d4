#pragma once

#include "foundation/ui/ClickFocusRule.h"
#include "foundation/ui/EmbedContext.h"
#include "foundation/ui/EmbeddedEditorChrome.h"
#include "foundation/ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qb::ui
{
/** A module editor as the rack embeds it: the rack's two pushes (theme, tooltips), the theme and
    tooltip delay they set, and live views that run only while the editor is visible, in one place
    for every kind.

    The chrome (EmbeddedEditorChrome) is built before the kind's own members, so its theme and
    look-and-feel outlive every child; the kind calls chrome.attach() in its constructor's body
    and chrome.detach() first in its destructor. Message thread only. */
class EmbeddedEditor : public juce::AudioProcessorEditor
{
public:
    ~EmbeddedEditor() override;

    /** The rack's theme push: when embedded, the chrome recolours the editor and every child in
        place, then embeddedThemeApplied() runs. Ignored when not embedded. */
    void applyEmbeddedTheme (ThemeChoice choice);
    /** The rack's tooltip push: when embedded, the chrome records it (see tooltipDelayMs), then
        embeddedTooltipsChanged() runs. Ignored when not embedded. */
    void setEmbeddedTooltipsEnabled (bool enabled);

    const Theme& theme() const noexcept { return chrome.theme(); }
    /** 700 ms while tooltips are on, never while off. */
    int tooltipDelayMs() const noexcept { return chrome.tooltipDelayMs(); }

    /** Starts (true) or stops (false) the editor's live views; stopping ends every open gesture. */
    virtual void setViewsActive (bool active) = 0;

    /** The live views run while the editor is visible (the rack hides unfocused editors). */
    void visibilityChanged() override;

    /** A grab never passes down to a child (ClickFocusRule): a click on a knob or a panel leaves
        no focus on a value box or a menu box beside it. */
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

protected:
    /** `processor` outlives the editor; `context` is the rack's, copied. */
    EmbeddedEditor (juce::AudioProcessor& processor, const EmbedContext& context);

    /** After an accepted theme push: recolour what the look-and-feel change does not reach. */
    virtual void embeddedThemeApplied (ThemeChoice choice);
    /** After an accepted tooltip push: show the new setting. */
    virtual void embeddedTooltipsChanged (bool enabled);

    EmbeddedEditorChrome chrome;

private:
    /** Built before the kind's own children, so it follows each as it is added; it applies the
        rule again each time the editor is shown, whatever a kind's visibilityChanged does. */
    ClickFocusRule clickFocusRule{*this};
};

} // namespace qb::ui
