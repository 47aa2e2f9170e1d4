#pragma once

#include "foundation/dsp/BypassCrossfade.h"
#include "foundation/processing/SourcedModuleProcessor.h"
#include "modules/image/DisplayAntiAlias.h"
#include "modules/image/ImageEngine.h"
#include "modules/image/RawParams.h"
#include "modules/image/ScopeFanOut.h"
#include "modules/image/StereoTap.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace qb::image
{
/** The Image module's audio processor as the rack runs it, on the parameter source of one
    instance: width, mono range and balance through the Image engine, the module's own bypass as
    a 10 ms crossfade to the dry input, and a decimated copy of the output for the stereo-field
    display while a view keeps asking for it.

    Threads: construction and the editor operations on the message thread; prepareToPlay on the
    thread that prepares the rack, never during processing; processBlock on the audio thread
    (no lock, no allocation). Values for the views cross through relaxed atomics and the tap. */
class QuillbrookImageAudioProcessor final : public qb::processing::SourcedModuleProcessor
{
public:
    /** Verifies `source` against the Image layout and throws std::invalid_argument with
        "Unsupported native Image parameter", "Incomplete external Image parameter source" (also
        for a null source) or "Incompatible external Image parameter source". The processor never
        registers in the instance directory; `registerInDirectory` is accepted for the shared
        module constructor form. */
    QuillbrookImageAudioProcessor (bool registerInDirectory, qb::parameters::ExternalParameterSource* source);
    ~QuillbrookImageAudioProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }

    //==============================================================================
    /** The output's left/right correlation, -1..1. Any thread. */
    float correlation() const noexcept { return engine.correlation(); }

    //==============================================================================
    // The display feed. The stereo-field view stamps editorAliveStamp with
    // juce::Time::getMillisecondCounter() whenever it pumps; the audio thread feeds the tap only
    // while the stamp is younger than 500 ms.

    StereoTap<16384> stereoTap;
    ScopeFanOut<32768> scopeFanOut;
    std::atomic<std::uint32_t> editorAliveStamp{0};
    /** The rate of the frames in the tap (the host rate divided by the decimation factor). */
    std::atomic<float> displaySampleRate{48000.0f};

    /** Samples per display frame, 1 or more. */
    int displayDecimationFactor() const noexcept { return displayDecimation; }

    //==============================================================================
    const juce::String getName() const override { return "Image"; }

private:
    static constexpr int kChunk = qb::dsp::BypassCrossfade::kChunk;

    void processCrossfading (float* left, float* right, int numSamples, float bypassTarget) noexcept;
    float balanceFor (const ParamsSnapshot& snapshot, int channels) const noexcept;

    void prepareDisplay (double sampleRate);
    void runDisplayGate (const float* left, const float* right, int numSamples) noexcept;
    void pushDisplay (const float* left, const float* right, int numSamples) noexcept;

    RawParams raw;
    ImageEngine engine;

    int displayDecimation = 1;
    int decimationPhase = 0;
    double displayRate = 48000.0;
    DisplayAntiAlias antiAlias;
    bool displayWasAlive = false;

    std::array<float, kChunk> monoScratch{};
    qb::dsp::BypassCrossfade bypass;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillbrookImageAudioProcessor)
};

} // namespace qb::image
