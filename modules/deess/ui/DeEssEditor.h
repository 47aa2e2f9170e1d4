#pragma once

#include "foundation/ui/AbCompareStrip.h"
#include "foundation/ui/AuditionUiModel.h"
#include "foundation/ui/BrandLockup.h"
#include "foundation/ui/DrawerPrefs.h"
#include "foundation/ui/EmbedContext.h"
#include "foundation/ui/EmbeddedEditor.h"
#include "foundation/ui/RefreshClock.h"
#include "foundation/ui/SuiteButtons.h"
#include "modules/deess/ui/AdvancedDrawer.h"
#include "modules/deess/ui/BandStrip.h"
#include "modules/deess/ui/ControlStrip.h"
#include "modules/deess/ui/MeterPanel.h"
#include "modules/deess/ui/WaveformView.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace deess
{
class DeEssProcessor;
}

namespace deess::ui
{
/** The editor's per-user preference file in the brand folder ("drawerOpen": whether the drawer
    starts open; qb::ui::DrawerPrefs). The embedded editor never writes it. */
inline constexpr const char* kPrefsFileName = "deess.xml";
inline constexpr const char* kPrefsApplicationName = "Quillbrook De-Ess";

/** Where the De-Ess editor puts its parts at a size (local pixels). */
struct EditorLayout
{
    juce::Rectangle<int> lockup, advancedButton, abStrip, tooltipsButton, sizeButton;
    juce::Rectangle<int> drawer, waveform, meterPanel, bandStrip, controlStrip, listenButton;

    bool operator== (const EditorLayout&) const = default;
};

/** The layout of a `width` × `height` editor: a 28 px header ("Advanced" and the A/B strip after the
    lockup or an 8 px margin; the size and tooltips slots at the right), the 96 px drawer below it
    when `drawerVisible`, then the body: the waveform with the 108 px meter column at its right, the
    band strip, and the control row (the control strip and a 90 px Listen column). `lockupWidth` is
    the lockup's width when it shows, 0 when hidden. No size is negative. */
EditorLayout layoutEditor (int width, int height, bool drawerVisible, int lockupWidth = 0);

/** The De-Ess editor as the rack embeds it: the header ("Advanced", A/B), the advanced drawer when
    open, the waveform view with the meter panel, the band strip, and the control strip with the
    Listen pill. Created only by the De-Ess adapter's createEmbeddedEditor.

    Listening: the Listen pill latches the detection band (the processor's audition selector 1)
    until it is clicked again or Escape is pressed; the right button held on the band strip plays
    what the de-esser removes (0) until its release, which ends a latch too. Both go through one
    AuditionUiModel, which writes the selector only when it changes. The pill is lit exactly while
    the processor plays the detection band, whoever changed that, and a click on the lit pill
    turns it off. A new editor takes over what the processor plays: a latched band lights the
    pill, a momentary audition left running is ended.

    One RefreshClock drives the waveform, band strip and meters at 30 Hz and the control strip's
    level arc at 20 Hz, only while the editor is visible (setViewsActive); going inactive ends
    every open knob, slider and band gesture and a momentary audition (a latched Listen stays).

    Message thread only. */
class DeEssEditor : public qb::ui::EmbeddedEditor
{
public:
    static constexpr int kWidth = 760;
    static constexpr int kHeight = 480;

    /** Builds the editor for `processor` (which outlives it) with the rack's `context`. */
    DeEssEditor (DeEssProcessor& processor, const qb::ui::EmbedContext& context);
    ~DeEssEditor() override;

    /** Starts (true) or stops (false) the live views; stopping also ends open gestures and a
        momentary listening. */
    void setViewsActive (bool active) override;

    /** Shows or hides the drawer; the editor grows or shrinks by its 96 px (never below 480 closed,
        576 open). Closing ends the drawer's open gestures first. Nothing when already so. */
    void setDrawerOpen (bool open);
    bool isDrawerOpen() const { return drawer.isVisible(); }

    qb::ui::RefreshClock& refreshClock() noexcept { return clock; }
    /** What the user asked to hear (tests watch what it forwards). */
    qb::ui::model::AuditionUiModel& auditionModel() noexcept { return listening; }
    WaveformView& waveformView() noexcept { return waveform; }
    BandStrip& bandStrip() noexcept { return band; }
    ControlStrip& controlStrip() noexcept { return strip; }
    MeterPanel& meterPanel() noexcept { return meters; }
    AdvancedDrawer& advancedDrawer() noexcept { return drawer; }
    qb::ui::AbCompareStrip& abCompareStrip() noexcept { return abStrip; }
    qb::ui::BrandLockup& brandLockup() noexcept { return lockup; }
    juce::TextButton& listenButton() noexcept { return listen; }
    juce::TextButton& advancedButton() noexcept { return advanced; }
    juce::TextButton& tooltipsButton() noexcept { return tooltips; }
    juce::TextButton& sizeButton() noexcept { return sizeChoice; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    /** The tooltips button follows the rack's setting. */
    void embeddedTooltipsChanged (bool enabled) override;

    void listenClicked();
    /** Whether the processor plays the detection band (what a lit Listen pill shows). */
    bool playsDetectionBand() const;
    /** The Listen pill lights exactly while the processor plays the detection band. */
    void showWhatPlays();

    DeEssProcessor& deEssProcessor;
    qb::ui::DrawerPrefs prefs;
    qb::ui::RefreshClock clock;
    qb::ui::BrandLockup lockup;
    qb::ui::AbCompareStrip abStrip;
    qb::ui::model::AuditionUiModel listening;
    WaveformView waveform;
    BandStrip band;
    ControlStrip strip;
    MeterPanel meters;
    AdvancedDrawer drawer;
    qb::ui::TextButton listen{"Listen"};
    qb::ui::TextButton advanced;
    qb::ui::TextButton tooltips{"?"};
    qb::ui::TextButton sizeChoice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeEssEditor)
};

} // namespace deess::ui
