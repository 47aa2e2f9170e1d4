#pragma once

#include "foundation/ui/AbCompareStrip.h"
#include "foundation/ui/EmbedContext.h"
#include "foundation/ui/RefreshClock.h"
#include "foundation/ui/StudioGlassLookAndFeel.h"
#include "foundation/ui/Theme.h"
#include "modules/delay/RawValues.h"
#include "modules/delay/ui/AdvSlider.h"
#include "modules/delay/ui/DelayDisplay.h"
#include "modules/delay/ui/DelayKnobLookAndFeel.h"
#include "modules/delay/ui/EchoLive.h"
#include "modules/delay/ui/EchoPreview.h"
#include "modules/delay/ui/Palette.h"
#include "modules/delay/ui/PanelRefresh.h"
#include "modules/delay/ui/PillButton.h"
#include "modules/delay/ui/Segmented.h"
#include "modules/delay/ui/SuiteKnob.h"
#include "modules/delay/ui/ToneRange.h"
#include "modules/delay/ui/ValueEntry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qbdelay_m3
{
class DelayProcessor;

/** Advanced values each voice brings along when it is chosen: motion %, rate Hz, age %. */
struct VoiceAdvancedDefaults
{
    float motionPct;
    float motionRateHz;
    float agePct;
};
inline constexpr std::array<VoiceAdvancedDefaults, 3> kVoiceAdvancedDefaults{{
    {0.0f, 0.6f, 0.0f},   // Digital
    {25.0f, 0.6f, 35.0f}, // Tape
    {30.0f, 0.4f, 50.0f}, // Analog
}};

/** The Delay module's main view: every Delay control, the echo display and the readouts on a
    fixed 1100 × 600 design canvas (716 with the Advanced drawer open) that the editor around it
    scales.

    Controls are bound to the parameter objects of the processor's source, so every write is a
    host gesture; the panel's own actions (voice, routing, swap …) write through setChoice. The
    panel keeps no editor state of its own beyond caches: mix lock, drawer, view and preset live
    in the processor's UI state and are re-read on every refresh. Its 30 Hz refresh runs only
    between setViewsActive (true) and setViewsActive (false).

    Message thread only. The processor must outlive the panel. */
class DelayPanel : public juce::Component, public ui::PaletteProvider
{
public:
    static constexpr int kDesignWidth = 1100;
    static constexpr int kClosedHeight = 600;
    static constexpr int kOpenHeight = 716;

    /** Builds, binds and themes every control, sizes itself for the drawer state and runs one
        refresh; the refresh timer stays stopped until setViewsActive (true). */
    DelayPanel (DelayProcessor& processor, const qb::ui::EmbedContext& context);
    ~DelayPanel() override;

    /** Re-themes the panel and every widget (next paint). */
    void applyTheme (qb::ui::ThemeChoice choice);
    /** Shows the view (Timeline or Space) of the processor's UI state and clears the live frame. */
    void applyView();
    /** Starts (refreshing once first) or stops the 30 Hz refresh; only when embedded. */
    void setViewsActive (bool active);
    /** Keeps the rack's tooltip choice; the rack's tooltip window decides what shows. */
    void setEmbeddedTooltipsEnabled (bool enabled);
    bool embeddedTooltipsEnabled() const noexcept { return tooltipsEnabled; }
    /** True while the refresh runs. */
    bool viewsActive() const noexcept { return feed.isRefreshRunning(); }
    /** Whether it follows the display's frames (a JUCE clock of the window's runs for it). */
    bool followsDisplayFrames() const noexcept { return vblank != nullptr; }
    /** The panel's one clock: the 30 Hz refresh, and "now" for meters, flash and live pacing. */
    qb::ui::RefreshClock& refreshClock() noexcept { return clock; }

    const ui::Palette& palette() const override { return currentPalette; }
    const qb::ui::Theme& theme() const noexcept { return currentTheme; }

    /** The refresh: re-reads values, tempo and UI state; on a change recomputes the preview, hands
        the display its data and brings the controls that depend on other values along (time and
        duck-recovery bindings, Dual layout, routing, width, inactive sliders, drive colour); then
        measures the duck gain reduction. */
    void timerCallback();

    /** The live display's frame: zero while reduced motion, bypass or a hidden processing
        display; unchanged without a sample rate; zero when the telemetry is over 200 ms old;
        else the echoes in flight of the current view. */
    void updateLive();
    /** The vertical-blank callback: paces updateLive to about 30 per second while the refresh
        runs. */
    void onVBlank();
    /** How many times updateLive ran. */
    int liveUpdateCount() const noexcept { return liveUpdates; }
    /** How many full refreshes recomputed the preview. */
    int previewComputationCount() const noexcept { return previewComputations; }
    double displayWindowBeats() const noexcept { return windowBeats; }
    const ui::PanelMeters& levelMeters() const noexcept { return meters; }
    bool isClearFlashPending() const noexcept { return clearFlash.pending; }

    //==============================================================================
    // Presets (message thread; menus and dialogs are asynchronous and do nothing once the panel
    // is gone).
    /** The Factory and User menu under the preset name pill. */
    void showPresetMenu();
    /** The menu's items for the user files `files` (ids 1..6, 1000 + i, 900000, 900001). */
    juce::PopupMenu buildPresetMenu (const juce::Array<juce::File>& files);
    /** What the menu does with the chosen item id, for the listing `files` taken when it opened. */
    std::function<void (int)> presetMenuCallback (juce::Array<juce::File> files);
    /** Previous (−1) or next (+1) in the ring of factory then user presets. */
    void stepPreset (int delta);
    /** Opens the "Save preset" dialog unless one is open. */
    void savePresetAs();
    /** The same dialog holding `typed`, with `message` in place of the usual request: how a
        refused name comes back to be changed. */
    void savePresetAs (const juce::String& typed, const juce::String& message);
    /** Saves under `typed` (checked and trimmed by newPresetName). A refused name opens the
        dialog again with the text as typed and what to change; a clash asks to replace; any
        other failure shows the error box. */
    void saveNamedPreset (const juce::String& typed, bool overwrite);
    /** The error box for a failed result (nothing for success). */
    void showPresetError (const juce::Result& result);
    juce::AlertWindow* openSaveDialog() const noexcept { return saveDialog.get(); }

    /** Updates the measured duck gain reduction and repaints its strip when it moved. */
    void updateMeasuredGr();

    /** Places the time controls for single or Dual time. */
    void layoutTime (bool dual);

    /** Writes a plain value to a parameter as one gesture, unless it already holds (about) that
        value. */
    void setChoice (const char* parameterId, float plainValue);

    /** Starts the display's intro the first time the panel shows (never with reduced motion). The
        editor around the panel calls it too; it plays once. */
    void startIntroOnce();

    /** Set by the editor around the panel: the drawer opened (true) or closed. When empty the
        panel resizes itself. */
    std::function<void (bool)> onAdvancedChanged;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    /** A caption (10.5 px, tracked, textDim) left-aligned in (x, y, 240, 14). */
    void paintCaption (juce::Graphics& g, const juce::String& text, float x, float y) const;
    /** A readout: the value (its number in a fixed column when its unit is % or ms) over `sub`. */
    void paintReadout (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& value,
                       const juce::String& sub, bool compact, float alpha) const;

    //==============================================================================
    // Read by the drawing and by tests.
    const RawValues& shownRawValues() const noexcept { return shownValues; }
    const ui::Preview& currentPreview() const noexcept { return preview; }
    const std::vector<ui::SpaceMark>& currentMarks() const noexcept { return marks; }
    const ui::MeasuredDuckGr& measuredGr() const noexcept { return duckGr; }
    bool isDualLayout() const noexcept { return dualLayout; }
    bool isReducedMotion() const noexcept { return reducedMotion; }

    /** The duck gain-reduction strip, repainted alone when its reading moves. */
    static juce::Rectangle<int> duckStripArea() noexcept { return {596, 524, 152, 28}; }
    /** The two level meters. */
    static juce::Rectangle<int> meterArea() noexcept { return {1040, 74, 44, 470}; }

private:
    void buildControls();
    void bindControls();
    void voiceChosen (int index);
    void routingChosen (int index);
    void swapTimes();
    void clearRepeats();
    void toggleMixLock();
    void toggleAdvanced();
    void showControlStates (const RawValues& values);
    void showPresetModified (const RawValues& values);
    void followUiState();
    void updateMeters (double nowMs);
    juce::uint32 counterNow() const;
    void showMixLock (bool on);
    void showAdvanced (bool open);
    void paintTimeSection (juce::Graphics& g) const;
    void paintMeters (juce::Graphics& g) const;
    void paintBottomCard (juce::Graphics& g) const;
    void paintDuckStrip (juce::Graphics& g) const;
    void paintFooter (juce::Graphics& g) const;
    void paintDrawer (juce::Graphics& g) const;

    /** Drives the panel's 30 Hz refresh from its clock. */
    using RefreshFeed = qb::ui::ForwardingClient<DelayPanel, &DelayPanel::timerCallback>;

    DelayProcessor& processor;
    qb::ui::EmbedContext context;
    qb::ui::RefreshClock clock;
    RefreshFeed feed{clock, *this};
    qb::ui::Theme currentTheme;
    qb::ui::ThemeChoice themeChoice;
    ui::Palette currentPalette;
    qb::ui::StudioGlassLookAndFeel glassLookAndFeel{currentTheme};
    ui::DelayKnobLookAndFeel knobLookAndFeel{currentTheme};
    bool tooltipsEnabled = true;
    bool reducedMotion = false;
    ui::IntroLatch intro;

    // Refresh caches.
    RawValues shownValues;
    double shownBpm = 120.0;
    bool shownTempoValid = false;
    double windowBeats = 8.0;
    ui::Preview preview;
    std::vector<ui::SpaceMark> marks;
    double marksMaxBeats = 0.0;
    int seenPresetIndex = -2;
    std::shared_ptr<const UserPreset> seenUserPreset;
    bool forceRefresh = true;
    bool timeOnNote = true;
    bool duckRecoveryOnNote = true;
    bool dualLayout = false;
    ui::PanelMeters meters;
    ui::ClearFlash clearFlash;
    double nextLiveMs = 0.0;
    int liveUpdates = 0;
    int previewComputations = 0;
    std::unique_ptr<juce::AlertWindow> saveDialog;
    /** The preset name the pill was last given, and whether it was a user preset's. */
    juce::String shownPresetName;
    bool shownPresetIsUser = false;
    ui::MeasuredDuckGr duckGr;
    float numberColumn = 0.0f, wideNumberColumn = 0.0f;

public:
    //==============================================================================
    // The controls, in the order they are built (public for the editor's refresh and tests).
    ui::DelayDisplay display;
    ui::Segmented voiceSelector{{"Digital", "Tape", "Analog"}, {92, 92, 92}, 12.5f};
    ui::Segmented routingSelector{{"Mono", "Stereo", "Ping-pong", "Dual"}, {62, 70, 90, 60}, 12.5f};
    ui::Segmented viewSelector{{"Timeline", "Space"}, {72, 72}, 11.5f};
    ui::Segmented driveCharacterSelector{{"Warm", "Grit"}, {66, 66}, 11.5f};
    ui::PillButton clearButton, previousPreset, nextPreset, presetName;
    qb::ui::AbCompareStrip abStrip{currentTheme};
    ui::PillButton timeSync, mixLock, advancedButton;
    ui::SuiteKnob timeKnob, timeRightKnob, feedbackKnob, mixKnob, driveKnob, widthKnob, duckKnob;
    ui::ValueEntry timeEntry, timeRightEntry, feedbackEntry, mixEntry, driveEntry, widthEntry, duckEntry;
    ui::PillButton swapButton;
    ui::ToneRange toneRange;
    ui::AdvSlider motionSlider, rateSlider, ageSlider;
    ui::PillButton duckRecoverySync;
    ui::AdvSlider duckRecoverySlider, offsetSlider{true}, tiltSlider{true};

private:
    std::unique_ptr<juce::VBlankAttachment> vblank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayPanel)
};

} // namespace qbdelay_m3
