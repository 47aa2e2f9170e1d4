#pragma once

#include "foundation/parameters/RawParameterRead.h"
#include "foundation/ui/CaptionLabel.h"
#include "foundation/ui/DropDownBox.h"
#include "foundation/ui/KnobPanel.h"
#include "foundation/ui/ParameterSliderAttachment.h"
#include "foundation/ui/RefreshClock.h"
#include "foundation/ui/SuiteButtons.h"
#include "foundation/ui/SuiteSlider.h"
#include "foundation/ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qb::limit
{
class QuillbrookLimitAudioProcessor;
}

namespace qb::limit::ui
{
/** The Limit editor's column of secondary controls: the Release knob with its readout and the
    "Auto" pill, the Style box, and the Stereo Link slider with its readout, each bound to the
    processor's parameter object (qb::ui::bindSlider, bindToggle, bindChoice). None of them acts
    on the right button, which the editor keeps for its delta solo.

    At 30 Hz on the editor's RefreshClock the release readout follows the knob and shows
    "AUTO · " before the time while automatic release is on; a tick that changes nothing sets no
    text and repaints nothing. The controls' colours follow the theme on every look-and-feel
    change. It paints nothing itself (the editor paints the background).

    Message thread only. */
class ControlCluster : public qb::ui::KnobPanel, public qb::ui::RefreshClock::Client
{
public:
    static constexpr int kRefreshHz = 30;
    static constexpr int kWidth = 166;

    /** The readout's prefix while automatic release is on: "AUTO", a middle dot and a blank. */
    static juce::String autoPrefix();

    /** Builds and binds the controls, updates the readout and starts the 30 Hz refresh. `theme` and
        `clock` must outlive the cluster; the processor is used only here and in rebuildAttachments. */
    ControlCluster (QuillbrookLimitAudioProcessor& processor, const qb::ui::Theme& theme,
                    qb::ui::RefreshClock& clock);
    ~ControlCluster() override;

    /** Drops every binding (ending open slider drags first) and binds the controls again. */
    void rebuildAttachments (QuillbrookLimitAudioProcessor& processor);

    /** Ends an open drag on the Release knob or the Stereo Link slider. */
    void interruptGestures();

    /** Shows or hides the Stereo Link caption, slider and readout together; nothing else moves. */
    void setStereoLinkRowVisible (bool visible);

    /** The readout from the knob's value and the automatic-release switch. */
    void updateReleaseReadout();
    void refreshTick (double nowMs) override;

    qb::ui::SuiteSlider& releaseKnob() noexcept { return release; }
    qb::ui::SuiteSlider& stereoLinkSlider() noexcept { return stereoLink; }
    juce::Label& releaseReadout() noexcept { return releaseText; }
    juce::Label& stereoLinkReadout() noexcept { return stereoLinkText; }
    juce::TextButton& autoButton() noexcept { return autoRelease; }
    juce::ComboBox& styleBox() noexcept { return style; }
    qb::ui::CaptionLabel& releaseCaptionLabel() noexcept { return releaseCaption; }
    qb::ui::CaptionLabel& stereoLinkCaptionLabel() noexcept { return stereoLinkCaption; }
    qb::ui::ParameterSliderAttachment* releaseAttachment() const noexcept { return releaseBinding.get(); }
    qb::ui::ParameterSliderAttachment* stereoLinkAttachment() const noexcept
    {
        return stereoLinkBinding.get();
    }

    void paint (juce::Graphics&) override {}
    void resized() override;

private:
    void applyThemeColours() override;

    // A right press anywhere in the editor is the editor's delta solo, never an edit (a
    // SuiteSlider leaves the right button alone).
    qb::ui::SuiteSlider release;
    qb::ui::CaptionLabel releaseCaption{{}, "Release"};
    juce::Label releaseText;
    qb::ui::TextButton autoRelease{"Auto"};
    qb::ui::DropDownBox style;
    qb::ui::CaptionLabel stereoLinkCaption{{}, "Stereo Link"};
    qb::ui::SuiteSlider stereoLink;
    juce::Label stereoLinkText;

    std::unique_ptr<qb::ui::ParameterSliderAttachment> releaseBinding, stereoLinkBinding;
    std::unique_ptr<juce::ParameterAttachment> autoReleaseBinding, styleBinding;
    juce::RangedAudioParameter* releaseParameter = nullptr;
    qb::parameters::RawParameterRead autoReleaseRead;

    /** What the release readout was last made from, so an unchanged tick builds no text. */
    double readoutKnobValue = -1.0;
    int readoutAuto = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlCluster)
};

} // namespace qb::limit::ui
