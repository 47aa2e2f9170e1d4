#pragma once

#include "foundation/ui/AbCompareStrip.h"
#include "foundation/ui/BrandLockup.h"
#include "foundation/ui/CaptionLabel.h"
#include "foundation/ui/DropDownBox.h"
#include "foundation/ui/EmbedContext.h"
#include "foundation/ui/EmbeddedEditor.h"
#include "foundation/ui/HeldAudition.h"
#include "foundation/ui/RefreshClock.h"
#include "foundation/ui/SuiteButtons.h"
#include "modules/comp/ui/ColorCluster.h"
#include "modules/comp/ui/CompPrefs.h"
#include "modules/comp/ui/ControlStrip.h"
#include "modules/comp/ui/Drawer.h"
#include "modules/comp/ui/LevelHistoryView.h"
#include "modules/comp/ui/MeterPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace qb::comp
{
class QuillbrookCompAudioProcessor;
}

namespace qb::comp::ui
{
/** Where the Comp editor puts its parts at a size (local pixels). */
struct EditorLayout
{
    juce::Rectangle<int> abStrip, hqCaption, hqBox, themeSlot, advancedButton, tooltipsSlot, sizeSlot;
    juce::Rectangle<int> historyView, meterPanel, controls, controlStrip, colorCluster, drawer;

    bool operator== (const EditorLayout&) const = default;
};

/** The layout of a `width` × `height` editor, with the drawer at the bottom when `drawerVisible`:
    a 24 px header (A/B strip at the left after an 8 px margin; from the right the size and
    tooltips slots, "Advanced", the theme slot, the HQ box and its caption), then the body: the
    drawer's 112 px, the control row (controlRowHeight of what is left; strip and saturation
    controls), and above it the history view with the meter panel at its right. */
EditorLayout layoutEditor (int width, int height, bool drawerVisible);

/** The control row's height for a body of `bodyHeight` px (drawer excluded):
    min (220, bodyHeight, max (120, round (0.32 × bodyHeight))). */
int controlRowHeight (int bodyHeight) noexcept;

/** The compressor's editor as the rack embeds it: header (A/B, "Advanced", HQ), the level history
    view with the meter panel, the control strip with the saturation controls, and the advanced
    drawer when open. Created only by the Comp adapter's createEmbeddedEditor.

    One RefreshClock drives the four live views (history, meters, strip, saturation glow) at
    30 Hz; they run only while the editor is visible (setViewsActive), and going inactive ends
    every open knob, slider or threshold-line gesture and a held audition.

    The right mouse button held on the editor's own surface (margins, gaps, empty header slots)
    plays processed − dry (the processor's `auditioning` flag) and frames the history view in
    the accent colour; the release, Escape, hiding or destroying the editor ends it.

    Message thread only. */
class CompEditor : public qb::ui::EmbeddedEditor
{
public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 480;

    /** Builds the editor for `processor` (which outlives it) with the rack's `context`. */
    CompEditor (QuillbrookCompAudioProcessor& processor, const qb::ui::EmbedContext& context);
    ~CompEditor() override;

    /** Starts (true) or stops (false) the live views; stopping also ends open gestures and a held
        audition. */
    void setViewsActive (bool active) override;

    /** Shows or hides the drawer; the editor grows or shrinks by its 112 px (never below 480 closed,
        592 open). Nothing when the drawer already is in that state. */
    void setDrawerOpen (bool open);
    bool isDrawerOpen() const { return drawer.isVisible(); }

    /** Whether a right-button audition is held. */
    bool isAuditionHeld() const noexcept { return audition.isHeld(); }

    qb::ui::RefreshClock& refreshClock() noexcept { return clock; }
    LevelHistoryView& historyView() noexcept { return history; }
    MeterPanel& meterPanel() noexcept { return meters; }
    ControlStrip& controlStrip() noexcept { return strip; }
    ColorCluster& colorCluster() noexcept { return cluster; }
    Drawer& advancedDrawer() noexcept { return drawer; }
    qb::ui::AbCompareStrip& abCompareStrip() noexcept { return abStrip; }
    juce::TextButton& advancedButton() noexcept { return advanced; }
    juce::TextButton& tooltipsButton() noexcept { return tooltips; }
    juce::ComboBox& hqBox() noexcept { return hq; }
    qb::ui::CaptionLabel& hqCaptionLabel() noexcept { return hqCaption; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void lookAndFeelChanged() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    /** The tooltips button follows the rack's setting. */
    void embeddedTooltipsChanged (bool enabled) override;

    QuillbrookCompAudioProcessor& compProcessor;
    Prefs prefs;
    qb::ui::RefreshClock clock;
    qb::ui::BrandLockup lockup;
    qb::ui::AbCompareStrip abStrip;
    LevelHistoryView history;
    MeterPanel meters;
    ControlStrip strip;
    ColorCluster cluster;
    qb::ui::DropDownBox hq;
    qb::ui::CaptionLabel hqCaption{{}, "HQ"};
    std::unique_ptr<juce::ComboBoxParameterAttachment> hqAttachment;
    qb::ui::HeldAudition audition;
    Drawer drawer;
    qb::ui::TextButton advanced;
    qb::ui::TextButton sizeButton, tooltips;
    qb::ui::DropDownBox themeBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompEditor)
};

} // namespace qb::comp::ui
