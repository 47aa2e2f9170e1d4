// The chain operations the rack editor and the chain-preset controller use. Message thread.
// Captures can throw (a Delay adjustment that cannot be projected back): every capture here is
// caught and the operation fails without changing anything.

#include "rack/engine/AudioPlan.h"
#include "rack/engine/RackV3Processor.h"
#include "rack/engine/schema/SessionXmlCodec.h"

#include <algorithm>

namespace qb::rack
{
// Returns a copy made inside the read section, so the caller can keep it after the frame is
// replaced. Without a frame the list is empty.
std::vector<schema::Identity> RackV3Processor::liveOrder() const
{
    Domain::ReadSection section (domain);
    if (const auto* frame = section.frame())
        return frame->state.live;
    return {};
}

// Walks the used modules in their stored order and keeps those the frame does not list as live.
std::vector<schema::Identity> RackV3Processor::parkedModules() const
{
    Domain::ReadSection section (domain);
    std::vector<Identity> parked;
    if (const auto* frame = section.frame())
        for (const auto& identity : frame->state.used)
            if (!frame->isLive (identity))
                parked.push_back (identity);
    return parked;
}

schema::Identity RackV3Processor::focusedIdentity() const
{
    Domain::ReadSection section (domain);
    const auto* frame = section.frame();
    // A missing frame counts as bank -1 and so takes the same way out as a bank outside
    // 0...kBankCount - 1: a default identity.
    const auto bank = frame != nullptr ? frame->focusedBank.load() : -1;
    if (bank < 0 || bank >= kBankCount)
        return {};
    return identityOfBank (bank);
}

bool RackV3Processor::powered (Identity identity) const
{
    const auto* p = parameter (schema::hostPowerId (identity));
    // An identity without a power parameter reads as off.
    return p != nullptr && p->getValue() >= 0.5f;
}

// Focus changes are counted apart from commits; the sum makes a token that goes stale on either.
// The overloads that take `r` refuse to act once it no longer matches.
std::uint64_t RackV3Processor::revision() const
{
    return commitCount() + focusChanges.load();
}

//==============================================================================
bool RackV3Processor::addModule (schema::ModuleType type, std::uint64_t r)
{
    // Held across both the comparison and the edit, so no other holder can change the chain
    // between them. The inner overload takes a Hold again, so Hold has to stay re-entrant.
    Hold hold (*this);
    return r == revision() && addModule (type);
}

bool RackV3Processor::addModule (schema::ModuleType type)
{
    Hold hold (*this);
    return add (type, stager).has_value();
}

bool RackV3Processor::removeModule (Identity identity)
{
    return park (identity, stager);
}

bool RackV3Processor::restoreModule (Identity identity, std::uint64_t r)
{
    Hold hold (*this);
    return r == revision() && restoreModule (identity);
}

bool RackV3Processor::restoreModule (Identity identity)
{
    Hold hold (*this);
    return restoreParked (identity, stager);
}

bool RackV3Processor::reorderModules (const std::vector<Identity>& order, std::uint64_t r)
{
    Hold hold (*this);
    return r == revision() && reorder (order, stager);
}

bool RackV3Processor::focusModule (Identity identity)
{
    // A refused focus leaves the counter alone, so tokens that callers already hold stay valid.
    if (!focus (identity))
        return false;
    focusChanges.fetch_add (1);
    return true;
}

//==============================================================================
bool RackV3Processor::captureChainPreset (schema::SessionState& out, std::uint64_t r) const
{
    Hold hold (*this);
    return r == revision() && captureChainPreset (out);
}

bool RackV3Processor::captureChainPreset (schema::SessionState& out) const
{
    Hold hold (*this);
    try
    {
        auto session = snapshot();
        juce::ValueTree scratch;
        // The encoding is a trial whose result is dropped: a session that cannot be encoded is
        // refused here. `out` is assigned only after it, so a failed capture leaves the caller's
        // state as it was.
        if (schema::encodeV3 (session, descriptors, scratch) != schema::kStatusOk)
            return false;
        out = std::move (session);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

bool RackV3Processor::recallChainPreset (const schema::SessionState& state, std::uint64_t r)
{
    Hold hold (*this);
    return r == revision() && recallChainPreset (state);
}

bool RackV3Processor::recallChainPreset (const schema::SessionState& state)
{
    Hold hold (*this);
    struct Recall
    {
        RackV3Processor& self;
        std::optional<schema::SessionState> a, b;

        // The A/B slots change only in this callback, not during staging, so a recall that fails
        // before it keeps both sides. Afterwards both slots hold the recalled chain and side A is
        // active.
        static void published (void* context)
        {
            auto& r = *static_cast<Recall*> (context);
            r.self.rackSlotA = std::move (r.a);
            r.self.rackSlotB = std::move (r.b);
            r.self.rackAbSideA.store (true);
        }
    } recall{*this, {}, {}};

    // The snapshots are taken after the regular stager ran, so they include what it changed in the
    // frame. This lambda and the callback both refer to the local `recall`, so restore() must be
    // done with them when it returns.
    const Stager wrapper = [this, &recall] (Frame& frame)
    {
        if (stager)
            stager (frame);
        recall.a = frame.snapshot();
        recall.b = frame.snapshot();
    };

    try
    {
        return restore (state, schema::LoadMode::Merge, wrapper, {&recall, &Recall::published});
    }
    catch (...)
    {
        return false;
    }
}

// With side A active and its slot filled, the slot becomes the reference, not the live chain:
// edits made since the slot was stored then show as edited at once. Otherwise the present chain is
// captured as the reference, and if that fails, an earlier mark is cleared.
void RackV3Processor::markChainPreset (const ChainPresetMark& mark)
{
    std::optional<ChainSnapshot> marked;
    {
        Hold hold (*this);
        if (rackSlotA.has_value() && rackAbSideA.load())
            marked = ChainSnapshot{mark, rackSlotA->live, rackSlotA->scalarBits};
    }
    if (!marked.has_value())
        if (schema::SessionState current; captureChainPreset (current))
            marked = ChainSnapshot{mark, current.live, current.scalarBits};
    setChainPresetSnapshot (std::move (marked));
    tellHostOfEdit();
}

// The given state is the reference, so a live chain that already differs from it reads as edited.
void RackV3Processor::markChainPreset (const ChainPresetMark& mark, const schema::SessionState& state)
{
    setChainPresetSnapshot (ChainSnapshot{mark, state.live, state.scalarBits});
    tellHostOfEdit();
}

bool RackV3Processor::currentChainPresetEdited() const
{
    const auto marked = chainPresetSnapshotCopy();
    if (!marked.has_value())
        return false;
    schema::SessionState current;
    // A chain that cannot be captured reads as not edited.
    if (!captureChainPreset (current))
        return false;
    // Order and stored bits are compared exactly: moving a live module counts as an edit, and
    // setting a value back to the same bits takes that edit away again.
    return current.live != marked->live || current.scalarBits != marked->scalarBits;
}

std::optional<RackV3Processor::ChainPresetMark> RackV3Processor::chainPresetMark() const
{
    const std::lock_guard<std::mutex> hold (chainPresetLock);
    if (!chainPresetSnapshot.has_value())
        return std::nullopt;
    return chainPresetSnapshot->mark;
}

void RackV3Processor::clearChainPresetMark()
{
    // Looked up before clearing, so the host is told only when a mark really went away.
    const bool hadOne = chainPresetSnapshotCopy().has_value();
    setChainPresetSnapshot (std::nullopt);
    if (hadOne)
        tellHostOfEdit();
}

// Copies under the lock, so callers can compare against the snapshot while another thread replaces
// it.
std::optional<RackV3Processor::ChainSnapshot> RackV3Processor::chainPresetSnapshotCopy() const
{
    const std::lock_guard<std::mutex> hold (chainPresetLock);
    return chainPresetSnapshot;
}

void RackV3Processor::setChainPresetSnapshot (std::optional<ChainSnapshot> snapshot)
{
    const std::lock_guard<std::mutex> hold (chainPresetLock);
    chainPresetSnapshot = std::move (snapshot);
}

//==============================================================================
bool RackV3Processor::toggleRackAB()
{
    Hold hold (*this);
    try
    {
        // Taken before the recall, because afterwards the chain of the side being left would be
        // gone.
        auto current = snapshot();
        const bool onA = rackAbSideA.load();
        auto& other = onA ? rackSlotB : rackSlotA;
        auto& mine = onA ? rackSlotA : rackSlotB;

        if (other.has_value())
        {
            // Leaves before either slot or the active side is changed.
            if (!recallSide (*other, stager))
                return false;
        }
        else
        {
            // First visit to an empty side: on A with B empty, both slots get the present chain, B
            // becomes active and no module is recalled.
            other = current;
        }
        mine = std::move (current);
        rackAbSideA.store (!onA);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

bool RackV3Processor::copyRackAbToOther()
{
    Hold hold (*this);
    try
    {
        // Only the other side's slot is written; the running chain and the active side stay.
        auto current = snapshot();
        (rackAbSideA.load() ? rackSlotB : rackSlotA) = std::move (current);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

RackV3Processor::EditorLease RackV3Processor::acquireEditorModule (Identity identity) const
{
    // The pin outlasts the read section and moves into the lease, so the raw module pointer handed
    // out stays valid while the editor holds the lease.
    Domain::Pin pin;
    {
        Domain::ReadSection section (domain);
        pin = section.pin();
    }
    const auto* frame = pin.frame();
    const auto* plan = frame != nullptr ? dynamic_cast<const AudioPlan*> (frame->payload.get()) : nullptr;
    if (plan != nullptr)
    {
        for (const auto& entry : plan->entries)
        {
            if (entry.identity == identity)
            {
                // The rack's first preparation may be preparing this module where it is, on the
                // host's thread: then the editor waits for it (see InPlacePreparation).
                entry.instance->shownInEditor.store (true);
                // Read after shownInEditor is stored: a preparation that sets its own flag and
                // then checks shownInEditor cannot miss this editor while the editor misses it
                // too. The Hold ends with this statement; acquiring it is the whole wait.
                if (entry.instance->preparingInPlace.load())
                    Hold wait (*this);
                return EditorLease (std::move (pin), entry.instance->module.get());
            }
        }
    }
    return {};
}

} // namespace qb::rack
