#pragma once

#include "foundation/dsp/HalfBandOversampler.h"
#include "foundation/dsp/LookaheadDelay.h"
#include "foundation/dsp/SidechainFilter.h"
#include "foundation/processing/BlockLatency.h"
#include "foundation/processing/SourcedModuleProcessor.h"
#include "modules/comp/ColorStage.h"
#include "modules/comp/CompEngine.h"
#include "modules/comp/RawParams.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace qb::comp
{
/** The compressor module's processor. It lives only inside the rack: built on the rack's
    parameter source for one module instance, prepared and processed by the rack, and reached by
    the editor and the rack card through its adapter. It never registers itself and never saves
    its own state.

    Threads: construction, prepareToPlay and the parameter-access operations on the message
    thread (or the thread that changes the rack); processBlock on the audio thread. The
    published meter values are relaxed atomics; the level history is a single-producer ring. */
class QuillbrookCompAudioProcessor : public qb::processing::SourcedModuleProcessor
{
public:
    /** One record per processed block, for the level history view. */
    struct LevelRecord
    {
        float inputDb = -100.0f;
        float outputDb = -100.0f;
        float grDb = 0.0f;
        float detectorDb = -100.0f;
        std::int32_t numSamples = 0;
    };

    static constexpr int kHistorySize = 8192;

    /** Builds the processor on `source` (non-null; not owned, must outlive the processor) and
        checks it against the Comp layout. Throws std::invalid_argument with "Unsupported native
        Comp parameter", "Incomplete external Comp parameter source" or "Incompatible external Comp
        parameter source". The directory flag is accepted for the factory's call shape; the
        processor never registers anywhere. */
    QuillbrookCompAudioProcessor (bool registerInDirectory, qb::parameters::ExternalParameterSource* source);
    ~QuillbrookCompAudioProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }

    /** The latency the blocks play with now (lookahead plus the selected oversampler's), in
        samples: what the rack aligns for and reports. It follows HQ and Lookahead at the next
        block. Lock-free, any thread. */
    int latencyOfBlocks() const noexcept { return blockLatency.latencyOfBlocks(); }

    /** Reports latencyOfBlocks() through setLatencySamples when it changed. Message thread,
        from the rack's 30 Hz refresh (prepareToPlay reports it too); never from processBlock. */
    void refreshExternalLatency() { blockLatency.report (*this); }

    //==============================================================================
    // Published values (written by the audio thread once per block, relaxed).
    std::atomic<bool> auditioning{false}; ///< set by the editor: output processed − dry
    std::atomic<float> inputDb{-100.0f};
    std::atomic<float> outputDb{-100.0f};
    std::atomic<float> grDb{0.0f};
    std::atomic<float> detectorDb{-100.0f};
    std::atomic<float> makeupDb{0.0f};
    std::atomic<float> colorDb{-120.0f};

    /** Records written so far (release); the record of block n is `historyRecord (n)`. */
    std::atomic<std::uint64_t> historyWriteCount{0};
    /** Read position of the single history reader; only that reader changes it. */
    std::uint64_t historyReadCount = 0;
    /** Sample rate of the last preparation, for the history reader. */
    std::atomic<double> historySampleRate{0.0};

    /** The record in slot n mod kHistorySize (read after loading historyWriteCount with acquire). */
    LevelRecord historyRecord (std::uint64_t n) const noexcept;

    //==============================================================================
    const juce::String getName() const override { return "Comp"; }

private:
    /** History slot: fields are atomics so a lagging reader never races the writer. */
    struct HistorySlot
    {
        std::atomic<float> inputDb{-100.0f};
        std::atomic<float> outputDb{-100.0f};
        std::atomic<float> grDb{0.0f};
        std::atomic<float> detectorDb{-100.0f};
        std::atomic<std::int32_t> numSamples{0};
    };

    int lookaheadSamplesFor (float lookaheadMs) const noexcept;
    /** Recomputes the latency from HQ and Lookahead, publishes it and sets both delay lengths.
        Audio thread inside processBlock, or in prepareToPlay. */
    void updateLatency() noexcept;
    float automaticMakeupDb (const dsp::CompParams& params) noexcept;
    void applyGainAndSaturation (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, int hq,
                                 float amount, float character) noexcept;
    void writeHistory (int numSamples) noexcept;

    dsp::CompEngine engine;
    RawParams rawParams;

    std::vector<dsp::ColorStage> colorStages1x, colorStages2x, colorStages4x;
    std::unique_ptr<qb::dsp::HalfBandOversampler> oversampler2x, oversampler4x;
    juce::AudioBuffer<float> gainBuffers, keyBuffers, dryBuffers;

    qb::processing::BlockLatency blockLatency;
    int lastHq = -1;
    int lastLookaheadSamples = -1;
    int lastSaturationPath = -1; // the colour path (0 1x, 1 2x, 2 4x) used by the previous block

    qb::dsp::LookaheadDelay lookaheadDelay;
    qb::dsp::LookaheadDelay dryDelay;
    std::vector<qb::dsp::SidechainFilter> sidechainFilters;

    std::unique_ptr<std::array<HistorySlot, kHistorySize>> levelHistory;

    struct MakeupCache
    {
        bool valid = false;
        float thresholdDb = 0.0f, ratio = 0.0f, kneeDb = 0.0f, rangeDb = 0.0f, makeupDb = 0.0f;
    } makeupCache;

    double sampleRate = 0.0;
    int preparedChannels = 0;
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillbrookCompAudioProcessor)
};

} // namespace qb::comp
