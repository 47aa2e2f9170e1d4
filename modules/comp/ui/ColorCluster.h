#pragma once

#include "foundation/ui/CaptionLabel.h"
#include "foundation/ui/KnobPanel.h"
#include "foundation/ui/ParameterSliderAttachment.h"
#include "foundation/ui/RefreshClock.h"
#include "foundation/ui/SuiteSlider.h"
#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qb::comp
{
class QuillbrookCompAudioProcessor;
}

namespace qb::comp::ui
{
/** The Comp editor's saturation panel: the "Saturation" knob ("color_amount") and the "Character"
    slider ("color_character", 2nd to 3rd harmonic), over a warm glow whose strength follows how
    much the saturation stage added in the last blocks (the processor's colorDb: −80 dB and below
    nothing, −29 dB and above full), rising with a 0.05 s and falling with a 0.4 s time constant.

    The glow follows at 30 Hz on the editor's RefreshClock and is repainted only when its drawn
    strength changes; it is 0 while the processing display is off. The controls' colours follow
    the theme on every look-and-feel change. Message thread only. */
class ColorCluster : public qb::ui::KnobPanel, public qb::ui::RefreshClock::Client
{
public:
    static constexpr int kRefreshHz = 30;
    static constexpr float kRiseSeconds = 0.05f;
    static constexpr float kFallSeconds = 0.4f;

    /** Binds both controls and starts the 30 Hz refresh; the glow starts at 0. `processor`, `theme`
        and `clock` must outlive the cluster. */
    ColorCluster (QuillbrookCompAudioProcessor& processor, const qb::ui::Theme& theme,
                  qb::ui::RefreshClock& clock);
    ~ColorCluster() override;

    /** Ends an open drag on either slider. */
    void interruptGestures();

    /** The glow's target for a saturation level: clamp ((80 + colorDb) / 51, 0, 1). */
    static float glowTarget (float colorDb) noexcept;

    /** One tick of the glow. */
    void refreshTick (double nowMs) override;
    float glowLevel() const noexcept { return glow; }

    qb::ui::SuiteSlider& amountKnob() noexcept { return amount; }
    qb::ui::SuiteSlider& characterSlider() noexcept { return character; }
    qb::ui::ParameterSliderAttachment* amountAttachment() const noexcept { return amountBinding.get(); }
    qb::ui::ParameterSliderAttachment* characterAttachment() const noexcept { return characterBinding.get(); }
    juce::Label& secondLabel() noexcept { return second; }
    juce::Label& thirdLabel() noexcept { return third; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void applyThemeColours() override;

    QuillbrookCompAudioProcessor& processor;
    qb::ui::SuiteSlider amount, character;
    qb::ui::CaptionLabel amountCaption{{}, "Saturation"}, characterCaption{{}, "Character"};
    juce::Label second{{}, "2nd"}, third{{}, "3rd"};
    std::unique_ptr<qb::ui::ParameterSliderAttachment> amountBinding, characterBinding;
    float glow = 0.0f;
};

} // namespace qb::comp::ui
