#pragma once

#include "foundation/ui/PeakHold.h"
#include "foundation/ui/RefreshClock.h"
#include "foundation/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace qb::plugin
{
class QuillbrookEqAudioProcessor;
}

namespace qb::ui
{
/** The EQ editor's narrow input/output level display: an "IN" and an "OUT" header, a dB scale
    on the left and one bar per channel for input and output, each with a peak-hold line
    (held 1.5 s, then falling 20 dB/s), on a fixed −60 … 0 dB scale.

    Its 30 Hz turn on the editor's refresh clock reads the processor's peak levels (plain values
    the audio thread writes) while the panel is visible and active; a tick repaints the bars only
    when something drawn changed, through the clock.
    The processing-display property (qb::ui::processingDisplayProperty) set false on an ancestor
    drops the bars to the floor and removes the holds. Message thread only. */
class MeterPanel : public juce::Component, public RefreshClock::Client
{
public:
    using Processor = qb::plugin::QuillbrookEqAudioProcessor;

    /** Scale marks in dB, top first. */
    static constexpr std::array<float, 5> kScaleMarks{0.0f, -6.0f, -12.0f, -24.0f, -48.0f};
    static constexpr float kFloorDb = -60.0f;
    static constexpr float kTopDb = 0.0f;
    static constexpr int kRefreshHz = 30;

    /** The processor, theme and clock must outlive the panel. It starts stopped. */
    MeterPanel (Processor& processor, const Theme& theme, RefreshClock& clock);
    ~MeterPanel() override;

    /** Whether the editor wants live updates; the panel ticks on the clock while active and
        visible. */
    void setActive (bool shouldBeActive);
    bool isActive() const noexcept { return active; }

    /** One refresh at `nowMs` (the clock's milliseconds). Returns true when it repainted. */
    bool tick (double nowMs);
    void refreshTick (double nowMs) override { tick (nowMs); }

    /** Width of the scale column for a panel of this width: 14 below 56 px, else width/4 up to 22. */
    static int scaleWidthFor (int width) noexcept;

    float inputLevelDb (int channel) const noexcept { return inDb[(size_t) (channel & 1)]; }
    float outputLevelDb (int channel) const noexcept { return outDb[(size_t) (channel & 1)]; }
    const meter::PeakHold& inputHold (int channel) const noexcept { return inHold[(size_t) (channel & 1)]; }
    const meter::PeakHold& outputHold (int channel) const noexcept { return outHold[(size_t) (channel & 1)]; }

    juce::Rectangle<int> getHeaderArea() const noexcept { return headerArea; }
    juce::Rectangle<int> getScaleArea() const noexcept { return scaleArea; }
    juce::Rectangle<int> getMeterArea() const noexcept { return meterArea; }
    juce::Rectangle<int> getInArea() const noexcept { return inArea; }
    juce::Rectangle<int> getOutArea() const noexcept { return outArea; }

    void visibilityChanged() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    using Levels = std::array<float, 2>;
    using Holds = std::array<meter::PeakHold, 2>;

    void updateRefresh();
    void paintScale (juce::Graphics& g) const;
    void paintMeterGroup (juce::Graphics& g, juce::Rectangle<int> area, const Levels& levels,
                          const Holds& holds) const;
    /** What the bars show, for deciding whether a tick must repaint. */
    std::array<float, 8> drawnState() const noexcept;

    Processor& processor;
    const Theme& theme;
    bool active = true;
    Levels inDb{kFloorDb, kFloorDb}, outDb{kFloorDb, kFloorDb};
    Holds inHold, outHold;
    SilenceSpan silence;
    int drawnChannels = 0;
    juce::Rectangle<int> headerArea, scaleArea, meterArea, inArea, outArea;
};

} // namespace qb::ui
