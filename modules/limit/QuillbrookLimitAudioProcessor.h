#pragma once

#include "foundation/dsp/HalfBandOversampler.h"
#include "foundation/processing/BlockLatency.h"
#include "foundation/processing/SourcedModuleProcessor.h"
#include "modules/limit/LimitEngine.h"
#include "modules/limit/RawParams.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <vector>

namespace qb::limit
{
/** The limiter module's processor. It lives only inside the rack: built on the rack's parameter
    source for one module instance, prepared and processed by the rack, reached by the editor and
    the rack card through its adapter. Path per block: input trim, one lookahead limiter engine at
    the host rate or inside a 2x/4x oversampler, a hard clamp at the ceiling (oversampled only),
    then optionally delta listening. "link" only gangs threshold and ceiling in the editors.

    Threads: construction, prepareToPlay and parameter access on the message thread; processBlock
    on the audio thread. Meter values are relaxed atomics written once per block. */
class QuillbrookLimitAudioProcessor : public qb::processing::SourcedModuleProcessor
{
public:
    /** Builds the processor on `source` (non-null; not owned, must outlive the processor) and
        checks it against the Limit layout. Throws std::invalid_argument with "Unsupported native
        Limit parameter", "Incomplete external Limit parameter source" or "Incompatible external
        Limit parameter source". The processor never registers anywhere. */
    QuillbrookLimitAudioProcessor (bool registerInDirectory, qb::parameters::ExternalParameterSource* source);
    ~QuillbrookLimitAudioProcessor() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }

    /** The latency the blocks play with now (the style's lookahead plus the selected
        oversampler's), in samples: what the rack aligns for and reports. It follows Style and HQ
        at the next block. Lock-free, any thread. */
    int latencyOfBlocks() const noexcept { return blockLatency.latencyOfBlocks(); }

    /** Reports latencyOfBlocks() through setLatencySamples when it changed. Message thread,
        from the rack's 30 Hz refresh (prepareToPlay reports it too); never from processBlock. */
    void refreshExternalLatency() { blockLatency.report (*this); }

    //==============================================================================
    /** Set by the editor: the output is the latency-aligned trimmed input minus the limited signal. */
    std::atomic<bool> deltaSolo{false};
    std::atomic<float> inputDbL{-100.0f}, inputDbR{-100.0f};
    std::atomic<float> outputDbL{-100.0f}, outputDbR{-100.0f};
    std::atomic<float> grDbL{0.0f}, grDbR{0.0f};
    std::atomic<float> detectorDbL{-200.0f}, detectorDbR{-200.0f};

    //==============================================================================
    const juce::String getName() const override { return "Limit"; }

private:
    /** Style lookahead plus the selected oversampler's latency; publishes it and sets the dry
        delay. Audio thread inside processBlock, or in prepareToPlay. */
    void updateLatency() noexcept;

    RawParams rawParams;
    qb::processing::BlockLatency blockLatency;
    LimitEngine engine1x, engine2x, engine4x;
    std::unique_ptr<qb::dsp::HalfBandOversampler> oversampler2x, oversampler4x;
    std::vector<float*> oversampledChannels;
    int lastHq = -1;
    int lastStyle = -1;
    int lastPath = -1; // the engine (0 1x, 1 2x, 2 4x) that ran in the previous block
    double sampleRate = 0.0;
    // The trimmed input, per channel a row of dryRowLength samples: the last dryLongest samples
    // followed by the current block's; the dry signal is delayed by dryDelaySamples.
    std::vector<float> dryHistory;
    int dryRowLength = 0;
    int dryLongest = 1;
    int dryDelaySamples = 0;
    float* dryRow (int channel) noexcept
    {
        return dryHistory.data() + (size_t) channel * (size_t) dryRowLength;
    }
    float inputGain = 1.0f;
    int preparedChannels = 0;
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillbrookLimitAudioProcessor)
};

} // namespace qb::limit
