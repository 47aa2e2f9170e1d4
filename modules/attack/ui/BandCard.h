#pragma once

#include "foundation/ui/ControlStyling.h"
#include "foundation/ui/MacModifiers.h"
#include "foundation/ui/SuiteButtons.h"
#include "modules/attack/ui/AttackControls.h"
#include "modules/attack/ui/BandScope.h"

#include <array>
#include <functional>
#include <memory>

namespace qb::attack::ui
{
/** A frequency as the editor shows it: "150 Hz", "5.00 kHz", "12.0 kHz". */
juce::String frequencyText (float hz);
/** The plain value of the processor's parameter `id` now (lock-free), or `fallback` without one. */
float plainValue (const QuillbrookAttackAudioProcessor& processor, const char* id, float fallback);
using qb::ui::setSliderTooltip;

/** The frequency range of `band` from the three effective splits in Hz: "below 150 Hz",
    "150 Hz to 800 Hz", "800 Hz to 5.00 kHz", "above 5.00 kHz". */
juce::String rangeText (int band, const std::array<float, 3>& splits);
using qb::ui::withReset;

/** One band of the Attack editor: title and range, ON (the band's power parameter) and S (solo,
    which the editor writes through onSolo), the band scope, the Attack and Sustain knobs
    (bipolar, describing where they stand) and the Sensitivity row, all in the band's colour.

    The card follows the processor: tick (the editor's 30 Hz clock) pulls the splits, the solo
    state and the audible state and repaints only what changed. Message thread only. */
class BandCard : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** The card's S switch was clicked: (band, its new state). The card never writes the solo. */
    std::function<void (int band, bool soloed)> onSolo;

    /** `processor`, `theme` and `knobLook` (the editor's AttackSliderLookAndFeel) outlive the card. */
    BandCard (QuillbrookAttackAudioProcessor& processor, const qb::ui::Theme& theme,
              juce::LookAndFeel& knobLook, int band);
    ~BandCard() override;

    /** (Re)binds ON to the band's power parameter. */
    void bindPower (QuillbrookAttackAudioProcessor& processor);
    /** Re-derives the band colour after the editor changed its Theme in place. */
    void applyTheme();
    /** Brings the look (ON/OFF text, enabled controls, dimming) in line with the power switch. */
    void syncPower();
    /** The 30 Hz step; `splits` are the effective crossovers in Hz as the rail shows them. */
    void tick (const std::array<float, 3>& splits);
    /** Ends any gesture in progress on the three controls. */
    void interruptGesture();

    int bandIndex() const noexcept { return band; }
    juce::Colour colour() const noexcept { return bandColour; }
    const juce::String& shownRange() const noexcept { return rangeCache; }
    bool showsPowerOn() const noexcept { return powerShown; }
    bool showsAudible() const noexcept { return audibleShown; }
    /** The header strip that power and solo changes repaint. */
    juce::Rectangle<int> headerArea() const { return {0, 0, getWidth(), 56}; }
    /** Where the range line (or "muted by solo") is drawn. */
    juce::Rectangle<int> rangeArea() const { return {14, 32, soloButton.getX() - 18, 14}; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    QuillbrookAttackAudioProcessor& processor;
    const qb::ui::Theme& theme;
    int band;
    juce::Colour bandColour;

public:
    qb::ui::TextButton powerButton{"ON"};
    qb::ui::TextButton soloButton{"S"};

private:
    std::unique_ptr<juce::ButtonParameterAttachment> powerAttachment;

public:
    BandScope scope;
    KnobBlock attackKnob;
    KnobBlock sustainKnob;
    SliderRow sensitivityRow;

private:
    void applyColours();
    /** The three controls' tooltips for a band that is on or off. */
    void showControlTooltips (bool on);

    juce::String rangeCache;
    std::array<float, 3> splitsCache{};
    bool powerShown = true;
    bool audibleShown = true;

    JUCE_DECLARE_NON_COPYABLE (BandCard)
};

} // namespace qb::attack::ui
