#pragma once

#include "foundation/module/Identity.h"
#include "foundation/parameters/ExternalParameterSource.h"
#include "rack/engine/runtime/GenerationDomain.h"
#include "rack/engine/runtime/ScalarValue.h"
#include "rack/engine/schema/ScalarDescriptor.h"
#include "rack/engine/schema/SessionState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qb::parameters
{
class ExternalParameterSource;
}

namespace qb::rack::runtime
{
/** The single owner of everything the rack knows about parameter values.

    It builds the descriptor table, binds every row to the layout parameter that gives it its
    range, owns one host parameter per row (once registered) and holds the session as a chain of
    immutable frames published through a GenerationDomain: readers (the audio thread, host
    automation, raw reads, saves) never lock; every operation that builds, publishes, edits or
    collects frames holds the recursive `mutex` and counts itself in `busy` (see Hold).

    The rack processor derives from it privately; the nested types live in their own headers
    (Frame.h, HostParameter.h, Metadata.h, BankSource.h, UiParameter.h, ViewDelivery.h,
    UiDelivery.h). */
class ParameterAuthority
{
public:
    class Frame;
    struct BankValues;
    struct UiValue;
    class BankSource;
    class HostParameter;
    class Metadata;
    struct ViewToken;
    class ViewDelivery;
    class UiDelivery;

    static constexpr int kBankCount = schema::kIdentityCount;
    static constexpr int kScalarCount = schema::kScalarCount;
    static constexpr int kBypassIndex = schema::kBypassIndex;

    /** A shared 32-bit integer whose identity (not value) marks a line of bank values or a
        Delay processor's own source. */
    using Token = std::shared_ptr<std::int32_t>;
    using Domain = GenerationDomain<Frame>;
    using Stager = std::function<void (Frame&)>;
    using BankFlags = std::array<bool, kBankCount>;
    using ScalarFlags = std::array<bool, kScalarCount>;
    using ForcedWrites = std::vector<std::pair<ScalarValue*, int>>;

    /** What gives a row its range and where it lives. Unbound: no parameter, bank and slot -1. */
    struct ScalarBinding
    {
        juce::RangedAudioParameter* meta = nullptr;
        schema::Identity identity{};
        int bank = -1;
        int slot = -1;
    };

    /** Called once right after a commit publishes, when `invoke` is set. */
    struct PublicationHook
    {
        void* context = nullptr;
        void (*invoke) (void*) = nullptr;
    };

    //==============================================================================
    /** Builds table, bindings, factory session and the first frame (published, no payload).
        Throws std::logic_error "Rozu schema" / "Rozu factory state" / "Rozu metadata", or
        std::out_of_range for a layout parameter missing from the table. */
    ParameterAuthority();

    /** Shuts down UI delivery, closes the domain and frees every frame. Audio processing must
        have stopped and every pin been released. */
    virtual ~ParameterAuthority();

    ParameterAuthority (const ParameterAuthority&) = delete;
    ParameterAuthority& operator= (const ParameterAuthority&) = delete;

    /** Creates the 4177 host parameters in descriptor order and hands them to the processor,
        which owns them. Once only: a second call throws std::logic_error
        "Rozu parameters already registered". */
    void registerParameters (juce::AudioProcessor& processor);

    /** The host parameter of a host identifier, or null (unknown, or not registered yet). */
    juce::RangedAudioParameter* parameter (const juce::String& hostId) const;

    /** The session of the published frame, captured without locking; an empty version-6
        session when nothing is published. */
    schema::SessionState snapshot() const;

    /** Encodes the published session (the same capture as snapshot) as a "QB_RACK" tree.
        True on success; takes no lock, so host saves never wait for edits. */
    bool save (juce::ValueTree& out) const;

    /** The same, also handing out the session it encoded (`saved` untouched on failure). */
    bool save (juce::ValueTree& out, schema::SessionState& saved) const;

    /** Frees retired frames that no reader can still use. Never on the audio thread. */
    int collect();

    /** Builds a new, unpublished frame from a session. The caller holds `mutex` (except the
        constructor). `reuse` (72 flags) shares banks of `previous`; `refresh` (4177 flags)
        gives single shared scalars fresh cells. Throws on allocation failure. */
    std::unique_ptr<Frame> build (const schema::SessionState& session, const Frame* previous,
                                  const BankFlags* reuse, bool keepBypass, const ScalarFlags* refresh);

    /** Stages and publishes `frame` (see the commit notes in ParameterAuthorityCommit.cpp).
        Caller holds `mutex`. True when published (then `frame` is empty); false when not, and
        the caller still owns the frame. */
    bool commit (std::unique_ptr<Frame>& frame, const Stager& stage, BankSource* origin,
                 const ForcedWrites* forcedWrites, const BankFlags& recalled, PublicationHook hook);

    /** Makes the processor-only source of a new Delay instance and records its token in the
        frame. Caller holds `mutex`; `identity` is live in the frame. */
    std::shared_ptr<BankSource> createProcessorSource (Frame& frame, schema::Identity identity);

    /** Writes what the given source's processor sees into the session (see
        BankSource::projectTimeline). */
    void projectProcessorCapture (const qb::parameters::ExternalParameterSource& source, const Frame& frame,
                                  schema::SessionState& session) const;

    //==============================================================================
    // Session edits (SessionEdits.cpp). Each one captures the published session, edits a copy,
    // builds a frame sharing every bank it does not change and commits it with the given
    // staging function. Never on the audio thread; every one holds `mutex`. A failed edit
    // (bad arguments, failed capture, build or commit, any exception) publishes nothing.

    /** Appends a new, powered-off module of the type with the lowest unreserved ordinal and
        focuses it; none when the chain is full or every ordinal of the type is reserved. */
    std::optional<schema::Identity> add (schema::ModuleType type, const Stager& stage);

    /** Removes a live module from the chain, keeping its values (parked). */
    bool park (schema::Identity identity, const Stager& stage);

    /** Appends a parked module to the chain again, powered off and focused. */
    bool restoreParked (schema::Identity identity, const Stager& stage);

    /** Replaces the chain order by a permutation of it; the focus stays. */
    bool reorder (const std::vector<schema::Identity>& order, const Stager& stage);

    /** Writes the focus into the published frame (no new frame). */
    bool focus (schema::Identity identity);

    /** Host state: a "QB_RACK" tree replaces the session of a fresh rack and merges into any
        rack that was loaded or changed before. The host's own call: not told to it as an edit. */
    bool load (const juce::ValueTree& tree, const Stager& stage);

    /** Applies a session (chain presets, the user's), taking `mutex` itself. */
    bool restore (const schema::SessionState& incoming, schema::LoadMode mode, const Stager& stage,
                  PublicationHook hook);

    /** The same with `mutex` already held by the caller; `userEdit` tells whether the host
        hears of it as an edit of its session (a chain preset recalled) or not (its own load). */
    bool restoreLocked (const schema::SessionState& incoming, schema::LoadMode mode, const Stager& stage,
                        PublicationHook hook, bool userEdit);

    /** Recalls a stored rack A/B side: values and chain, never the rack bypass, the reserved
        ordinals or the user-interface trees. */
    bool recallSide (const schema::SessionState& side, const Stager& stage);

    /** Publishes the current session again so the staging function builds a new plan. The
        rack's own work (a preparation): not told to the host as an edit. */
    bool rebuild (const Stager& stage);

    /** A module's native "PARAMETERS" tree replaces its bank's values (session edits). */
    bool restoreNativeBank (schema::Identity identity, const juce::ValueTree& nativeTree);

    /** The counted changes of a bank's user-interface state; 0 for an invalid identity. */
    std::uint64_t uiRevision (schema::Identity identity) const;

    /** Reloads a Delay's user-interface state on the message thread (UI delivery). */
    void deliverUi (schema::Identity identity);

    /** Clears the delivery owner and waits until no delivery is in flight. Any thread. */
    void shutdownUiDelivery();

    //==============================================================================
    /** RAII hold of `mutex` that counts itself in `busy`; `nested` tells whether this thread
        already held it (an asynchronous callback running inside another authority operation). */
    class Hold
    {
    public:
        explicit Hold (const ParameterAuthority& a);
        ~Hold();
        Hold (const Hold&) = delete;
        Hold& operator= (const Hold&) = delete;

        bool nested() const noexcept { return wasBusy; }

    private:
        const ParameterAuthority& authority;
        bool wasBusy = false;
    };

    /** The frame module parameter reads on this thread must use (set by the audio plan around
        each chunk), or null. */
    static inline thread_local const Frame* readFrame = nullptr;

    /** True while this thread prepares module processors for a frame not yet published. */
    static inline thread_local bool preparing = false;

    /** Points this thread's module parameter reads at a frame (readFrame, and preparing when
        given) until the scope ends, then restores what was there before, so scopes nest (a tail
        query inside a chunk, staging inside a prepare). No allocation; real-time safe. */
    class ReadFrameScope
    {
    public:
        ReadFrameScope (const Frame* frame, bool isPreparing) noexcept
            : savedFrame (readFrame)
            , savedPreparing (preparing)
        {
            readFrame = frame;
            preparing = isPreparing;
        }

        explicit ReadFrameScope (const Frame* frame) noexcept
            : ReadFrameScope (frame, preparing)
        {
        }

        ~ReadFrameScope()
        {
            readFrame = savedFrame;
            preparing = savedPreparing;
        }

        ReadFrameScope (const ReadFrameScope&) = delete;
        ReadFrameScope& operator= (const ReadFrameScope&) = delete;

    private:
        const Frame* savedFrame;
        bool savedPreparing;
    };

    /** A bank's number for a valid identity. */
    static int bankOf (schema::Identity identity) noexcept
    {
        return (int) identity.type + kTypeCount * ((int) identity.ordinal - 1);
    }
    static schema::Identity identityOfBank (int bank) noexcept
    {
        return {(schema::ModuleType) (bank % kTypeCount), (std::uint8_t) (bank / kTypeCount + 1)};
    }

protected:
    static constexpr int kTypeCount = schema::kTypeCount;

    struct StringHash
    {
        std::size_t operator() (const juce::String& s) const noexcept { return (std::size_t) s.hash(); }
    };

    /** Deep copy of a tree: same type, property values cloned, children copied in order. */
    static juce::ValueTree cloneTree (const juce::ValueTree& tree);

    /** The normalised value of a plain value at a row (plain for a boolean row). */
    float normalisedAt (int row, float plain) const noexcept;

    //==============================================================================
    Stager stager;
    // Shared by every rack of the process (see Metadata); the four references point into it.
    std::shared_ptr<const Metadata> metadata;
    const schema::DescriptorTable& descriptors;
    const std::array<ScalarBinding, kScalarCount>& bindings;
    const std::array<std::vector<std::int32_t>, kBankCount>& bankScalars;
    const std::unordered_map<juce::String, int, StringHash>& indexById;
    std::array<HostParameter*, kScalarCount> hostParameters{};
    /** The rack's 72 A/B memories, which outlive replaced sources and frames. */
    std::array<qb::parameters::ExternalParameterSource::ComparisonMemory, kBankCount> memories;
    mutable std::recursive_mutex mutex;
    mutable std::int64_t busy = 0;
    std::unique_ptr<ViewDelivery> views;
    std::shared_ptr<UiDelivery> uiDelivery;
    std::array<std::uint64_t, kBankCount> uiRevisions{};
    Domain domain;
    std::atomic<bool> valuesChanged{false};
    std::atomic<std::uint64_t> commitCount{1};
    juce::AudioProcessor* processor = nullptr;
    bool restored = false;
    bool registered = false;

private:
    struct EditPlan;
    using EditFunction =
        std::function<bool (const Frame& current, schema::SessionState& session, EditPlan& plan)>;

    bool runEdit (const Stager& stage, bool setsValuesChanged, const EditFunction& edit);
    void forceOff (Frame& frame, schema::Identity identity);
};

} // namespace qb::rack::runtime
