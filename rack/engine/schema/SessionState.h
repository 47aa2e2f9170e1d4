#pragma once

#include "foundation/module/Identity.h"
#include "rack/engine/schema/ScalarDescriptor.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstdint>
#include <vector>

namespace qb::rack::schema
{
/** Status of every session and codec operation. */
inline constexpr std::int32_t kStatusOk = 0;
inline constexpr std::int32_t kStatusStructure =
    1; ///< version, table, tree shape, identity, focus, UI tree, mode
inline constexpr std::int32_t kStatusBadKey = 2;    ///< an identity key of the stored form does not parse
inline constexpr std::int32_t kStatusTooMany = 3;   ///< live > 8, used/reserved > 72, a UI list > 8
inline constexpr std::int32_t kStatusBadScalar = 4; ///< a scalar invalid for its descriptor

/** Limits of the identity and UI lists. */
inline constexpr size_t kMaxLive = 8;
inline constexpr size_t kMaxUsed = 72;
inline constexpr size_t kMaxUiEntries = 8;

/** The format generation of every session held in memory. */
inline constexpr std::int32_t kSessionVersion = 6;

/** How an incoming session is applied to the current one. */
enum class LoadMode : std::int32_t
{
    Replace = 0, ///< take the incoming session unchanged
    Merge = 1    ///< incoming chain goes live; current modules it does not use are parked
};

/** A module instance's user-interface tree (type "UI"). Copies share the tree object. */
struct IdentityUi
{
    Identity identity;
    juce::ValueTree ui;
};

/** The rack session as a plain value: chain, parked and reserved instances, focus, the 4177
    scalar values (float bit patterns by descriptor index) and the EQ, Attack and Delay UI trees.
    Default-constructed: version 6, no modules, every word zero. */
struct SessionState
{
    std::int32_t version = kSessionVersion;
    juce::String focus;             ///< identity key of the focused module, or empty
    std::vector<Identity> live;     ///< the chain in processing order, at most 8
    std::vector<Identity> used;     ///< chain plus parked instances, at most 72
    std::vector<Identity> reserved; ///< instances whose ordinal is taken, at most 72
    std::array<std::uint32_t, kScalarCount> scalarBits{};
    std::vector<IdentityUi> eqUi;
    std::vector<IdentityUi> attackUi;
    std::vector<IdentityUi> delayUi;
};

// All functions below are pure: they change only their output argument and only on success.
// They take no locks and may run on any thread except the audio thread (each one compares the
// table it is handed with the process's reference table).

/** 0 when `table` equals the reference table entry by entry (identifier, flags, steps,
    generation, range compared as floats, default bit for bit); 1 otherwise. */
std::int32_t checkTable (const DescriptorTable& table);

/** The factory session: Color 1, EQ 1, Comp 1, Limit 1 live, used and reserved; focus "eq";
    every scalar at its default, the power of EQ 1 on and those of the other three off. */
std::int32_t factoryNew (const DescriptorTable& table, SessionState& out);

/** Status of the validity checks, in their fixed order (the first failure decides). */
std::int32_t validateState (const SessionState& session, const DescriptorTable& table);

/** Applies `incoming` to `current` (Replace or Merge). On 0 `current` holds the result, with UI
    trees deep-copied; on any other status `current` is unchanged. */
std::int32_t mergeIncoming (const SessionState& incoming, SessionState& current, LoadMode mode,
                            const DescriptorTable& table);

/** A deep copy: same type, every property value cloned (arrays and binary data included),
    children copied the same way in order. An invalid tree gives an invalid tree. */
juce::ValueTree copyTree (const juce::ValueTree& tree);
} // namespace qb::rack::schema
