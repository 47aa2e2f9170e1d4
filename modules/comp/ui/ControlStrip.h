#pragma once

#include "foundation/parameters/RawParameterRead.h"
#include "foundation/ui/CaptionLabel.h"
#include "foundation/ui/DropDownBox.h"
#include "foundation/ui/KnobStrip.h"
#include "foundation/ui/ParameterSliderAttachment.h"
#include "foundation/ui/RefreshClock.h"
#include "foundation/ui/SuiteButtons.h"
#include "foundation/ui/SuiteSlider.h"
#include "foundation/ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace qb::comp
{
class QuillbrookCompAudioProcessor;
}

namespace qb::comp::ui
{
/** The Comp editor's row of main controls: Threshold, Ratio, Attack, Release, Knee, Makeup, Mix and
    Lookahead knobs, an "Auto" pill under Release and under Makeup, and the Style selector, each
    bound to the processor's parameter object.

    At 30 Hz on the editor's RefreshClock it disables the Release knob while automatic release is
    on (and Makeup while automatic makeup is on), and shows the compressor's detector level on the
    Threshold knob's arc ("detectionLevelNorm"; 0 while the processing display is off). A tick
    repaints the Threshold knob only when that level moved and a knob only when its enablement
    changed. The controls' colours follow the theme on every look-and-feel change.

    Message thread only. */
class ControlStrip : public qb::ui::KnobStrip
{
public:
    static constexpr int kRefreshHz = 30;

    /** The knobs, left to right. */
    enum Knob
    {
        threshold,
        ratio,
        attack,
        release,
        knee,
        makeup,
        mix,
        lookahead,
        numKnobs
    };

    /** Binds every control; runs one tick at once and starts its 30 Hz refresh. `processor`,
        `theme` and `clock` must outlive the strip. */
    ControlStrip (QuillbrookCompAudioProcessor& processor, const qb::ui::Theme& theme,
                  qb::ui::RefreshClock& clock);
    ~ControlStrip() override;

    /** Drops every attachment (ending open gestures first) and binds the controls again. */
    void rebuildAttachments (QuillbrookCompAudioProcessor& processor);

    /** One tick: knob enablement from the automatic switches, the detector level on Threshold. */
    void refreshTick (double nowMs) override;

    qb::ui::SuiteSlider& knob (Knob k) noexcept { return knobs[static_cast<size_t> (k)]; }
    qb::ui::ParameterSliderAttachment* knobAttachment (Knob k) const noexcept
    {
        return knobAttachments[static_cast<size_t> (k)].get();
    }
    juce::TextButton& releaseAutoButton() noexcept { return releaseAuto; }
    juce::TextButton& makeupAutoButton() noexcept { return makeupAuto; }
    juce::ComboBox& styleBox() noexcept { return style; }
    /** Caption i: the eight knobs', then "Style". */
    qb::ui::CaptionLabel& caption (int i) noexcept { return captions[static_cast<size_t> (i)]; }

    void resized() override;

private:
    void applyThemeColours() override;
    SliderAttachments sliderAttachments() noexcept override { return knobAttachments; }

    QuillbrookCompAudioProcessor& processor;
    std::array<qb::ui::SuiteSlider, numKnobs> knobs;
    std::array<qb::ui::CaptionLabel, numKnobs + 1> captions;
    qb::ui::TextButton releaseAuto{"Auto"}, makeupAuto{"Auto"};
    qb::ui::DropDownBox style;
    std::array<std::unique_ptr<qb::ui::ParameterSliderAttachment>, numKnobs> knobAttachments;
    std::unique_ptr<juce::ButtonParameterAttachment> releaseAutoAttachment, makeupAutoAttachment;
    std::unique_ptr<juce::ComboBoxParameterAttachment> styleAttachment;
    qb::parameters::RawParameterRead releaseAutoRead, makeupAutoRead;
};

} // namespace qb::comp::ui
