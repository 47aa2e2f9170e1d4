#pragma once

#include "foundation/processing/LookaheadDynamicsProcessor.h"
#include "modules/deess/DeEssEngine.h"
#include "modules/deess/RawParams.h"
#include "modules/deess/WaveformFifo.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

namespace deess
{
/** The De-Ess module's audio processor as the rack runs it, built on the rack's parameter
    source for one instance (never saves state of its own, registers nowhere). Latency, meters,
    gain reduction and parameter access as every lookahead dynamics kind has them
    (LookaheadDynamicsProcessor).

    Threads: construction and the parameter/A/B operations on the message thread; prepareToPlay
    on the thread that changes the rack, never while processing; processBlock on the audio
    thread (lock- and allocation-free). Published values are relaxed atomics read by the views. */
class DeEssProcessor final : public qb::processing::LookaheadDynamicsProcessor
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
    double getTailLengthSeconds() const override { return 0.0; }

    //==============================================================================
    /** Audition selector: −1 none, 0 the removed signal, 1 the detection band. Any thread. */
    int auditionBand() const noexcept { return engine.auditionBand(); }
    void setAuditionBand (int selector) noexcept { engine.setAuditionBand (selector); }

    //==============================================================================
    /** Published for the views once per block (relaxed; neighbouring blocks may mix). */
    std::atomic<float> detectorDb{-120.0f};                                      ///< detector band level, dB
    std::array<std::atomic<float>, dsp::SibilanceDetector::kNumBins> spectrum{}; ///< slow power spectrum
    std::atomic<bool> spectrumReady{false};
    analysis::WaveformFifo waveformFifo; ///< lane A mono input, lane B reduction in dB

    //==============================================================================
    const juce::String getName() const override { return "De-Ess"; }

private:
    RawParams raw;
    dsp::DeEssEngine engine;

    std::vector<float> monoLane, reductionLane;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeEssProcessor)
};
} // namespace deess
