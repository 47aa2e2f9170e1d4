#pragma once

#include "foundation/ui/AbCompareStrip.h"
#include "foundation/ui/CaptionLabel.h"
#include "foundation/ui/KnobLookAndFeel.h"
#include "foundation/ui/ParameterSliderAttachment.h"
#include "foundation/ui/RefreshClock.h"
#include "foundation/ui/SuiteButtons.h"
#include "foundation/ui/SuiteSlider.h"
#include "foundation/ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace qb::plugin
{
class QuillbrookEqAudioProcessor;
}

namespace qb::ui
{
class Prefs;

/** The strip across the top of the EQ editor with the controls that act on the whole EQ: undo
    and redo, the module's A/B, global bypass, true-delta listening of all bands, the gain-scale
    and output-gain knobs, spectrum-weighted auto gain with the gain it applies, the meters toggle
    and the analyzer settings. Thin separators part the groups; the right-hand cells give way
    when the bar is narrow (the meters choice then moves into the settings menu).

    refresh() is the bar's 15 Hz tick (undo state and the auto-gain readout) on the editor's
    refresh clock, which starts and stops it; it repaints only a changed readout. Knob drags hold one host
   gesture each, which interruptGestures() ends when the editor hides. Message thread only. */
class GlobalBar : public juce::Component, public RefreshClock::Client
{
public:
    using Processor = qb::plugin::QuillbrookEqAudioProcessor;

    static constexpr int kRefreshHz = 15;

    /** The processor, theme, preferences and clock must outlive the bar. It starts stopped. */
    GlobalBar (Processor& processor, Theme& theme, Prefs& prefs, RefreshClock& clock);
    ~GlobalBar() override;

    /** Open or close the analyzer settings (set by the editor). */
    std::function<void()> onAnalyzerSettings;
    /** The meters choice changed (set by the editor). */
    std::function<void (bool)> onMetersToggled;

    /** One tick: undo and redo enablement, the all-band delta's state, the applied auto gain. */
    void refresh();
    void refreshTick (double) override { refresh(); }
    /** Ends an open drag gesture on either knob (the editor hides its views). */
    void interruptGestures();
    /** Writes the theme's colours into the controls that keep their own (captions, knobs,
        readout, bypass); the editor calls it after a theme change. */
    void applyThemeColours();

    /** The settings button's click: the analyzer settings, or, while the meters button has no
        room, the settings menu. */
    void settingsClicked();
    /** The meters choice: kept in the preferences (in memory inside the rack). */
    void setMetersVisible (bool visible);
    /** The settings menu shown while the meters button has no room (tests present it). */
    juce::PopupMenu buildSettingsMenu();

    /** A text button's minimum width: its text in the semi-bold 12.5 font, rounded up, plus 4; 0
        for an empty text or another kind of component. */
    static int minimumWidthFor (const juce::Component& component);

    const std::vector<int>& getSeparators() const noexcept { return separators; }
    juce::TextButton& getUndoButton() noexcept { return undoButton; }
    juce::TextButton& getRedoButton() noexcept { return redoButton; }
    AbCompareStrip& getAbStrip() noexcept { return abStrip; }
    juce::TextButton& getBypassButton() noexcept { return bypassButton; }
    juce::TextButton& getDeltaButton() noexcept { return deltaButton; }
    SuiteSlider& getGainScaleKnob() noexcept { return gainScaleKnob; }
    SuiteSlider& getOutGainKnob() noexcept { return outGainKnob; }
    CaptionLabel& getScaleCaption() noexcept { return scaleCaption; }
    CaptionLabel& getOutGainCaption() noexcept { return outGainCaption; }
    CaptionLabel& getAutoGainCaption() noexcept { return autoGainCaption; }
    juce::TextButton& getAutoButton() noexcept { return autoButton; }
    juce::Label& getAutoGainReadout() noexcept { return autoGainReadout; }
    juce::TextButton& getSettingsButton() noexcept { return settingsButton; }
    juce::TextButton& getMetersButton() noexcept { return metersButton; }
    ParameterSliderAttachment* getGainScaleAttachment() noexcept { return gainScaleAttachment.get(); }
    ParameterSliderAttachment* getOutGainAttachment() noexcept { return outGainAttachment.get(); }

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    /** A theme change reaches the bar as a look-and-feel change: the copied colours follow. */
    void lookAndFeelChanged() override;

protected:
    /** Shows the settings menu at the settings button; `onResult` gets the chosen id. Tests
        replace it. */
    virtual void presentMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                              std::function<void (int)> onResult);

private:
    /** Binds `knob` to the parameter, its box writing the value with `text`. */
    void setUpKnob (SuiteSlider& knob, const char* parameterId, juce::String (*text) (double),
                    std::unique_ptr<ParameterSliderAttachment>& attachment);
    void applySettingsMenuResult (int result);

    Processor& processor;
    Theme& theme;
    Prefs& prefs;
    std::vector<int> separators;
    KnobLookAndFeel knobLook;
    qb::ui::TextButton undoButton, redoButton;
    AbCompareStrip abStrip;
    qb::ui::TextButton bypassButton, deltaButton;
    SuiteSlider gainScaleKnob, outGainKnob;
    CaptionLabel scaleCaption, outGainCaption, autoGainCaption;
    qb::ui::TextButton autoButton;
    juce::Label autoGainReadout;
    qb::ui::TextButton settingsButton, metersButton;
    std::unique_ptr<juce::ButtonParameterAttachment> bypassAttachment, autoGainAttachment;
    std::unique_ptr<ParameterSliderAttachment> gainScaleAttachment, outGainAttachment;
};

} // namespace qb::ui
