#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace qb::rack::schema
{
/** The module kind. The numeric values are stored in sessions and lay out the scalar table,
    so they never change (Color is 5, ahead of Image, Attack and Delay). */
enum class ModuleType : std::int32_t
{
    Eq = 0,
    Comp = 1,
    DeEss = 2,
    Gate = 3,
    Limit = 4,
    Color = 5,
    Image = 6,
    Attack = 7,
    Delay = 8
};

/** Number of module kinds. */
inline constexpr int kTypeCount = 9;
/** Highest ordinal of one kind; ordinals run 1..kMaxOrdinal. */
inline constexpr int kMaxOrdinal = 8;
/** Number of module identities (kinds × ordinals) and of banks. */
inline constexpr int kIdentityCount = kTypeCount * kMaxOrdinal;

/** Text key of each kind, indexed by the ModuleType value. */
inline constexpr const char* kTypeKeys[kTypeCount] = {"eq",    "comp",  "deess",  "gate", "limit",
                                                      "color", "image", "attack", "delay"};

/** One module instance of the rack: a kind and its ordinal 1..8. A plain value. */
struct Identity
{
    ModuleType type = ModuleType::Eq;
    std::uint8_t ordinal = 1;

    bool operator== (const Identity&) const = default;
};

/** True when the type is one of the nine kinds and the ordinal lies in 1..8. */
bool validIdentity (Identity identity) noexcept;

/** The kind whose key equals `key` exactly (case-sensitive, no trimming), or none. */
std::optional<ModuleType> parseTypeKey (juce::StringRef key);

/** "eq" for EQ 1, "comp.3" for Comp 3; empty for an invalid identity. */
juce::String identityKey (Identity identity);

/** The identity an identity key names, or none for anything that is not exactly such a key. */
std::optional<Identity> parseIdentityKey (const juce::String& text);

/** Host identifier of a module parameter: identity key + "." + the parameter's own identifier
    ("eq.2.b00_freq"); empty when the identity is invalid or the parameter identifier empty. */
juce::String hostNativeId (Identity identity, juce::StringRef parameterId);

/** Host identifier of a module's power switch, "rack.power." + identity key; empty when invalid. */
juce::String hostPowerId (Identity identity);

/** Host identifier of the rack bypass; it belongs to no identity. */
inline constexpr const char* kHostBypassId = "rack.bypass";

/** Whether the host parameter `hostId` (a module parameter or a power switch) belongs to the
    module instance `identity`. "eq.2.x" belongs to EQ 2, not to EQ 1. */
bool hostIdBelongsTo (Identity identity, juce::StringRef hostId);

/** Slot of an identity in every per-identity array: type + 9 × (ordinal − 1), 0..71;
    −1 for an invalid identity. */
int bankNumber (Identity identity) noexcept;

/** The identity of bank 0..71 (type = bank mod 9, ordinal = bank div 9 + 1); none outside. */
std::optional<Identity> identityOfBank (int bank) noexcept;

} // namespace qb::rack::schema
