#pragma once

#include "foundation/parameters/RawParameterRead.h"
#include "foundation/ui/AbCompareStrip.h"
#include "foundation/ui/EmbedContext.h"
#include "foundation/ui/EmbeddedEditor.h"
#include "foundation/ui/MacModifiers.h"
#include "foundation/ui/RefreshClock.h"
#include "modules/image/ui/CorrelationBar.h"
#include "modules/image/ui/FooterLine.h"
#include "modules/image/ui/ImageControls.h"
#include "modules/image/ui/ImagePrefs.h"
#include "modules/image/ui/StereoField.h"
#include "modules/image/ui/TitledPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace qb::image
{
class QuillbrookImageAudioProcessor;
}

namespace qb::image::ui
{
using qb::ui::withReset;

/** The footer's word for a plain Width `w`: "Mono" below 0.02, "Narrow" below 0.6, "Slightly
    narrow" below 0.93, "Natural" up to 1.07, "Wider" below 1.5, else "Extra wide". */
juce::String widthWord (float w);

/** The field panel's header for the stereo field's smoothed 5 % and 95 % points: spread =
    max (0, (high − low) / 0.8 × 100); "Mono" below 3, else "Spread N %" (N rounded). */
juce::String spreadText (float spreadLow, float spreadHigh);

/** The tooltips of the Image editor's controls and displays. */
namespace tooltips
{
juce::String widthStereo();
juce::String monoRangeStereo();
juce::String balanceStereo();
/** Width and Mono Range on a mono track. */
extern const char* const kWidthAndMonoRangeMono;
extern const char* const kBalanceMono;
extern const char* const kStereoField;
extern const char* const kCorrelation;
} // namespace tooltips

/** The Image module's editor as the rack embeds it: a 760 × 472 design canvas scaled to the
    editor's height (s = height / 472), with the A/B strip, the "Stereo field" panel with the
    stereo-field display, the "Correlation" panel with the correlation bar, the Width knob, the
    Mono Range and Balance rows, and the footer line. Created only by the Image adapter's
    createEmbeddedEditor, which the rack sizes to 646 × 401, 760 × 472 or 912 × 566.

    One RefreshClock ticks the editor at 30 Hz while it is visible: each tick follows the rack's
    processing-display property (off: the field shows "Not processing", nothing is analysed and
    the processor is not stamped, so its audio thread stops feeding the display within 500 ms),
    analyses what arrived, re-checks whether the track is mono (then the three controls are
    disabled and carry the mono tooltips), reads Width, Mono Range and bypass, and updates the
    header texts and the footer. Only what changed is repainted; an idle tick repaints nothing.

    Hiding the editor stops the clock and ends any open gesture on the three controls;
    destroying it does too. Message thread only. */
class ImageEditor : public qb::ui::EmbeddedEditor
{
public:
    static constexpr int kDesignWidth = 760;
    static constexpr int kDesignHeight = 472;
    static constexpr int kRefreshHz = 30;

    /** The panels, in design pixels. */
    static const juce::Rectangle<int> kFieldPanel, kCorrPanel, kWidthPanel, kSlidersPanel;
    static const juce::Rectangle<int> kAbStrip, kFooter;

    /** Builds the editor for `processor` (which outlives it) with the rack's `context`. Not
        ticking until shown. */
    ImageEditor (QuillbrookImageAudioProcessor& processor, const qb::ui::EmbedContext& context);
    ~ImageEditor() override;

    /** Starts the clock (retargeting the views) or stops it and ends open gestures. */
    void setViewsActive (bool active) override;
    /** Enables the three controls with their stereo tooltips, or disables them with the mono ones. */
    void applyMonoState (bool mono);

    /** One 30 Hz tick (the clock calls it; tests call it directly). */
    void timerCallback();
    /** Whether the 30 Hz tick runs. */
    bool isTicking() const noexcept { return ticker.isRefreshRunning(); }

    /** Whether the processor's main input has exactly one channel. */
    bool isMonoTrack() const;
    float canvasScale() const noexcept { return scale; }

    qb::ui::RefreshClock& refreshClock() noexcept { return clock; }
    juce::Component& designCanvas() noexcept { return canvas; }
    qb::ui::AbCompareStrip& abCompareStrip() noexcept { return abStrip; }
    TitledPanel& fieldPanel() noexcept { return fieldFrame; }
    TitledPanel& correlationPanel() noexcept { return corrFrame; }
    TitledPanel& widthPanel() noexcept { return widthFrame; }
    TitledPanel& slidersPanel() noexcept { return slidersFrame; }
    StereoField& stereoField() noexcept { return field; }
    CorrelationBar& correlationBar() noexcept { return bar; }
    KnobBlock& widthBlock() noexcept { return width; }
    SliderRow& monoRangeRow() noexcept { return monoRange; }
    SliderRow& balanceRow() noexcept { return balance; }
    FooterLine& footerLine() noexcept { return footer; }
    const Prefs& preferences() const noexcept { return *prefs; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Re-reads the theme into the slider look-and-feel before the children see the change. */
    void lookAndFeelChanged() override;

private:
    using Ticker = qb::ui::ForwardingClient<ImageEditor, &ImageEditor::timerCallback>;

    /** The rack's tooltip window shows the tooltips; the editor repaints. */
    void embeddedTooltipsChanged (bool enabled) override;
    void switchProcessingDisplay (bool on);
    void setControlTooltips (bool mono);
    float readPlain (const qb::parameters::RawParameterRead& read, float fallback) const;

    QuillbrookImageAudioProcessor& imageProcessor;
    std::unique_ptr<Prefs> prefs;
    ImageSliderLookAndFeel sliderLookAndFeel;
    qb::ui::RefreshClock clock;
    Ticker ticker;
    juce::Component canvas;
    qb::ui::AbCompareStrip abStrip;
    TitledPanel fieldFrame, corrFrame, widthFrame, slidersFrame;
    StereoField field;
    CorrelationBar bar;
    KnobBlock width;
    SliderRow monoRange, balance;
    FooterLine footer;

    qb::parameters::RawParameterRead widthRead, monoHzRead, bypassRead;
    bool monoTrack = false;
    bool monoKnown = false;
    bool displayOn = true;
    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageEditor)
};

} // namespace qb::image::ui
