/*
 * Checks how a module type and an ordinal become a key string, a bank number and host identifiers,
 * and how keys and banks are read back. The first test runs through the whole grid of nine types
 * and eight ordinals and compares each result with its inverse, while the later ones use tables of
 * fixed rows. The key is the shared base: the host identifier tests expect it as a prefix or
 * suffix, with ordinal 1 written without a number. That unnumbered form makes the ownership rules
 * at the end delicate, because "eq." also begins the identifiers of the second equaliser.
 */
#include "foundation/module/Identity.h"

#include <gtest/gtest.h>

#include <set>

using namespace qb::rack::schema;

namespace
{
// Does no range check, so the tests can build invalid identities with it. The cast keeps the low
// eight bits, which makes 255 the largest ordinal that arrives unchanged.
Identity id (ModuleType type, int ordinal)
{
    return {type, static_cast<std::uint8_t> (ordinal)};
}
} // namespace

TEST (Identity, AllSeventyTwoKeysRoundTripAndNumberTheirBanks)
{
    // Sets drop duplicates, so their sizes after the loops tell whether two identities shared a
    // key or a bank.
    std::set<juce::String> keys;
    std::set<int> banks;
    for (int t = 0; t < kTypeCount; ++t)
    {
        for (int ordinal = 1; ordinal <= kMaxOrdinal; ++ordinal)
        {
            const auto identity = id (static_cast<ModuleType> (t), ordinal);
            const auto key = identityKey (identity);
            SCOPED_TRACE (key);
            ASSERT_TRUE (validIdentity (identity));
            EXPECT_EQ (parseIdentityKey (key), identity);
            EXPECT_EQ (key.startsWith (kTypeKeys[t]), true);
            // The first instance is written as the bare type key: "eq", not "eq.1".
            EXPECT_FALSE (key.endsWith (".1"));
            keys.insert (key);

            const auto bank = bankNumber (identity);
            // Banks run through the types first and then the ordinals, for example type 1 with
            // ordinal 3 gives 1 + 9 * 2 = 19.
            EXPECT_EQ (bank, t + 9 * (ordinal - 1));
            EXPECT_EQ (identityOfBank (bank), identity);
            banks.insert (bank);
        }
    }
    EXPECT_EQ (keys.size(), 72u);
    EXPECT_EQ (banks.size(), 72u);
    // With 72 distinct banks, a lowest of 0 and a highest of 71 leave no gap.
    EXPECT_EQ (*banks.begin(), 0);
    EXPECT_EQ (*banks.rbegin(), 71);
}

TEST (Identity, KeysAndBanksOfKnownIdentitiesAreAsStored)
{
    // Literal keys and banks catch a change that a round trip misses, such as writing and parsing
    // both moving to a new spelling.
    struct Row
    {
        Identity identity;
        const char* key;
        int bank;
    };
    const Row rows[] = {
        {id (ModuleType::Eq, 1), "eq", 0},          {id (ModuleType::Color, 1), "color", 5},
        {id (ModuleType::Delay, 1), "delay", 8},    {id (ModuleType::Eq, 2), "eq.2", 9},
        {id (ModuleType::Comp, 3), "comp.3", 19},   {id (ModuleType::DeEss, 4), "deess.4", 29},
        {id (ModuleType::Delay, 8), "delay.8", 71},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.key);
        EXPECT_EQ (identityKey (row.identity), row.key);
        EXPECT_EQ (bankNumber (row.identity), row.bank);
    }
}

TEST (Identity, InvalidIdentitiesHaveNoKeyNoHostIdsNoBankAndOwnNothing)
{
    // Ordinals must lie in 1 to 8 and types in 0 to 8; the rows step just outside both ends of
    // each range.
    const Identity invalid[] = {id (ModuleType::Eq, 0), id (ModuleType::Eq, 9), id (ModuleType::Comp, 255),
                                id (static_cast<ModuleType> (9), 1), id (static_cast<ModuleType> (-1), 1)};
    for (const auto& identity : invalid)
    {
        // Packs both fields into one number for the failure message: type 1 with ordinal 255 shows
        // as 1255.
        SCOPED_TRACE (static_cast<int> (identity.type) * 1000 + identity.ordinal);
        EXPECT_FALSE (validIdentity (identity));
        EXPECT_TRUE (identityKey (identity).isEmpty());
        EXPECT_TRUE (hostPowerId (identity).isEmpty());
        EXPECT_TRUE (hostNativeId (identity, "threshold_db").isEmpty());
        EXPECT_FALSE (hostIdBelongsTo (identity, "eq.b00_freq"));
        // The key of an invalid identity is empty, so a plain test for key plus "." would accept
        // this identifier.
        EXPECT_FALSE (hostIdBelongsTo (identity, ".b00_freq"));
        EXPECT_EQ (bankNumber (identity), -1);
    }
    EXPECT_FALSE (identityOfBank (-1).has_value());
    // 71 is the last bank, so 72 is the first one past the end.
    EXPECT_FALSE (identityOfBank (72).has_value());
}

TEST (Identity, ParsingRefusesEverythingButExactKeys)
{
    // In refused rows the type and ordinal are fillers; they are compared only when the text is
    // accepted.
    struct Row
    {
        const char* text;
        bool accepted;
        ModuleType type;
        int ordinal;
    };
    const Row rows[] = {
        {"eq", true, ModuleType::Eq, 1},
        {"color", true, ModuleType::Color, 1},
        {"gate.2", true, ModuleType::Gate, 2},
        {"delay.8", true, ModuleType::Delay, 8},
        {"attack.5", true, ModuleType::Attack, 5},
        {"", false, {}, 0},
        {"eq.1", false, {}, 0},
        {"eq.9", false, {}, 0},
        {"eq.0", false, {}, 0},
        {"eq.10", false, {}, 0},
        {"eq.02", false, {}, 0},
        {"eq.", false, {}, 0},
        {".eq", false, {}, 0},
        {".2", false, {}, 0},
        {"EQ", false, {}, 0},
        {"Eq.2", false, {}, 0},
        {" eq", false, {}, 0},
        {"eq ", false, {}, 0},
        {"eq.2 ", false, {}, 0},
        {"eq.2.x", false, {}, 0},
        {"eq..2", false, {}, 0},
        {"reverb", false, {}, 0},
        {"reverb.2", false, {}, 0},
        {"rack.power.eq", false, {}, 0},
        {"rack.bypass", false, {}, 0},
        {"eq.b00_freq", false, {}, 0},
        {"eq.-2", false, {}, 0},
        {"eq.\xd9\xa2", false, {}, 0}, // an Arabic-Indic digit two is not "2"
    };
    for (const auto& row : rows)
    {
        // The quotes make leading and trailing spaces visible in a failure message.
        SCOPED_TRACE (juce::String ("\"") + row.text + "\"");
        const auto parsed = parseIdentityKey (juce::String::fromUTF8 (row.text));
        // Must stop the test on a mismatch, since the accepted branch dereferences the result.
        ASSERT_EQ (parsed.has_value(), row.accepted);
        if (row.accepted)
        {
            EXPECT_EQ (*parsed, id (row.type, row.ordinal));
        }
    }
}

TEST (Identity, TypeKeysParseExactlyWithoutFoldingOrTrimming)
{
    for (int t = 0; t < kTypeCount; ++t)
        EXPECT_EQ (parseTypeKey (kTypeKeys[t]), static_cast<ModuleType> (t));

    // "eq.2" is a valid identity key but not a type key, so the two parsers must not be swapped.
    for (const char* text : {"Eq", "EQ", "eq ", " eq", "", "eq.2", "de-ess", "reverb"})
    {
        SCOPED_TRACE (text);
        EXPECT_FALSE (parseTypeKey (text).has_value());
    }
}

TEST (Identity, HostIdentifiersAreBuiltFromIdentityKeys)
{
    EXPECT_EQ (hostNativeId (id (ModuleType::Eq, 1), "b00_freq"), "eq.b00_freq");
    EXPECT_EQ (hostNativeId (id (ModuleType::Eq, 2), "b00_freq"), "eq.2.b00_freq");
    EXPECT_EQ (hostNativeId (id (ModuleType::Comp, 3), "threshold_db"), "comp.3.threshold_db");
    // An empty parameter name gives an empty result, not the dangling prefix "comp.3.".
    EXPECT_TRUE (hostNativeId (id (ModuleType::Comp, 3), "").isEmpty());
    EXPECT_EQ (hostPowerId (id (ModuleType::Eq, 1)), "rack.power.eq");
    EXPECT_EQ (hostPowerId (id (ModuleType::Delay, 4)), "rack.power.delay.4");
    EXPECT_EQ (juce::String (kHostBypassId), "rack.bypass");
}

TEST (Identity, HostIdentifiersBelongOnlyToTheirOwnInstance)
{
    struct Row
    {
        Identity identity;
        const char* hostId;
        bool belongs;
    };
    // For a first instance, a whole segment that is a valid later ordinal hands the identifier to
    // that instance: "gate.3.threshold_db" is not owned by "gate". Segments such as "9", "2x" or
    // "1" name no other instance, so those identifiers stay with the first.
    const Row rows[] = {
        {id (ModuleType::Eq, 1), "eq.b00_freq", true},
        {id (ModuleType::Eq, 1), "rack.power.eq", true},
        {id (ModuleType::Eq, 1), "eq.2.b00_freq", false},
        {id (ModuleType::Eq, 1), "rack.power.eq.2", false},
        {id (ModuleType::Eq, 2), "eq.2.b00_freq", true},
        {id (ModuleType::Eq, 2), "rack.power.eq.2", true},
        {id (ModuleType::Eq, 2), "eq.b00_freq", false},
        {id (ModuleType::Eq, 2), "rack.power.eq", false},
        {id (ModuleType::Gate, 1), "gate.3.threshold_db", false},
        {id (ModuleType::Gate, 1), "gate.9.x", true},
        {id (ModuleType::Gate, 1), "gate.2x", true},
        {id (ModuleType::Gate, 1), "gate.1.x", true},
        {id (ModuleType::Gate, 1), "gate.", true},
        {id (ModuleType::Gate, 1), "gatex.threshold_db", false},
        {id (ModuleType::Gate, 1), "GATE.threshold_db", false},
        {id (ModuleType::Gate, 1), "rack.power.gate", true},
        {id (ModuleType::Gate, 1), "rack.power.gate.2", false},
        {id (ModuleType::Eq, 1), "deess.threshold_db", false},
        {id (ModuleType::Delay, 8), "delay.8.time_ms", true},
        {id (ModuleType::Delay, 8), "delay.time_ms", false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.hostId) + " / " + identityKey (row.identity));
        EXPECT_EQ (hostIdBelongsTo (row.identity, row.hostId), row.belongs);
    }

    // The bypass belongs to the rack as a whole, so no identity may claim it. Banks in this range
    // have an identity, which the dereference relies on.
    for (int bank = 0; bank < kIdentityCount; ++bank)
        EXPECT_FALSE (hostIdBelongsTo (*identityOfBank (bank), kHostBypassId));
}
