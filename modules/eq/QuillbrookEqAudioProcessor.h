#pragma once

#include "foundation/processing/SourcedModuleProcessor.h"
#include "modules/eq/UiState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace qb::analysis
{
class AnalysisEngine;
}

namespace qb::plugin
{
/** The EQ module's audio processor: 24 parametric and dynamic bands, delta and band-solo listening,
    global bypass with a 25 ms crossfade, spectrum-weighted auto gain, input and output meters, and
    the captures that feed the spectrum analyzer. It reads every parameter through the external
    parameter source it is built on (the rack's), verified at construction.

    Threads: processBlock on the audio thread (no lock, no allocation); prepareToPlay and
    releaseResources on the thread the rack prepares on, never during processBlock; everything
    else, including the 66 ms auto-gain timer, on the message thread. A preparation waits out an
    auto-gain tick under way and runs none meanwhile, and leaves the analyzer's rebuild to the
    message thread (AnalysisEngine). Latency 0, tail 0. */
class QuillbrookEqAudioProcessor : public qb::processing::SourcedModuleProcessor
{
public:
    /** Builds the processor on `source`, which must outlive it. Throws std::invalid_argument
        "Incompatible external EQ parameter source" when the source lacks a parameter or reader,
        returns one object for two identifiers or differs in any trait from the EQ's layout.
        The instance is never registered anywhere (`registerInstance` must be false). */
    QuillbrookEqAudioProcessor (bool registerInstance, qb::parameters::ExternalParameterSource* source);
    ~QuillbrookEqAudioProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    const juce::String getName() const override { return "EQ"; }

    //==============================================================================
    // Listening (message thread; the audio thread picks the values up at its next block).

    /** Band heard alone as the difference it makes; −1 (or any value outside 0 … 23) for none. */
    void setAuditionBand (int band);
    int auditionBand() const;
    void setGlobalDelta (bool on);
    bool globalDelta() const;
    /** Band heard through its solo band-pass; −1 for none. */
    void setBandSoloSlot (int slot);
    int bandSoloSlot() const;

    //==============================================================================
    // Parameters and analysis for the adapter and the editors (message thread); parameter
    // access and A/B come from SourcedModuleProcessor.

    void flushParameterState();

    qb::analysis::AnalysisEngine& analysis();
    void acquireAnalyzerCapture();
    void releaseAnalyzerCapture();
    juce::Uuid instanceUuid() const { return juce::Uuid::null(); }

    //==============================================================================
    // Meters: plain values written by the audio thread, read on the message thread.

    float meterInPeak (int channel) const;
    float meterOutPeak (int channel) const;
    int meterChannelCount() const;
    float dynOffsetDb (int band) const;
    float dynDetectorDb (int band) const;
    float autoGainAppliedDb() const;

    //==============================================================================
    // Analyzer and display settings, kept in the rack session as the EQ's "UI" tree.

    UiState uiState() const;
    /** Applies `ui`; with `push` also stores it in the parameter source. */
    void setUiState (const UiState& ui, bool push);
    /** Takes over the "UI" tree the source holds, when there is one. */
    void refreshExternalUi();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace qb::plugin
