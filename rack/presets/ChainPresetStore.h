#pragma once

#include "rack/engine/schema/ScalarDescriptor.h"
#include "rack/presets/ChainPreset.h"
#include "rack/presets/StoreResult.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string_view>
#include <vector>

namespace qb::rack::presets
{
/** Lists, reads, saves and deletes whole-chain presets: the compiled factory chains (in memory)
    and the user's ".qbrackpreset" files in "QuillbrookRack" / "Chain Presets" under the
    application-data folder. Every listed entry and prepared save carries a token proving what
    was seen; acting on it re-checks the folder and the file first. Message thread only; calls
    block while files are read, and save/remove wait up to about 2 s for the folder lock. */
class ChainPresetStore
{
public:
    /** One compiled factory chain: its id and its complete encoded file. */
    struct FactoryPreset
    {
        juce::String id;
        juce::MemoryBlock bytes;
    };

    /** Opaque proof of what was listed or found; private to the store. */
    struct Token;

    /** One listed preset. Pass it back unchanged. */
    struct Entry
    {
        juce::String name;  ///< display name
        StoreResult status; ///< ok() when the preset can be loaded
        bool factory = false;
        juce::String id; ///< "factory:<id>" or "user:<basename>"
        std::shared_ptr<const Token> token;
    };

    /** What prepareSave found; pass it to save unchanged. */
    struct SaveIntent
    {
        juce::String name;     ///< validated display name (empty when refused)
        juce::String id;       ///< "user:<target basename>" (empty when refused)
        bool replaces = false; ///< an equivalent user preset exists: confirm first
        /** The name stored in the preset a save replaces (empty when it replaces none); saving
            writes `name` in its place. */
        juce::String replacedName;
        StoreResult status; ///< ok() when saving may proceed
        std::shared_ptr<const Token> token;
    };

    /** A store over `base`/"QuillbrookRack"/"Chain Presets". `base` is pinned on the first use
        that finds it (now, when it exists) and kept; until then every use looks for it again,
        and the first save creates it owner-only when it is missing. */
    static std::unique_ptr<ChainPresetStore>
    makeTrustedBaseStore (const juce::File& base, const qb::rack::schema::DescriptorTable& table,
                          std::vector<FactoryPreset> factory);
    ~ChainPresetStore();

    /** Factory entries, then user files sorted by equivalence key. A missing folder (the base
        included) lists the factory entries alone, without an error. When the base exists but
        cannot be opened the factory entries are still listed and that error is returned.
        Otherwise `out` is replaced on success only. */
    StoreResult scan (std::vector<Entry>& out) const;

    /** Decodes a listed preset after proving it unchanged; `out` is written on success only. */
    StoreResult read (const Entry& entry, ChainPreset& out) const;

    /** Checks a typed name (UTF-8, untrimmed) and finds the preset a save would replace. */
    SaveIntent prepareSave (std::string_view utf8Name) const;

    /** Saves `preset` under the intent's name: staged, verified and installed atomically under
        the folder lock. A replacement needs `replaceConfirmed`. */
    StoreResult save (const ChainPreset& preset, const SaveIntent& intent, bool replaceConfirmed);

    /** Deletes a listed user preset after proving it unchanged; needs `confirmed`. */
    StoreResult remove (const Entry& entry, bool confirmed);

    ChainPresetStore (const ChainPresetStore&) = delete;
    ChainPresetStore& operator= (const ChainPresetStore&) = delete;

private:
    ChainPresetStore();
    struct Impl;
    std::unique_ptr<Impl> impl;
};

/** The product's store: the seven factory chains and the user application-data folder. */
std::unique_ptr<ChainPresetStore> makeDefaultUserStore (const qb::rack::schema::DescriptorTable& table);

/** The store over the user application-data folder with the given factory presets. */
std::unique_ptr<ChainPresetStore> makeDefaultUserStore (const qb::rack::schema::DescriptorTable& table,
                                                        std::vector<ChainPresetStore::FactoryPreset> factory);
} // namespace qb::rack::presets
