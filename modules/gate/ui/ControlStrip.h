#pragma once

#include "foundation/ui/CaptionLabel.h"
#include "foundation/ui/KnobStrip.h"
#include "foundation/ui/ParameterSliderAttachment.h"
#include "foundation/ui/RefreshClock.h"
#include "foundation/ui/SegmentedChoiceControl.h"
#include "foundation/ui/SuiteSlider.h"
#include "foundation/ui/Theme.h"
#include "modules/gate/ParameterLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace gate
{
class GateProcessor;
}

namespace gate::ui
{
/** The strip's value boxes write what the Gate's parameters show (gate::text). */
namespace text = gate::text;

/** The sidechain source's segment labels. */
extern const juce::StringArray kScSourceChoices;

/** Where the control strip puts its parts (local pixels). Knobs in strip order: Threshold, Ratio,
    Range, Knee, Attack, Hold, Release, Lookahead. */
struct ControlStripLayout
{
    juce::Rectangle<int> levelCaption, timeCaption, sidechainCaption, sidechainSwitch;
    std::array<juce::Rectangle<int>, 8> knobCaptions, knobs;

    bool operator== (const ControlStripLayout&) const = default;
};

/** The strip's layout at `width` × `height`: the "Sidechain" column (118 px) at the right, the
    "Level" group (55 % of the rest; its Threshold column 40 % of that, then Ratio, Range and Knee
    cells) and the "Time" group (four cells) at the left. No size is negative. */
ControlStripLayout layoutControlStrip (int width, int height);

/** The Gate editor's bottom band: the Level knobs (threshold, ratio, range, knee), the Time knobs
    (attack, hold, release, lookahead) and the sidechain-source switch, each bound to the
    processor's parameter object. At 20 Hz on the editor's RefreshClock it shows the detector level
    on the threshold knob's arc (on the threshold's own scale; 0 while the processing display is
    off) and repaints that knob only when the level moved. Message thread only. */
class ControlStrip : public qb::ui::KnobStrip
{
public:
    static constexpr int kRefreshHz = 20;

    enum Knob
    {
        threshold,
        ratio,
        range,
        knee,
        attack,
        hold,
        release,
        lookahead,
        numKnobs
    };

    /** Caption indices after the eight knob captions. */
    enum Caption
    {
        levelCaption = numKnobs,
        timeCaption,
        sidechainCaption,
        numCaptions
    };

    /** Binds every control and starts the 20 Hz refresh. `processor`, `theme` and `clock` must
        outlive the strip. */
    ControlStrip (GateProcessor& processor, const qb::ui::Theme& theme, qb::ui::RefreshClock& clock);
    ~ControlStrip() override;

    /** One tick: the detector level on the threshold knob. */
    void refreshTick (double nowMs) override;

    qb::ui::SuiteSlider& knob (Knob k) noexcept { return knobs[static_cast<size_t> (k)]; }
    qb::ui::ParameterSliderAttachment* attachment (Knob k) const noexcept
    {
        return attachments[static_cast<size_t> (k)].get();
    }
    qb::ui::SegmentedChoiceControl* sidechainSwitch() const noexcept { return sidechain.get(); }
    qb::ui::CaptionLabel& caption (int i) noexcept { return captions[static_cast<size_t> (i)]; }

    void resized() override;

private:
    void applyThemeColours() override;
    SliderAttachments sliderAttachments() noexcept override { return attachments; }

    GateProcessor& processor;
    std::array<qb::ui::SuiteSlider, numKnobs> knobs;
    std::array<qb::ui::CaptionLabel, numCaptions> captions;
    std::unique_ptr<qb::ui::SegmentedChoiceControl> sidechain;
    std::array<std::unique_ptr<qb::ui::ParameterSliderAttachment>, numKnobs> attachments;
};

} // namespace gate::ui
