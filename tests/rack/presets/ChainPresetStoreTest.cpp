// The chain preset store against a real folder under a temporary HOME: listing with the factory
// chains, reading, saving, replacing and deleting, and everything another process (or a crash)
// can do to the folder in between: edits, equivalent names, links, special files, the folder
// lock, a moved base folder and saves interrupted at every step.

#include "rack/presets/ChainPresetStore.h"
#include "rack/presets/FactoryChainPresets.h"

#include "tests/rack/presets/PresetFolderFixture.h"
#include "tests/rack/presets/PresetTestSupport.h"
#include "tests/support/TemporaryHome.h"

#include <chrono>
#include <functional>

using namespace qb::rack::presets;
using Step = qb::rack::presets::native::testing::Step;
using Entry = ChainPresetStore::Entry;

namespace
{
const char* const kMultiple = "Multiple equivalent user preset names require manual resolution.";

// The bank is built on the first call and then kept until the program ends, so each store made by
// makeStore is given the same vector and the returned reference stays valid throughout.
const std::vector<ChainPresetStore::FactoryPreset>& factory()
{
    static const auto presets = factoryChainPresets (qb::test::schemaTable());
    return presets;
}

// Starts from the factory session and overwrites one scalar, the comp ratio, with the bit pattern
// of the given float. The tests use the ratio as a marker: 2 for the old contents and 3 for an
// attempted replacement, for example, so reading it back tells which write reached the disk.
qb::rack::schema::SessionState sessionWithRatio (float ratio)
{
    auto s = qb::test::factorySession();
    s.scalarBits[(size_t) qb::test::indexOf ("comp.ratio")] = qb::test::floatBits (ratio);
    return s;
}

// Adds store helpers to the folder fixture. Files come into being in two ways here: through a
// store (saveAs), or written straight into the folder (writeFile with fileBytes) to play another
// process. Checks of the result mostly go past the store and read the disk themselves, through
// stored, exists and folderEntries.
class ChainPresetStoreTest : public qb::test::PresetFolderFixture
{
protected:
    // Each call yields a separate store. Entries and save intents are tied to the store that
    // produced them, so a test has to keep one store for a whole scan, prepare and save sequence.
    std::unique_ptr<ChainPresetStore> makeStore() const
    {
        return makeDefaultUserStore (qb::test::schemaTable(), factory());
    }

    /** The user entries of a fresh scan (the scan must succeed). */
    static std::vector<Entry> userEntries (const ChainPresetStore& store)
    {
        // A failed scan is recorded as a test failure but does not stop the caller, which may then
        // get an empty list. Tests that index the result therefore assert its size first.
        std::vector<Entry> entries;
        const auto result = store.scan (entries);
        EXPECT_EQ (result.code, 0) << result.message;
        std::vector<Entry> user;
        for (auto& e : entries)
            if (!e.factory)
                user.push_back (e);
        return user;
    }

    // The pointer refers into the caller's vector and is valid only as long as that vector is
    // alive and unchanged. An id that is not listed gives null.
    static const Entry* find (const std::vector<Entry>& entries, const juce::String& id)
    {
        for (const auto& e : entries)
            if (e.id == id)
                return &e;
        return nullptr;
    }

    // Prepares and saves in one go, leaving no gap for another change. With confirm defaulting to
    // true the same call serves a first save and a replacement. The preset's own name is left
    // empty because the stored name comes from the intent.
    static StoreResult saveAs (ChainPresetStore& store, const std::string& name,
                               const qb::rack::schema::SessionState& s, bool confirm = true)
    {
        const auto intent = store.prepareSave (name);
        return store.save ({{}, s}, intent, confirm);
    }

    /** The name and the comp ratio stored in a preset file. */
    std::pair<juce::String, float> stored (const std::string& basename) const
    {
        // Decodes the file directly instead of asking the store, so a fault in the store's own
        // reading cannot hide a bad write. Undecodable bytes give a marker pair that fails the
        // caller's comparison and shows up in its output.
        ChainPreset p;
        const auto bytes = readFile (basename);
        if (qb::test::decodeText (bytes, p).failed())
            return {"<undecodable>", 0.0f};
        return {p.name, qb::test::bitsFloat (p.state.scalarBits[(size_t) qb::test::indexOf ("comp.ratio")])};
    }

    // The name given here is the one stored inside the preset. It is independent of the file name
    // passed to writeFile, which lets tests make the two disagree.
    std::string fileBytes (const juce::String& name, float ratio) const
    {
        return qb::test::encodedPreset ({name, sessionWithRatio (ratio)});
    }
};
} // namespace

TEST_F (ChainPresetStoreTest, AFreshHomeListsTheFactoryChainsAndTheFirstSaveCreatesTheFolders)
{
    auto store = makeStore();
    std::vector<Entry> entries;
    ASSERT_TRUE (store->scan (entries).ok());
    ASSERT_EQ (entries.size(), 7u);
    EXPECT_EQ (entries.front().name, "Vocal Clean");
    EXPECT_EQ (entries.front().id, "factory:vocal-clean");
    for (const auto& e : entries)
        EXPECT_TRUE (e.factory && e.status.ok());

    // Preparing settles the outcome in advance: the cleaned name, the id, which is "user:"
    // followed by the file name, and whether a file would be replaced. Save then acts on this
    // intent.
    const auto intent = store->prepareSave ("My Chain");
    EXPECT_TRUE (intent.status.ok());
    EXPECT_FALSE (intent.replaces);
    EXPECT_EQ (intent.name, "My Chain");
    EXPECT_EQ (intent.id, "user:My Chain.qbrackpreset");
    EXPECT_FALSE (rackFolder().exists()) << "preparing writes nothing";

    // The preset's own name, "ignored", must not reach the file: the check on the stored name
    // below expects "My Chain" from the intent. Confirmation may be false because nothing is being
    // replaced.
    const auto saved = store->save ({"ignored", sessionWithRatio (4.0f)}, intent, false);
    EXPECT_EQ (saved.code, 0) << saved.message;
    EXPECT_TRUE (saved.message.isEmpty());
    EXPECT_EQ (stored ("My Chain.qbrackpreset"), std::make_pair (juce::String ("My Chain"), 4.0f));
    EXPECT_TRUE (temporaries().empty());

    const auto user = userEntries (*store);
    ASSERT_EQ (user.size(), 1u);
    EXPECT_EQ (user[0].id, "user:My Chain.qbrackpreset");
    EXPECT_EQ (user[0].name, "My Chain");
    ChainPreset loaded;
    ASSERT_TRUE (store->read (user[0], loaded).ok());
    EXPECT_TRUE (qb::test::sameSession (loaded.state, sessionWithRatio (4.0f)));

    // This entry comes from the scan made before the save. Adding a user file must not make
    // factory entries stale, and index 3 is the fourth chain in factory order.
    ChainPreset factoryLoaded;
    ASSERT_TRUE (store->read (entries[3], factoryLoaded).ok());
    EXPECT_EQ (factoryLoaded.name, "Electric Focus");
}

TEST_F (ChainPresetStoreTest, AnEquivalentNameAsksToReplaceAndKeepsTheExistingBaseName)
{
    auto store = makeStore();
    ASSERT_TRUE (saveAs (*store, "foo", sessionWithRatio (2.0f)).ok());

    // The typed name is trimmed to "FOO" and matches the existing "foo" regardless of case. The
    // intent therefore carries the new display name but the id of the old file, so the replacement
    // lands in foo.qbrackpreset and no second file appears.
    const auto intent = store->prepareSave (" \tFOO ");
    EXPECT_TRUE (intent.status.ok());
    EXPECT_TRUE (intent.replaces);
    EXPECT_EQ (intent.name, "FOO");
    EXPECT_EQ (intent.id, "user:foo.qbrackpreset");

    // Refusing for lack of confirmation does not use up the intent: the same one is passed again
    // below with confirmation and succeeds.
    const auto unconfirmed = store->save ({{}, sessionWithRatio (3.0f)}, intent, false);
    EXPECT_EQ (unconfirmed.code, 7);
    EXPECT_EQ (unconfirmed.message, "Replacement was not confirmed.");
    EXPECT_EQ (stored ("foo.qbrackpreset").second, 2.0f);

    EXPECT_TRUE (store->save ({{}, sessionWithRatio (3.0f)}, intent, true).ok());
    EXPECT_EQ (folderEntries(), std::vector<std::string>{"foo.qbrackpreset"});
    EXPECT_EQ (stored ("foo.qbrackpreset"), std::make_pair (juce::String ("FOO"), 3.0f));

    const auto user = userEntries (*store);
    ASSERT_EQ (user.size(), 1u);
    EXPECT_EQ (user[0].name, "FOO");
    EXPECT_EQ (user[0].id, "user:foo.qbrackpreset");

    const auto refused = store->prepareSave ("a/b");
    EXPECT_EQ (refused.status.code, 1);
    EXPECT_EQ (refused.status.message, "Preset names cannot contain a slash (/).");
    // Confirmation answers only the question of replacing. An intent that failed the name check
    // still fails in save, with the same code 1.
    EXPECT_EQ (store->save ({{}, sessionWithRatio (3.0f)}, refused, true).code, 1);
}

TEST_F (ChainPresetStoreTest, EquivalentFilesAreListedAsConflictsAndRefusedEverywhere)
{
    makePresetFolder();
    // The two names differ in bytes, in case and in Unicode form: the first has the single code
    // point for an accented e, the second a plain E followed by a combining acute accent. They
    // must still count as one name.
    writeFile ("Caf\xC3\xA9.qbrackpreset", fileBytes (juce::String::fromUTF8 ("Caf\xC3\xA9"), 2.0f));
    writeFile ("CAFE\xCC\x81.qbrackpreset", fileBytes (juce::String::fromUTF8 ("CAFE\xCC\x81"), 3.0f));
    writeFile ("Other.qbrackpreset", fileBytes ("Other", 2.0f));

    auto store = makeStore();
    const auto user = userEntries (*store);
    ASSERT_EQ (user.size(), 3u);
    int conflicts = 0;
    for (const auto& e : user)
    {
        // Code 2 marks the conflicting entries. Both members of the pair carry it, since neither
        // can be preferred, while "Other" stays out of the conflict. The counter matters: without
        // it the test would pass if no entry were marked and the checks below were skipped.
        if (e.status.code != 2)
            continue;
        ++conflicts;
        EXPECT_EQ (e.status.message, kMultiple);
        ChainPreset out;
        EXPECT_EQ (store->read (e, out).message, kMultiple);
        EXPECT_EQ (store->remove (e, true).message, kMultiple);
    }
    EXPECT_EQ (conflicts, 2);
    // A save cannot settle the conflict by choosing one of the files; a third spelling of the name
    // is refused with the same message.
    EXPECT_EQ (store->prepareSave ("caf\xC3\xA9").status.message, kMultiple);
    EXPECT_EQ (folderEntries().size(), 3u);
}

TEST_F (ChainPresetStoreTest, AFileEditedAfterTheScanMustBeSelectedAgain)
{
    makePresetFolder();
    writeFile ("Edit.qbrackpreset", fileBytes ("Edit", 2.0f));
    auto store = makeStore();
    const auto before = userEntries (*store);
    ASSERT_EQ (before.size(), 1u);

    // The file name and the stored name stay the same and just the ratio changes, so the store has
    // to notice the edit by more than the name.
    writeFile ("Edit.qbrackpreset", fileBytes ("Edit", 5.0f));
    ChainPreset out;
    // The list is evaluated from left to right, so the read is refused first and then the
    // confirmed delete. Neither may act on a file the user has not seen in its present state.
    for (const auto& result : {store->read (before[0], out), store->remove (before[0], true)})
    {
        EXPECT_EQ (result.code, 2);
        EXPECT_EQ (result.message, "Preset changed. Select it again before continuing.");
    }
    EXPECT_TRUE (exists ("Edit.qbrackpreset"));

    const auto after = userEntries (*store);
    ASSERT_TRUE (store->read (after[0], out).ok());
    EXPECT_EQ (qb::test::bitsFloat (out.state.scalarBits[(size_t) qb::test::indexOf ("comp.ratio")]), 5.0f);
    // An unconfirmed delete returns code 7 and leaves the entry usable, so the next line can
    // delete with that same entry.
    EXPECT_EQ (store->remove (after[0], false).code, 7);
    EXPECT_TRUE (store->remove (after[0], true).ok());
    EXPECT_TRUE (folderEntries().empty());
}

TEST_F (ChainPresetStoreTest, ChangesBetweenPreparingAndSavingAreNeverOverwritten)
{
    auto store = makeStore();
    ASSERT_TRUE (saveAs (*store, "Take", sessionWithRatio (2.0f)).ok());

    // The file to be replaced is rewritten by someone else after the question was asked.
    auto intent = store->prepareSave ("take");
    // The intent has to stand for the file as it was when the question was asked. Being confirmed
    // is not enough if the contents have changed since, as the refusal below shows.
    ASSERT_TRUE (intent.replaces);
    writeFile ("Take.qbrackpreset", fileBytes ("Theirs", 6.0f));
    auto result = store->save ({{}, sessionWithRatio (3.0f)}, intent, true);
    EXPECT_EQ (result.code, 2);
    EXPECT_EQ (result.message, "Preset changed after replacement confirmation.");
    EXPECT_EQ (stored ("Take.qbrackpreset"), std::make_pair (juce::String ("Theirs"), 6.0f));
    EXPECT_TRUE (temporaries().empty());

    // An equivalent preset appears after a check that found none, with and without a folder.
    for (const bool folderExisted : {true, false})
    {
        SCOPED_TRACE (folderExisted ? "folder existed" : "no folder yet");
        // The second pass must start without the FRESH file planted by the first. Otherwise
        // prepareSave would find it and report a replacement, and the case of a name that was free
        // when asked would not be tested.
        if (!folderExisted)
            rackFolder().deleteRecursively();
        intent = store->prepareSave ("Fresh");
        ASSERT_TRUE (intent.status.ok());
        ASSERT_FALSE (intent.replaces);
        // From here on another process is played: the folder and an equivalent file appear between
        // the question and the save. "FRESH" differs from "Fresh" in case, so looking for the
        // exact file name alone would miss it.
        makePresetFolder();
        writeFile ("FRESH.qbrackpreset", fileBytes ("FRESH", 6.0f));
        result = store->save ({{}, sessionWithRatio (3.0f)}, intent, false);
        EXPECT_EQ (result.code, 2);
        EXPECT_EQ (result.message, "An equivalent user preset was created. Confirm again.");
        EXPECT_EQ (stored ("FRESH.qbrackpreset").second, 6.0f);
        EXPECT_FALSE (exists ("Fresh.qbrackpreset"));
        EXPECT_TRUE (temporaries().empty());
    }
}

TEST_F (ChainPresetStoreTest, OnlyPresetFilesAreListedAndUnusableOnesSayWhy)
{
    makePresetFolder();
    writeFile ("Upper.QBRACKPRESET", fileBytes ("Upper", 2.0f));
    writeFile ("Backup.qbrackpreset.bak", fileBytes ("Backup", 2.0f));
    writeFile (".qbrack-00112233445566778899aabbccddeeff.tmp", fileBytes ("Temp", 2.0f));
    writeFile ("notes.txt", "x");
    writeFile ("Broken.qbrackpreset", "<r/>");
    // One byte more than 2 MiB (2 * 1024 * 1024 = 2097152), the smallest size that breaks the
    // limit.
    writeFile ("Big.qbrackpreset", std::string (2097153, ' '));
    writeFile ("Target.txt", fileBytes ("Target", 2.0f));
    // The link leads to a valid preset under a name that is not listed itself. The entry is thus
    // refused for being a link and not for its contents.
    ASSERT_EQ (::symlink ("Target.txt", presetPath ("Link.qbrackpreset").c_str()), 0);
    ASSERT_TRUE (presetFolder().getChildFile ("Dir.qbrackpreset").createDirectory().wasOk());
    // Opening a pipe for reading normally blocks until a writer appears, and there is none here. A
    // scan that opened it like an ordinary file would hang instead of failing.
    ASSERT_EQ (::mkfifo (presetPath ("Pipe.qbrackpreset").c_str(), 0600), 0);
    // The whole file name is the extension, so the stem is empty. The entry shows the name stored
    // inside, but its status is the name check's refusal of an empty name.
    writeFile (".qbrackpreset", fileBytes ("Stored", 2.0f));

    auto store = makeStore();
    const auto user = userEntries (*store);
    struct Row
    {
        const char* id;
        const char* name;
        int code;
        const char* message;
    };
    const Row rows[]{
        {"user:Upper.QBRACKPRESET", "Upper", 0, ""},
        {"user:Broken.qbrackpreset", "Broken", 3, "Unsupported chain preset envelope."},
        {"user:Big.qbrackpreset", "Big", 3, "Preset is empty or exceeds the 2 MiB limit."},
        {"user:Link.qbrackpreset", "Link", 3, "Cannot open a regular unlinked preset file."},
        {"user:Dir.qbrackpreset", "Dir", 3, "Preset is not a regular managed file."},
        {"user:Pipe.qbrackpreset", "Pipe", 3, "Preset is not a regular managed file."},
        {"user:.qbrackpreset", "Stored", 3, "Enter a preset name."},
    };
    // Eleven items were planted and seven may appear. The exact count proves that the .bak file,
    // the temporary, notes.txt and Target.txt are left out, which the lookups by id below could
    // not show.
    EXPECT_EQ (user.size(), std::size (rows));
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        const auto* e = find (user, row.id);
        ASSERT_NE (e, nullptr);
        EXPECT_EQ (e->name, juce::String (row.name));
        EXPECT_EQ (e->status.code, row.code);
        EXPECT_EQ (e->status.message, juce::String (row.message));
        // An unusable entry is listed for information: reading it fails, and so does deleting it
        // even with confirmation, which is why the link and the broken file are still there
        // afterwards.
        if (row.code != 0)
        {
            ChainPreset out;
            EXPECT_NE (store->read (*e, out).code, 0);
            EXPECT_NE (store->remove (*e, true).code, 0);
        }
    }
    EXPECT_TRUE (presetFolder().getChildFile ("Link.qbrackpreset").isSymbolicLink());
    EXPECT_TRUE (exists ("Broken.qbrackpreset"));

    // Saving under the name of an unusable preset is refused with that preset's reason.
    const auto intent = store->prepareSave ("broken");
    // The unusable file still occupies its name, so the intent reports a replacement as well as
    // the error. Treating the name as free would let a save overwrite a file the store cannot
    // read.
    EXPECT_TRUE (intent.replaces);
    EXPECT_EQ (intent.status.code, 3);
    EXPECT_EQ (intent.status.message, "Unsupported chain preset envelope.");
    EXPECT_EQ (store->prepareSave ("LINK").status.message, "Cannot open a regular unlinked preset file.");
}

TEST_F (ChainPresetStoreTest, ALinkedPresetFolderIsNeverFollowedLockedOrWrittenThrough)
{
    auto store = makeStore();
    const auto intent = store->prepareSave ("New"); // asked before the link is planted
    ASSERT_TRUE (intent.status.ok());

    const auto elsewhere = home.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    // A bait file: a scan that followed the link would list it, and the count at the end expects
    // it to be the sole item in the folder.
    ASSERT_TRUE (elsewhere.getChildFile ("Planted.qbrackpreset").replaceWithText ("x"));
    ASSERT_TRUE (rackFolder().createDirectory().wasOk());
    ASSERT_EQ (
        ::symlink (elsewhere.getFullPathName().toRawUTF8(), presetFolder().getFullPathName().toRawUTF8()), 0);

    // Here even the factory chains are withheld. That differs from a base folder that cannot be
    // opened, where a later test expects the same code 5 together with the seven factory entries.
    std::vector<Entry> entries;
    const auto scanned = store->scan (entries);
    EXPECT_EQ (scanned.code, 5);
    EXPECT_EQ (scanned.message, "Managed directory is missing, linked, or unreadable.");
    EXPECT_TRUE (entries.empty()) << "a failed scan leaves the list alone";

    // The intent was valid when made and confirmation is given, so the refusal has to come from
    // save checking the folder again for itself.
    const auto saved = store->save ({{}, sessionWithRatio (2.0f)}, intent, true);
    EXPECT_EQ (saved.code, 5);
    EXPECT_EQ (saved.message, "Managed directory is missing, linked, or unreadable.");
    EXPECT_EQ (store->prepareSave ("New").status.code, 5);
    EXPECT_TRUE (presetFolder().isSymbolicLink());
    // A count of one also rules out a lock file or a staged temporary left behind the link.
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
        << "nothing written there";
}

TEST_F (ChainPresetStoreTest, AStoredNameThatBreaksTheNameRulesIsShownAsTheFileStem)
{
    makePresetFolder();
    // A line break inside a stored name could disturb a list, and the next file's name is 100000
    // characters long. Both fall back to the file stem. The spaces around the third name break no
    // rule and are kept, unlike those in a typed name, which prepareSave trims.
    writeFile ("Plain.qbrackpreset", fileBytes ("Spoof\nline", 2.0f));
    writeFile ("Huge.qbrackpreset", fileBytes (juce::String::repeatedString ("n", 100000), 2.0f));
    writeFile ("Fine.qbrackpreset", fileBytes ("  Shown As Stored  ", 2.0f));
    auto store = makeStore();
    const auto user = userEntries (*store);
    ASSERT_EQ (user.size(), 3u);
    EXPECT_EQ (find (user, "user:Plain.qbrackpreset")->name, "Plain");
    EXPECT_EQ (find (user, "user:Huge.qbrackpreset")->name, "Huge");
    EXPECT_EQ (find (user, "user:Fine.qbrackpreset")->name, "  Shown As Stored  ");
    // A bad stored name affects only what is displayed; the preset itself remains usable.
    for (const auto& e : user)
        EXPECT_TRUE (e.status.ok());
}

TEST_F (ChainPresetStoreTest, EntriesAndIntentsBelongToTheStoreThatMadeThem)
{
    auto first = makeStore();
    auto second = makeStore();
    ASSERT_TRUE (saveAs (*first, "Mine", sessionWithRatio (2.0f)).ok());

    std::vector<Entry> entries;
    ASSERT_TRUE (first->scan (entries).ok());
    ChainPreset out;
    // The front entry is a factory chain, so ownership is checked before the kind of entry:
    // deleting it through the wrong store gives the ownership message and not the one about
    // factory presets.
    for (const auto& e : {entries.front(), entries.back()})
    {
        EXPECT_EQ (second->read (e, out).message, "Preset entry belongs to another manager.");
        EXPECT_EQ (second->remove (e, true).message, "Preset entry belongs to another manager.");
    }
    // An entry that no scan filled in belongs to no store and is refused with code 2.
    EXPECT_EQ (second->read (Entry{}, out).code, 2);
    const auto intent = first->prepareSave ("Other");
    EXPECT_EQ (second->save ({{}, sessionWithRatio (2.0f)}, intent, true).message,
               "Save confirmation belongs to another manager.");

    // The factory refusal comes before the question of confirmation: the result is code 3,
    // although an unconfirmed delete of a user preset gives 7.
    const auto deleted = first->remove (entries.front(), false);
    EXPECT_EQ (deleted.code, 3);
    EXPECT_EQ (deleted.message, "Factory presets cannot be deleted.");
}

TEST_F (ChainPresetStoreTest, OnANewAccountWithoutAConfigurationFolderTheFirstSaveCreatesItOwnerOnly)
{
    // The store is made before anything of the program wrote to ~/.config, as the rack window
    // makes it on a first launch; in one case the program's settings create the folder next.
    struct Row
    {
        const char* what;
        bool folderAppearsMeanwhile;
    };
    for (const Row row : {Row{"the save creates the folder", false}, Row{"the folder appears later", true}})
    {
        SCOPED_TRACE (row.what);
        // Each pass starts without the configuration folder, so the second does not inherit the
        // one created in the first.
        ASSERT_TRUE (config().deleteRecursively());
        auto store = makeStore();

        std::vector<Entry> entries;
        // A missing folder counts as having no user presets, not as an error.
        const auto scanned = store->scan (entries);
        EXPECT_EQ (scanned.code, 0) << scanned.message;
        EXPECT_EQ (entries.size(), 7u) << "the factory chains";
        const auto intent = store->prepareSave ("First");
        EXPECT_EQ (intent.status.code, 0) << intent.status.message;
        EXPECT_FALSE (config().exists()) << "looking writes nothing";

        if (row.folderAppearsMeanwhile)
        {
            ASSERT_TRUE (config().createDirectory());
        }
        // The intent was prepared while no folder existed. It has to stay valid whether the save
        // creates the folder or finds one that has appeared since.
        const auto saved = store->save ({{}, sessionWithRatio (3.0f)}, intent, false);
        EXPECT_EQ (saved.code, 0) << saved.message;
        EXPECT_EQ (stored ("First.qbrackpreset"), std::make_pair (juce::String ("First"), 3.0f));
        struct stat st
        {
        };
        ASSERT_EQ (::stat (config().getFullPathName().toRawUTF8(), &st), 0);
        // The mode is checked only where the save made the folder. The mask 0777 keeps the
        // permission bits, and 0700 gives full access to the owner and none to group or others. In
        // the other pass the test made the folder itself.
        if (!row.folderAppearsMeanwhile)
        {
            EXPECT_EQ (st.st_mode & 0777, 0700u) << "the user's configuration folder is private";
        }
        EXPECT_EQ (userEntries (*store).size(), 1u);
    }
}

TEST_F (ChainPresetStoreTest,
        WhereTheBaseFolderCannotBeMadeOrOpenedTheFactoryChainsListAndTheSaveNamesTheFolder)
{
    struct Row
    {
        const char* what;
        // Puts the home into the state under test. The returned object has to live for the whole
        // pass, as it stands for the read-only state; null means the state needs no such holder.
        std::function<std::unique_ptr<qb::test::ReadOnlyFolder> (const juce::File& config)> prepare;
        int scanCode;
        const char* scanMessage; // after the folder's path
        const char* saveMessage; // before the folder's path
    };
    // The read-only home comes last: where the file system cannot make one, the test skips it.
    const Row rows[]{
        {".config that is a file",
         [] (const juce::File& c)
         {
             EXPECT_TRUE (c.deleteRecursively() && c.replaceWithText ("not a folder"));
             return std::unique_ptr<qb::test::ReadOnlyFolder>();
         },
         5, "\xe2\x80\x9d (Not a directory).", "Cannot open the folder \xe2\x80\x9c"},
        {"a read-only home without .config",
         [this] (const juce::File& c)
         {
             // With .config absent, a scan has nothing to open and succeeds with code 0; the
             // trouble shows when the save tries to create the folder. In the first row the scan
             // already fails.
             EXPECT_TRUE (c.deleteRecursively());
             return std::make_unique<qb::test::ReadOnlyFolder> (home);
         },
         0, "", "Cannot create the folder \xe2\x80\x9c"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto readOnly = row.prepare (config());
        if (readOnly != nullptr && !readOnly->holds())
            GTEST_SKIP() << "this file system lets the test's user write into a read-only folder";
        const auto path = config().getFullPathName();
        auto store = makeStore();

        std::vector<Entry> entries;
        const auto scanned = store->scan (entries);
        EXPECT_EQ (scanned.code, row.scanCode);
        if (row.scanCode != 0)
        {
            // The expected text is the opening words, the path in curly quotes and the system's
            // reason. CharPointer_UTF8 is needed because those quotes are multi-byte UTF-8, which
            // a plain char pointer must not carry into a juce::String.
            EXPECT_EQ (scanned.message,
                       juce::String (juce::CharPointer_UTF8 ("Cannot open the folder \xe2\x80\x9c")) + path +
                           juce::String (juce::CharPointer_UTF8 (row.scanMessage)));
        }
        EXPECT_EQ (entries.size(), 7u) << "the factory chains";
        ChainPreset out;
        EXPECT_TRUE (store->read (entries[0], out).ok());

        // The intent goes into save unchecked, so the message is the same for the user whichever
        // of the two steps met the problem. The comparison stops after the opening parenthesis,
        // leaving the system's wording open.
        const auto saved = store->save ({{}, sessionWithRatio (2.0f)}, store->prepareSave ("Anything"), true);
        EXPECT_NE (saved.code, 0);
        EXPECT_TRUE (saved.message.startsWith (juce::String (juce::CharPointer_UTF8 (row.saveMessage)) +
                                               path +
                                               juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9d ("))))
            << saved.message;
        EXPECT_FALSE (config().isDirectory());
        // Clears the file planted by the first row before the next one. Where nothing exists this
        // succeeds as well.
        EXPECT_TRUE (config().deleteRecursively());
    }
}

TEST_F (ChainPresetStoreTest, ANameLongerThanTheFileSystemAllowsIsRefusedByTheNameCheckBeforeAnyWrite)
{
    auto store = makeStore();
    std::string name;
    // The limit that matters is in bytes, not characters: 80 ASCII letters would make a file name
    // of 93 bytes, while the same count of four-byte characters makes 333, above the usual limit
    // of 255.
    for (int i = 0; i < 80; ++i)
        name += "\xF0\x9F\x8E\xB8"; // 80 code points, 320 bytes: a 333-byte file name
    const auto intent = store->prepareSave (name);
    EXPECT_EQ (intent.status.code, 1);
    EXPECT_EQ (intent.status.message,
               "Preset name is too long for a file name: use fewer or simpler characters.");
    EXPECT_EQ (store->save ({{}, sessionWithRatio (2.0f)}, intent, false).code, 1);
    EXPECT_FALSE (presetFolder().exists()) << "nothing is written, not even the folder";
}

TEST_F (ChainPresetStoreTest, ASecondProcessHoldingTheLockMakesSaveWaitThenFailCleanly)
{
    auto store = makeStore();
    ASSERT_TRUE (saveAs (*store, "Held", sessionWithRatio (2.0f)).ok());
    const auto entries = userEntries (*store);
    {
        // The holder lives in its own block so that it is gone before the last save of the test,
        // which has to succeed with the same store.
        qb::test::LockHolder holder (presetFolder().getFullPathName().toStdString(), 20000);
        ASSERT_TRUE (holder.locked);
        const auto start = std::chrono::steady_clock::now();
        const auto result = saveAs (*store, "Held", sessionWithRatio (3.0f));
        // Shows that the save kept trying for about two seconds before giving up and did not fail
        // at once. The steady clock keeps changes of the system time out of the measurement.
        EXPECT_GT (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(), 1.9);
        EXPECT_EQ (result.code, 6);
        EXPECT_EQ (result.message,
                   "Presets are being saved by another copy of QB Rozu. Try again in a moment.");
        // Deleting needs the same lock, so a confirmed delete with a current entry also ends in
        // code 6.
        EXPECT_EQ (store->remove (entries[0], true).code, 6);
        EXPECT_EQ (stored ("Held.qbrackpreset").second, 2.0f);
        EXPECT_TRUE (temporaries().empty());
    }
    EXPECT_TRUE (saveAs (*store, "Held", sessionWithRatio (3.0f)).ok());
    EXPECT_EQ (stored ("Held.qbrackpreset").second, 3.0f);
}

TEST_F (ChainPresetStoreTest, TheBaseFolderMovedAwayDuringASaveIsDetected)
{
    auto store = makeStore();
    ASSERT_TRUE (saveAs (*store, "Kept", sessionWithRatio (2.0f)).ok());
    const auto entries = userEntries (*store);

    // The hook is a lambda without captures, so it reaches these two paths through static storage.
    // They are assigned anew on each run of the test.
    static juce::File from, to;
    from = config();
    to = home.getChildFile ("moved");
    native::testing::setFaultHook (
        [] (Step s, void*)
        {
            // The base is moved when the staged file is about to be written, after the save has
            // already begun work in the folder. The existence check keeps the move from being
            // repeated, and returning 0 lets the step itself go on.
            if (s == Step::WriteStaged && from.exists())
                from.moveFileTo (to);
            return 0;
        },
        nullptr);
    const auto result = saveAs (*store, "Kept", sessionWithRatio (3.0f));
    // The hook is removed straight after the save, before any check, so that it cannot act on
    // later operations.
    native::testing::setFaultHook (nullptr, nullptr);

    EXPECT_EQ (result.code, 2);
    EXPECT_EQ (result.message, "Trusted base or managed root changed.");
    // The staged file has to be cleaned up although its path no longer leads to it. The count in
    // the moved folder confirms this: just the old preset is there.
    EXPECT_FALSE (result.cleanupIncomplete);
    const auto movedFolder = to.getChildFile ("QuillbrookRack").getChildFile ("Chain Presets");
    EXPECT_EQ (movedFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
        << "only the old preset";

    ChainPreset out;
    EXPECT_EQ (store->read (entries[0], out).message, "Trusted application-data base changed.");
}

TEST_F (ChainPresetStoreTest, ASaveFailingAtAnyStepLeavesTheOldFileAndNoTemporary)
{
    auto store = makeStore();
    ASSERT_TRUE (saveAs (*store, "Safe", sessionWithRatio (2.0f)).ok());
    // The whole file is kept for a byte-by-byte comparison, which is stricter than comparing the
    // decoded name and ratio.
    const auto old = readFile ("Safe.qbrackpreset");

    struct Row
    {
        Step step;
        int code;
        const char* message;
    };
    const Row rows[]{
        {Step::CreateStaged, 6, "Cannot create staged preset."},
        {Step::WriteStaged, 6, "Cannot write complete staged preset."},
        {Step::SyncStaged, 6, "Cannot flush complete staged preset."},
        {Step::CloseStaged, 6, "Cannot close staged preset."},
        {Step::Rename, 6, "Cannot atomically install staged preset."},
    };
    // The hook cannot capture, so the loops tell it through these statics which step has to fail
    // and whether the cleanup fails too.
    static Step failing;
    static bool failUnlinkToo;
    for (const bool unlinkFails : {false, true})
    {
        for (const auto& row : rows)
        {
            SCOPED_TRACE (std::string (row.message) + (unlinkFails ? " (and the cleanup unlink)" : ""));
            failing = row.step;
            failUnlinkToo = unlinkFails;
            native::testing::setFaultHook (
                [] (Step s, void*) { return s == failing || (failUnlinkToo && s == Step::Unlink) ? EIO : 0; },
                nullptr);
            const auto result = saveAs (*store, "Safe", sessionWithRatio (3.0f));
            native::testing::setFaultHook (nullptr, nullptr);

            EXPECT_EQ (result.code, row.code);
            EXPECT_EQ (readFile ("Safe.qbrackpreset"), old);
            // What is really in the folder decides what the result must say. The flag and the
            // added sentence have to appear exactly when a temporary is left, whichever step
            // failed.
            const bool temporaryLeft = !temporaries().empty();
            EXPECT_EQ (result.cleanupIncomplete, temporaryLeft);
            EXPECT_EQ (result.message,
                       juce::String (row.message) +
                           (temporaryLeft ? " Staged file cleanup could not be verified." : ""));
            // With a working unlink nothing may remain. A failure in CreateStaged leaves nothing
            // either way, because no staged file came into being.
            if (!unlinkFails || row.step == Step::CreateStaged)
            {
                EXPECT_FALSE (temporaryLeft);
            }
            // Removes what a failed cleanup left, so that the next row's look at the temporaries
            // reflects its own save alone.
            for (const auto& t : temporaries())
                ::unlink (presetPath (t).c_str());
        }
    }

    // A committed save whose folder flush fails is still a done save, with a warning.
    native::testing::setFaultHook ([] (Step s, void*) { return s == Step::SyncDirectory ? EIO : 0; },
                                   nullptr);
    const auto committed = saveAs (*store, "Safe", sessionWithRatio (3.0f));
    native::testing::setFaultHook (nullptr, nullptr);
    EXPECT_EQ (committed.code, 0);
    // The flag can be true along with code 0. Here it stands for the failed folder flush, so it
    // must not be read as a failed save.
    EXPECT_TRUE (committed.cleanupIncomplete);
    EXPECT_EQ (committed.message,
               "Preset change was committed, but refreshing the list or directory flush failed.");
    EXPECT_EQ (stored ("Safe.qbrackpreset").second, 3.0f);
}

TEST_F (ChainPresetStoreTest, ASaveInterruptedAtAnyStepLeavesTheOldOrTheNewFileNeverAPartOne)
{
    // The steps stand in the order a save takes them. SyncDirectory is the one after the rename,
    // which decides below whether the old or the new contents are expected.
    const Step steps[]{Step::CreateStaged, Step::WriteStaged, Step::SyncStaged,
                       Step::CloseStaged,  Step::Rename,      Step::SyncDirectory};
    for (const bool replacing : {true, false})
    {
        for (const auto step : steps)
        {
            SCOPED_TRACE (std::string (replacing ? "replacing, step " : "new preset, step ") +
                          std::to_string ((int) step));
            // Each of the twelve combinations starts from an empty place, so no file or temporary
            // from an earlier crash can affect the result.
            rackFolder().deleteRecursively();
            auto store = makeStore();
            if (replacing)
            {
                ASSERT_TRUE (saveAs (*store, "Crash", sessionWithRatio (2.0f)).ok());
            }

            const bool crashed = qb::test::runUntilCrash (
                step, 1, [&] { (void) saveAs (*store, "Crash", sessionWithRatio (3.0f)); });
            ASSERT_TRUE (crashed) << "the save reached the step";

            // A crash at Rename still counts as not installed, since the step is interrupted
            // before it takes effect. When replacing, that leaves ratio 2, while a crash at
            // SyncDirectory leaves 3. For a new preset, a crash at WriteStaged leaves no file and
            // one at SyncDirectory leaves ratio 3.
            const bool installed = step == Step::SyncDirectory;
            if (replacing || installed)
                EXPECT_EQ (stored ("Crash.qbrackpreset"),
                           std::make_pair (juce::String ("Crash"), installed ? 3.0f : 2.0f));
            else
                EXPECT_FALSE (exists ("Crash.qbrackpreset"));

            // A temporary left by the crash is never listed, and the next save goes through.
            const auto user = userEntries (*store);
            EXPECT_EQ (user.size(), replacing || installed ? 1u : 0u);
            for (const auto& e : user)
                EXPECT_TRUE (e.status.ok()) << e.status.message;
            // This also shows that the interrupted save leaves no lock behind; a lock still held
            // would end this save with code 6.
            EXPECT_TRUE (saveAs (*store, "Crash", sessionWithRatio (4.0f)).ok());
            EXPECT_EQ (stored ("Crash.qbrackpreset").second, 4.0f);
        }
    }
}
