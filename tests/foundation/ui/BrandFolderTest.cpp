/*
 * Checks where preference files are placed and when they reach the disk, with each test working in
 * a temporary home of its own. A test builds its TemporaryHome and asks ok() before it calls
 * brandFolder(), because the folder is expected under that home's config(). The last argument of
 * openPreferenceFile turns saving on or off, and two tests reopen a saved file with saving off to
 * read the value back.
 */
#include "foundation/ui/BrandFolder.h"
#include "tests/support/TemporaryHome.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

TEST (BrandFolder, PreferenceFilesLiveInTheBrandFolderOfTheApplicationDataFolder)
{
    qb::test::TemporaryHome home;
    ASSERT_TRUE (home.ok());
    EXPECT_EQ (qb::ui::applicationDataFolder(), home.config());
    EXPECT_EQ (qb::ui::brandFolder(), home.config().getChildFile ("Quillbrook"));
    EXPECT_EQ (qb::ui::applicationSupportBrandFolder(),
               home.config().getChildFile ("Application Support/Quillbrook"));
}

TEST (BrandFolder, AFileOpenedWithSavingOffIsNeverWrittenNorItsFolderCreated)
{
    qb::test::TemporaryHome home;
    ASSERT_TRUE (home.ok());
    const auto folder = qb::ui::brandFolder();
    {
        auto prefs = qb::ui::openPreferenceFile (folder, "comp.xml", "Quillbrook Comp", false);
        prefs->setValue ("drawerOpen", true);
        prefs->saveIfNeeded();
    }
    // Looked at after the block, so a write made while prefs is destroyed would be caught too.
    EXPECT_FALSE (folder.exists());
}

TEST (BrandFolder, AFileOpenedWithSavingOnReadsBackWhatWasWritten)
{
    qb::test::TemporaryHome home;
    ASSERT_TRUE (home.ok());
    const auto folder = qb::ui::brandFolder();
    {
        auto prefs = qb::ui::openPreferenceFile (folder, "rack.xml", "Quillbrook Rack", true);
        prefs->setValue ("themeId", 3);
        ASSERT_TRUE (prefs->save());
    }
    ASSERT_TRUE (folder.getChildFile ("rack.xml").existsAsFile());
    auto again = qb::ui::openPreferenceFile (folder, "rack.xml", "Quillbrook Rack", false);
    // The fallback of 1 differs from the saved 3, so a value that was not read cannot pass.
    EXPECT_EQ (again->getIntValue ("themeId", 1), 3);
}

TEST (BrandFolder, OnANewAccountTheFirstSaveCreatesTheConfigurationFolderOwnerOnly)
{
    qb::test::TemporaryHome home (qb::test::TemporaryHome::ConfigFolder::missing);
    ASSERT_TRUE (home.ok());
    ASSERT_FALSE (home.config().exists());
    {
        auto prefs = qb::ui::openPreferenceFile (qb::ui::brandFolder(), "rack.xml", "Quillbrook Rack", true);
        prefs->setValue ("themeId", 2);
        ASSERT_TRUE (prefs->save());
    }
    // The save has to make both levels here, so each folder's mode is checked.
    for (const auto& folder : {home.config(), qb::ui::brandFolder()})
    {
        SCOPED_TRACE (folder.getFullPathName());
        struct stat st
        {
        };
        ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &st), 0);
        EXPECT_TRUE (S_ISDIR (st.st_mode));
        // The mask drops the file type bits and leaves the permissions: 0755 would fail, 0700
        // passes.
        EXPECT_EQ (st.st_mode & 0777, 0700u) << "only its owner reads the user's choices";
    }
    EXPECT_EQ (
        qb::ui::openPreferenceFile (qb::ui::brandFolder(), "rack.xml", "", false)->getIntValue ("themeId"),
        2);
}

TEST (BrandFolder, AHomeWhereNoFolderCanBeMadeSavesNothingAndKeepsTheValueInMemory)
{
    qb::test::TemporaryHome home (qb::test::TemporaryHome::ConfigFolder::missing);
    ASSERT_TRUE (home.ok());
    qb::test::ReadOnlyFolder readOnly (home.folder());
    // A privileged user can write whatever the folder's mode says, and the failing save below
    // could then not be provoked.
    if (!readOnly.holds())
        GTEST_SKIP() << "this file system lets the test's user write into a read-only folder";
    auto prefs = qb::ui::openPreferenceFile (qb::ui::brandFolder(), "rack.xml", "Quillbrook Rack", true);
    prefs->setValue ("themeId", 2);
    EXPECT_FALSE (prefs->save());
    EXPECT_EQ (prefs->getIntValue ("themeId"), 2);
    EXPECT_FALSE (home.config().exists());
}
