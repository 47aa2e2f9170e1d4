/*
 * Turns compiled recipes, made of a module chain and the values that differ from the defaults,
 * into encoded preset files held in memory. The recipe table feeds buildFactoryChainPresets, which
 * fills a session with descriptor defaults, adds the modules and switches them on, lays the
 * recipe's values over that and encodes the result. The order matters: later steps overwrite
 * earlier ones, and a value is accepted only for a module already in the chain. A failed check
 * goes through fault(), which throws, so a caller gets the whole bank or nothing.
 */
#include "rack/presets/FactoryChainPresets.h"

#include "rack/engine/schema/DescriptorTable.h"
#include "rack/presets/ChainPresetCodec.h"

#include <algorithm>
#include <bit>
#include <set>
#include <stdexcept>

namespace qb::rack::presets
{
namespace
{
using detail::FactoryValue;
using qb::rack::schema::ModuleType;

// Module order here is the chain order copied into the session, so swapping two entries changes
// the preset. A kind may appear once, because the builder gives every module ordinal 1 and refuses
// a repeat.
constexpr ModuleType kVocalClean[]{ModuleType::Eq, ModuleType::DeEss, ModuleType::Comp};
// Settings not listed keep their descriptor default. An id must exist in the table, belong to a
// module in kVocalClean and appear once, or the build throws.
constexpr FactoryValue kVocalCleanValues[]{
    {"eq.b00_active", 1},       {"eq.b00_type", 3},          {"eq.b00_freq", 75},
    {"eq.b01_active", 1},       {"eq.b01_freq", 250},        {"eq.b01_gain", -1},
    {"eq.b01_q", 0.7f},         {"deess.threshold_db", -26}, {"deess.range_db", 2.5f},
    {"deess.release_ms", 90},   {"deess.band_lo_hz", 5000},  {"deess.band_hi_hz", 10000},
    {"comp.threshold_db", -18}, {"comp.ratio", 1.8f},        {"comp.attack_ms", 20},
    {"comp.release_ms", 120},   {"comp.knee_db", 9},         {"comp.range_db", 4},
    {"comp.makeup_db", 0.5f},
};

constexpr ModuleType kVocalWarm[]{ModuleType::Eq, ModuleType::Comp, ModuleType::Color};
constexpr FactoryValue kVocalWarmValues[]{
    {"eq.b00_active", 1}, {"eq.b00_type", 3},       {"eq.b00_freq", 65},      {"eq.b01_active", 1},
    {"eq.b01_freq", 300}, {"eq.b01_gain", -0.5f},   {"eq.b01_q", 0.7f},       {"comp.threshold_db", -18},
    {"comp.ratio", 1.6f}, {"comp.attack_ms", 25},   {"comp.release_ms", 160}, {"comp.knee_db", 12},
    {"comp.range_db", 3}, {"comp.makeup_db", 0.4f}, {"color.style", 1},       {"color.drive", 0.1f},
    {"color.mix", 0.15f}, {"color.compensate", 1},
};

constexpr ModuleType kAcousticNatural[]{ModuleType::Eq, ModuleType::Comp};
constexpr FactoryValue kAcousticNaturalValues[]{
    {"eq.b00_active", 1}, {"eq.b00_type", 3},       {"eq.b00_freq", 65},      {"eq.b01_active", 1},
    {"eq.b01_freq", 250}, {"eq.b01_gain", -0.75f},  {"eq.b01_q", 0.7f},       {"comp.threshold_db", -18},
    {"comp.ratio", 1.5f}, {"comp.attack_ms", 35},   {"comp.release_ms", 180}, {"comp.knee_db", 9},
    {"comp.range_db", 3}, {"comp.makeup_db", 0.3f},
};

constexpr ModuleType kElectricFocus[]{ModuleType::Eq, ModuleType::Color};
constexpr FactoryValue kElectricFocusValues[]{
    {"eq.b00_active", 1},   {"eq.b00_type", 3},    {"eq.b00_freq", 75},     {"eq.b01_active", 1},
    {"eq.b01_freq", 2500},  {"eq.b01_gain", 0.5f}, {"eq.b01_q", 0.7f},      {"color.style", 0},
    {"color.drive", 0.08f}, {"color.mix", 0.12f},  {"color.compensate", 1},
};

constexpr ModuleType kDrumsGentlePunch[]{ModuleType::Eq, ModuleType::Attack, ModuleType::Comp};
constexpr FactoryValue kDrumsGentlePunchValues[]{
    {"eq.b00_active", 1},         {"eq.b00_type", 3},         {"eq.b00_freq", 28},
    {"eq.b01_active", 1},         {"eq.b01_freq", 300},       {"eq.b01_gain", -0.5f},
    {"eq.b01_q", 0.7f},           {"attack.b0Attack", 0.06f}, {"attack.b1Attack", 0.04f},
    {"attack.b2Attack", 0.03f},   {"attack.b3Attack", 0.02f}, {"attack.b0Sustain", -0.02f},
    {"attack.b1Sustain", -0.02f}, {"attack.mix", 0.5f},       {"comp.threshold_db", -14},
    {"comp.ratio", 1.5f},         {"comp.attack_ms", 30},     {"comp.release_ms", 120},
    {"comp.knee_db", 9},          {"comp.range_db", 3},       {"comp.makeup_db", 0.3f},
};

// With no Eq in the chain the preset's focus falls on Comp, its first module, and an eq value
// added below would be refused.
constexpr ModuleType kDrumsSoftGlue[]{ModuleType::Comp, ModuleType::Color};
constexpr FactoryValue kDrumsSoftGlueValues[]{
    {"comp.threshold_db", -16}, {"comp.ratio", 1.4f}, {"comp.attack_ms", 40},   {"comp.release_ms", 180},
    {"comp.knee_db", 12},       {"comp.range_db", 3}, {"comp.makeup_db", 0.3f}, {"color.style", 2},
    {"color.drive", 0.06f},     {"color.mix", 0.12f}, {"color.compensate", 1},
};

constexpr ModuleType kBassFoundation[]{ModuleType::Eq, ModuleType::Color, ModuleType::Comp};
constexpr FactoryValue kBassFoundationValues[]{
    {"eq.b00_active", 1},   {"eq.b00_type", 3},       {"eq.b00_freq", 30},      {"eq.b01_active", 1},
    {"eq.b01_freq", 180},   {"eq.b01_gain", -0.5f},   {"eq.b01_q", 0.7f},       {"color.style", 1},
    {"color.drive", 0.08f}, {"color.mix", 0.15f},     {"color.compensate", 1},  {"comp.threshold_db", -18},
    {"comp.ratio", 2},      {"comp.attack_ms", 30},   {"comp.release_ms", 160}, {"comp.knee_db", 9},
    {"comp.range_db", 4},   {"comp.makeup_db", 0.7f},
};

// Row order is the order of the returned presets. The spans view the arrays above, whose static
// storage keeps them valid.
const detail::FactoryRecipe recipes[]{
    {"vocal-clean", "Vocal Clean", kVocalClean, kVocalCleanValues},
    {"vocal-warm", "Vocal Warm", kVocalWarm, kVocalWarmValues},
    {"acoustic-natural", "Acoustic Natural", kAcousticNatural, kAcousticNaturalValues},
    {"electric-focus", "Electric Focus", kElectricFocus, kElectricFocusValues},
    {"drums-gentle-punch", "Drums Gentle Punch", kDrumsGentlePunch, kDrumsGentlePunchValues},
    {"drums-soft-glue", "Drums Soft Glue", kDrumsSoftGlue, kDrumsSoftGlueValues},
    {"bass-foundation", "Bass Foundation", kBassFoundation, kBassFoundationValues},
};

// The callers rely on this not returning: the code after a check indexes the table with a position
// the check has just proved is not negative.
[[noreturn]] void fault (const juce::String& item)
{
    throw std::logic_error (("Invalid compiled Rozu factory bank: " + item).toStdString());
}

// Compares ASCII ranges directly, so the result does not depend on the locale. "vocal-clean"
// passes; "Vocal Clean" fails on its capital V. A colon is refused too, which keeps an id distinct
// from the "factory:" prefix of listed entries.
bool validFactoryId (std::string_view id)
{
    return !id.empty() &&
           std::all_of (id.begin(), id.end(),
                        [] (char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}
} // namespace

namespace detail
{
std::vector<ChainPresetStore::FactoryPreset>
buildFactoryChainPresets (std::span<const FactoryRecipe> recipes,
                          const qb::rack::schema::DescriptorTable& table)
{
    namespace schema = qb::rack::schema;
    // Settings are looked up by host id below, so a repeated id would leave it unclear which slot
    // a value belongs to.
    if (!schema::descriptorHostIdsUnique (table))
        fault ("duplicate descriptor");

    std::vector<ChainPresetStore::FactoryPreset> result;
    result.reserve (recipes.size());
    std::set<std::string> idsSeen, namesSeen;

    for (const auto& recipe : recipes)
    {
        // A std::string must not be built from a null pointer, so null becomes empty;
        // validFactoryId then refuses an empty id.
        const std::string id (recipe.id != nullptr ? recipe.id : "");
        const std::string name (recipe.name != nullptr ? recipe.name : "");
        if (!validFactoryId (id) || idsSeen.count (id) != 0 || namesSeen.count (name) != 0)
            fault (juce::String (id));
        idsSeen.insert (id);
        namesSeen.insert (name);

        qb::text::PortablePresetName checked;
        if (!portableChainPresetName (name, checked).wasOk())
            fault (juce::String::fromUTF8 (name.data(), (int) name.size()));

        ChainPreset preset;
        preset.name = juce::String::fromUTF8 (name.data(), (int) name.size());
        // Slot i of scalarBits belongs to table[i]. This must run before the writes below, which
        // replace single slots and leave the other defaults standing.
        for (size_t i = 0; i < table.size(); ++i)
            preset.state.scalarBits[i] = std::bit_cast<std::uint32_t> (table[i].defaultValue);

        for (const auto kind : recipe.chain)
        {
            const schema::Identity identity{kind, 1};
            // Two Comp entries would both become {Comp, 1}, so the search refuses the second.
            // Delay is not accepted in a factory chain.
            if (!schema::validIdentity (identity) || kind == ModuleType::Delay ||
                std::find (preset.state.live.begin(), preset.state.live.end(), identity) !=
                    preset.state.live.end())
                fault (juce::String (id));
            preset.state.live.push_back (identity);

            const auto powerId = schema::hostPowerId (identity);
            const auto power = schema::findDescriptorIndex (table, powerId);
            // Power is stored like the other scalars, as the raw bits of a float: 1.0f is
            // 0x3F800000.
            const auto on = std::bit_cast<std::uint32_t> (1.0f);
            if (power < 0 || !schema::scalarBitsValid (on, table[(size_t) power]))
                fault (powerId);
            preset.state.scalarBits[(size_t) power] = on;
        }
        // Must come before front() below, which is undefined on an empty vector.
        if (recipe.chain.empty())
            fault (juce::String (id));

        preset.state.reserved = preset.state.live;
        preset.state.used = preset.state.live;
        preset.state.focus = schema::identityKey (preset.state.live.front());

        // Fresh for each recipe: several chains set eq.b00_active, but one recipe may set it once.
        std::set<std::string> valuesSeen;
        for (const auto& value : recipe.values)
        {
            const juce::String hostId (value.hostId);
            const auto belongs = std::any_of (preset.state.live.begin(), preset.state.live.end(),
                                              [&] (const auto& identity)
                                              { return schema::hostIdBelongsTo (identity, hostId); });
            const auto index = schema::findDescriptorIndex (table, hostId);
            const auto bits = std::bit_cast<std::uint32_t> (value.value);
            // index < 0 has to be ruled out before the table is indexed, so scalarBitsValid stays
            // last.
            if (!valuesSeen.insert (hostId.toStdString()).second || !belongs || index < 0 ||
                !schema::scalarBitsValid (bits, table[(size_t) index]))
                fault (hostId);
            preset.state.scalarBits[(size_t) index] = bits;
        }

        ChainPresetStore::FactoryPreset factory;
        factory.id = juce::String (id);
        // The encoder's own message is added to the id, so the exception tells which chain failed
        // and why.
        if (const auto encoded = encodeChainPreset (preset, table, factory.bytes); encoded.failed())
            fault (juce::String (id) + ": " + encoded.getErrorMessage());
        result.push_back (std::move (factory));
    }
    return result;
}
} // namespace detail

std::vector<ChainPresetStore::FactoryPreset>
factoryChainPresets (const qb::rack::schema::DescriptorTable& table)
{
    return detail::buildFactoryChainPresets (recipes, table);
}
} // namespace qb::rack::presets
