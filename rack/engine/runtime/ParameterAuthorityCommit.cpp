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

struct Retirement
{
    Authority::BankSource* source = nullptr;
    std::unique_ptr<Authority::BankSource::TerminalBank> terminal;
};

/** Pairs every begin of external recall with its end, on every way out. */
struct RecallScope
{
    Authority::Frame::Payload* previous = nullptr;
    Authority::Frame::Payload* next = nullptr;
    Authority::BankFlags terminalBanks{};
    Authority::BankFlags recallBanks{};
    Authority::Domain::Pin pinned;
    bool begun = false;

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
} // namespace

bool ParameterAuthority::commit (std::unique_ptr<Frame>& frame, const Stager& stage, BankSource* origin,
                                 const ForcedWrites* forcedWrites, const BankFlags& recalled,
                                 PublicationHook hook)
{
    if (frame == nullptr)
        return false;

    // 1. The frame being replaced, pinned for the whole transaction, and its capture.
    Domain::Pin previousPin;
    {
        Domain::ReadSection section (domain);
        previousPin = section.pin();
    }
    Frame* const previous = previousPin.frame();

    auto snapshots = std::make_unique<std::array<ScalarValue::Snapshot, kScalarCount>>();
    schema::SessionState before;
    if (previous != nullptr)
        before = previous->snapshot (nullptr, snapshots.get());

    // 2. Stage: the callback attaches the audio plan (and may throw: nothing is published).
    auto& next = *frame;
    if (stage)
        stage (next);

    // 3. Changed scalars and the normalised values the host will be told.
    auto changed = std::make_unique<ScalarFlags>();
    auto normalised = std::make_unique<std::array<float, kScalarCount>>();
    for (size_t i = 0; i < (size_t) kScalarCount; ++i)
    {
        auto* scalar = next.scalars[i];
        const auto plain = ScalarValue::plainBits (scalar->loadWord());
        const bool isChanged =
            previous == nullptr || (scalar != previous->scalars[i] && plain != before.scalarBits[i]);
        (*changed)[i] = isChanged;
        if (isChanged)
            (*normalised)[i] =
                ScalarValue::normalisePlain (scalar->getLayoutParameter(), ScalarValue::toFloat (plain));
    }

    // 4.-5. Banks recalled from outside and retiring processor-only sources.
    std::vector<Retirement> retirements;
    RecallScope scope;
    scope.recallBanks = recalled;
    for (int b = 0; b < kBankCount; ++b)
    {
        const auto i = (size_t) b;
        if (previous != nullptr)
        {
            const bool tokenChanged = previous->processorTokens[i] != next.processorTokens[i];
            if (previous->processorSources[i] != nullptr && tokenChanged)
            {
                auto& source = *previous->processorSources[i];
                retirements.push_back ({&source, std::make_unique<BankSource::TerminalBank> (
                                                     source.prepareTerminal (before, *snapshots))});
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

    // 6.-7.
    scope.previous = previous != nullptr ? previous->payload.get() : nullptr;
    scope.next = next.payload.get();

    std::vector<std::pair<int, float>> forcedNotes;
    if (forcedWrites != nullptr)
        for (const auto& [scalar, index] : *forcedWrites)
            forcedNotes.emplace_back (index, ScalarValue::toFloat (next.state.scalarBits[(size_t) index]));

    // 8. Delay banks whose running processor has not received the latest UI state.
    for (int b = (int) schema::ModuleType::Delay; b < kBankCount; b += kTypeCount)
    {
        const auto i = (size_t) b;
        if (!next.isLive (identityOfBank (b)))
            continue;
        const auto revision = uiRevisions[i] + (next.uiRevisionBump[i] ? 1u : 0u);
        if (revision != next.uiDelivered[i] && !uiDelivery->request (identityOfBank (b)))
            return false;
    }

    // 9.-10.
    if (domain.isClosed())
        return false;

    auto& node = *domain.appendNode();
    scope.begun = true;
    if (scope.previous != nullptr)
        scope.previous->beginExternalRecall (scope.terminalBanks);
    if (scope.next != nullptr)
        scope.next->beginExternalRecall (scope.recallBanks);

    // 11.-12. Frozen values first, then the exchange.
    for (auto& r : retirements)
        r.source->installTerminal (std::move (r.terminal));
    domain.publishNode (node, std::move (frame));

    // 13.
    {
        Domain::ReadSection section (domain);
        scope.pinned = section.pin();
    }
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

    // 17. Gestures that the published change made stale.
    if (origin != nullptr)
        origin->cancelGestures();
    if (previous != nullptr)
    {
        for (size_t b = 0; b < (size_t) kBankCount; ++b)
        {
            if (!scope.recallBanks[b] && !scope.terminalBanks[b])
                continue;
            if (auto& s = previous->sources[b])
                s->cancelGestures();
            if (auto& s = previous->processorSources[b])
                s->cancelGestures();
        }
    }

    // 18.-20. Tell the host and the views.
    for (size_t k = 0; k < (size_t) kScalarCount; ++k)
    {
        auto* host = hostParameters[k];
        if (host == nullptr)
            continue;
        if ((*changed)[k])
            host->sendValueChangedMessageToListeners ((*normalised)[k]);
        else
            host->refreshViews();
    }

    for (const auto& [index, value] : forcedNotes)
        if (auto* host = hostParameters[(size_t) index])
            host->sendValueChangedMessageToListeners (value);

    if (processor != nullptr)
        processor->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails()
                                          .withProgramChanged (true)
                                          .withNonParameterStateChanged (true)
                                          .withLatencyChanged (false)
                                          .withParameterInfoChanged (false));
    return true;
}

} // namespace qb::rack::runtime
