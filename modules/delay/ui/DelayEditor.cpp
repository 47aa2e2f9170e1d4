/*
 * Fits the fixed-size Delay panel into whatever area the editor is given. The panel is laid out at
 * its design size and a transform scales it, so a drawer change and a new editor size both go
 * through resized(). The panel's activity follows the editor's visibility, and theme and tooltip
 * changes are handed on to it.
 */
#include "modules/delay/ui/DelayEditor.h"

#include "modules/delay/DelayProcessor.h"

#include <algorithm>

namespace qbdelay_m3
{
CanvasPlacement CanvasPlacement::forArea (int width, int height, bool drawerOpen) noexcept
{
    const auto canvasHeight = (float) (drawerOpen ? DelayPanel::kOpenHeight : DelayPanel::kClosedHeight);
    // The tighter direction wins. At 825 × 450 the closed canvas gets 0.75 and no offset; with the
    // drawer open the height limits it to about 0.628, which leaves about 66.8 on each side.
    const auto s = std::min ((float) height / canvasHeight, (float) width / (float) DelayPanel::kDesignWidth);
    return {s, ((float) width - (float) DelayPanel::kDesignWidth * s) * 0.5f};
}

DelayEditor::DelayEditor (DelayProcessor& p, const qb::ui::EmbedContext& context)
    : qb::ui::EmbeddedEditor (p, context)
    , panel (p, context)
{
    chrome.attach();
    // Read before setSize(), whose resized() call already needs the right canvas height.
    drawerOpen = p.advancedOpen();
    addAndMakeVisible (panel);
    panel.onAdvancedChanged = [this] (bool open) { drawerChanged (open); };
    setSize (kInitialWidth, kInitialHeight);
    panel.setViewsActive (isVisible());
}

DelayEditor::~DelayEditor()
{
    // Popup menus close while the panel that opened them still exists; its dialogs go with it.
    chrome.detach();
    panel.setViewsActive (false);
}

void DelayEditor::drawerChanged (bool open)
{
    drawerOpen = open;
    resized();
}

void DelayEditor::setViewsActive (bool active)
{
    panel.setViewsActive (active);
}

void DelayEditor::embeddedThemeApplied (qb::ui::ThemeChoice choice)
{
    panel.applyTheme (choice);
}

void DelayEditor::embeddedTooltipsChanged (bool enabled)
{
    panel.setEmbeddedTooltipsEnabled (enabled);
}

void DelayEditor::paint (juce::Graphics& g)
{
    g.fillAll (panel.palette().background);
}

void DelayEditor::resized()
{
    // An empty area would give a scale of zero, and with it a transform that cannot be inverted.
    if (getWidth() < 1 || getHeight() < 1)
        return;
    panel.setBounds (0, 0, DelayPanel::kDesignWidth,
                     drawerOpen ? DelayPanel::kOpenHeight : DelayPanel::kClosedHeight);
    const auto placement = CanvasPlacement::forArea (getWidth(), getHeight(), drawerOpen);
    scale = placement.scale;
    panel.setTransform (juce::AffineTransform::scale (scale).translated (placement.offsetX, 0.0f));
}

void DelayEditor::visibilityChanged()
{
    panel.startIntroOnce();
    panel.setViewsActive (isVisible());
}

void DelayEditor::parentHierarchyChanged()
{
    panel.startIntroOnce();
}

} // namespace qbdelay_m3
