#pragma once

#include "foundation/parameters/RawParameterRead.h"
#include "foundation/ui/AbCompareStrip.h"
#include "foundation/ui/CaptionLabel.h"
#include "foundation/ui/EmbedContext.h"
#include "foundation/ui/EmbeddedEditor.h"
#include "foundation/ui/ParameterSliderAttachment.h"
#include "foundation/ui/PresetBox.h"
#include "foundation/ui/RefreshClock.h"
#include "foundation/ui/SuiteButtons.h"
#include "foundation/ui/SuiteSlider.h"
#include "modules/color/ColorEngine.h"
#include "modules/color/ui/ColorDisplayFeed.h"
#include "modules/color/ui/ColorEditorLayout.h"
#include "modules/color/ui/ColorKnobLookAndFeel.h"
#include "modules/color/ui/ColorRibbon.h"
#include "modules/color/ui/DriveBackdrop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace qb::color
{
class PluginProcessor;

/** The Color module's editor as the rack embeds it: presets, A/B, Bypass and Utilities on top;
    the three style segments; the activity ribbon with the big Drive knob on its backdrop and the
    cut controls at its sides; the row of five knobs; the Utilities panel over the ribbon; a
    status line. It lays itself out from the size it is given (800 × 480 up to 1300 × 720).

    One RefreshClock ticks the editor at 60 Hz while it is visible: each tick keeps the style
    segments, Dynamics look and texts in step with the parameters and feeds the ribbon, the
    Drive knob's glow and the auto gain readout from the engine's display block, which the
    engine fills only while the visible editor watches it. A tick repaints only what it changed.
    Hiding the editor ends any slider drag under way (one gesture end), stops the clock and the
    watch.

    Created only by the Color adapter's createEmbeddedEditor. Message thread only. */
class ColorEditor final : public qb::ui::EmbeddedEditor
{
public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 480;
    static constexpr int kRefreshHz = 60;
    static constexpr int kStyleRadioGroup = 941;

    /** The sliders in their fixed order. */
    enum SliderIndex
    {
        drive,
        character,
        dynamics,
        tone,
        mix,
        output,
        input,
        lowCut,
        highCut,
        numSliders
    };

    /** Builds the editor for `processor` (which outlives it) with the rack's `context`. */
    ColorEditor (PluginProcessor& processor, const qb::ui::EmbedContext& context);
    ~ColorEditor() override;

    /** Starts (true) or stops (false) the refresh and the watch on the engine's display;
        stopping first ends every slider drag under way, so the host sees each begun gesture end
        once. */
    void setViewsActive (bool active) override;

    /** The rack's theme push (embedded only): recolours the editor and every child in place. */
    void retint (qb::ui::ThemeChoice choice) { applyEmbeddedTheme (choice); }

    /** Shows or hides the Utilities panel (the Utilities toggle's action). */
    void setUtilitiesOpen (bool open);
    bool isUtilitiesOpen() const noexcept { return utilitiesOpen; }

    /** One refresh, as the clock runs it at 60 Hz; `nowMs` is the clock's time. */
    void refreshTick (double nowMs);

    // The parts, for the rack and tests.
    const qb::ui::Theme& inactiveTheme() const noexcept { return dimTheme; }
    qb::ui::RefreshClock& refreshClock() noexcept { return clock; }
    qb::ui::SuiteSlider& slider (SliderIndex index) noexcept { return sliders[(size_t) index]; }
    ColorKnobLookAndFeel& knobLook() noexcept { return activeKnobLook; }
    ColorKnobLookAndFeel& inactiveKnobLook() noexcept { return dimKnobLook; }
    ColorRibbon& ribbon() noexcept { return activity; }
    DriveBackdrop& driveBackdrop() noexcept { return backdrop; }
    /** The backdrop of the Utilities panel's left (0) or right (1) half. */
    juce::Label& utilitiesBackdrop (int half) noexcept { return utilitiesBackdrops[half == 0 ? 0 : 1]; }
    juce::ComboBox& presetBox() noexcept { return presets; }
    juce::TextButton& previousButton() noexcept { return previous; }
    juce::TextButton& nextButton() noexcept { return next; }
    juce::TextButton& styleButton (int index) noexcept { return *styleButtons[(size_t) index]; }
    juce::TextButton& bypassButton() noexcept { return bypass; }
    juce::TextButton& utilitiesButton() noexcept { return utilities; }
    juce::TextButton& dynamicsOnButton() noexcept { return dynamicsOn; }
    juce::TextButton& lowCutButton() noexcept { return lowCutOn; }
    juce::TextButton& highCutButton() noexcept { return highCutOn; }
    juce::TextButton& compensateButton() noexcept { return compensate; }
    juce::TextButton& autoGainButton() noexcept { return autoGain; }
    juce::TextButton& animationButton() noexcept { return animation; }
    juce::TextButton& tooltipsButton() noexcept { return tooltips; }
    qb::ui::AbCompareStrip& abCompareStrip() noexcept { return abStrip; }
    juce::Label& statusLine() noexcept { return status; }
    juce::Label& autoGainReadout() noexcept { return autoGainText; }
    juce::Label& rangeLabel (SliderIndex knob) noexcept { return rangeLabels[(size_t) knob]; }
    qb::ui::CaptionLabel& caption (SliderIndex knob) noexcept { return captions[(size_t) knob]; }
    bool isBypassShown() const noexcept { return bypassShown; }

    void paint (juce::Graphics& g) override;
    /** The bypass veil, then the ring around a control that holds the keyboard focus. */
    void paintOverChildren (juce::Graphics& g) override;
    /** The focus ring follows the keyboard focus. */
    void focusOfChildComponentChanged (FocusChangeType cause) override;
    void resized() override;

private:
    /** The dimmed theme, the colours set on the controls and the cached layers follow. */
    void embeddedThemeApplied (qb::ui::ThemeChoice choice) override;
    /** The hidden tooltips toggle takes the state without notification. */
    void embeddedTooltipsChanged (bool enabled) override;

    /** The editor's one client of its clock. */
    using Refresh = qb::ui::ForwardingClient<ColorEditor, &ColorEditor::refreshTick>;

    void configureSlider (SliderIndex index, const juce::String& title, bool rotary);
    void attachSlider (SliderIndex index, const char* parameterId);
    void attachToggle (juce::TextButton& button, const char* parameterId);
    void setStyle (int index);
    void stepPreset (int id);
    void applyColours();
    void refreshControls();
    void refreshDisplay (double nowMs);
    float readRaw (const qb::parameters::RawParameterRead& read) const noexcept;

    PluginProcessor& colorProcessor;
    qb::ui::Theme dimTheme;
    ColorKnobLookAndFeel activeKnobLook;
    ColorKnobLookAndFeel dimKnobLook;
    qb::ui::RefreshClock clock;

    ColorRibbon activity;
    juce::Label utilitiesBackdrops[2];
    DriveBackdrop backdrop;
    std::array<qb::ui::SuiteSlider, numSliders> sliders;
    std::array<qb::ui::CaptionLabel, output + 1> captions;
    std::array<juce::Label, output + 1> rangeLabels;
    qb::ui::TextButton preamp, tube, tape;
    std::array<juce::TextButton*, 3> styleButtons{&preamp, &tube, &tape};
    qb::ui::TextButton dynamicsOn, bypass, compensate, lowCutOn, highCutOn, autoGain;
    qb::ui::TextButton previous{"<"}, next{">"}, utilities{"Utilities"}, animation{"Animation"};
    qb::ui::TextButton tooltips;
    qb::ui::PresetBox presets{"Preset"};
    qb::ui::CaptionLabel inputCaption;
    juce::Label status, autoGainText;
    qb::ui::AbCompareStrip abStrip;

    std::array<std::unique_ptr<qb::ui::ParameterSliderAttachment>, numSliders> sliderAttachments;
    std::vector<std::unique_ptr<juce::ButtonParameterAttachment>> buttonAttachments;

    qb::parameters::RawParameterRead styleRead, dynamicsOnRead, dynamicsRead, bypassRead, mixRead;
    ColorDisplayFeed feed;
    std::optional<DisplayWatch> displayWatch; // held while the views run
    ColorEditorLayout layout;
    bool utilitiesOpen = false;
    bool bypassShown = false;

    Refresh refresh{clock, *this}; // last: stops before anything it touches goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorEditor)
};

} // namespace qb::color
