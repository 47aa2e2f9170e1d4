// Structural edits of the rack session. Every edit is one transaction under the authority's
// mutex: capture the published session, edit a copy, build a frame that shares every bank the
// edit leaves alone, commit it. A capture can throw (a running Delay's adjustment that cannot
// be projected back), as can building and staging: every edit catches, publishes nothing and
// reports failure, so no exception reaches the host or an editor callback.

#include "rack/engine/runtime/BankSource.h"
#include "rack/engine/runtime/Frame.h"
#include "rack/engine/runtime/NativeCapture.h"
#include "rack/engine/runtime/ParameterAuthority.h"
#include "rack/engine/schema/SessionXmlCodec.h"

#include <algorithm>

namespace qb::rack::runtime
{
namespace
{
bool contains (const std::vector<schema::Identity>& list, schema::Identity identity)
{
    return std::find (list.begin(), list.end(), identity) != list.end();
}
} // namespace

/** What an edit asks of its build and commit besides the edited session. */
struct ParameterAuthority::EditPlan
{
    // Banks the next frame may share with the current one; runEdit sets them all before the edit
    // runs, and an edit clears those it needs built anew.
    BankFlags reuse{};
    BankFlags recall{};
    bool keepBypass = true;
    // When false, build gets no refresh flags, although the snapshot still collects them.
    bool useRefresh = true;
    BankSource* origin = nullptr;
    ForcedWrites forced;
    bool hasForced = false;
    /** Whether the host hears of the commit as an edit of its session: the user's edits, not a
        host's load nor the rack's own rebuild. */
    bool userEdit = true;
    PublicationHook hook{};
    // Runs after build and before commit, while the next frame is still unpublished, so it may
    // replace banks and cells there and still change the plan that commit reads.
    std::function<void (const Frame& current, const schema::SessionState& session, Frame& next,
                        EditPlan& plan)>
        finish;
};

// Carries one edit through in a fixed order: snapshot the current frame, let edit change the copy
// and fill the plan, build, finish, commit. False from edit, a false commit or an exception ends
// it before the value flag is set or the host is told. The mutex stays held to the end, through
// the host callback.
bool ParameterAuthority::runEdit (const Stager& stage, bool setsValuesChanged, const EditFunction& edit)
{
    Hold hold (*this);
    bool published = false;
    bool userEdit = true;
    try
    {
        Domain::ReadSection section (domain);
        const auto* current = section.frame();
        if (current == nullptr)
            return false;

        auto refresh = std::make_unique<ScalarFlags>();
        EditPlan plan;
        plan.reuse.fill (true);
        auto session = current->snapshot (refresh.get());
        if (!edit (*current, session, plan))
            return false;

        auto next =
            build (session, current, &plan.reuse, plan.keepBypass, plan.useRefresh ? refresh.get() : nullptr);
        if (plan.finish)
            plan.finish (*current, session, *next, plan);

        published = commit (next, stage, plan.origin, plan.hasForced ? &plan.forced : nullptr, plan.recall,
                            plan.hook);
        userEdit = plan.userEdit;
    }
    catch (...)
    {
        return false;
    }

    if (!published)
        return false;
    // A set flag makes a later load merge instead of replace; restores and rebuilds pass false and
    // leave it alone.
    if (setsValuesChanged)
        valuesChanged.store (true);
    if (userEdit && processor != nullptr)
        // A VST3 wrapper marks the host's session dirty; an LV2 one sends state:StateChanged.
        processor->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails()
                                          .withProgramChanged (true)
                                          .withNonParameterStateChanged (true)
                                          .withLatencyChanged (false)
                                          .withParameterInfoChanged (false));
    domain.collect();
    return true;
}

// Gives the bank a new power cell holding 0 instead of writing the old one: cells and bank values
// may be shared with the published frame, and an in-place write would switch the module off there
// too. The power row is the last of its bank, and the other cells stay shared.
void ParameterAuthority::forceOff (Frame& frame, schema::Identity identity)
{
    const auto b = (size_t) bankOf (identity);
    auto copy = std::make_shared<BankValues> (*frame.banks[b]);
    const auto powerRow = bankScalars[b].back();
    auto power = std::make_shared<ScalarValue> (*bindings[(size_t) powerRow].meta);
    power->storePlain (0.0f);
    copy->values.back() = power;
    // scalars holds a raw pointer; the cell stays alive through copy, which the frame owns from
    // the next line on.
    frame.scalars[(size_t) powerRow] = power.get();
    frame.banks[b] = std::move (copy);
}

//==============================================================================
std::optional<schema::Identity> ParameterAuthority::add (schema::ModuleType type, const Stager& stage)
{
    if ((int) type < 0 || (int) type >= kTypeCount)
        return std::nullopt;

    std::optional<schema::Identity> added;
    const bool ok = runEdit (stage, true,
                             [&] (const Frame&, schema::SessionState& s, EditPlan& plan)
                             {
                                 if (s.live.size() >= schema::kMaxLive)
                                     return false;
                                 // Takes the lowest ordinal that is not reserved: with 1 and 3
                                 // reserved, the new module gets 2. Parked modules stay in
                                 // reserved, so their ordinals are not given out again.
                                 for (int o = 1; o <= schema::kMaxOrdinal && !added; ++o)
                                     if (const schema::Identity candidate{type, (std::uint8_t) o};
                                         !contains (s.reserved, candidate))
                                         added = candidate;
                                 if (!added)
                                     return false;

                                 s.live.push_back (*added);
                                 s.used.push_back (*added);
                                 s.reserved.push_back (*added);
                                 s.focus = schema::identityKey (*added);
                                 plan.finish = [this, identity = *added] (
                                                   const Frame&, const schema::SessionState&, Frame& next,
                                                   EditPlan&) { forceOff (next, identity); };
                                 return true;
                             });
    // added may hold a candidate although the build or commit failed, so ok decides.
    return ok ? added : std::nullopt;
}

// Removes the module from the live chain but leaves it in used and reserved, which is what
// restoreParked looks for later. Its values are not touched.
bool ParameterAuthority::park (schema::Identity identity, const Stager& stage)
{
    if (!schema::validIdentity (identity))
        return false;

    return runEdit (stage, true,
                    [&] (const Frame&, schema::SessionState& s, EditPlan&)
                    {
                        const auto it = std::find (s.live.begin(), s.live.end(), identity);
                        if (it == s.live.end())
                            return false;
                        s.live.erase (it);
                        // Focus moves only if the parked module had it: with A, B, C live and B
                        // focused, parking B focuses A, and parking the sole remaining module
                        // leaves an empty focus.
                        if (s.focus == schema::identityKey (identity))
                            s.focus = s.live.empty() ? juce::String() : schema::identityKey (s.live.front());
                        return true;
                    });
}

bool ParameterAuthority::restoreParked (schema::Identity identity, const Stager& stage)
{
    if (!schema::validIdentity (identity))
        return false;

    return runEdit (stage, true,
                    [&] (const Frame&, schema::SessionState& s, EditPlan& plan)
                    {
                        // A parked module is one that is used and reserved but not live; anything
                        // else is refused, as is a full chain.
                        if (s.live.size() >= schema::kMaxLive || contains (s.live, identity) ||
                            !contains (s.used, identity) || !contains (s.reserved, identity))
                            return false;
                        s.live.push_back (identity);
                        s.focus = schema::identityKey (identity);
                        plan.finish = [this, identity] (const Frame&, const schema::SessionState&,
                                                        Frame& next, EditPlan&)
                        { forceOff (next, identity); };
                        return true;
                    });
}

bool ParameterAuthority::reorder (const std::vector<schema::Identity>& order, const Stager& stage)
{
    return runEdit (stage, true,
                    [&] (const Frame&, schema::SessionState& s, EditPlan&)
                    {
                        // Equal sizes, each entry live and no entry repeated together prove a
                        // permutation of the chain. For live A, B, C the order A, A, C fails at
                        // index 1, because the search among the entries before it finds A at index
                        // 0.
                        if (order.size() != s.live.size())
                            return false;
                        for (size_t i = 0; i < order.size(); ++i)
                            if (!contains (s.live, order[i]) ||
                                std::find (order.begin(), order.begin() + (long) i, order[i]) !=
                                    order.begin() + (long) i)
                                return false;
                        s.live = order;
                        return true;
                    });
}

bool ParameterAuthority::focus (schema::Identity identity)
{
    if (!schema::validIdentity (identity))
        return false;

    Hold hold (*this);
    Domain::ReadSection section (domain);
    auto* current = section.frame();
    if (current == nullptr || !current->isLive (identity))
        return false;
    // Focus is changed in the published frame itself, with no new frame, no commit and no host
    // notification.
    current->focusedBank.exchange (bankOf (identity));
    valuesChanged.store (true);
    return true;
}

//==============================================================================
bool ParameterAuthority::load (const juce::ValueTree& tree, const Stager& stage)
{
    // Held from decoding to commit, so the mode chosen below still fits the state that is merged.
    // runEdit takes the hold again on this thread, so Hold has to allow nesting.
    Hold hold (*this);
    schema::SessionState session;
    try
    {
        if (schema::decodeV3 (tree, descriptors, session) != schema::kStatusOk)
            return false;
    }
    catch (...)
    {
        return false;
    }
    // The first load into an unchanged rack replaces its session; after a successful restore or a
    // value change, loads merge.
    const auto mode =
        (restored || valuesChanged.load()) ? schema::LoadMode::Merge : schema::LoadMode::Replace;
    return restoreLocked (session, mode, stage, {}, false);
}

bool ParameterAuthority::restore (const schema::SessionState& incoming, schema::LoadMode mode,
                                  const Stager& stage, PublicationHook hook)
{
    Hold hold (*this);
    return restoreLocked (incoming, mode, stage, hook, true);
}

bool ParameterAuthority::restoreLocked (const schema::SessionState& incoming, schema::LoadMode mode,
                                        const Stager& stage, PublicationHook hook, bool userEdit)
{
    const bool ok =
        runEdit (stage, false,
                 [&] (const Frame& current, schema::SessionState& s, EditPlan& plan)
                 {
                     if (schema::mergeIncoming (incoming, s, mode, descriptors) != schema::kStatusOk)
                         return false;

                     // A merge shares just the banks that are reserved now and not used by the
                     // incoming session: with A and B reserved and B incoming, A is shared and B
                     // built anew. A replace shares none.
                     plan.reuse.fill (false);
                     if (mode == schema::LoadMode::Merge)
                         for (const auto& identity : current.state.reserved)
                             if (schema::validIdentity (identity) && !contains (incoming.used, identity))
                                 plan.reuse[(size_t) bankOf (identity)] = true;

                     for (const auto& identity : incoming.used)
                         if (schema::validIdentity (identity))
                             plan.recall[(size_t) bankOf (identity)] = true;

                     plan.keepBypass = false;
                     plan.hook = hook;
                     plan.userEdit = userEdit;
                     return true;
                 });
    // Set on success alone, so a failed first load does not turn the next one into a merge.
    if (ok)
        restored = true;
    return ok;
}

bool ParameterAuthority::recallSide (const schema::SessionState& side, const Stager& stage)
{
    return runEdit (
        stage, true,
        [&] (const Frame&, schema::SessionState& k, EditPlan& plan)
        {
            // The side is merged into a copy so that k still holds the current session for the
            // comparisons below.
            auto m = k;
            if (schema::mergeIncoming (side, m, schema::LoadMode::Replace, descriptors) != schema::kStatusOk)
                return false;

            m.scalarBits[(size_t) kBypassIndex] = k.scalarBits[(size_t) kBypassIndex];
            // Identities the side does not know stay reserved, so add cannot hand out their
            // ordinals for a new module.
            for (const auto& identity : k.reserved)
                if (!contains (m.reserved, identity))
                    m.reserved.push_back (identity);

            const auto keptFocus = schema::parseIdentityKey (k.focus);
            if (keptFocus && contains (m.live, *keptFocus))
                m.focus = k.focus;
            else
                m.focus = m.live.empty() ? juce::String() : schema::identityKey (m.live.front());

            m.eqUi.clear();
            m.attackUi.clear();
            m.delayUi.clear();

            // Has to be computed before k is overwritten with m.
            const bool sameOrder = m.live == k.live;
            for (const auto& identity : side.used)
                if (schema::validIdentity (identity))
                    plan.recall[(size_t) bankOf (identity)] = true;

            // Every bank is shared; only the values that differ get new cells (or, for powers
            // of an unchanged chain, an in-place write after publication).
            plan.useRefresh = false;
            // Runs after this edit function has returned, hence the copy of sameOrder. It compares
            // plain bits row by row; in a bank of five rows where two non-power rows differ, the
            // bank is copied once, two cells are new and three stay shared.
            plan.finish =
                [this, sameOrder] (const Frame&, const schema::SessionState& wanted, Frame& next, EditPlan& p)
            {
                for (int b = 0; b < kBankCount; ++b)
                {
                    const auto& rows = bankScalars[(size_t) b];
                    bool copied = false;
                    for (size_t slot = 0; slot < rows.size(); ++slot)
                    {
                        const auto i = (size_t) rows[slot];
                        if (wanted.scalarBits[i] == ScalarValue::plainBits (next.scalars[i]->loadWord()))
                            continue;
                        // The power row with an unchanged chain keeps its cell and goes to the
                        // forced list; with a changed chain it gets a new cell like the other
                        // rows.
                        if (slot + 1 == rows.size() && sameOrder)
                        {
                            p.forced.emplace_back (next.scalars[i], (int) i);
                            p.hasForced = true;
                            continue;
                        }
                        if (!copied)
                        {
                            next.banks[(size_t) b] = std::make_shared<BankValues> (*next.banks[(size_t) b]);
                            copied = true;
                        }
                        auto cell = std::make_shared<ScalarValue> (*bindings[i].meta);
                        cell->storePlain (ScalarValue::toFloat (wanted.scalarBits[i]));
                        next.banks[(size_t) b]->values[slot] = cell;
                        next.scalars[i] = cell.get();
                    }
                }
            };
            k = std::move (m);
            return true;
        });
}

// Builds and commits the session unchanged: banks may be shared, the refresh flags go to build,
// and the value flag is left alone.
bool ParameterAuthority::rebuild (const Stager& stage)
{
    return runEdit (stage, false,
                    [] (const Frame&, schema::SessionState&, EditPlan& plan)
                    {
                        plan.userEdit = false;
                        return true;
                    });
}

bool ParameterAuthority::restoreNativeBank (schema::Identity identity, const juce::ValueTree& nativeTree)
{
    if (!schema::validIdentity (identity) || !nativeTree.hasType ("PARAMETERS"))
        return false;

    const auto b = (size_t) bankOf (identity);
    return runEdit (stager, true,
                    [&] (const Frame&, schema::SessionState& s, EditPlan& plan)
                    {
                        // The tree has one child for each row except power, so a bank of 12 rows
                        // takes 11 children.
                        if ((size_t) nativeTree.getNumChildren() + 1 != bankScalars[b].size())
                            return false;
                        if (!projectNativeCapture (nativeTree, identity, descriptors, s))
                            return false;

                        plan.reuse[b] = false;
                        plan.recall[b] = true;
                        // Keeps the bank's token, UI state, power cell and source from the current
                        // frame, so of the rebuilt bank just the other values are new.
                        plan.finish = [this, b] (const Frame& current, const schema::SessionState&,
                                                 Frame& next, EditPlan&)
                        {
                            next.uiRevisionBump[b] = false;
                            const auto& old = *current.banks[b];
                            auto& fresh = *next.banks[b];
                            // This bank was built without reuse, so it can be written directly,
                            // unlike the shared banks in forceOff.
                            fresh.token = old.token;
                            fresh.ui = old.ui;
                            fresh.values.back() = old.values.back();
                            // The raw pointer has to follow the power cell just put back, or it
                            // would point at the cell that was replaced.
                            next.scalars[(size_t) bankScalars[b].back()] = old.values.back().get();
                            next.sources[b] = current.sources[b];
                        };
                        return true;
                    });
}

} // namespace qb::rack::runtime
