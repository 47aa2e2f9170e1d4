/*
 * Lists, reads, saves and deletes chain presets kept as files in one folder, and lists factory
 * presets held in memory beside them. scan() and prepareSave() hand out tokens that record what
 * was seen: the folder's identity, the file name, its key and a snapshot. read(), save() and
 * remove() accept only tokens of the same store and compare user files with them again, so a
 * change made in between ends in a refusal. Saving takes two calls, prepareSave() and then save().
 * Both changing calls lock the folder, recheck, act and finish in Impl::committed().
 */
#include "rack/presets/ChainPresetStore.h"

#include "foundation/files/PrivateFolder.h"
#include "rack/presets/ChainPresetCodec.h"
#include "rack/presets/FactoryChainPresets.h"
#include "rack/presets/native/Root.h"
#include "rack/presets/native/TrustedBase.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace qb::rack::presets
{
namespace
{
constexpr auto kExtension = kChainPresetExtension;
// Shown when neither the file name nor the stored name gives a usable one.
const char* const kUnavailableName = "Unavailable preset";
const char* const kMultipleEquivalent = "Multiple equivalent user preset names require manual resolution.";

/** A preset file name: at least the extension, whose ASCII letters may be in any case. */
bool isPresetFileName (const std::string& basename)
{
    // A name that is the extension alone passes; its empty stem is left to the name check.
    if (basename.size() < kExtension.size())
        return false;
    const auto tail = std::string_view (basename).substr (basename.size() - kExtension.size());
    // Only the file's side is folded, since the extension is written in lower case:
    // "Lead.QBRackPreset" matches.
    return std::equal (tail.begin(), tail.end(), kExtension.begin(),
                       [] (char a, char b)
                       { return (a >= 'A' && a <= 'Z' ? (char) (a - 'A' + 'a') : a) == b; });
}

std::string stemOf (const std::string& basename)
{
    // Call only after isPresetFileName(): with a shorter name the subtraction would wrap.
    return basename.substr (0, basename.size() - kExtension.size());
}

juce::String fromUtf8 (const std::string& bytes)
{
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

} // namespace

// What an entry or a save intent remembers about a preset from the moment it was made. It is the
// reference that later calls compare the disk with, so it must not be updated to match a changed
// file.
struct ChainPresetStore::Token
{
    std::shared_ptr<const int> owner;
    // Empty for factory presets, and when prepareSave() found no folder; the identity check is
    // then skipped.
    std::optional<native::FileIdentity> root;
    // For a factory preset this holds its id instead of a file name.
    std::string basename;
    // Two names with the same key count as the same preset.
    std::string key;
    // Set by prepareSave() alone: the name that save() writes into the file.
    juce::String name;
    // For a factory preset only the bytes are filled in, and read() decodes them from here.
    native::Snapshot snapshot;
    // A file stood there when the token was made; save() then demands confirmation and replaces
    // that very file.
    bool exists = false;
    bool factory = false;
};

// State and shared steps behind the public methods. items(), decode() and verify() fill their
// output only on success, so a failure leaves the caller's value as it was.
struct ChainPresetStore::Impl
{
    /** One user file while listing. */
    struct Item
    {
        std::string basename;
        // Empty when the stem breaks the name rule; such items are not grouped as equivalents.
        std::string key;
        juce::String name;
        native::Snapshot snapshot;
        StoreResult status;
    };

    juce::File basePath;
    /** Pinned on the first use that finds the base folder, then kept for the store's life (a
        later change of what the path names is detected, not followed). A folder that did not
        exist yet is looked for again on every use: on a new account the user's configuration
        folder appears while the program runs, or the first save creates it. */
    mutable std::shared_ptr<native::TrustedBase> base;
    std::unique_ptr<qb::rack::schema::DescriptorTable> descriptors;
    std::vector<FactoryPreset> factory;
    // Only the address matters. Each token shares it, so a token that outlives its store keeps the
    // address taken and cannot match a later store.
    std::shared_ptr<const int> owner = std::make_shared<const int> (0);

    /** The pinned base; null with the reason in `out` when it cannot be (kMissing when it does
        not exist and `create` is off). With `create` a missing base is made owner-only first. */
    std::shared_ptr<native::TrustedBase> pinnedBase (bool create, StoreResult& out) const
    {
        // Once the base is pinned, `create` has no effect here and `out` is left as it was.
        if (base != nullptr)
            return base;
        if (create)
            if (const auto created = qb::files::createPrivateFolder (basePath); created.failed())
            {
                out = failure (StoreResult::kUnwritable, created.getErrorMessage());
                return {};
            }
        // A failed pin leaves `base` null, so the next call tries again.
        base = native::TrustedBase::pin (basePath, out);
        return base;
    }

    // Two steps, the base and then the managed folder below it, with `create` applied to both. The
    // reason for a null result is what the failing step put in `out`.
    std::unique_ptr<native::Root> openRoot (bool create, StoreResult& out) const
    {
        const auto pinned = pinnedBase (create, out);
        if (pinned == nullptr)
            return {};
        return pinned->openManagedRoot (create, out);
    }

    bool ownsToken (const std::shared_ptr<const Token>& token) const noexcept
    {
        // Compares addresses, not the ints, which are equal in every store. A null token is
        // refused too.
        return token != nullptr && token->owner == owner;
    }

    StoreResult decode (const juce::MemoryBlock& bytes, ChainPreset& out) const
    {
        const auto result = decodeChainPreset (bytes.getData(), bytes.getSize(), *descriptors, out);
        return result.wasOk() ? StoreResult{} : failure (StoreResult::kInvalid, result.getErrorMessage());
    }

    /** Lists and classifies the user files, sorted by key, name and basename; equivalent names
        are marked as conflicts. */
    StoreResult items (const native::Root& root, std::vector<Item>& out) const
    {
        std::vector<std::string> names;
        // Only a failed listing ends the call; trouble with a single file is kept in that item's
        // status, so the others still appear.
        if (const auto listed = root.list (names); !listed.ok())
            return listed;

        std::vector<Item> found;
        for (const auto& basename : names)
        {
            if (!isPresetFileName (basename))
                continue;

            Item item;
            item.basename = basename;
            item.name = kUnavailableName;

            qb::text::PortablePresetName stemName;
            const auto nameCheck = portableChainPresetName (stemOf (basename), stemName);
            if (nameCheck.wasOk())
            {
                // The key comes from the file name and not from the name stored inside, which
                // affects the display alone.
                item.key = stemName.key;
                item.name = stemName.name;
            }

            item.status = root.read (basename, item.snapshot);
            if (item.status.ok())
            {
                ChainPreset decoded;
                item.status = decode (item.snapshot.bytes, decoded);
                // A stored name that breaks the name rules (control characters, megabytes of
                // text) is not shown; the stem's name (or the placeholder) stands instead.
                qb::text::PortablePresetName storedName;
                if (item.status.ok() &&
                    portableChainPresetName (decoded.name.toStdString(), storedName).wasOk())
                    item.name = decoded.name;
            }

            // Applied last so that it wins over the read and decode results: a file that decodes
            // is still refused under a name that breaks the rule.
            if (nameCheck.failed())
                item.status = failure (StoreResult::kInvalid, nameCheck.getErrorMessage());
            found.push_back (std::move (item));
        }

        // Sorting by key first puts equivalent names side by side, which the grouping below
        // depends on. The basename settles ties, so the order does not depend on how the folder
        // was listed.
        std::sort (found.begin(), found.end(),
                   [] (const Item& a, const Item& b)
                   {
                       if (a.key != b.key)
                           return a.key < b.key;
                       const auto an = a.name.toStdString(), bn = b.name.toStdString();
                       if (an != bn)
                           return an < bn;
                       return a.basename < b.basename;
                   });

        // Walks runs of equal keys. With keys a, b, b, c the run at i = 1 ends at j = 3, both b
        // items become conflicts and i moves to 3. Items without a key sort first and form one
        // run, but they have no valid name to share, so they keep their own status.
        for (size_t i = 0; i < found.size();)
        {
            auto j = i + 1;
            while (j < found.size() && found[j].key == found[i].key)
                ++j;
            if (j - i > 1 && !found[i].key.empty())
                for (auto k = i; k < j; ++k)
                    found[k].status = failure (StoreResult::kConflict, kMultipleEquivalent);
            i = j;
        }

        out = std::move (found);
        return {};
    }

    /** Proves that a listed user preset is unchanged (folder, name, uniqueness, identity and
        bytes) and still decodes; decodes it into `out` when given. */
    StoreResult verify (const native::Root& root, const Token& token, ChainPreset* out) const
    {
        if (!isPresetFileName (token.basename))
            return failure (StoreResult::kInvalid, "Unsupported preset basename.");

        qb::text::PortablePresetName checked;
        if (const auto nameCheck = portableChainPresetName (stemOf (token.basename), checked);
            nameCheck.failed())
            return failure (StoreResult::kInvalid, nameCheck.getErrorMessage());
        if (checked.key != token.key)
            return failure (StoreResult::kConflict, "Preset name identity changed.");

        if (const auto path = root.validatePath(); !path.ok())
            return path;
        // Catches a folder that was replaced by another under the same path.
        if (token.root && *token.root != root.identity())
            return failure (StoreResult::kConflict, "Preset directory identity changed.");

        std::vector<std::string> names;
        if (const auto listed = root.list (names); !listed.ok())
            return listed;
        // The listed file counts itself, so 1 is the normal result. 0 is let through, and a
        // vanished file is left to the read below.
        int equivalent = 0;
        for (const auto& basename : names)
        {
            qb::text::PortablePresetName other;
            if (isPresetFileName (basename) && portableChainPresetName (stemOf (basename), other).wasOk() &&
                other.key == token.key)
                ++equivalent;
        }
        if (equivalent > 1)
            return failure (StoreResult::kConflict, kMultipleEquivalent);

        native::Snapshot current;
        if (const auto read = root.read (token.basename, current); !read.ok())
            return read;
        // Compared before decoding, so a file edited into something unreadable is reported as
        // changed and not as invalid.
        if (!(current == token.snapshot))
            return failure (StoreResult::kConflict, "Preset changed. Select it again before continuing.");

        // Decoded even when `out` is null, so save() and remove() also refuse a file that does not
        // decode. The local copy keeps `*out` as it was on failure.
        ChainPreset decoded;
        if (const auto decodedResult = decode (current.bytes, decoded); !decodedResult.ok())
            return decodedResult;
        if (out != nullptr)
            *out = std::move (decoded);
        return {};
    }

    /** The change is on disk: it is reported as done, with a warning when the follow-up fails. */
    StoreResult committed (native::Root& root) const
    {
        // The disk has already changed, so an exception from the follow-up must not reach the
        // caller as a failed save or deletion.
        try
        {
            // Each step stores its result, so one failure does not skip the next. The refreshed
            // list is thrown away; all that counts is whether the folder can still be listed.
            const bool flushed = root.flushDirectory();
            const bool pathValid = root.validatePath().ok();
            std::vector<Item> refreshed;
            const bool listed = items (root, refreshed).ok();
            if (flushed && pathValid && listed)
                return {};
        }
        catch (const std::exception&)
        {
        }
        return {StoreResult::kDone,
                "Preset change was committed, but refreshing the list or directory flush failed.", true};
    }
};

ChainPresetStore::ChainPresetStore()
    : impl (std::make_unique<Impl>())
{
}
// Defined here because destroying Impl needs its complete type, which this file provides.
ChainPresetStore::~ChainPresetStore() = default;

std::unique_ptr<ChainPresetStore>
ChainPresetStore::makeTrustedBaseStore (const juce::File& base,
                                        const qb::rack::schema::DescriptorTable& table,
                                        std::vector<FactoryPreset> factory)
{
    std::unique_ptr<ChainPresetStore> store (new ChainPresetStore());
    store->impl->descriptors = std::make_unique<qb::rack::schema::DescriptorTable> (table);
    store->impl->factory = std::move (factory);
    store->impl->basePath = base;
    StoreResult ignored;
    // Pins early, so that a later change of what the path names is noticed from now on. A failure
    // is ignored because later uses try again.
    store->impl->pinnedBase (false, ignored);
    return store;
}

// Factory presets come first in their given order, then the user files as items() sorted them. A
// preset that does not decode is still listed, with the reason in its status.
StoreResult ChainPresetStore::scan (std::vector<Entry>& out) const
{
    std::vector<Entry> entries;
    for (const auto& preset : impl->factory)
    {
        auto token = std::make_shared<Token>();
        token->owner = impl->owner;
        token->factory = true;
        token->basename = preset.id.toStdString();
        token->snapshot.bytes = preset.bytes;

        ChainPreset decoded;
        Entry entry;
        entry.status = impl->decode (preset.bytes, decoded);
        entry.name = entry.status.ok() ? decoded.name : preset.id;
        entry.factory = true;
        // The prefixes keep ids apart when a factory id equals a user's file name.
        entry.id = "factory:" + preset.id;
        entry.token = std::move (token);
        entries.push_back (std::move (entry));
    }

    // The factory chains need no folder: a base folder not made yet holds no user presets, and
    // one that cannot be opened is reported with the factory chains listed all the same.
    StoreResult pinned;
    const auto base = impl->pinnedBase (false, pinned);
    if (base == nullptr)
    {
        out = std::move (entries);
        return pinned.code == StoreResult::kMissing ? StoreResult{} : pinned;
    }

    StoreResult opened;
    const auto root = base->openManagedRoot (false, opened);
    if (root == nullptr)
    {
        // A missing folder below the base is no error: there are simply no user presets to list.
        if (opened.code != StoreResult::kMissing)
            return opened;
        out = std::move (entries);
        return {};
    }

    std::vector<Impl::Item> items;
    if (const auto listed = impl->items (*root, items); !listed.ok())
        return listed;

    for (auto& item : items)
    {
        auto token = std::make_shared<Token>();
        token->owner = impl->owner;
        // Lets read() and remove() notice a folder swapped in after the scan.
        token->root = root->identity();
        token->basename = item.basename;
        token->key = item.key;
        token->snapshot = std::move (item.snapshot);
        token->exists = true;

        Entry entry;
        entry.name = item.name;
        entry.status = item.status;
        entry.id = "user:" + fromUtf8 (item.basename);
        entry.token = std::move (token);
        entries.push_back (std::move (entry));
    }

    out = std::move (entries);
    return {};
}

// Sets `out` only on full success. A user entry is checked against the disk again and gives a
// preset only if the file is still the one that was listed; a stale entry needs a new scan().
StoreResult ChainPresetStore::read (const Entry& entry, ChainPreset& out) const
{
    if (!impl->ownsToken (entry.token))
        return failure (StoreResult::kConflict, "Preset entry belongs to another manager.");
    const auto& token = *entry.token;

    if (token.factory)
    {
        // The token carries the bytes, so a factory preset needs neither the folder nor the
        // factory list.
        ChainPreset decoded;
        const auto result = impl->decode (token.snapshot.bytes, decoded);
        if (result.ok())
            out = std::move (decoded);
        return result;
    }

    StoreResult opened;
    const auto root = impl->openRoot (false, opened);
    if (root == nullptr)
        return opened;
    return impl->verify (*root, token, &out);
}

// Works out what saving under this name would do, without creating a folder or writing a file. The
// result goes to save(), which asks for a confirmation when `replaces` was set. An intent with a
// failed status has no token.
ChainPresetStore::SaveIntent ChainPresetStore::prepareSave (std::string_view utf8Name) const
{
    SaveIntent intent;
    qb::text::PortablePresetName checked;
    if (const auto nameCheck = portableChainPresetName (utf8Name, checked); nameCheck.failed())
    {
        intent.status = failure (StoreResult::kNameRefused, nameCheck.getErrorMessage());
        return intent;
    }

    intent.name = checked.name;
    auto token = std::make_shared<Token>();
    token->owner = impl->owner;
    token->key = checked.key;
    token->name = checked.name;
    // The file name for a new preset: a checked name "Lead" gives "Lead.qbrackpreset". It is
    // overwritten below when an equivalent file exists.
    token->basename = checked.name.toStdString() + std::string (kExtension);

    StoreResult opened;
    const auto root = impl->openRoot (false, opened);
    if (root == nullptr)
    {
        // No folder yet means no file to replace, so the intent is good. The token's root stays
        // empty, and save() creates the folder.
        if (opened.code == StoreResult::kMissing)
        {
            intent.id = "user:" + fromUtf8 (token->basename);
            intent.token = std::move (token);
            intent.status = {};
        }
        else
            intent.status = opened;
        return intent;
    }

    token->root = root->identity();
    std::vector<Impl::Item> items;
    if (const auto listed = impl->items (*root, items); !listed.ok())
    {
        intent.status = listed;
        return intent;
    }

    const Impl::Item* match = nullptr;
    for (const auto& item : items)
    {
        // Matching by key and not by file name finds an equivalent preset whose name is spelled
        // differently.
        if (item.key != token->key)
            continue;
        if (match != nullptr)
        {
            intent.status = failure (StoreResult::kConflict, kMultipleEquivalent);
            return intent;
        }
        match = &item;
    }

    if (match != nullptr)
    {
        // Set before the status test, so the caller learns that the name is taken even when the
        // file there cannot be used.
        intent.replaces = true;
        if (!match->status.ok())
        {
            intent.status = match->status;
            return intent;
        }
        token->exists = true;
        // The existing file name is kept, so the replacement lands on that file and does not add a
        // second one with the same key. The token's name stays the one just checked and is what
        // gets stored inside.
        token->basename = match->basename;
        token->snapshot = match->snapshot;
        intent.replacedName = match->name;
    }

    intent.id = "user:" + fromUtf8 (token->basename);
    intent.token = std::move (token);
    intent.status = {};
    return intent;
}

// Stages the new file, repeats the checks of prepareSave() under the lock and only then installs
// it under its final name, so a save refused on the way leaves the existing preset in place.
StoreResult ChainPresetStore::save (const ChainPreset& preset, const SaveIntent& intent,
                                    bool replaceConfirmed)
{
    if (!intent.status.ok())
        return intent.status;
    if (!impl->ownsToken (intent.token))
        return failure (StoreResult::kConflict, "Save confirmation belongs to another manager.");
    const auto& token = *intent.token;
    if (token.exists && !replaceConfirmed)
        return failure (StoreResult::kNotConfirmed, "Replacement was not confirmed.");

    ChainPreset named = preset;
    // The name inside the file comes from the checked intent, whatever name the preset carried.
    named.name = token.name;
    juce::MemoryBlock bytes;
    // Encoding comes before any folder is created or locked, so a session that cannot be written
    // leaves the disk as it was.
    if (const auto encoded = encodeChainPreset (named, *impl->descriptors, bytes); encoded.failed())
        return failure (StoreResult::kInvalid, encoded.getErrorMessage());

    StoreResult opened;
    const auto root = impl->openRoot (true, opened);
    if (root == nullptr)
        return opened;
    // Taken before the checks and the install, so that they form one step for others that use the
    // same lock.
    if (const auto locked = root->lock(); !locked.ok())
        return locked;
    if (token.root && *token.root != root->identity())
        return failure (StoreResult::kConflict, "Preset directory identity changed.");

    std::string tempName;
    native::Snapshot staged;
    // Each return from stage() until install() has succeeded must pass through this, or the staged
    // file could stay behind. It captures by reference because stage() fills `tempName` and
    // `staged` later. The result keeps its code; a failed cleanup only adds to it.
    const auto withCleanup = [&] (StoreResult result)
    {
        if (!root->cleanup (tempName, staged))
        {
            result.cleanupIncomplete = true;
            result.message << " Staged file cleanup could not be verified.";
        }
        return result;
    };

    if (const auto stagedResult = root->stage (bytes, tempName, staged); !stagedResult.ok())
        return withCleanup (stagedResult);

    {
        // Proves that the staged bytes decode as a preset before they can replace one.
        ChainPreset check;
        if (const auto decoded = impl->decode (staged.bytes, check); !decoded.ok())
            return withCleanup (decoded);
    }

    if (const auto path = root->validatePath(); !path.ok())
        return withCleanup (path);

    // The folder may have changed since prepareSave(), for instance while the user was being
    // asked, so the match is looked up anew.
    std::vector<Impl::Item> items;
    if (const auto listed = impl->items (*root, items); !listed.ok())
        return withCleanup (listed);

    const Impl::Item* match = nullptr;
    for (const auto& item : items)
    {
        if (item.key != token.key)
            continue;
        if (match != nullptr)
            return withCleanup (
                failure (StoreResult::kConflict, "Multiple equivalent user preset names appeared."));
        match = &item;
    }

    if (token.exists)
    {
        // The match must be the very file that was confirmed, with the same name and snapshot.
        // Anything else would overwrite data the user has not agreed to lose.
        if (match == nullptr || match->basename != token.basename || !(match->snapshot == token.snapshot))
            return withCleanup (
                failure (StoreResult::kConflict, "Preset changed after replacement confirmation."));
        if (!match->status.ok())
            return withCleanup (match->status);
        if (const auto verified = impl->verify (*root, token, nullptr); !verified.ok())
            return withCleanup (verified);
    }
    else if (match != nullptr)
    {
        // The intent was for a new file, so one that has appeared since must not be overwritten
        // without a question.
        return withCleanup (
            failure (StoreResult::kConflict, "An equivalent user preset was created. Confirm again."));
    }

    // `token.exists` tells install() whether a replacement is intended. No cleanup follows a
    // success, as the staged file has then become the preset.
    if (const auto installed = root->install (tempName, staged, token.basename, token.exists);
        !installed.ok())
        return withCleanup (installed);

    return impl->committed (*root);
}

// Deletes a user preset listed by scan(). The entry must still pass verify(), so a file that does
// not decode, or that shares its key with another, is refused here as well.
StoreResult ChainPresetStore::remove (const Entry& entry, bool confirmed)
{
    if (!impl->ownsToken (entry.token))
        return failure (StoreResult::kConflict, "Preset entry belongs to another manager.");
    const auto& token = *entry.token;
    if (token.factory)
        return failure (StoreResult::kInvalid, "Factory presets cannot be deleted.");
    if (!confirmed)
        return failure (StoreResult::kNotConfirmed, "Deletion was not confirmed.");

    StoreResult opened;
    // No folder is created for a deletion; a missing one is returned as the result.
    const auto root = impl->openRoot (false, opened);
    if (root == nullptr)
        return opened;
    if (const auto locked = root->lock(); !locked.ok())
        return locked;
    // Checked under the lock, with null because the decoded preset itself is not needed.
    if (const auto verified = impl->verify (*root, token, nullptr); !verified.ok())
        return verified;
    if (const auto erased = root->erase (token.basename, token.snapshot); !erased.ok())
        return erased;
    return impl->committed (*root);
}

// Fills in the built-in factory list; the overload below chooses the folder.
std::unique_ptr<ChainPresetStore> makeDefaultUserStore (const qb::rack::schema::DescriptorTable& table)
{
    return makeDefaultUserStore (table, factoryChainPresets (table));
}

std::unique_ptr<ChainPresetStore> makeDefaultUserStore (const qb::rack::schema::DescriptorTable& table,
                                                        std::vector<ChainPresetStore::FactoryPreset> factory)
{
    // JUCE's per-user data folder, for example ~/.config on Linux. It is only the base; the preset
    // files live in the managed folder opened below it.
    return ChainPresetStore::makeTrustedBaseStore (
        juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory), table,
        std::move (factory));
}
} // namespace qb::rack::presets
