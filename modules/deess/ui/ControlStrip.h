#pragma once

#include "foundation/ui/CaptionLabel.h"
#include "foundation/ui/KnobStrip.h"
#include "foundation/ui/ParameterSliderAttachment.h"
#include "foundation/ui/RefreshClock.h"
#include "foundation/ui/SegmentedChoiceControl.h"
#include "foundation/ui/SuiteSlider.h"
#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace deess
{
class DeEssProcessor;
}

namespace deess::ui
{
/** Where the control strip puts its parts at a size (local pixels). The knobs and the choices are
    in the strip's order: Threshold, Range, Release, Lookahead; Detect, Band, Channels. */
struct ControlStripLayout
{
    std::array<juce::Rectangle<int>, 4> knobCaptions, knobs;
    bool characterVisible = false;
    juce::Rectangle<int> characterCaption, character, consonant, ess;
    std::array<juce::Rectangle<int>, 3> choiceCaptions, choices;

    bool operator== (const ControlStripLayout&) const = default;
};

/** The strip's layout at `width` × `height`: the three choice rows in a 126 px column at the right,
    the Threshold knob (38 % of a knob section of up to 460 px) and the Range, Release and Lookahead
    knobs at the left, and between them the Character slider with its "Consonant" and "Ess" ends
    (hidden when fewer than 52 px remain for it; centred when more than 252 px do). No size is
    negative. */
ControlStripLayout layoutControlStrip (int width, int height);

/** The De-Ess editor's bottom row: the Threshold, Range, Release and Lookahead knobs, the
    Character slider between "Consonant" and "Ess", and the Detect, Band and Channels switches
    (segmented choices), each bound to the processor's parameter object.

    At 20 Hz on the editor's RefreshClock it shows the detector's band level on the Threshold
    knob's arc ("detectionLevelNorm", on the threshold's own scale; 0 while the processing
    display is off) and repaints that knob only when the level moved. The controls' colours
    follow the theme on every look-and-feel change. Message thread only. */
class ControlStrip : public qb::ui::KnobStrip
{
public:
    static constexpr int kRefreshHz = 20;

    enum Knob
    {
        threshold,
        range,
        release,
        lookahead,
        numKnobs
    };

    enum Choice
    {
        detect,
        band,
        channels,
        numChoices
    };

    /** The segments' labels (the parameters' own choice names are not shown). */
    static const juce::StringArray& choiceLabels (Choice choice);

    /** Binds every control and starts the 20 Hz refresh. `processor`, `theme` and `clock` must
        outlive the strip. */
    ControlStrip (DeEssProcessor& processor, const qb::ui::Theme& theme, qb::ui::RefreshClock& clock);
    ~ControlStrip() override;

    /** One tick: the detector level on the Threshold knob. */
    void refreshTick (double nowMs) override;

    qb::ui::SuiteSlider& knob (Knob k) noexcept { return knobs[static_cast<size_t> (k)]; }
    qb::ui::SuiteSlider& characterSlider() noexcept { return character; }
    /** The attachment of knob k, or of the Character slider for numKnobs. */
    qb::ui::ParameterSliderAttachment* attachment (int index) const noexcept
    {
        return attachments[static_cast<size_t> (index)].get();
    }
    qb::ui::SegmentedChoiceControl* choice (Choice c) const noexcept
    {
        return choices[static_cast<size_t> (c)].get();
    }
    /** Caption i: the four knobs', "Character", then the three choices'. */
    qb::ui::CaptionLabel& caption (int i) noexcept { return captions[static_cast<size_t> (i)]; }
    juce::Label& consonantLabel() noexcept { return consonant; }
    juce::Label& essLabel() noexcept { return ess; }

    void resized() override;

private:
    void applyThemeColours() override;
    SliderAttachments sliderAttachments() noexcept override { return attachments; }

    DeEssProcessor& processor;
    std::array<qb::ui::SuiteSlider, numKnobs> knobs;
    qb::ui::SuiteSlider character;
    std::array<qb::ui::CaptionLabel, numKnobs + 1 + numChoices> captions;
    juce::Label consonant{{}, "Consonant"}, ess{{}, "Ess"};
    std::array<std::unique_ptr<qb::ui::SegmentedChoiceControl>, numChoices> choices;
    std::array<std::unique_ptr<qb::ui::ParameterSliderAttachment>, numKnobs + 1> attachments;
};

} // namespace deess::ui
