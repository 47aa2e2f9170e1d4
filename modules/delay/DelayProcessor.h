#pragma once

#include "foundation/parameters/ExternalParameterSource.h"
#include "foundation/parameters/SharedLayout.h"
#include "foundation/processing/HostThreadTimers.h"
#include "modules/delay/DelayAudioPath.h"
#include "modules/delay/DelayPresets.h"
#include "modules/delay/RawValues.h"
#include "modules/delay/UiState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace qbdelay_m3
{
/** One item of the audio thread's telemetry: an input onset, or a 256-sample summary. */
struct TelemetryRecord
{
    static constexpr std::int32_t kSummary = 0, kOnset = 1; // kind
    static constexpr int kSummaryFrames = 256;              // samples per summary window

    std::int64_t position = 0; // sample position the record refers to
    float level = 0.0f;        // input peak, linear
    float strength = 0.0f;     // onset strength for a hit, 0 for a summary
    std::int32_t kind = 0;     // 1 onset hit, 0 summary of 256 samples
    float wetLeft = 0.0f;      // largest ducked wet sample per channel over a summary window
    float wetRight = 0.0f;
    float duckDb = 0.0f; // 20 log10 of the window's smallest duck gain (<= 0)
};

/** The Delay module's audio processor, built on the parameter source the rack makes for each
    Delay instance.

    It reads its 24 parameters through the source's lock-free raw reads, takes the tempo from
    the host's play head, runs the audio path sample by sample with a control update every
    32 samples, and publishes input and output peaks, the ducking gain reduction and a stream
    of telemetry records. It also converts the echo time between milliseconds and note
    divisions when sync or dual switch (so the echo does not jump), keeps the editor's choices
    in the source's "UI" tree, and loads and saves presets.

    Threads: processBlock on the audio thread (no lock, no allocation); construction and
    prepareToPlay on the thread that builds or prepares the rack; the UI state, presets, A/B,
    telemetry reader and commits on the message thread; the tempo-sync watchers on whatever
    thread changed the watched parameter (atomics only). */
class DelayProcessor : public juce::AudioProcessor
{
public:
    /** Throws std::invalid_argument when the source does not carry the Delay's parameters. */
    explicit DelayProcessor (qb::parameters::ExternalParameterSource* source);
    ~DelayProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    const juce::String getName() const override { return "Delay"; }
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

    //==============================================================================
    /** The source's parameter object for a Delay id (null for an unknown id). */
    juce::RangedAudioParameter* parameterForControl (const juce::String& id) const;

    /** The 24 values through the raw reads; any thread, allocation-free. */
    RawValues readRaw() const noexcept;

    /** Ranges, defaults and texts for the codecs: the process's shared Delay layout on a source,
        the processor's own parameter tree without one. Read only. */
    const juce::AudioProcessorValueTreeState& referenceParameters() const noexcept
    {
        return ownParameters != nullptr ? *ownParameters : parameterLayout->state();
    }

    /** The audio path; the editor's Clear reaches its core from the message thread. */
    DelayAudioPath& audioPath() noexcept { return path; }

    /** False after a preparation the core refused (the block then passes through dry). */
    bool isPrepared() const noexcept { return prepared.load (std::memory_order_relaxed); }

    //==============================================================================
    // Published once per block by the audio thread; read on other threads.
    double lastBpm() const noexcept { return publishedBpm.load (std::memory_order_relaxed); }
    /** Whether the tempo in force is the host's: from the first usable tempo the host gives,
        through blocks that bring none; false before that and after an unusable one. */
    bool hostTempoValid() const noexcept { return tempoValid.load (std::memory_order_relaxed); }
    float inputPeak() const noexcept { return publishedInputPeak.load (std::memory_order_relaxed); }
    float outputPeak() const noexcept { return publishedOutputPeak.load (std::memory_order_relaxed); }
    float duckGainReductionDb() const noexcept { return publishedDuckDb.load (std::memory_order_relaxed); }
    std::int64_t clearMark() const noexcept { return clearMarkPosition.load (std::memory_order_acquire); }
    std::int64_t publishedPosition() const noexcept
    {
        return publishedSamples.load (std::memory_order_acquire);
    }
    double publishedTimeMs() const noexcept { return publishedMs.load (std::memory_order_relaxed); }
    double telemetrySampleRate() const noexcept { return telemetryRate.load (std::memory_order_relaxed); }

    //==============================================================================
    // Telemetry reader (message thread only).
    static constexpr int kRingSize = 256;
    static constexpr int kStoreSize = 1024;
    static constexpr int kHistorySize = 16384;

    /** Drains the audio thread's ring into the hit and summary stores and the level history;
        records more than 0.25 s older than the last block are dropped from the stores. */
    void updateTelemetry();

    const std::array<TelemetryRecord, kStoreSize>& hitRing() const noexcept { return hits; }
    std::uint64_t hitCount() const noexcept { return hitTotal; }
    const std::array<TelemetryRecord, kStoreSize>& summaryRing() const noexcept { return summaries; }
    std::uint64_t summaryCount() const noexcept { return summaryTotal; }
    const std::vector<std::int64_t>& levelHistoryPositions() const noexcept { return historyPositions; }
    const std::vector<float>& levelHistoryLevels() const noexcept { return historyLevels; }
    std::uint64_t levelHistoryCount() const noexcept { return historyTotal; }

    //==============================================================================
    // Tempo-sync conversion.
    /** Writes a posted conversion into its target parameter as one host gesture. Message
        thread; the 30 Hz timer calls it, and so do A/B, presets and panel actions first. */
    void commitPendingSyncConversion();

    /** Writes pending conversions into a captured "PARAMETERS" tree (session capture). */
    void applyPendingConversions (juce::ValueTree& parameters) const;

    /** Opens and closes a recall, during which no conversion is made; scopes nest, and the
        outermost end takes the recalled "sync" and "dual" as the new baseline. */
    void beginRecall() noexcept;
    void endRecall() noexcept;

    /** Baselines from the current "sync" and "dual"; drops every pending conversion. */
    void publishSyncBaseline() noexcept;

    //==============================================================================
    // Editor choices kept in the source's "UI" tree.
    bool mixLock() const noexcept { return mixLocked.load(); }
    bool advancedOpen() const noexcept { return advancedIsOpen.load(); }
    bool spaceView() const noexcept { return spaceViewShown.load(); }
    std::int32_t presetIndex() const noexcept { return currentPresetIndex.load(); }
    std::shared_ptr<const UserPreset> userPreset() const noexcept { return currentUserPreset.load(); }

    void setMixLock (bool on);
    void setAdvancedOpen (bool open);
    void setSpaceView (bool space);

    /** Message thread: the rack delivered a new stored "UI" tree; pull it into the fields. */
    void syncUiFromSource();

    //==============================================================================
    // A/B through the source's comparison memory (message thread).
    bool abToggle();
    bool abCopy();
    /** Whether side A is live: the source's comparison memory, read under its mutex (never an
        audio-thread lock). True without a source. */
    bool abActiveIsA() const;

    //==============================================================================
    // Presets (message thread).
    void loadFactoryPreset (int index);
    juce::Result loadUserPresetFrom (const juce::File& file);
    juce::Result saveUserPresetTo (const juce::File& folder, const juce::String& name, bool overwrite);
    juce::String currentPresetName() const;
    RawValues currentPresetReference() const;

    /** Opens a recall scope for its lifetime. */
    class ScopedBulkLoad
    {
    public:
        explicit ScopedBulkLoad (DelayProcessor& p) noexcept
            : owner (p)
        {
            owner.beginRecall();
        }
        ~ScopedBulkLoad() { owner.endRecall(); }
        ScopedBulkLoad (const ScopedBulkLoad&) = delete;
        ScopedBulkLoad& operator= (const ScopedBulkLoad&) = delete;

    private:
        DelayProcessor& owner;
    };

private:
    enum Watched
    {
        watchSync = 0,
        watchTimeMs = 1,
        watchTimeNote = 2,
        watchDual = 3
    };

    class Watch;
    class WatchRegistration;

    struct WriteLog
    {
        std::atomic<std::uint32_t> counter{0};
        std::atomic<std::uint64_t> lastForeign{0};
    };

    void validateSource() const;
    void watchedChanged (Watched which, float normalisedValue) noexcept;
    void syncChanged (bool on) noexcept;
    void dualChanged (bool on) noexcept;
    void timeWritten (Watched which, float normalisedValue) noexcept;
    bool commitOne (juce::RangedAudioParameter& parameter, WriteLog& log, float value, std::uint32_t snapshot,
                    std::uint32_t generation);
    void writeAsCommit (juce::RangedAudioParameter& parameter, float plainValue);
    RawValues overlayPendingConversions (RawValues values) const noexcept;

    void applyUi (const UiState& state);
    void syncUiLocked (bool);
    UiState currentUi() const;
    void storeUi (unsigned mask);
    void applyPresetValues (const RawValues& values, bool alwaysSetRightTime);

    // The pieces of processBlock besides the per-sample loop.
    void readHostTempo() noexcept;
    void recordTelemetry (bool live, float inputPeak, float strength, std::int64_t position) noexcept;
    void publishBlockMeters (float inputPeak, double outputPeak, double smallestDuckGain,
                             int samples) noexcept;

    void pushRecord (const TelemetryRecord& record) noexcept;
    float onsetStep (float inputPeak) noexcept;
    void restartSummaryWindow (std::int64_t start) noexcept;
    void raiseClearMark (std::int64_t position) noexcept;
    void passThrough (juce::AudioBuffer<float>& buffer, int inputs, int outputs, int samples) noexcept;

    static float plainOf (const juce::RangedAudioParameter& parameter);

    //==============================================================================
    qb::parameters::ExternalParameterSource* source = nullptr;
    /** On a source: the kind's layout, shared read-only by the process (the source holds the
        values, so the processor owns no parameter objects). */
    std::shared_ptr<const qb::parameters::SharedLayout> parameterLayout;
    /** Without a source: the values live in the processor's own parameters. */
    std::unique_ptr<juce::AudioProcessorValueTreeState> ownParameters;

    std::array<qb::parameters::RawParameterRead, 24> reads{};
    juce::RangedAudioParameter* bypassParameter = nullptr;
    juce::RangedAudioParameter* syncParameter = nullptr;
    juce::RangedAudioParameter* timeMsParameter = nullptr;
    juce::RangedAudioParameter* timeNoteParameter = nullptr;
    juce::RangedAudioParameter* dualParameter = nullptr;

    // Audio thread.
    DelayAudioPath path;
    double sampleRate = 0.0;
    double bpm = 120.0;
    std::atomic<bool> prepared{false};
    std::atomic<bool> preparedOnce{false};
    static constexpr double kMaxDelaySecondsForProcessor = 6.0;

    std::atomic<double> publishedBpm{120.0};
    std::atomic<bool> tempoValid{false};
    std::atomic<float> publishedInputPeak{0.0f}, publishedOutputPeak{0.0f}, publishedDuckDb{0.0f};

    // Telemetry ring: single producer (audio thread), single consumer (message thread).
    std::array<TelemetryRecord, kRingSize> ring{};
    alignas (64) std::atomic<std::uint32_t> ringWrite{0};
    alignas (64) std::atomic<std::uint32_t> ringRead{0};
    alignas (64) std::int64_t blockPosition = 0;
    std::atomic<std::int64_t> publishedSamples{0};
    std::atomic<double> publishedMs{0.0};
    std::atomic<double> telemetryRate{0.0};
    std::atomic<std::int64_t> clearMarkPosition{0};

    // Onset detector.
    float envelope = 0.0f, releaseCoeff = 0.0f;
    std::int32_t stepLength = 1, holdLength = 0, holdCountdown = 0, stepCounter = 0;
    std::uint32_t ringWrites = 0;
    std::array<float, 8> envelopeHistory{};
    bool armed = true;

    // Summary window.
    std::int64_t windowStart = 0;
    std::int32_t windowCount = 0;
    float windowLevel = 0.0f, windowWetLeft = 0.0f, windowWetRight = 0.0f;
    double windowDuckGain = 1.0;

    // Tempo-sync conversion.
    std::atomic<std::uint64_t> syncWord{0};
    std::atomic<std::uint64_t> dualWord{0};
    std::atomic<bool> dualBaseline{false};
    std::atomic<std::int32_t> recallDepth{0};
    std::atomic<std::uint32_t> recallGeneration{0};
    WriteLog timeMsLog, timeNoteLog;
    std::atomic<const void*> committingThread{nullptr};
    std::atomic<std::uint32_t> selfSequence{0}, selfGeneration{0};

    // Editor choices.
    std::atomic<bool> mixLocked{false}, advancedIsOpen{false}, spaceViewShown{true};
    std::atomic<std::int32_t> currentPresetIndex{0};
    std::atomic<std::shared_ptr<const UserPreset>> currentUserPreset;
    mutable std::mutex uiMutex;

    // Telemetry stores (message thread).
    std::array<TelemetryRecord, kStoreSize> hits{}, summaries{};
    std::uint64_t hitTotal = 0, summaryTotal = 0;
    std::vector<std::int64_t> historyPositions;
    std::vector<float> historyLevels;
    std::uint64_t historyTotal = 0;

    std::unique_ptr<WatchRegistration> watches;
    std::unique_ptr<qb::processing::DetachableTimer> timer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayProcessor)
};

} // namespace qbdelay_m3
