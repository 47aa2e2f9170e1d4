#pragma once

#include "foundation/ui/AbCompareStrip.h"
#include "foundation/ui/EmbedContext.h"
#include "foundation/ui/EmbeddedEditor.h"
#include "foundation/ui/PresetBox.h"
#include "foundation/ui/RefreshClock.h"
#include "foundation/ui/SuiteButtons.h"
#include "modules/attack/QuillbrookAttackAudioProcessor.h"
#include "modules/attack/ui/AttackControls.h"
#include "modules/attack/ui/AttackPrefs.h"
#include "modules/attack/ui/BandCard.h"
#include "modules/attack/ui/BandLink.h"
#include "modules/attack/ui/CrossoverRail.h"
#include "modules/attack/ui/FooterLine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace qb::attack::ui
{
/** The Attack module's editor as the rack embeds it: a 980 × 572 design canvas scaled to the
    editor's height (s = height / 572) with the preset row and A/B strip, the crossover rail, the
    four band cards, and the footer line with the ceiling chip, Mix and LINK BANDS. Created only
    by the Attack adapter's createEmbeddedEditor, which the rack sizes to 764 × 446, 980 × 572 or
    1176 × 686.

    One RefreshClock ticks it at 30 Hz while it is visible: each tick follows the rack's
    processing-display property, pulls the processor's meter frames (batches of 16) into the band
    scopes while the display is on, and refreshes the preset box, the rail, the cards, LINK BANDS,
    the footer and the ceiling chip. Only what changed is repainted; an idle tick repaints nothing.

    Hiding the editor clears every band solo (solo is heard in bounces) and ends every open
    gesture, the band link's followers included; destroying it does too. Message thread only. */
class AttackEditor : public qb::ui::EmbeddedEditor
{
public:
    static constexpr int kDesignWidth = 980;
    static constexpr int kDesignHeight = 572;
    static constexpr int kRefreshHz = 30;
    static constexpr int kPresetCount = 10;
    /** Meter frames taken from the processor per pull. */
    static constexpr int kPullBatch = 16;

    static const juce::Rectangle<int> kPrevBounds, kPresetBoxBounds, kNextBounds, kAbBounds;
    static const juce::Rectangle<int> kRailPanel, kFooterBounds, kCeilingChipBounds, kMixBounds, kLinkBounds;
    /** Band card `band` (0..3) in design pixels. */
    static juce::Rectangle<int> cardBounds (int band);

    /** Builds the editor for `processor` (which outlives it) with the rack's `context`. Not
        ticking until shown. */
    AttackEditor (QuillbrookAttackAudioProcessor& processor, const qb::ui::EmbedContext& context);
    ~AttackEditor() override;

    /** Loads factory preset `index`; a refused preset changes nothing. */
    void loadPreset (int index);
    /** Names the first factory preset whose values the module holds, whoever loaded them (a
        new editor, a recalled session), or no preset ("Presets") when they differ from every
        one. The preset it names is also where "<" and ">" step from. */
    void syncPresetBox();
    /** Unsolos every band. */
    void clearSoloEverywhere();
    /** Starts the scopes empty at the present moment and darkens the chip. */
    void jumpMetersToPresent();
    /** Starts the clock (scopes empty at the present) or stops it and ends every open gesture. */
    void setViewsActive (bool active) override;

    /** One 30 Hz tick (the clock calls it; tests call it directly). */
    void timerCallback();
    bool isTicking() const noexcept { return ticker.isRefreshRunning(); }

    /** The millisecond time the meter pulls use; tests inject their own. */
    std::function<std::uint32_t()> meterClock{[] { return juce::Time::getMillisecondCounter(); }};

    float canvasScale() const noexcept { return scale; }
    int currentPresetIndex() const noexcept { return currentPreset; }
    qb::ui::RefreshClock& refreshClock() noexcept { return clock; }
    juce::Component& designCanvas() noexcept { return canvas; }
    qb::ui::AbCompareStrip& abCompareStrip() noexcept { return abStrip; }
    juce::TextButton& previousButton() noexcept { return prevButton; }
    juce::TextButton& nextButton() noexcept { return nextPresetButton; }
    qb::ui::PresetBox& presetBox() noexcept { return presets; }
    CrossoverRail& crossoverRail() noexcept { return rail; }
    BandCard& card (int band) noexcept { return *cards[(size_t) juce::jlimit (0, 3, band)]; }
    BandLink& bandLink() noexcept { return link; }
    FooterLine& footerLine() noexcept { return footer; }
    CeilingChip& ceilingChip() noexcept { return chip; }
    SliderRow& mixRow() noexcept { return mix; }
    juce::TextButton& linkButton() noexcept { return linkBands; }
    const Prefs& preferences() const noexcept { return *prefs; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    /** Re-reads the theme into the slider look-and-feel before the children see the change. */
    void lookAndFeelChanged() override;
    /** Always false: every key goes on to the rack. */
    bool keyPressed (const juce::KeyPress& key) override;

private:
    using Ticker = qb::ui::ForwardingClient<AttackEditor, &AttackEditor::timerCallback>;

    /** The band colours follow the theme (the rack's tooltip window shows the tooltips). */
    void embeddedThemeApplied (qb::ui::ThemeChoice choice) override;
    void embeddedTooltipsChanged (bool enabled) override;

    float plain (const char* id, float fallback) const;
    FooterState footerState (bool bypassedNow) const;

    QuillbrookAttackAudioProcessor& attackProcessor;
    std::unique_ptr<Prefs> prefs;
    AttackSliderLookAndFeel sliderLookAndFeel;
    qb::ui::RefreshClock clock;
    Ticker ticker;
    juce::Component canvas;
    qb::ui::AbCompareStrip abStrip;
    qb::ui::TextButton prevButton{"<"}, nextPresetButton{">"};
    qb::ui::PresetBox presets{"Preset"};
    /** The preset the values last matched or the user last chose; "<" and ">" step from it. */
    int currentPreset = -1;
    CrossoverRail rail;
    std::array<std::unique_ptr<BandCard>, 4> cards;
    BandLink link;
    FooterLine footer;
    CeilingChip chip;
    SliderRow mix;
    qb::ui::TextButton linkBands{"LINK BANDS"};

    bool displayOn = true;
    bool ceilingLit = false;
    bool bypassed = false;
    CeilingHold ceilingHold;
    MeterFanOut<256>::Cursor meterCursor;
    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AttackEditor)
};

} // namespace qb::attack::ui
