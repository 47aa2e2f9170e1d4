#pragma once

#include "foundation/module/Identity.h"
#include "rack/engine/schema/ScalarDescriptor.h"
#include "rack/presets/ChainPresetStore.h"

#include <span>
#include <vector>

namespace qb::rack::presets
{
/** The seven factory chains, each built into a full session, checked against `table` and
    encoded as a chain preset file, in their fixed order. Throws std::logic_error ("Invalid
    compiled Rozu factory bank: " + the faulty item) on any fault of the compiled table, which
    is a build fault. Message thread, once per store. */
std::vector<ChainPresetStore::FactoryPreset>
factoryChainPresets (const qb::rack::schema::DescriptorTable& table);

namespace detail
{
/** One compiled value: a host identifier and its plain value. */
struct FactoryValue
{
    const char* hostId;
    float value;
};

/** One compiled factory chain: modules in chain order (each at ordinal 1) and the values that
    differ from the defaults. */
struct FactoryRecipe
{
    const char* id;
    const char* name;
    std::span<const qb::rack::schema::ModuleType> chain;
    std::span<const FactoryValue> values;
};

/** The checks and the build behind factoryChainPresets, for any table of recipes. */
std::vector<ChainPresetStore::FactoryPreset>
buildFactoryChainPresets (std::span<const FactoryRecipe> recipes,
                          const qb::rack::schema::DescriptorTable& table);
} // namespace detail
} // namespace qb::rack::presets
