#pragma once

#include "foundation/analysis/HeldPeaks.h"
#include "foundation/parameters/ExternalParameterSource.h"
#include "foundation/parameters/SharedLayout.h"
#include "foundation/processing/RackModuleProcessor.h"
#include "modules/gate/GateEngine.h"
#include "modules/gate/LevelFifo.h"
#include "modules/gate/RawParams.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace gate
{
/** The Gate module's audio processor as the rack runs it: main bus mono or stereo, optional
    stereo sidechain input, built on the rack's parameter source for one instance (never saves
    state of its own, registers nowhere, never auditions).

    Threads: construction and the parameter/A/B operations on the message thread; prepareToPlay
    on the thread that changes the rack, never while processing; processBlock on the audio
    thread (lock- and allocation-free). Published values are relaxed atomics read by the views. */
class GateProcessor final : public qb::processing::RackModuleProcessor
{
public:
    /** Verifies `source` against the Gate layout; throws std::invalid_argument with
        "Unsupported native Gate parameter", "Incomplete external Gate parameter source" or
        "Incompatible external Gate parameter source" (also for a null source). */
    explicit GateProcessor (qb::parameters::ExternalParameterSource* source);
    ~GateProcessor() override;

    /** "Input" and "Output" stereo and enabled, "Sidechain" stereo input, disabled by default. */
    static BusesProperties makeBusesProperties();

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;
    double getTailLengthSeconds() const override { return 0.0; }

    /** Re-reports the latency from the current lookahead at the prepared rate (0 before the first
        prepare). Message thread, from the rack's 30 Hz timer. */
    void refreshExternalLatency();

    //==============================================================================
    /** Parameter access for the editor and the adapter (message thread). */
    juce::RangedAudioParameter* parameterForControl (const juce::String& id) const;
    qb::parameters::RawParameterRead rawParameterForControl (const juce::String& id) const;
    juce::UndoManager* parameterUndoManager() const noexcept { return nullptr; }
    void toggleAB();
    void copyAbToOther();
    bool abActiveIsA() const;

    /** Linear peaks held with a 20 dB/s fall; 0 for a channel outside 0 .. meterChannelCount() − 1. */
    float meterInPeak (int channel) const noexcept;
    float meterOutPeak (int channel) const noexcept;
    int meterChannelCount() const noexcept { return meterChannels.load (std::memory_order_relaxed); }

    //==============================================================================
    /** Published for the views once per block (relaxed; neighbouring blocks may mix). */
    std::atomic<float> grDb{0.0f};          ///< largest reduction of the last block, dB, positive
    std::atomic<float> detectorDb{-200.0f}; ///< detector level at the end of the last block, dBFS
    std::atomic<int> blockCounter{0};       ///< advanced once per processBlock call
    analysis::LevelFifo levelFifo;          ///< lane A detector level, lane B level minus reduction

    /** The rate of the last prepare (0 before it), published for the views: the base class's rate
        is a plain double written by the preparing thread. */
    double preparedSampleRate() const noexcept { return publishedRate.load (std::memory_order_relaxed); }

    //==============================================================================
    const juce::String getName() const override { return "Gate"; }

private:
    void reportLatency();

    /** The kind's layout, shared read-only by every processor of the process: the source
        holds the values, so the processor owns no parameter objects of its own. */
    std::shared_ptr<const qb::parameters::SharedLayout> parameterLayout;
    dsp::GateEngine engine;
    RawParams raw;
    qb::parameters::ExternalParameterSource* source = nullptr;

    double preparedRate = 0.0;
    std::atomic<double> publishedRate{0.0};
    qb::analysis::HeldPeaks inPeaks, outPeaks;
    std::atomic<int> meterChannels{0};
    std::vector<float> levelLane, openLevelLane;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GateProcessor)
};
} // namespace gate
