#pragma once

#include "foundation/processing/LookaheadDynamicsProcessor.h"
#include "modules/gate/GateEngine.h"
#include "modules/gate/LevelFifo.h"
#include "modules/gate/RawParams.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

namespace gate
{
/** The Gate module's audio processor as the rack runs it: main bus mono or stereo, optional
    stereo sidechain input, built on the rack's parameter source for one instance (never saves
    state of its own, registers nowhere, never auditions). Latency, meters, gain reduction and
    parameter access as every lookahead dynamics kind has them (LookaheadDynamicsProcessor).

    Threads: construction and the parameter/A/B operations on the message thread; prepareToPlay
    on the thread that changes the rack, never while processing; processBlock on the audio
    thread (lock- and allocation-free). Published values are relaxed atomics read by the views. */
class GateProcessor final : public qb::processing::LookaheadDynamicsProcessor
{
public:
    /** Verifies `source` against the Gate layout; throws std::invalid_argument with
        "Unsupported native Gate parameter", "Incomplete external Gate parameter source" or
        "Incompatible external Gate parameter source" (also for a null source). */
    explicit GateProcessor (qb::parameters::ExternalParameterSource* source);
    ~GateProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }

    //==============================================================================
    /** Published for the views once per block (relaxed; neighbouring blocks may mix). */
    std::atomic<float> detectorDb{-200.0f}; ///< detector level at the end of the last block, dBFS
    std::atomic<int> blockCounter{0};       ///< advanced once per processBlock call
    analysis::LevelFifo levelFifo;          ///< lane A detector level, lane B level minus reduction

    //==============================================================================
    const juce::String getName() const override { return "Gate"; }

private:
    dsp::GateEngine engine;
    RawParams raw;

    std::vector<float> levelLane, openLevelLane;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GateProcessor)
};
} // namespace gate
