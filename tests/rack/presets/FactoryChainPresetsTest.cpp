// The seven factory chains: order, names, chains, powers, focus and values as compiled, and
// every kind of fault in a compiled table stops the build with the bank's message.

#include "rack/presets/FactoryChainPresets.h"

#include "rack/engine/schema/DescriptorTable.h"

#include "tests/rack/presets/PresetTestSupport.h"

#include <bit>

using namespace qb::rack::presets;
using qb::rack::schema::ModuleType;
using qb::test::schemaTable;

namespace
{
// What one compiled chain must decode to. The modules are listed in signal order, and the first of
// them is also the one expected to have the focus.
struct Expected
{
    const char* id;
    const char* name;
    std::vector<ModuleType> chain;
};

// Scalars are kept as bit patterns at the position of their host id in the schema table, so the
// value is found by index and turned back into a float.
float valueAt (const ChainPreset& preset, const char* hostId)
{
    return qb::test::bitsFloat (preset.state.scalarBits[(size_t) qb::test::indexOf (hostId)]);
}
} // namespace

TEST (FactoryChainPresets, SevenChainsBuildInOrderAndDecodeToTheirCompiledSessions)
{
    const auto& table = schemaTable();
    const std::vector<Expected> expected{
        {"vocal-clean", "Vocal Clean", {ModuleType::Eq, ModuleType::DeEss, ModuleType::Comp}},
        {"vocal-warm", "Vocal Warm", {ModuleType::Eq, ModuleType::Comp, ModuleType::Color}},
        {"acoustic-natural", "Acoustic Natural", {ModuleType::Eq, ModuleType::Comp}},
        {"electric-focus", "Electric Focus", {ModuleType::Eq, ModuleType::Color}},
        {"drums-gentle-punch", "Drums Gentle Punch", {ModuleType::Eq, ModuleType::Attack, ModuleType::Comp}},
        {"drums-soft-glue", "Drums Soft Glue", {ModuleType::Comp, ModuleType::Color}},
        {"bass-foundation", "Bass Foundation", {ModuleType::Eq, ModuleType::Color, ModuleType::Comp}},
    };

    const auto presets = factoryChainPresets (table);
    // Has to be an assertion: the loop below uses the same index for both lists.
    ASSERT_EQ (presets.size(), expected.size());
    std::vector<ChainPreset> decoded (presets.size());

    for (size_t p = 0; p < presets.size(); ++p)
    {
        SCOPED_TRACE (expected[p].id);
        EXPECT_EQ (presets[p].id, expected[p].id);
        auto& preset = decoded[p];
        ASSERT_TRUE (decodeChainPreset (presets[p].bytes.getData(), presets[p].bytes.getSize(), table, preset)
                         .wasOk());
        EXPECT_EQ (preset.name, expected[p].name);
        // Decoding alone is not enough; the state must also pass the general validation, where 0
        // means no fault.
        EXPECT_EQ (qb::rack::schema::validateState (preset.state, table), 0);

        std::vector<qb::rack::schema::Identity> chain;
        // A factory chain holds each kind once, so every identity gets ordinal 1. The same list
        // then has to match the live, used and reserved modules, order included.
        for (const auto kind : expected[p].chain)
            chain.push_back ({kind, 1});
        EXPECT_EQ (preset.state.live, chain);
        EXPECT_EQ (preset.state.used, chain);
        EXPECT_EQ (preset.state.reserved, chain);
        EXPECT_EQ (preset.state.focus, qb::rack::schema::identityKey (chain.front()));
        EXPECT_TRUE (preset.state.eqUi.empty() && preset.state.attackUi.empty() &&
                     preset.state.delayUi.empty());

        for (const auto& identity : chain)
            EXPECT_EQ (valueAt (preset, qb::rack::schema::hostPowerId (identity).toRawUTF8()), 1.0f);

        // Only the chain's own modules differ from their defaults.
        for (size_t i = 0; i < table.size(); ++i)
        {
            // The bits are compared, not the floats, so any departure from the default counts,
            // even 0 against -0. Each value that departs must belong to a module of the chain; a
            // stray setting elsewhere would travel unnoticed with the preset.
            if (preset.state.scalarBits[i] == std::bit_cast<std::uint32_t> (table[i].defaultValue))
                continue;
            const bool belongs =
                std::any_of (chain.begin(), chain.end(),
                             [&] (const auto& identity)
                             { return qb::rack::schema::hostIdBelongsTo (identity, table[i].hostId); });
            EXPECT_TRUE (belongs) << table[i].hostId;
        }
    }

    // Spot checks of compiled values, one per kind.
    EXPECT_EQ (valueAt (decoded[0], "eq.b00_type"), 3.0f);
    EXPECT_EQ (valueAt (decoded[0], "deess.band_lo_hz"), 5000.0f);
    EXPECT_EQ (valueAt (decoded[0], "comp.ratio"), 1.8f);
    EXPECT_EQ (valueAt (decoded[1], "color.mix"), 0.15f);
    EXPECT_EQ (valueAt (decoded[4], "attack.b0Sustain"), -0.02f);
    EXPECT_EQ (valueAt (decoded[5], "color.style"), 2.0f);
    EXPECT_EQ (valueAt (decoded[6], "comp.makeup_db"), 0.7f);
}

TEST (FactoryChainPresets, EveryFaultOfACompiledTableThrowsWithTheBankMessage)
{
    using detail::FactoryRecipe;
    using detail::FactoryValue;
    // Static storage keeps these arrays alive for as long as the recipes in the rows may refer to
    // them.
    static constexpr ModuleType eqComp[]{ModuleType::Eq, ModuleType::Comp};
    static constexpr ModuleType withDelay[]{ModuleType::Eq, ModuleType::Delay};
    static constexpr ModuleType eqTwice[]{ModuleType::Eq, ModuleType::Eq};
    // Despite its name this holds one valid value. Rows that test a fault of the chain, id or name
    // use it, so the values cannot be what causes the exception.
    static constexpr FactoryValue none[]{{"eq.b00_freq", 75}};
    static constexpr FactoryValue outsideChain[]{{"color.drive", 0.5f}};
    static constexpr FactoryValue twice[]{{"comp.ratio", 2}, {"comp.ratio", 3}};
    static constexpr FactoryValue outOfRange[]{{"comp.threshold_db", 10}};
    static constexpr FactoryValue notWhole[]{{"eq.b00_type", 2.5f}};
    // Modules in a recipe have ordinal 1, so a value for the second Eq lies outside the chain even
    // though the chain contains an Eq.
    static constexpr FactoryValue otherOrdinal[]{{"eq.2.b00_freq", 100}};
    static constexpr FactoryValue unknown[]{{"eq.no_such", 1}};

    struct Row
    {
        const char* label;
        std::vector<FactoryRecipe> recipes;
        // The text the message must end with. Faults of the chain or id name the recipe's id, and
        // faults of a value name its host id. A refused name is quoted itself, while a repeated
        // name is reported by the id of the second recipe, "b".
        const char* item;
    };
    const std::vector<Row> rows{
        {"Delay in the chain", {{"a", "A", withDelay, none}}, "a"},
        {"one kind twice", {{"a", "A", eqTwice, none}}, "a"},
        {"empty chain", {{"a", "A", {}, {}}}, "a"},
        {"value of a module outside the chain", {{"a", "A", eqComp, outsideChain}}, "color.drive"},
        {"value named twice", {{"a", "A", eqComp, twice}}, "comp.ratio"},
        {"value outside its range", {{"a", "A", eqComp, outOfRange}}, "comp.threshold_db"},
        {"discrete value not whole", {{"a", "A", eqComp, notWhole}}, "eq.b00_type"},
        {"value of another ordinal", {{"a", "A", eqComp, otherOrdinal}}, "eq.2.b00_freq"},
        {"unknown host identifier", {{"a", "A", eqComp, unknown}}, "eq.no_such"},
        {"upper-case id", {{"Vocal", "A", eqComp, none}}, "Vocal"},
        {"id with a space", {{"a b", "A", eqComp, none}}, "a b"},
        {"empty id", {{"", "A", eqComp, none}}, ""},
        {"id repeated", {{"a", "A", eqComp, none}, {"a", "B", eqComp, none}}, "a"},
        {"name repeated", {{"a", "A", eqComp, none}, {"b", "A", eqComp, none}}, "b"},
        {"name the name rule refuses", {{"a", "A/B", eqComp, none}}, "A/B"},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        try
        {
            detail::buildFactoryChainPresets (row.recipes, schemaTable());
            // Reached only if the build accepts the faulty recipe. It records a failure without
            // throwing, so the remaining rows still run.
            ADD_FAILURE() << "no exception";
        }
        catch (const std::logic_error& e)
        {
            EXPECT_EQ (std::string (e.what()),
                       std::string ("Invalid compiled Rozu factory bank: ") + row.item);
        }
    }

    // A copy, so the shared schema table stays intact for other tests. Two descriptors with the
    // same host id make a lookup by id ambiguous, and the real bank must refuse to build on such a
    // table.
    auto duplicated = schemaTable();
    duplicated[1].hostId = duplicated[0].hostId;
    EXPECT_THROW (factoryChainPresets (duplicated), std::logic_error);
}
