/*
 * Converts module identities to and from text keys and bank numbers, and builds and matches the
 * host ids made from those keys. Ordinal 1 is written as the bare type key and ordinals 2 to 8 as
 * a suffix, so an identity has a single spelling. Functions given an identity check its range
 * first and answer empty, false or -1 when it fails.
 */
#include "foundation/module/Identity.h"

namespace qb::rack::schema
{
namespace
{
// '1' is left out because ordinal 1 carries no suffix, so "eq.1" is rejected. The upper digit has
// to match kMaxOrdinal.
bool isOtherOrdinalDigit (juce::juce_wchar c) noexcept
{
    return c >= '2' && c <= '8';
}
} // namespace

bool validIdentity (Identity identity) noexcept
{
    // An enum value cast from a number can lie outside the named kinds, so it is tested before
    // anything uses it to index kTypeKeys.
    const auto type = static_cast<std::int32_t> (identity.type);
    return type >= 0 && type < kTypeCount && identity.ordinal >= 1 && identity.ordinal <= kMaxOrdinal;
}

std::optional<ModuleType> parseTypeKey (juce::StringRef key)
{
    for (int i = 0; i < kTypeCount; ++i)
        if (juce::String (kTypeKeys[i]) == key)
            return static_cast<ModuleType> (i);

    return std::nullopt;
}

juce::String identityKey (Identity identity)
{
    if (!validIdentity (identity))
        return {};

    const juce::String typeKey (kTypeKeys[static_cast<int> (identity.type)]);
    if (identity.ordinal == 1)
        return typeKey;

    return typeKey + "." + juce::String (static_cast<int> (identity.ordinal));
}

std::optional<Identity> parseIdentityKey (const juce::String& text)
{
    if (text.isEmpty())
        return std::nullopt;

    const auto dot = text.indexOfChar ('.');
    if (dot < 0)
    {
        if (const auto type = parseTypeKey (text))
            return Identity{*type, 1};
        return std::nullopt;
    }

    if (dot == 0 || text.indexOfChar (dot + 1, '.') >= 0)
        return std::nullopt;

    const auto type = parseTypeKey (text.substring (0, dot));
    const auto rest = text.substring (dot + 1);
    if (!type.has_value() || rest.length() != 1 || !isOtherOrdinalDigit (rest[0]))
        return std::nullopt;

    return Identity{*type, static_cast<std::uint8_t> (rest[0] - '0')};
}

juce::String hostNativeId (Identity identity, juce::StringRef parameterId)
{
    if (!validIdentity (identity) || parameterId.isEmpty())
        return {};

    return identityKey (identity) + "." + juce::String (parameterId);
}

juce::String hostPowerId (Identity identity)
{
    if (!validIdentity (identity))
        return {};

    return "rack.power." + identityKey (identity);
}

bool hostIdBelongsTo (Identity identity, juce::StringRef hostId)
{
    if (!validIdentity (identity))
        return false;

    const juce::String id (hostId);
    if (id == hostPowerId (identity))
        return true;

    const auto prefix = identityKey (identity) + ".";
    if (!id.startsWith (prefix))
        return false;

    // A prefix such as "eq.2." already carries its ordinal, so no other identity's keys can begin
    // with it.
    if (identity.ordinal != 1)
        return true;

    // "eq." also begins "eq.2.b00_freq", which is EQ 2's.
    const auto rest = id.substring (prefix.length());
    return !(rest.length() >= 2 && isOtherOrdinalDigit (rest[0]) && rest[1] == '.');
}

int bankNumber (Identity identity) noexcept
{
    if (!validIdentity (identity))
        return -1;

    // Comp 3 gives 1 + 9 * 2 = 19, and identityOfBank turns 19 back into type 19 % 9 = 1 and
    // ordinal 19 / 9 + 1 = 3.
    return static_cast<int> (identity.type) + kTypeCount * (identity.ordinal - 1);
}

std::optional<Identity> identityOfBank (int bank) noexcept
{
    if (bank < 0 || bank >= kIdentityCount)
        return std::nullopt;

    return Identity{static_cast<ModuleType> (bank % kTypeCount),
                    static_cast<std::uint8_t> (bank / kTypeCount + 1)};
}

} // namespace qb::rack::schema
