#pragma once

#include "foundation/parameters/RawParameterRead.h"
#include "foundation/ui/AbCompareStrip.h"
#include "foundation/ui/CaptionLabel.h"
#include "foundation/ui/DropDownBox.h"
#include "foundation/ui/EmbedContext.h"
#include "foundation/ui/EmbeddedEditor.h"
#include "foundation/ui/HeldAudition.h"
#include "foundation/ui/RefreshClock.h"
#include "foundation/ui/SuiteButtons.h"
#include "modules/limit/ui/ControlCluster.h"
#include "modules/limit/ui/FaderColumn.h"
#include "modules/limit/ui/GrMeterView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace qb::limit
{
class QuillbrookLimitAudioProcessor;
}

namespace qb::limit::ui
{
/** Where the Limit editor puts its parts on its 560 × 466 design surface. */
struct DesignLayout
{
    juce::Rectangle<int> abStrip, hqLabel, hqBox, inColumn, thresholdColumn, outColumn, grMeter, cluster,
        linkButton;

    bool operator== (const DesignLayout&) const = default;
};

/** The design surface's parts: A/B strip (8, 2, 146, 20), "HQ" (300, 4, 24, 16), the HQ box
    (326, 2, 92, 20), the In, Threshold and Out columns at x 54, 144 and 234 and the GR meter at
    316 (each 72 × 420 from y 0), the control cluster (390, 0, 166, 420), and the "Link" pill
    centred on x 219 at y 398, 20 high, as wide as its text needs. */
DesignLayout designLayout();

/** The factor the design surface is scaled by in an editor `height` px high: height / 466 (a
    height below 1 counts as 1). */
float designScale (int height) noexcept;

/** Where the help hint goes in a `width` × `height` editor: (0, height − 20, width, 14). */
juce::Rectangle<int> hintArea (int width, int height) noexcept;

/** The help hint: "Right click: delta solo · Double click, <Option> + click or <Cmd> + click: reset
    to default · With Link on, dragging Threshold or Out moves both", naming this platform's keys:
    typed values and resets move the one control only. */
juce::String helpHint();

/** The hint's font for an editor `width` px wide: semi-bold 9.5 px, squeezed horizontally just
    enough that the hint fits on one line 6 px inside both edges (JUCE would cut the words off). */
juce::Font hintFont (int width);

/** The limiter's editor as the rack embeds it: on a 560 × 466 design surface scaled to the
    editor's height, the In (trim), Threshold and Out (ceiling) fader columns with their meters,
    the gain-reduction meter, the control cluster, the "Link" pill under the faders and a header
    with the A/B strip and the oversampling box. Created only by the Limit adapter's
    createEmbeddedEditor.

    One RefreshClock drives the meter feed (the processor's published levels into the columns and
    the GR meter) and the cluster's readout at 30 Hz while the editor is visible; hiding it stops
    both and ends every open fader or slider drag. While "link" is on, a drag on Threshold or Out
    moves both by the same dB.

    The right mouse button held anywhere over the editor plays what the limiter removes (the
    processor's deltaSolo) and frames the editor in the accent colour; a release anywhere over it,
    Escape, hiding or destroying the editor ends it. No control acts on a right press: it changes
    no parameter and no A/B side. While tooltips are on, a one-line help hint
    sits 20 px above the bottom edge.

    Message thread only. */
class LimitEditor : public qb::ui::EmbeddedEditor
{
public:
    static constexpr int kDesignWidth = 560;
    static constexpr int kDesignHeight = 466;
    static constexpr int kRefreshHz = 30;

    /** Builds the editor hidden at 480 × 400, its views stopped, for `processor` (which outlives it)
        with the rack's `context`. */
    LimitEditor (QuillbrookLimitAudioProcessor& processor, const qb::ui::EmbedContext& context);
    ~LimitEditor() override;

    /** Binds the "Link" pill and the oversampling box again (the other controls bind themselves). */
    void rebuildControlAttachments (QuillbrookLimitAudioProcessor& processor);

    /** True: the meter feed and the cluster tick at 30 Hz (already running ones carry on). False:
        both stop, every open fader or slider drag ends, a held delta solo ends and the meters
        empty (shown again, they start from their floor). */
    void setViewsActive (bool active) override;

    /** Whether delta listening is held from this editor. */
    bool isDeltaHeld() const noexcept { return delta.isHeld(); }
    bool tooltipsShown() const noexcept { return chrome.tooltipsEnabled(); }
    /** Whether the 30 Hz meter feed runs. */
    bool isMeterFeedRunning() const noexcept { return feed.isRefreshRunning(); }
    int meterFeedRateHz() const noexcept { return feed.refreshRateHz(); }

    qb::ui::RefreshClock& refreshClock() noexcept { return clock; }
    juce::Component& designSurface() noexcept { return content; }
    FaderColumn& inputColumn() noexcept { return inColumn; }
    FaderColumn& thresholdColumn() noexcept { return thresholdFader; }
    FaderColumn& outputColumn() noexcept { return outColumn; }
    GrMeterView& grMeter() noexcept { return gainReduction; }
    ControlCluster& controlCluster() noexcept { return cluster; }
    qb::ui::AbCompareStrip& abCompareStrip() noexcept { return abStrip; }
    juce::TextButton& linkButton() noexcept { return link; }
    juce::ComboBox& hqBox() noexcept { return hq; }
    qb::ui::CaptionLabel& hqLabel() noexcept { return hqText; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    /** The hint is drawn or removed. */
    void embeddedTooltipsChanged (bool enabled) override;
    /** The meter feed's tick: the processor's published values into the columns and the GR meter. */
    void pumpMeters (double nowMs);
    void endDelta();

    /** Drives pumpMeters from the editor's clock. */
    using MeterFeed = qb::ui::ForwardingClient<LimitEditor, &LimitEditor::pumpMeters>;

    QuillbrookLimitAudioProcessor& limitProcessor;
    qb::ui::RefreshClock clock;
    juce::Component content;
    qb::ui::AbCompareStrip abStrip;
    FaderColumn inColumn, thresholdFader, outColumn;
    GrMeterView gainReduction;
    ControlCluster cluster;
    qb::ui::TextButton link{"Link"};
    std::unique_ptr<juce::ParameterAttachment> linkAttachment;
    qb::ui::HeldAudition delta;
    qb::ui::DropDownBox hq;
    qb::ui::CaptionLabel hqText{{}, "HQ"};
    std::unique_ptr<juce::ParameterAttachment> hqAttachment;
    qb::parameters::RawParameterRead linkRead;
    MeterFeed feed{clock, *this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimitEditor)
};

} // namespace qb::limit::ui
