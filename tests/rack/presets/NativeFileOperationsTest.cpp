// The managed preset folder through pinned descriptors, against a real folder under a
// temporary HOME: opening and creating it, links and special files in place of the folder or
// a preset, size limits, listing, staging, atomic installs, verified deletes, cleanup and the
// folder lock held by a second process.

#include "rack/presets/native/Root.h"
#include "rack/presets/native/TrustedBase.h"

#include "tests/rack/presets/PresetFolderFixture.h"

#include <chrono>
#include <regex>
#include <sys/sysmacros.h>

using namespace qb::rack::presets;
using namespace qb::rack::presets::native;

namespace
{
// Expected with two different codes: 4 when the managed folder is absent, 5 when a link stands in
// its place. The text alone cannot tell the cases apart, so the tests check the code as well.
const char* const kLinked = "Managed directory is missing, linked, or unreadable.";

// The helpers follow the order the API imposes: a TrustedBase is pinned first, and a Root is then
// opened through it.
class NativeFileOperations : public qb::test::PresetFolderFixture
{
protected:
    std::shared_ptr<TrustedBase> pin()
    {
        // Starts from a failing code, so a pin that succeeds without writing its result is caught
        // by the check below.
        StoreResult result{9, "unset", false};
        auto base = TrustedBase::pin (config(), result);
        EXPECT_EQ (result.code, 0) << result.message;
        return base;
    }

    // With the default argument the folder must already exist, so tests call makePresetFolder()
    // first. The TrustedBase pointer returned by pin() is a temporary; callers keep just the Root.
    std::unique_ptr<Root> openRoot (bool create = false)
    {
        StoreResult result;
        auto root = pin()->openManagedRoot (create, result);
        EXPECT_EQ (result.code, 0) << result.message;
        return root;
    }

    // Takes the length from the string, so zero bytes inside it count and no terminator is added.
    static juce::MemoryBlock block (const std::string& s) { return {s.data(), s.size()}; }
};
} // namespace

TEST_F (NativeFileOperations, PinningNeedsAnExistingBaseAndNeverCreatesIt)
{
    StoreResult result;
    const auto missing = home.getChildFile ("missing");
    EXPECT_EQ (TrustedBase::pin (missing, result), nullptr);
    EXPECT_EQ (result.code, 4);
    // The curly quotes are UTF-8 bytes and need CharPointer_UTF8, because a plain char pointer
    // given to juce::String is meant to be ASCII. The space after \x9d also ends the escape;
    // without it the d of "does" would be read as another hex digit.
    EXPECT_EQ (result.message,
               juce::String (juce::CharPointer_UTF8 ("The folder \xe2\x80\x9c")) + missing.getFullPathName() +
                   juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9d does not exist yet.")));
    EXPECT_FALSE (missing.exists());
}

TEST_F (NativeFileOperations, OpeningCreatesTheManagedFolderOnlyWhenAskedWithPrivateModes)
{
    const auto base = pin();
    StoreResult result;
    // The call without creation comes first, while nothing exists, so the check that the outer
    // folder is still absent shows that a refused open leaves no half-made path behind.
    EXPECT_EQ (base->openManagedRoot (false, result), nullptr);
    EXPECT_EQ (result.code, 4);
    EXPECT_EQ (result.message, kLinked);
    EXPECT_FALSE (rackFolder().exists());

    const auto root = base->openManagedRoot (true, result);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (result.code, 0);
    // Both levels are checked, since the open had to create the outer folder as well as the preset
    // folder.
    for (const auto& folder : {rackFolder(), presetFolder()})
    {
        struct stat st
        {
        };
        ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &st), 0);
        // The mask drops the file type bits: a directory's 040700 compares as 0700.
        EXPECT_EQ (st.st_mode & 0777, 0700u);
    }
    EXPECT_NE (base->openManagedRoot (false, result), nullptr) << "an existing folder is simply opened";
    EXPECT_TRUE (root->validatePath().ok());
}

TEST_F (NativeFileOperations, ALinkInPlaceOfAManagedFolderIsRefusedAndLeftInPlace)
{
    const auto elsewhere = home.getChildFile ("elsewhere");
    // The link's target holds a proper Chain Presets folder, so an open that followed the link
    // would succeed. The refusal can then come from the link alone and not from a missing folder.
    ASSERT_TRUE (elsewhere.getChildFile ("Chain Presets").createDirectory().wasOk());

    for (const bool linkTheRackFolder : {false, true})
    {
        SCOPED_TRACE (linkTheRackFolder ? "QuillbrookRack is a link" : "Chain Presets is a link");
        // The first round leaves a real rack folder behind. It has to go before the second round,
        // or symlink() would fail because the name is taken.
        rackFolder().deleteRecursively();
        if (linkTheRackFolder)
            ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(),
                                  rackFolder().getFullPathName().toRawUTF8()),
                       0);
        else
        {
            ASSERT_TRUE (rackFolder().createDirectory().wasOk());
            ASSERT_EQ (::symlink (elsewhere.getChildFile ("Chain Presets").getFullPathName().toRawUTF8(),
                                  presetFolder().getFullPathName().toRawUTF8()),
                       0);
        }

        const auto base = pin();
        // Asking for creation must not turn the refusal into a replacement of the link, so both
        // modes expect the same code 5.
        for (const bool create : {false, true})
        {
            StoreResult result;
            EXPECT_EQ (base->openManagedRoot (create, result), nullptr);
            EXPECT_EQ (result.code, 5);
            EXPECT_EQ (result.message, kLinked);
        }
        const auto linked = linkTheRackFolder ? rackFolder() : presetFolder();
        EXPECT_TRUE (linked.isSymbolicLink()) << "the link is left alone";
        ::unlink (linked.getFullPathName().toRawUTF8());
    }
}

TEST_F (NativeFileOperations, ABaseMovedAwayAndRecreatedIsDetected)
{
    makePresetFolder();
    const auto base = pin();
    StoreResult result;
    const auto root = base->openManagedRoot (false, result);
    ASSERT_NE (root, nullptr);

    // A rename keeps the directory's identity, so what was pinned now lives under "moved". The
    // next line builds a new tree at the old path. A check that looked just for an existing path
    // would pass here; the test needs the two directories to be told apart.
    ASSERT_TRUE (config().moveFileTo (home.getChildFile ("moved")));
    ASSERT_TRUE (presetFolder().createDirectory().wasOk());

    EXPECT_EQ (base->openManagedRoot (false, result), nullptr);
    EXPECT_EQ (result.code, 2);
    EXPECT_EQ (result.message, "Trusted application-data base changed.");
    // The root opened before the move must notice it too, not just new opens through the base.
    EXPECT_EQ (root->validatePath().code, 2);
    EXPECT_EQ (root->validatePath().message, "Trusted base or managed root changed.");
}

TEST_F (NativeFileOperations, ReadRefusesLinksSpecialFilesAndWrongSizesWithoutReadingThem)
{
    makePresetFolder();
    // Exactly 2 MiB (2 * 1024 * 1024 bytes), the largest size accepted. The "over" file below has
    // one byte more and must be refused.
    const std::string limit (2097152, 'x');
    writeFile ("target.qbrackpreset", "<r/>");
    writeFile ("empty.qbrackpreset", "");
    writeFile ("limit.qbrackpreset", limit);
    writeFile ("over.qbrackpreset", limit + "x");
    // The target is a valid preset in the same folder, and the first row reads it successfully, so
    // this row fails because of the link and not because of what it leads to.
    ASSERT_EQ (::symlink ("target.qbrackpreset", presetPath ("link.qbrackpreset").c_str()), 0);
    // /dev/zero never reaches an end, so a reader that followed this link and read until end of
    // file would not return.
    ASSERT_EQ (::symlink ("/dev/zero", presetPath ("zero.qbrackpreset").c_str()), 0);
    ASSERT_TRUE (presetFolder().getChildFile ("folder.qbrackpreset").createDirectory().wasOk());
    // Nobody opens the other end of this pipe. An ordinary blocking open for reading would wait
    // for a writer and hang the test.
    ASSERT_EQ (::mkfifo (presetPath ("fifo.qbrackpreset").c_str(), 0600), 0);
    // Creating a device node usually needs privileges the test run lacks. A failure here is not an
    // error; the loop skips that row.
    const bool haveDevice =
        ::mknod (presetPath ("device.qbrackpreset").c_str(), S_IFCHR | 0600, makedev (1, 5)) == 0;

    struct Row
    {
        const char* name;
        int code;
        const char* message;
    };
    // Code 3 means something is there but is not acceptable, 4 that nothing is there, and 5 that
    // the name itself is refused. The link row and the missing row share a message and differ in
    // the code.
    const Row rows[]{
        {"target.qbrackpreset", 0, ""},
        {"limit.qbrackpreset", 0, ""},
        {"link.qbrackpreset", 3, "Cannot open a regular unlinked preset file."},
        {"zero.qbrackpreset", 3, "Cannot open a regular unlinked preset file."},
        {"folder.qbrackpreset", 3, "Preset is not a regular managed file."},
        {"fifo.qbrackpreset", 3, "Preset is not a regular managed file."},
        {"device.qbrackpreset", 3, "Preset is not a regular managed file."},
        {"empty.qbrackpreset", 3, "Preset is empty or exceeds the 2 MiB limit."},
        {"over.qbrackpreset", 3, "Preset is empty or exceeds the 2 MiB limit."},
        {"missing.qbrackpreset", 4, "Cannot open a regular unlinked preset file."},
        {"", 5, "Invalid managed basename."},
        {"..", 5, "Invalid managed basename."},
        {"../.config", 5, "Invalid managed basename."},
        {"a\\b", 5, "Invalid managed basename."},
    };

    const auto root = openRoot();
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        if (std::string (row.name) == "device.qbrackpreset" && !haveDevice)
            continue;
        Snapshot out;
        // Filled beforehand so that a refused read which clears or partly overwrites the output
        // shows up below.
        out.bytes = block ("old");
        const auto result = root->read (row.name, out);
        EXPECT_EQ (result.code, row.code);
        EXPECT_EQ (result.message, row.message);
        EXPECT_FALSE (result.cleanupIncomplete);
        if (row.code != 0)
        {
            EXPECT_EQ (out.bytes, block ("old"));
        }
    }

    // The table checks just the code and message of an accepted file. This confirms that a file at
    // the limit arrives whole and is not cut short.
    Snapshot limitRead;
    ASSERT_TRUE (root->read ("limit.qbrackpreset", limitRead).ok());
    EXPECT_EQ (limitRead.bytes.getSize(), limit.size());
}

TEST_F (NativeFileOperations, AFileThatGrowsWhileItIsReadIsReportedAsChanged)
{
    makePresetFolder();
    writeFile ("grow.qbrackpreset", "first part");
    // The hook is a lambda without captures, so it reaches the path through a static. The
    // assignment is a separate statement so that it runs again if the test is repeated in one
    // process.
    static std::string path;
    path = presetPath ("grow.qbrackpreset");
    native::testing::setFaultHook (
        [] (native::testing::Step s, void*)
        {
            // Appends while the read is under way, at the probe step. Returning 0 injects no
            // failure, so the refusal must come from the read noticing the growth.
            if (s == native::testing::Step::ReadProbe)
                juce::File (path).appendText ("more");
            return 0;
        },
        nullptr);
    Snapshot out;
    const auto result = openRoot()->read ("grow.qbrackpreset", out);
    // The hook outlives this call unless it is removed, and would then act on later reads.
    native::testing::setFaultHook (nullptr, nullptr);
    EXPECT_EQ (result.code, 2);
    EXPECT_EQ (result.message, "Preset changed during read.");
    EXPECT_EQ (out.bytes.getSize(), 0u);
}

TEST_F (NativeFileOperations, ListReturnsEveryEntryButDotAndDotDot)
{
    makePresetFolder();
    writeFile ("a.qbrackpreset", "x");
    writeFile (".hidden", "x");
    writeFile (".qbrack-00112233445566778899aabbccddeeff.tmp", "x");
    ASSERT_TRUE (presetFolder().getChildFile ("sub").createDirectory().wasOk());
    // The target does not exist, so a listing that followed links or kept regular files alone
    // would lose this entry.
    ASSERT_EQ (::symlink ("nowhere", presetPath ("dangling").c_str()), 0);

    // The entry already in the vector must survive: list() appends and does not clear.
    std::vector<std::string> names{"kept"};
    ASSERT_TRUE (openRoot()->list (names).ok());
    // Directory order is unspecified, so the names are sorted before the comparison. The full stop
    // sorts before letters, which puts the hidden names first.
    std::sort (names.begin(), names.end());
    EXPECT_EQ (names, (std::vector<std::string>{".hidden", ".qbrack-00112233445566778899aabbccddeeff.tmp",
                                                "a.qbrackpreset", "dangling", "kept", "sub"}));
}

TEST_F (NativeFileOperations, StagingWritesAPrivateVerifiedTemporaryThatInstallsAtomically)
{
    makePresetFolder();
    writeFile ("a.qbrackpreset", "old");
    const auto root = openRoot();

    std::string temp;
    Snapshot staged;
    ASSERT_TRUE (root->stage (block ("new bytes"), temp, staged).ok());
    EXPECT_TRUE (std::regex_match (temp, std::regex (R"(\.qbrack-[0-9a-f]{32}\.tmp)"))) << temp;
    struct stat st
    {
    };
    ASSERT_EQ (::stat (presetPath (temp).c_str(), &st), 0);
    EXPECT_EQ (st.st_mode & 0777, 0600u);
    EXPECT_EQ (staged.bytes, block ("new bytes"));

    // The last argument permits replacement. The refusal must also leave the staged file usable,
    // because the same name and snapshot are installed successfully a few lines below.
    auto result = root->install (temp, staged, "a.qbrackpreset", false);
    EXPECT_EQ (result.code, 2) << "an existing target is never replaced without asking";
    EXPECT_EQ (result.message, "Cannot atomically install staged preset.");
    EXPECT_EQ (readFile ("a.qbrackpreset"), "old");

    EXPECT_TRUE (root->install (temp, staged, "a.qbrackpreset", true).ok());
    EXPECT_EQ (readFile ("a.qbrackpreset"), "new bytes");
    // Installing consumes the temporary name, so a successful install leaves nothing to clean up.
    EXPECT_TRUE (temporaries().empty());

    std::string temp2;
    Snapshot staged2;
    ASSERT_TRUE (root->stage (block ("b"), temp2, staged2).ok());
    EXPECT_NE (temp2, temp);
    EXPECT_TRUE (root->install (temp2, staged2, "b.qbrackpreset", false).ok());
    EXPECT_TRUE (root->flushDirectory());

    std::string unused;
    Snapshot none;
    EXPECT_EQ (root->stage (juce::MemoryBlock(), unused, none).message, "Invalid staged preset byte count.");
    // One byte over the 2097152 that read() accepts, so staging cannot produce a file that could
    // not be read back.
    EXPECT_EQ (root->stage (juce::MemoryBlock (2097153), unused, none).code, 6);
}

TEST_F (NativeFileOperations, InstallRefusesAStagedFileThatChangedAndCleanupLeavesOthersFilesAlone)
{
    makePresetFolder();
    const auto root = openRoot();
    std::string temp;
    Snapshot staged;
    ASSERT_TRUE (root->stage (block ("mine"), temp, staged).ok());

    // Someone replaces the staged file with their own under the same name (the original is
    // kept elsewhere, so that its inode number cannot be handed out again at once).
    ASSERT_EQ (::rename (presetPath (temp).c_str(), presetPath ("held").c_str()), 0);
    // The content is the same as what was staged, so comparing bytes would find no difference.
    // Only the file's identity gives the replacement away.
    writeFile (temp, "mine");
    const auto result = root->install (temp, staged, "x.qbrackpreset", false);
    EXPECT_EQ (result.code, 2);
    EXPECT_EQ (result.message, "Staged preset changed.");
    EXPECT_FALSE (root->cleanup (temp, staged));
    EXPECT_TRUE (exists (temp)) << "a file of another identity is never removed";

    ASSERT_EQ (::unlink (presetPath (temp).c_str()), 0);
    EXPECT_TRUE (root->cleanup (temp, staged)) << "already gone";
    EXPECT_TRUE (root->cleanup ("", staged)) << "nothing was staged";
    // A name that leaves the folder is reported as a failure, and is not taken for a file that is
    // already gone.
    EXPECT_FALSE (root->cleanup ("../x", staged));
}

TEST_F (NativeFileOperations, EraseRemovesOnlyTheFileThatWasRead)
{
    makePresetFolder();
    writeFile ("a.qbrackpreset", "one");
    const auto root = openRoot();
    Snapshot seen;
    ASSERT_TRUE (root->read ("a.qbrackpreset", seen).ok());

    // The new content has the same length as the old, so the size alone cannot reveal the change.
    writeFile ("a.qbrackpreset", "two");
    auto result = root->erase ("a.qbrackpreset", seen);
    EXPECT_EQ (result.code, 2);
    EXPECT_EQ (result.message, "Preset changed before deletion.");
    EXPECT_TRUE (exists ("a.qbrackpreset"));

    // A fresh read replaces the outdated snapshot; the same erase call then succeeds.
    ASSERT_TRUE (root->read ("a.qbrackpreset", seen).ok());
    EXPECT_TRUE (root->erase ("a.qbrackpreset", seen).ok());
    EXPECT_FALSE (exists ("a.qbrackpreset"));
    // A file that vanished after it was read counts as changed (2), not as missing (4) as it would
    // for read().
    EXPECT_EQ (root->erase ("a.qbrackpreset", seen).code, 2);
}

TEST_F (NativeFileOperations, EachStagingStepThatFailsReportsItsMessage)
{
    using qb::rack::presets::native::testing::Step;
    makePresetFolder();
    const auto root = openRoot();

    struct Row
    {
        Step step;
        const char* message;
    };
    const Row rows[]{
        {Step::CreateStaged, "Cannot create staged preset."},
        {Step::WriteStaged, "Cannot write complete staged preset."},
        {Step::SyncStaged, "Cannot flush complete staged preset."},
        {Step::CloseStaged, "Cannot close staged preset."},
    };
    // Static because the hook lambda captures nothing and must still see which step the current
    // row fails.
    static Step failing;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.message);
        failing = row.step;
        qb::rack::presets::native::testing::setFaultHook (
            [] (Step s, void*) { return s == failing ? EIO : 0; }, nullptr);
        std::string temp;
        Snapshot staged;
        const auto result = root->stage (block ("bytes"), temp, staged);
        qb::rack::presets::native::testing::setFaultHook (nullptr, nullptr);
        EXPECT_EQ (result.code, 6);
        EXPECT_EQ (result.message, row.message);
        EXPECT_FALSE (temp.empty()) << "the name is known before the file exists";
        // Must succeed for each row, including CreateStaged, where the name was chosen but no file
        // need exist. The empty folder checked next also gives the following row a clean start.
        EXPECT_TRUE (root->cleanup (temp, staged));
        EXPECT_TRUE (temporaries().empty());
    }
}

TEST_F (NativeFileOperations, LockWaitsForASecondProcessAndGivesUpAfterAboutTwoSeconds)
{
    makePresetFolder();
    const auto folder = presetFolder().getFullPathName().toStdString();
    {
        // The holder keeps the lock far longer than lock() is willing to wait, so the call has to
        // give up by itself.
        qb::test::LockHolder holder (folder, 10000);
        ASSERT_TRUE (holder.locked);
        const auto root = openRoot();
        const auto start = std::chrono::steady_clock::now();
        const auto result = root->lock();
        const auto waited = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ (result.code, 6);
        EXPECT_EQ (result.message,
                   "Presets are being saved by another copy of QB Rozu. Try again in a moment.");
        // The lower bound shows that lock() kept trying and did not fail at once. The upper one
        // leaves room for a slow machine, yet stays well below the holder's 10 seconds.
        EXPECT_GT (waited, 1.9);
        EXPECT_LT (waited, 6.0);
    }
    {
        // Released after a fraction of the waiting time, so the same call must now end with the
        // lock taken.
        qb::test::LockHolder holder (folder, 300);
        ASSERT_TRUE (holder.locked);
        const auto root = openRoot();
        EXPECT_TRUE (root->lock().ok()) << "a lock released within the budget is taken";
    }
}
