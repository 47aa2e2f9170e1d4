#pragma once

#include "rack/engine/HostTempoHold.h"
#include "rack/engine/ModuleInstance.h"
#include "rack/engine/ModuleStage.h"
#include "rack/engine/SessionEditNotice.h"
#include "rack/engine/runtime/Frame.h"
#include "rack/engine/runtime/ParameterAuthority.h"
#include "rack/engine/schema/SessionLabels.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace qb::rack
{
/** The plug-in processor: owns the parameter authority (session, 4177 host parameters,
    published frames), turns every published frame into an audio plan, plays that plan block by
    block with power glides, latency alignment and faded chain switches, and offers the chain
    edits, chain-preset marks and rack A/B that the rack editor uses.

    Threads: processBlock on the audio thread (no lock, no allocation); the chain operations
    on the message thread; prepare/release/state on whatever thread the host uses. */
class RackV3Processor : private runtime::ParameterAuthority, public juce::AudioProcessor, private juce::Timer
{
public:
    using Instance = ModuleInstance;
    using Identity = schema::Identity;
    class AudioPlan;

    /** Which chain preset the snapshot refers to. */
    struct ChainPresetMark
    {
        juce::String name;
        bool isFactory = false;
        juce::String id;
    };

    /** The chain and values a chain preset produced, to tell whether the rack was edited since. */
    struct ChainSnapshot
    {
        ChainPresetMark mark;
        std::vector<Identity> live;
        std::array<std::uint32_t, schema::kScalarCount> scalarBits{};
    };

    /** Keeps a module alive (by pinning the frame whose plan holds it) while an editor shows it.
        Movable, not copyable; empty when the module was not in the published plan. */
    class EditorLease
    {
    public:
        EditorLease() = default;
        EditorLease (Domain::Pin pin, Module* m) noexcept
            : frame (std::move (pin))
            , module (m)
        {
        }
        EditorLease (EditorLease&&) noexcept = default;
        EditorLease& operator= (EditorLease&&) noexcept = default;

        Module* get() const noexcept { return module; }
        explicit operator bool() const noexcept { return module != nullptr; }

    private:
        Domain::Pin frame;
        Module* module = nullptr;
    };

    //==============================================================================
    /** Registers the rack in the instance directory (any thread). Throws std::runtime_error
        "Cannot create Rozu modules" when the first chain cannot be built. */
    RackV3Processor();
    ~RackV3Processor() override;

    //==============================================================================
    const juce::String getName() const override { return "QB Rozu"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }
    /** A new rack window (qb::rack::ui::RackV3Editor) for this rack; the host owns it. Defined
        with the editor (rack/editor/), so the engine itself never includes editor headers. */
    juce::AudioProcessorEditor* createEditor() override;
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    /** "Rozu: Bypass"; none when loaded as LV2, where the host's enabled port calls
        processBlockBypassed. */
    juce::AudioProcessorParameter* getBypassParameter() const override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;
    /** Prepares every module for chunks of at most kMaxChunk samples, however long the blocks
        the host announces: a longer block plays as several chunks. */
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    /** The host's own bypass: the same path as the rack bypass (latency-aligned dry). */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void updateTrackProperties (const TrackProperties& properties) override;

    //==============================================================================
    // Chain editing, message thread (RackChainEditing.cpp). Revision-checked forms refuse a
    // request made from a view older than revision().

    std::vector<Identity> liveOrder() const;
    std::vector<Identity> parkedModules() const;
    Identity focusedIdentity() const;
    bool powered (Identity identity) const;
    std::uint64_t revision() const;

    bool addModule (schema::ModuleType type, std::uint64_t revision);
    bool addModule (schema::ModuleType type);
    bool removeModule (Identity identity);
    bool restoreModule (Identity identity, std::uint64_t revision);
    bool restoreModule (Identity identity);
    bool reorderModules (const std::vector<Identity>& order, std::uint64_t revision);
    bool focusModule (Identity identity);

    bool captureChainPreset (schema::SessionState& out, std::uint64_t revision) const;
    bool captureChainPreset (schema::SessionState& out) const;
    bool recallChainPreset (const schema::SessionState& state, std::uint64_t revision);
    bool recallChainPreset (const schema::SessionState& state);
    void markChainPreset (const ChainPresetMark& mark);
    void markChainPreset (const ChainPresetMark& mark, const schema::SessionState& state);
    bool currentChainPresetEdited() const;
    std::optional<ChainPresetMark> chainPresetMark() const;
    /** Forgets the chain preset mark (the marked preset was deleted); the chain row then reads
        "Chain presets" without a dot. */
    void clearChainPresetMark();

    bool toggleRackAB();
    bool copyRackAbToOther();

    EditorLease acquireEditorModule (Identity identity) const;

    //==============================================================================
    // Readers for the rack editor, message thread (any thread for commitCount).

    /** Frames the parameter authority has committed so far (every chain edit, load, preset
        recall and rack A/B switch commits one; focus changes do not). Read without a lock. */
    std::uint64_t commitCount() const noexcept { return ParameterAuthority::commitCount.load(); }

    /** The host parameter of a host identifier ("rack.bypass", "rack.power.comp.2",
        "eq.b00_freq"), or null when there is none. */
    using runtime::ParameterAuthority::parameter;

    /** The 4177 rows behind the host parameters, in host parameter order. */
    const schema::DescriptorTable& descriptorTable() const noexcept { return descriptors; }

    /** Side A is the current rack A/B side. Read without a lock by the editor. */
    std::atomic<bool> rackAbSideA{true};

    /** The longest chunk the modules are prepared for and play at once. A module's buffers
        grow with it (oversampling, look-ahead, dry copies: about half a kilobyte per sample of
        chunk for a full rack), so a host announcing a million-sample block (Audacity does,
        VST3 hosts announce 8192 and more for offline work) costs no more than this. */
    static constexpr int kMaxChunk = 2048;

    /** Blocks of at least one sample the host has given the rack so far (processBlock and
        processBlockBypassed calls). Any thread, lock-free: the editors' refresh clocks watch it
        to tell a host that stopped calling the plug-in, or calls it with empty blocks only (a
        stopped transport), from one that plays silence. */
    std::uint64_t blockCount() const noexcept { return blocksGiven.load (std::memory_order_relaxed); }

    /** The rate of the last preparation and the latency last reported (samples), for the rack
        window. Any thread, without a lock: a host may prepare on a thread of its own while the
        window reads them, and JUCE's getSampleRate and getLatencySamples read plain fields that
        the preparation writes. */
    double displayedSampleRate() const noexcept { return shownRate.load (std::memory_order_relaxed); }
    int displayedLatencySamples() const noexcept { return shownLatency.load (std::memory_order_relaxed); }

    /** The rack's id in the instance directory. */
    juce::Uuid getInstanceId() const { return instanceId; }

    /** How long a destructor on a thread other than the message thread waits (ms) for the
        message thread to finish what it may be doing with this rack. The rack leaves the
        directory before the wait, so a wait that runs out only loses that courtesy. Tests
        shorten it. */
    static inline std::atomic<int> messageThreadWaitMs{5000};

    /** Engine tests only: when set, gives the factory for a module type in place of the kind's
        own (null: the kind's own). Set before constructing a processor. */
    using FactoryChooser = ModuleInstance::Factory (*) (schema::ModuleType);
    static inline std::atomic<FactoryChooser> factoryChooserForTests{nullptr};

    /** The instance's rack window as its user left it (the size chosen, without the instance
        panel, and whether the panel is open): saved with the session and given back by a load
        that carries it; nothing while no window of this instance has opened and no load gave
        one. The window asks for it as it opens; without it, the window opens as the user's
        preference file says. Any thread, without a lock. */
    std::optional<schema::SessionLabels::Window> windowChoice() const noexcept;
    /** The rack window's user chose `window` (a size, the panel): kept for the next save.
        Nothing for a size outside the rack's limits. A choice that replaces another is an edit
        of the session, told to the host (tellHostOfEdit); the first, what a window first
        showed with, is not. Any thread but the audio thread. */
    void setWindowChoice (const schema::SessionLabels::Window& window);

    /** An edit of what the session saves that changes no parameter and commits no frame (a
        rename in the instance panel, a window choice, a chain preset mark): an LV2 host is told
        as of any edit in the window, a VST3 host that its session needs saving. Any thread but
        the audio thread. */
    void tellHostOfEdit();

    /** The current published session (any thread but the audio thread; may throw). */
    schema::SessionState sessionSnapshot() const { return snapshot(); }

private:
    friend class AudioPlan;

    /** Where a change of the audible chain stands (audio thread): the rack output fades to the
        latency-aligned dry signal, the new plan is pinned and runs unheard until its latency has
        passed, then the output fades back in. While steady, a frame with the same audible chain
        and rack bypass is taken at once. */
    enum class ChainSwitch
    {
        Steady,    // playing the pinned frame
        FadingOut, // rack output gliding to dry before the new plan is pinned
        Flushing,  // new plan pinned; still dry until `flushRemaining` samples have passed
        FadingIn   // rack output gliding back to wet
    };

    /** A never-prepared module claimed for preparation where it is, at a preparation that
        otherwise builds every module anew (see stage); the claim ends with this object, however
        the plan build ends. Under the authority's mutex. */
    class InPlacePreparation
    {
    public:
        InPlacePreparation() = default;
        ~InPlacePreparation();
        InPlacePreparation (const InPlacePreparation&) = delete;
        InPlacePreparation& operator= (const InPlacePreparation&) = delete;

        /** True, and `candidate` marked as being prepared, when it was never prepared nor shown
            in an editor and its bank's values and UI state in `frame` are those it was built
            with. */
        bool claim (Instance& candidate, const Frame& frame, Identity identity, const RackV3Processor& rack);
        explicit operator bool() const noexcept { return instance != nullptr; }

    private:
        Instance* instance = nullptr;
    };

    static BusesProperties busesFor();
    void stage (Frame& frame);
    /** A new instance for a live module of the frame being staged (records its UI revision as
        delivered). Allocates; under the authority's mutex. */
    std::shared_ptr<Instance> createInstance (Frame& frame, Identity identity,
                                              const std::shared_ptr<BankSource>& bankSource);
    /** Sets a new instance's buses to the rack's and prepares it at the rack's rate and block.
        Throws std::runtime_error when the module refuses the layout. */
    void prepareInstance (Instance& instance, bool powered);
    /** The frame's scalar of a host identifier, or null when there is none. */
    runtime::ScalarValue* scalarOf (const Frame& frame, const juce::String& hostId) const;
    void reportLatency();
    double refreshTailFromPublishedState() const;
    void timerCallback() override;
    void processChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int start, int n,
                       bool bypassed) noexcept;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool hostBypassed) noexcept;
    void evaluateSwitch (Domain::Pin& latest, int n, bool hostBypassed) noexcept;
    /** Under LV2 only: notifies every parameter's listeners of its current value. Never on the
        audio thread (takes the processor's listener lock). */
    void announceValuesToLv2Host();
    /** What the user named (the instance's name in the directory, the chain preset mark) for a
        save of `saved`. */
    schema::SessionLabels labelsFor (const schema::SessionState& saved) const;
    /** Keeps `window` as setWindowChoice does, without telling the host; true when it replaced
        another choice. */
    bool keepWindowChoice (const schema::SessionLabels::Window& window);
    /** Takes the names a loaded session carried: the instance's name (empty clears it), the
        chain preset mark (none clears it) and the window, where the session had one readable. */
    void applyLabels (const schema::SessionLabels& labels);
    std::optional<ChainSnapshot> chainPresetSnapshotCopy() const;
    void setChainPresetSnapshot (std::optional<ChainSnapshot> snapshot);

    //==============================================================================
    juce::Uuid instanceId;
    double sampleRate = 0.0;
    int blockSize = 0; // the chunk the modules are prepared for (at most kMaxChunk)
    int numChannels = 2;
    bool sidechainEnabled = false;
    bool prepared = false;
    bool freshInstances = false;
    Domain::Pin playingFrame;
    ModuleStage rackStage;
    HostTempoHold hostTempo; // the play head the modules read (audio thread)
    juce::AudioBuffer<float> sidechainScratch;
    ChainSwitch switchState = ChainSwitch::Steady;
    int flushRemaining = 0;
    /** Whether a block has played since the last preparation (audio thread; reset while
        preparing). Until then nothing was heard to fade from. */
    bool playedSincePrepare = false;
    std::atomic<std::uint64_t> focusChanges{0};
    std::atomic<std::uint64_t> blocksGiven{0}; // written by the audio thread only
    std::atomic<double> shownRate{0.0};        // see displayedSampleRate
    std::atomic<int> shownLatency{0};
    std::optional<schema::SessionState> rackSlotA, rackSlotB;
    /** Guards chainPresetSnapshot, which the editor reads on the message thread while a host
        saves or loads on its own thread; held only to copy or assign it. */
    mutable std::mutex chainPresetLock;
    std::optional<ChainSnapshot> chainPresetSnapshot;
    /** windowChoice packed into one word (0: none): bit 32 set when there is one, bit 33 the
        panel, the width and the height in 16 bits each below. */
    std::atomic<std::uint64_t> windowWord{0};
    /** Made once every host parameter is registered; gone before the parameters are. */
    std::unique_ptr<SessionEditNotice> editNotice;
};

} // namespace qb::rack
