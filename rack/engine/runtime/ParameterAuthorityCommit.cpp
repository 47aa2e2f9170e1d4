// The one transaction that publishes a structurally edited frame: stage its audio plan, find
// what changed against the frame it replaces, freeze retired Delay sources, request UI
// deliveries, bracket the change with external-recall calls, publish with one exchange, then
// tell the host, the views and the editors. Runs under the authority's mutex on the editing
// thread; all allocation and preparation happen before the exchange.

#include "rack/engine/runtime/BankSource.h"
#include "rack/engine/runtime/Frame.h"
#include "rack/engine/runtime/HostParameter.h"
#include "rack/engine/runtime/ParameterAuthority.h"
#include "rack/engine/runtime/UiDelivery.h"

namespace qb::rack::runtime
{
namespace
{
using Authority = ParameterAuthority;
using Frame = Authority::Frame;
using Snapshots = std::array<ScalarValue::Snapshot, Authority::kScalarCount>;

struct Retirement
{
    Authority::BankSource* source = nullptr;
    std::unique_ptr<Authority::BankSource::TerminalBank> terminal;
};

/** Pairs every begin of external recall with its end, on every way out. */
struct RecallScope
{
    Frame::Payload* previous = nullptr;
    Frame::Payload* next = nullptr;
    Authority::BankFlags terminalBanks{};
    Authority::BankFlags recallBanks{};
    Authority::Domain::Pin pinned;
    bool begun = false;

    void begin()
    {
        begun = true;
        if (previous != nullptr)
            previous->beginExternalRecall (terminalBanks);
        if (next != nullptr)
            next->beginExternalRecall (recallBanks);
    }

    ~RecallScope()
    {
        if (begun)
        {
            if (next != nullptr)
                next->endExternalRecall (recallBanks);
            if (previous != nullptr)
                previous->endExternalRecall (terminalBanks);
        }
        pinned.release();
    }
};

/** Which scalars the new frame changes against the one it replaces (every one when there is
    none), with the normalised value the host will be told for each changed one. */
struct ScalarChanges
{
    std::unique_ptr<Authority::ScalarFlags> changed = std::make_unique<Authority::ScalarFlags>();
    std::unique_ptr<std::array<float, Authority::kScalarCount>> normalised =
        std::make_unique<std::array<float, Authority::kScalarCount>>();
};

ScalarChanges findScalarChanges (const Frame& next, const Frame* previous, const schema::SessionState& before)
{
    ScalarChanges changes;
    for (size_t i = 0; i < (size_t) Authority::kScalarCount; ++i)
    {
        auto* scalar = next.scalars[i];
        const auto plain = ScalarValue::plainBits (scalar->loadWord());
        const bool isChanged =
            previous == nullptr || (scalar != previous->scalars[i] && plain != before.scalarBits[i]);
        (*changes.changed)[i] = isChanged;
        if (isChanged)
            (*changes.normalised)[i] =
                ScalarValue::normalisePlain (scalar->getLayoutParameter(), ScalarValue::toFloat (plain));
    }
    return changes;
}

/** Banks whose processor-only source the new frame replaces (its token changed) retire: their
    frozen values are prepared now and the bank ends its recall as terminal. Banks that get a new
    processor source are recalled from outside, in addition to `scope.recallBanks`. */
std::vector<Retirement> prepareRetirements (const Frame* previous, const Frame& next,
                                            const schema::SessionState& before, const Snapshots& snapshots,
                                            RecallScope& scope)
{
    std::vector<Retirement> retirements;
    for (int b = 0; b < Authority::kBankCount; ++b)
    {
        const auto i = (size_t) b;
        if (previous != nullptr)
        {
            const bool tokenChanged = previous->processorTokens[i] != next.processorTokens[i];
            if (previous->processorSources[i] != nullptr && tokenChanged)
            {
                auto& source = *previous->processorSources[i];
                retirements.push_back ({&source, std::make_unique<Authority::BankSource::TerminalBank> (
                                                     source.prepareTerminal (before, snapshots))});
                scope.terminalBanks[i] = true;
            }
            if (next.processorSources[i] != nullptr && tokenChanged)
                scope.recallBanks[i] = true;
        }
        else if (next.processorSources[i] != nullptr)
        {
            scope.recallBanks[i] = true;
        }
    }
    return retirements;
}

/** The host notes of forced writes: (row, plain value in the new frame). */
std::vector<std::pair<int, float>> forcedWriteNotes (const Authority::ForcedWrites* forcedWrites,
                                                     const Frame& next)
{
    std::vector<std::pair<int, float>> notes;
    if (forcedWrites != nullptr)
        for (const auto& [scalar, index] : *forcedWrites)
            notes.emplace_back (index, ScalarValue::toFloat (next.state.scalarBits[(size_t) index]));
    return notes;
}

/** Requests a UI delivery for every live Delay bank whose running processor has not received
    the latest UI state. False when a request fails. */
bool requestUiDeliveries (const Frame& next,
                          const std::array<std::uint64_t, Authority::kBankCount>& uiRevisions,
                          Authority::UiDelivery* uiDelivery)
{
    for (int b = (int) schema::ModuleType::Delay; b < Authority::kBankCount; b += schema::kTypeCount)
    {
        const auto i = (size_t) b;
        if (!next.isLive (Authority::identityOfBank (b)))
            continue;
        const auto revision = uiRevisions[i] + (next.uiRevisionBump[i] ? 1u : 0u);
        if (revision != next.uiDelivered[i] && !uiDelivery->request (Authority::identityOfBank (b)))
            return false;
    }
    return true;
}

/** Cancels the gestures the published change made stale: the origin's, and those on every bank
    of the previous frame that was recalled or retired. */
void cancelStaleGestures (Authority::BankSource* origin, const Frame* previous, const RecallScope& scope)
{
    if (origin != nullptr)
        origin->cancelGestures();
    if (previous == nullptr)
        return;
    for (size_t b = 0; b < (size_t) Authority::kBankCount; ++b)
    {
        if (!scope.recallBanks[b] && !scope.terminalBanks[b])
            continue;
        if (auto& s = previous->sources[b])
            s->cancelGestures();
        if (auto& s = previous->processorSources[b])
            s->cancelGestures();
    }
}

/** Tells each host parameter its new value (changed rows) or refreshes its views, then the
    forced writes. Whether the host hears of an edit of its session is the edit's to say (a
    host's own load and the rack's rebuilds are none). */
void tellHost (const std::array<Authority::HostParameter*, Authority::kScalarCount>& hostParameters,
               const ScalarChanges& changes, const std::vector<std::pair<int, float>>& forcedNotes)
{
    for (size_t k = 0; k < (size_t) Authority::kScalarCount; ++k)
    {
        auto* host = hostParameters[k];
        if (host == nullptr)
            continue;
        if ((*changes.changed)[k])
            host->sendValueChangedMessageToListeners ((*changes.normalised)[k]);
        else
            host->refreshViews();
    }

    for (const auto& [index, value] : forcedNotes)
        if (auto* host = hostParameters[(size_t) index])
            host->sendValueChangedMessageToListeners (value);
}
} // namespace

bool ParameterAuthority::commit (std::unique_ptr<Frame>& frame, const Stager& stage, BankSource* origin,
                                 const ForcedWrites* forcedWrites, const BankFlags& recalled,
                                 PublicationHook hook)
{
    if (frame == nullptr)
        return false;

    // 1. The frame being replaced, pinned for the whole transaction, and its capture.
    const auto previousPin = domain.pinCurrent();
    Frame* const previous = previousPin.frame();

    auto snapshots = std::make_unique<Snapshots>();
    schema::SessionState before;
    if (previous != nullptr)
        before = previous->snapshot (nullptr, snapshots.get());

    // 2. Stage: the callback attaches the audio plan (and may throw: nothing is published).
    auto& next = *frame;
    if (stage)
        stage (next);

    // 3. Changed scalars and the normalised values the host will be told.
    const auto changes = findScalarChanges (next, previous, before);

    // 4.-5. Banks recalled from outside and retiring processor-only sources.
    std::vector<Retirement> retirements;
    RecallScope scope;
    scope.recallBanks = recalled;
    retirements = prepareRetirements (previous, next, before, *snapshots, scope);

    // 6.-7.
    scope.previous = previous != nullptr ? previous->payload.get() : nullptr;
    scope.next = next.payload.get();
    const auto forcedNotes = forcedWriteNotes (forcedWrites, next);

    // 8. Delay banks whose running processor has not received the latest UI state.
    if (!requestUiDeliveries (next, uiRevisions, uiDelivery.get()))
        return false;

    // 9.-10.
    if (domain.isClosed())
        return false;

    auto& node = *domain.appendNode();
    scope.begin();

    // 11.-12. Frozen values first, then the exchange.
    for (auto& r : retirements)
        r.source->installTerminal (std::move (r.terminal));
    domain.publishNode (node, std::move (frame));

    // 13.
    scope.pinned = domain.pinCurrent();
    const Frame& published = *node.frame;

    // 14. Forced writes land in scalars the running plan may share, after publication.
    if (forcedWrites != nullptr)
        for (const auto& [scalar, index] : *forcedWrites)
            scalar->storePlain (ScalarValue::toFloat (published.state.scalarBits[(size_t) index]));

    // 15.-16.
    commitCount.fetch_add (1);
    for (size_t b = 0; b < (size_t) kBankCount; ++b)
        if (published.uiRevisionBump[b])
            ++uiRevisions[b];

    if (hook.invoke != nullptr)
        hook.invoke (hook.context);

    // 17.-20. Stale gestures, then the host and the views.
    cancelStaleGestures (origin, previous, scope);
    tellHost (hostParameters, changes, forcedNotes);
    return true;
}

} // namespace qb::rack::runtime
