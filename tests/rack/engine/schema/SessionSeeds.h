/*
 * Builds each session from a copy of the factory session by changing its chain, its parked modules
 * and its UI lists. No version is set anywhere: the one a session needs follows from its contents,
 * as noted at each push. The order matters to the fuzzer, which takes the first seed as the
 * session it puts names beside and numbers its seed files by position.
 */
#pragma once

// Valid sessions that need each wire version, from an empty chain to every UI list filled: the
// starting points of the mutation test and the fuzzer.

#include "rack/engine/schema/SessionState.h"

#include <algorithm>
#include <vector>

namespace qb::test
{
namespace seeds
{
using rack::schema::Identity;
using rack::schema::ModuleType;

inline Identity identity (ModuleType type, int ordinal)
{
    return {type, static_cast<std::uint8_t> (ordinal)};
}

// A parked module is in used and reserved but not in live. Nothing here looks for duplicates, so
// the caller must pass a module that is not yet listed.
inline void park (rack::schema::SessionState& s, Identity module)
{
    s.used.push_back (module);
    s.reserved.push_back (module);
}
} // namespace seeds

// The result is empty when the factory session cannot be built.
inline std::vector<rack::schema::SessionState> seedSessions (const rack::schema::DescriptorTable& table)
{
    using namespace seeds;
    std::vector<rack::schema::SessionState> seeds;
    rack::schema::SessionState factory;
    if (rack::schema::factoryNew (table, factory) != 0)
        return seeds;

    seeds.push_back (factory); // version 3

    // Only live and focus are cleared; used and reserved stay, which leaves the modules parked.
    auto empty = factory;
    empty.live.clear();
    empty.focus = {};
    seeds.push_back (empty); // version 3, parked modules only

    auto image = factory;
    park (image, identity (ModuleType::Image, 2));
    seeds.push_back (image); // version 4

    auto attack = factory;
    park (attack, identity (ModuleType::Attack, 1));
    // The UI properties here are plain strings, unlike the typed ones of the full session below.
    attack.attackUi.push_back (
        {identity (ModuleType::Attack, 1), juce::ValueTree ("UI", {{"linkBands", "1"}})});
    attack.eqUi.push_back ({identity (ModuleType::Eq, 1), juce::ValueTree ("UI", {{"levelRangeDb", "1.5"}})});
    seeds.push_back (attack); // version 5

    auto full = factory;
    full.live.clear();
    full.used.clear();
    full.reserved.clear();
    // Lists 24 modules, eight of each type. The first four rounds also fill the chain: Delay 1, Eq
    // 2, Delay 3, Eq 4.
    for (int o = 1; o <= 8; ++o)
    {
        const auto eq = identity (ModuleType::Eq, o);
        const auto delay = identity (ModuleType::Delay, o);
        const auto attackN = identity (ModuleType::Attack, o);
        if (o <= 4)
            full.live.push_back (o % 2 == 0 ? eq : delay);
        for (const auto module : {eq, delay, attackN})
            if (std::find (full.used.begin(), full.used.end(), module) == full.used.end())
                park (full, module);

        // Mixes integers, text, a double, a nested list, raw bytes and a child tree, so the UI
        // data depends on its value types being kept.
        juce::ValueTree ui ("UI",
                            {{"view", o},
                             {"list", juce::Array<juce::var>{1, "two", 3.5, juce::var ((juce::int64) 4)}},
                             {"blob", juce::var (juce::MemoryBlock ("\x01\x02\x03", 3))}},
                            {juce::ValueTree ("QuillbrookDelayPreset", {{"name", "p" + juce::String (o)}})});
        // A ValueTree is a handle to shared data; without the copies the three lists would hold
        // the same tree.
        full.eqUi.push_back ({eq, ui.createCopy()});
        full.delayUi.push_back ({delay, ui.createCopy()});
        full.attackUi.push_back ({attackN, ui.createCopy()});
    }
    full.focus = "delay";
    seeds.push_back (full); // version 6

    return seeds;
}
} // namespace qb::test
