#pragma once

#include "foundation/analysis/HeldPeaks.h"
#include "foundation/parameters/ExternalParameterSource.h"
#include "foundation/parameters/SharedLayout.h"
#include "foundation/processing/RackModuleProcessor.h"
#include "modules/deess/DeEssEngine.h"
#include "modules/deess/RawParams.h"
#include "modules/deess/WaveformFifo.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace deess
{
/** The De-Ess module's audio processor as the rack runs it, built on the rack's parameter
    source for one instance (never saves state of its own, registers nowhere).

    Threads: construction and the parameter/A/B operations on the message thread; prepareToPlay
    on the thread that changes the rack, never while processing; processBlock on the audio
    thread (lock- and allocation-free). Published values are relaxed atomics read by the views. */
class DeEssProcessor final : public qb::processing::RackModuleProcessor
{
public:
    /** Verifies `source` against the De-Ess layout; throws std::invalid_argument with
        "Unsupported native DeEss parameter", "Incomplete external DeEss parameter source" or
        "Incompatible external DeEss parameter source" (also for a null source). */
    explicit DeEssProcessor (qb::parameters::ExternalParameterSource* source);
    ~DeEssProcessor() override;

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
    /** Audition selector: −1 none, 0 the removed signal, 1 the detection band. Any thread. */
    int auditionBand() const noexcept { return engine.auditionBand(); }
    void setAuditionBand (int selector) noexcept { engine.setAuditionBand (selector); }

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

    /** The rate of the last prepareToPlay, 0 before the first. Published for the views: the base
        class's rate is a plain double that the preparing thread writes while a view may read it. */
    double preparedSampleRate() const noexcept { return publishedRate.load (std::memory_order_relaxed); }

    //==============================================================================
    /** Published for the views once per block (relaxed; neighbouring blocks may mix). */
    std::atomic<float> grDb{0.0f};          ///< largest reduction of the last block, dB, positive
    std::atomic<float> detectorDb{-120.0f}; ///< detector band level, dB
    std::array<std::atomic<float>, dsp::SibilanceDetector::kNumBins> spectrum{}; ///< slow power spectrum
    std::atomic<bool> spectrumReady{false};
    analysis::WaveformFifo waveformFifo; ///< lane A mono input, lane B reduction in dB

    //==============================================================================
    const juce::String getName() const override { return "De-Ess"; }

private:
    void reportLatency();

    /** The kind's layout, shared read-only by every processor of the process: the source
        holds the values, so the processor owns no parameter objects of its own. */
    std::shared_ptr<const qb::parameters::SharedLayout> parameterLayout;
    qb::parameters::ExternalParameterSource* source = nullptr;
    RawParams raw;
    dsp::DeEssEngine engine;

    double preparedRate = 0.0;
    std::atomic<double> publishedRate{0.0};
    std::atomic<int> meterChannels{0};
    qb::analysis::HeldPeaks inPeaks, outPeaks;
    std::vector<float> monoLane, reductionLane;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeEssProcessor)
};
} // namespace deess
