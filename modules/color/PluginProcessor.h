#pragma once

#include "foundation/parameters/AbState.h"
#include "foundation/parameters/ExternalParameterSource.h"
#include "foundation/parameters/SharedLayout.h"
#include "modules/color/ColorEngine.h"
#include "modules/color/RawParams.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

namespace qb::color
{
/** The Color module's audio processor, built on a parameter source (the rack's bank source).

    It verifies the source once at construction, keeps sixteen lock-free raw readers into it and
    per block turns them into one Parameters record for the engine. It chooses the oversampling
    factor from the host rate (x8 up to 80 kHz, x4 up to 160 kHz, x2 up to 192 kHz; outside
    32..192 kHz the module is transparent with latency 0) and reports the engine's latency.

    Threads: construction and prepareToPlay on the thread that builds the rack's plan;
    processBlock on the audio thread (no lock, no allocation); the state operations and the view
    state on the message thread. */
class PluginProcessor final : public juce::AudioProcessor
{
public:
    /** Throws std::invalid_argument "Unsupported native Color parameter" or "Incompatible
        external Color parameter source" when the source does not match the layout. */
    explicit PluginProcessor (qb::parameters::ExternalParameterSource* source);
    ~PluginProcessor() override;

    /** The oversampling factor for a host rate; 0 when the rate is not supported. */
    static int oversamplingFactorFor (double sampleRate) noexcept;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.5; }

    /** The module's values as a "ColorParameters" tree, or an invalid tree when the source's
        values cannot be represented. Message thread. */
    juce::ValueTree copyParameterState();

    /** Applies a "ColorParameters" tree through the source; false (and nothing changed) when the
        tree or the source refuses. Message thread. */
    bool restoreParameterState (const juce::ValueTree& tree);

    /** The "bypass" parameter of the source. */
    juce::AudioProcessorParameter* getBypassParameter() const override;

    const ColorEngine& colorEngine() const noexcept { return engine; }
    /** The engine for its display viewers (ColorEngine::addDisplayViewer). */
    ColorEngine& colorEngine() noexcept { return engine; }

    /** The rate and block size of the last prepareToPlay (0 before the first), published for the
        editor's staleness rule: the rack prepares on another thread, and JUCE's own fields are
        plain members. Any thread. */
    double preparedSampleRate() const noexcept { return publishedRate.load (std::memory_order_acquire); }
    int preparedBlockSize() const noexcept { return publishedBlockSize.load (std::memory_order_acquire); }
    qb::parameters::ExternalParameterSource* parameterSource() const noexcept { return source; }

    // Plumbing the rack never uses.
    const juce::String getName() const override { return "Color"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    /** The kind's layout, shared read-only by every processor of the process: the source
        holds the values, so the processor owns no parameter objects of its own. */
    std::shared_ptr<const qb::parameters::SharedLayout> parameterLayout;

private:
    ColorEngine engine;

public:
    // Editor view state (message thread only; the processor never reads it).
    qb::parameters::AbState abState;
    std::atomic<int> stateLoadFailed{0};
    std::atomic<int> theme{1};
    std::atomic<int> size{1};
    std::atomic<int> motion{0};
    std::atomic<int> editorWidth{0};
    std::atomic<int> editorHeight{0};
    std::atomic<int> tooltipsEnabled{1};

private:
    qb::parameters::ExternalParameterSource* source = nullptr;
    std::array<qb::parameters::RawParameterRead, 16> rawReads{};
    int preparedChannels = 0;
    std::atomic<double> publishedRate{0.0};
    std::atomic<int> publishedBlockSize{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};

} // namespace qb::color
