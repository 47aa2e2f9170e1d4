#pragma once

#include "foundation/ui/CaptionLabel.h"
#include "foundation/ui/KnobPanel.h"
#include "foundation/ui/ParameterSliderAttachment.h"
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
/** The Comp editor's advanced drawer, the strip it shows or hides at the bottom: the sidechain
    filters (HP, LP), the external-sidechain and sidechain-listen switches, the gain-reduction
    range, the peak-to-RMS detector blend and the stereo link, each bound to the processor's
    parameter object. A plain view: no refresh, no enablement rules. The controls' colours follow
    the theme on every look-and-feel change. Message thread only. */
class Drawer : public qb::ui::KnobPanel
{
public:
    /** The height the editor gives the drawer while it is open. */
    static constexpr int kHeight = 112;

    /** The five sliders, left to right. */
    enum Control
    {
        highPass,
        lowPass,
        range,
        detector,
        stereoLink,
        numControls
    };

    /** Builds and binds the controls. `processor` and `theme` must outlive the drawer. */
    Drawer (QuillbrookCompAudioProcessor& processor, const qb::ui::Theme& theme);
    ~Drawer() override;

    /** Drops every attachment (ending open gestures first) and binds the controls again. */
    void rebuildAttachments (QuillbrookCompAudioProcessor& processor);

    /** Ends an open drag on any of the five sliders. */
    void interruptGestures();

    qb::ui::SuiteSlider& slider (Control c) noexcept { return sliders[static_cast<size_t> (c)]; }
    qb::ui::ParameterSliderAttachment* attachment (Control c) const noexcept
    {
        return attachments[static_cast<size_t> (c)].get();
    }
    juce::TextButton& externalButton() noexcept { return ext; }
    juce::TextButton& listenButton() noexcept { return listen; }
    juce::Label& peakLabel() noexcept { return peak; }
    juce::Label& rmsLabel() noexcept { return rms; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void applyThemeColours() override;

    QuillbrookCompAudioProcessor& processor;
    qb::ui::CaptionLabel sidechainCaption{{}, "Sidechain"};
    std::array<qb::ui::SuiteSlider, numControls> sliders;
    std::array<qb::ui::CaptionLabel, numControls> captions;
    qb::ui::TextButton ext{"Ext"};
    qb::ui::CaptionLabel listenCaption{{}, "Listen"};
    qb::ui::TextButton listen{"Listen"};
    juce::Label peak{{}, "Peak"}, rms{{}, "RMS"};
    std::array<std::unique_ptr<qb::ui::ParameterSliderAttachment>, numControls> attachments;
    std::unique_ptr<juce::ButtonParameterAttachment> extAttachment, listenAttachment;
};

} // namespace qb::comp::ui
