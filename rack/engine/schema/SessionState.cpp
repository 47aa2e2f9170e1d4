/*
 * Creates, checks and merges rack sessions held as plain values. factoryNew and mergeIncoming
 * build their result in a local session and move it to the caller's object as the last step, so a
 * failed call leaves that object as it was. validateState is the common gate, and it starts with
 * checkTable, because a scalar word means something only together with the descriptor at the same
 * index. A merge relies on the same order: ownerBanks maps each index to the module it belongs to.
 * UI trees share their data when copied, so a merge or replace takes them over through copyTree.
 */
#include "rack/engine/schema/SessionState.h"

#include "rack/engine/schema/DescriptorTable.h"
#include "rack/engine/schema/TypedUiCodec.h"

#include <algorithm>
#include <cstring>

namespace qb::rack::schema
{
namespace
{
bool contains (const std::vector<Identity>& list, Identity identity)
{
    return std::find (list.begin(), list.end(), identity) != list.end();
}

// Keeps the order of first appearance, so a merged list has the incoming identities first.
void appendUnique (std::vector<Identity>& list, Identity identity)
{
    if (!contains (list, identity))
        list.push_back (identity);
}

/** Valid identities only, none twice. */
bool uniqueIdentities (const std::vector<Identity>& list)
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (!validIdentity (list[i]))
            return false;

        for (size_t j = 0; j < i; ++j)
            if (list[j] == list[i])
                return false;
    }
    return true;
}

// An entry must be of the list's own kind, name a used module, carry a tree that validateTypedUi
// accepts and stand once. The module need not be live: a parked one keeps its UI.
std::int32_t checkUiList (const std::vector<IdentityUi>& list, ModuleType kind,
                          const std::vector<Identity>& used)
{
    if (list.size() > kMaxUiEntries)
        return kStatusTooMany;

    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& entry = list[i];

        if (entry.identity.type != kind || !validIdentity (entry.identity) ||
            !contains (used, entry.identity) || validateTypedUi (entry.ui) != kStatusOk)
            return kStatusStructure;

        for (size_t j = i + 1; j < list.size(); ++j)
            if (list[j].identity == entry.identity)
                return kStatusStructure;
    }
    return kStatusOk;
}

std::vector<IdentityUi> copyUiList (const std::vector<IdentityUi>& list)
{
    std::vector<IdentityUi> copy;
    copy.reserve (list.size());

    for (const auto& entry : list)
        copy.push_back ({entry.identity, copyTree (entry.ui)});

    return copy;
}

bool hasUiEntry (const std::vector<IdentityUi>& list, Identity identity)
{
    return std::any_of (list.begin(), list.end(),
                        [identity] (const auto& e) { return e.identity == identity; });
}

// Whether the incoming session uses a module decides whose UI it gets, not whether it brings a
// tree for it. With EQ 1 used on both sides and a tree only in the current session, the result has
// no entry for EQ 1.
std::vector<IdentityUi> mergeUiLists (const std::vector<IdentityUi>& incoming,
                                      const std::vector<Identity>& incomingUsed,
                                      const std::vector<IdentityUi>& current,
                                      const std::vector<Identity>& currentUsed)
{
    std::vector<IdentityUi> result;

    for (const auto& entry : incoming)
        if (contains (incomingUsed, entry.identity))
            result.push_back ({entry.identity, copyTree (entry.ui)});

    for (const auto& entry : current)
        if (contains (currentUsed, entry.identity) && !contains (incomingUsed, entry.identity) &&
            !hasUiEntry (result, entry.identity))
            result.push_back ({entry.identity, copyTree (entry.ui)});

    return result;
}

std::uint32_t bitsOf (float value) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

/** Bank of the identity each reference-table entry belongs to (hostIdBelongsTo), -1 for the
    rack bypass. Computed once per process: a merge asks it for every entry and every parked
    module, which through string matching alone costs a host load a noticeable pause. Valid for
    any table that passed checkTable, whose host identifiers equal the reference ones. */
const std::array<std::int8_t, kScalarCount>& ownerBanks()
{
    static const auto owners = []
    {
        std::array<std::int8_t, kScalarCount> result;
        // What stays at -1 takes the incoming word in a merge, as the rack bypass must.
        result.fill (-1);

        if (const auto* table = referenceDescriptorTable())
        {
            for (size_t i = 0; i < table->size(); ++i)
            {
                // The identity key is what stands before the parameter's own identifier (or
                // after "rack.power."); the belonging test itself decides.
                auto hostId = (*table)[i].hostId;
                const auto power = hostId.startsWith ("rack.power.");
                auto key = power ? hostId.fromFirstOccurrenceOf ("rack.power.", false, false)
                                 : hostId.upToFirstOccurrenceOf (".", false, false);
                if (!power)
                {
                    const auto rest = hostId.fromFirstOccurrenceOf (".", false, false);
                    // Ordinal 1 has no number in its key, so only 2 to 8 followed by a dot count
                    // as one. An identifier of the form "eq.2.gain" first gives "eq", then the
                    // rest "2.gain" turns it into "eq.2"; "eq.gain" stays "eq".
                    if (rest.length() >= 2 && rest[0] >= '2' && rest[0] <= '8' && rest[1] == '.')
                        key << "." << rest.substring (0, 1);
                }

                if (const auto owner = parseIdentityKey (key);
                    owner.has_value() && hostIdBelongsTo (*owner, hostId))
                    result[i] = (std::int8_t) bankNumber (*owner);
            }
        }
        return result;
    }();

    return owners;
}

bool sameFloat (float a, float b) noexcept
{
    return a == b; // a NaN never agrees
}

bool sameDescriptor (const ScalarDescriptor& a, const ScalarDescriptor& b) noexcept
{
    return a.hostId == b.hostId && a.isBoolean == b.isBoolean && a.isDiscrete == b.isDiscrete &&
           a.numSteps == b.numSteps && a.generation == b.generation &&
           sameFloat (a.rangeStart, b.rangeStart) && sameFloat (a.rangeEnd, b.rangeEnd) &&
           bitsOf (a.defaultValue) == bitsOf (b.defaultValue);
}
} // namespace

std::int32_t checkTable (const DescriptorTable& table)
{
    const auto* reference = referenceDescriptorTable();
    if (reference == nullptr)
        return kStatusStructure;

    for (size_t i = 0; i < table.size(); ++i)
        if (!sameDescriptor (table[i], (*reference)[i]))
            return kStatusStructure;

    return kStatusOk;
}

std::int32_t factoryNew (const DescriptorTable& table, SessionState& out)
{
    if (checkTable (table) != kStatusOk)
        return kStatusStructure;

    SessionState session;
    session.version = kSessionVersion;
    session.live = {
        {ModuleType::Color, 1}, {ModuleType::Eq, 1}, {ModuleType::Comp, 1}, {ModuleType::Limit, 1}};
    // validateState wants live inside used and used inside reserved; three equal lists meet both.
    session.used = session.live;
    session.reserved = session.live;
    session.focus = "eq";

    for (size_t i = 0; i < table.size(); ++i)
        session.scalarBits[i] = bitsOf (table[i].defaultValue);

    // Runs after the defaults are in place, or they would overwrite the switches. Only EQ 1 gets
    // 1.0f.
    for (const auto& identity : session.live)
    {
        const auto index = findDescriptorIndex (table, hostPowerId (identity));
        if (index < 0)
            return kStatusStructure;

        session.scalarBits[(size_t) index] = bitsOf (identity.type == ModuleType::Eq ? 1.0f : 0.0f);
    }

    if (const auto status = validateState (session, table); status != kStatusOk)
        return status;

    out = std::move (session);
    return kStatusOk;
}

std::int32_t validateState (const SessionState& session, const DescriptorTable& table)
{
    if (checkTable (table) != kStatusOk || session.version != kSessionVersion)
        return kStatusStructure;

    // Sizes come first, which bounds the pairwise comparisons in uniqueIdentities to 72 entries.
    if (session.live.size() > kMaxLive || session.used.size() > kMaxUsed ||
        session.reserved.size() > kMaxUsed)
        return kStatusTooMany;

    if (!uniqueIdentities (session.live) || !uniqueIdentities (session.used) ||
        !uniqueIdentities (session.reserved))
        return kStatusStructure;

    // Together with the next loop this keeps live within used within reserved; mergeIncoming
    // relies on it when it takes the kept modules from reserved alone.
    for (const auto& identity : session.live)
        if (!contains (session.used, identity))
            return kStatusStructure;

    for (const auto& identity : session.used)
        if (!contains (session.reserved, identity))
            return kStatusStructure;

    // An empty focus is valid even with modules in the chain; a focus on a parked module is not.
    if (session.focus.isNotEmpty())
    {
        const auto focused = parseIdentityKey (session.focus);
        if (!focused.has_value() || !contains (session.live, *focused))
            return kStatusStructure;
    }

    for (const auto& [list, kind] :
         {std::pair{&session.eqUi, ModuleType::Eq}, std::pair{&session.attackUi, ModuleType::Attack},
          std::pair{&session.delayUi, ModuleType::Delay}})
        if (const auto status = checkUiList (*list, kind, session.used); status != kStatusOk)
            return status;

    for (size_t i = 0; i < table.size(); ++i)
        if (!scalarBitsValid (session.scalarBits[i], table[i]))
            return kStatusBadScalar;

    return kStatusOk;
}

std::int32_t mergeIncoming (const SessionState& incoming, SessionState& current, LoadMode mode,
                            const DescriptorTable& table)
{
    if (mode != LoadMode::Replace && mode != LoadMode::Merge)
        return kStatusStructure;

    if (const auto status = validateState (incoming, table); status != kStatusOk)
        return status;

    // The current session is not checked here, so a replace also succeeds over one that is
    // invalid.
    if (mode == LoadMode::Replace)
    {
        // The plain copy still shares its UI trees with incoming, so the three lists are copied
        // again, deeply.
        auto result = incoming;
        result.eqUi = copyUiList (incoming.eqUi);
        result.attackUi = copyUiList (incoming.attackUi);
        result.delayUi = copyUiList (incoming.delayUi);
        current = std::move (result);
        return kStatusOk;
    }

    if (const auto status = validateState (current, table); status != kStatusOk)
        return status;

    SessionState result;
    result.version = kSessionVersion;
    result.live = incoming.live;

    // Incoming used of EQ 1 and Comp 1 with current used of EQ 1 and Limit 1 gives EQ 1, Comp 1,
    // Limit 1.
    result.used = incoming.used;
    for (const auto& identity : current.used)
        appendUnique (result.used, identity);

    result.reserved = incoming.reserved;
    for (const auto& identity : current.reserved)
        appendUnique (result.reserved, identity);

    // Modules the current session holds and the incoming one does not use keep their values,
    // power switches included. The rack bypass belongs to no identity and always comes in.
    result.scalarBits = incoming.scalarBits;
    // Taken from reserved, the widest list, so a current module that is merely reserved keeps its
    // values as well. One that the incoming session reserves but does not use also counts as kept.
    std::vector<Identity> kept;
    for (const auto& identity : current.reserved)
        if (!contains (incoming.used, identity))
            kept.push_back (identity);

    std::array<bool, kIdentityCount> keptBank{};
    for (const auto& identity : kept)
        keptBank[(size_t) bankNumber (identity)] = true;

    const auto& owners = ownerBanks();
    // In the example above Limit 1 keeps its current words, while EQ 1 and Comp 1 take the
    // incoming ones.
    for (size_t i = 0; i < table.size(); ++i)
        if (owners[i] >= 0 && keptBank[(size_t) owners[i]])
            result.scalarBits[i] = current.scalarBits[i];

    // Since incoming passed validation, a focus that is not empty already names a live module. The
    // fallback serves an empty one: the first module of the chain takes the focus, and with no
    // chain it stays empty.
    const auto focused = parseIdentityKey (incoming.focus);
    if (incoming.focus.isNotEmpty() && focused.has_value() && contains (result.live, *focused))
        result.focus = incoming.focus;
    else if (!result.live.empty())
        result.focus = identityKey (result.live.front());

    result.eqUi = mergeUiLists (incoming.eqUi, incoming.used, current.eqUi, current.used);
    result.attackUi = mergeUiLists (incoming.attackUi, incoming.used, current.attackUi, current.used);
    result.delayUi = mergeUiLists (incoming.delayUi, incoming.used, current.delayUi, current.used);

    if (const auto status = validateState (result, table); status != kStatusOk)
        return status;

    current = std::move (result);
    return kStatusOk;
}

juce::ValueTree copyTree (const juce::ValueTree& tree)
{
    if (!tree.isValid())
        return {};

    juce::ValueTree copy (tree.getType());

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        // A var that holds an array refers to the same array after a plain copy, so each value is
        // cloned.
        const auto name = tree.getPropertyName (i);
        copy.setProperty (name, tree.getProperty (name).clone(), nullptr);
    }

    // A node has at most one parent, so a fresh copy of the child is appended, not the child
    // itself.
    for (int i = 0; i < tree.getNumChildren(); ++i)
        copy.appendChild (copyTree (tree.getChild (i)), nullptr);

    return copy;
}
} // namespace qb::rack::schema
