#include "foundation/ui/BrandFolder.h"
#include "tests/support/TemporaryHome.h"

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
    EXPECT_EQ (again->getIntValue ("themeId", 1), 3);
}
