#pragma once

#include "foundation/ui/EmbedContext.h"
#include "foundation/ui/EmbeddedEditor.h"
#include "modules/delay/ui/DelayPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qbdelay_m3
{
class DelayProcessor;

/** How the panel's design canvas (1100 wide, 600 high, 716 with the drawer open) sits in an
    editor of `width` × `height`: scaled uniformly to touch the top edge, centred horizontally. */
struct CanvasPlacement
{
    float scale = 1.0f;
    float offsetX = 0.0f;

    static CanvasPlacement forArea (int width, int height, bool drawerOpen) noexcept;
};

/** The Delay's editor as the rack embeds it: the DelayPanel on its design canvas, scaled into
    whatever area the rack gives. Opening the drawer changes the canvas height and so the scale,
    never the editor's size. The panel's refresh and live display run only while the editor is
    visible; the display's intro plays the first time it shows (never with reduced motion).
    Created only by the Delay adapter's createEmbeddedEditor. Message thread only. */
class DelayEditor : public qb::ui::EmbeddedEditor
{
public:
    static constexpr int kInitialWidth = 825;
    static constexpr int kInitialHeight = 450;

    DelayEditor (DelayProcessor& processor, const qb::ui::EmbedContext& context);
    ~DelayEditor() override;

    /** The panel's drawer opened (true) or closed: the canvas height follows, the size does not. */
    void drawerChanged (bool open);

    /** The panel's refresh and live display run (true) or stop. */
    void setViewsActive (bool active) override;

    DelayPanel& delayPanel() noexcept { return panel; }
    bool isDrawerOpen() const noexcept { return drawerOpen; }
    float canvasScale() const noexcept { return scale; }
    /** The panel's clock (the editor's one clock). */
    qb::ui::RefreshClock& refreshClock() noexcept { return panel.refreshClock(); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

private:
    /** The panel and every widget recolour; the panel keeps the tooltip setting. */
    void embeddedThemeApplied (qb::ui::ThemeChoice choice) override;
    void embeddedTooltipsChanged (bool enabled) override;

    DelayPanel panel;
    bool drawerOpen = false;
    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayEditor)
};

} // namespace qbdelay_m3
