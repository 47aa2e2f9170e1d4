// The Delay's preference file, read from a temporary HOME: which of the current and the older
// "delay.xml" answers, that reading never writes or creates anything (also when a display and a
// panel are built and destroyed), and the Delay's fonts.

#include "modules/delay/ui/DelayPrefs.h"
#include "modules/delay/ui/DelayPanel.h"
#include "modules/delay/ui/Palette.h"
#include "tests/modules/delay/ui/DelayRig.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
using namespace qbdelay_m3;
using qbdelay_m3::ui::DelayPrefs;

/** A preference file in JUCE's properties XML form holding `values` (empty: no keys). */
void writePrefs (const juce::File& file, const juce::String& values)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>" + values +
                                       "</PROPERTIES>\n"));
}

const juce::String kReducedMotionOn = "<VALUE name=\"reduced_motion\" val=\"1\"/>";
const juce::String kOtherKey = "<VALUE name=\"theme\" val=\"amber\"/>";

/** Every file and folder below `folder`, with its size and time, to see that nothing changed. */
juce::StringArray snapshot (const juce::File& folder)
{
    juce::StringArray entries;
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        entries.add (entry.getFile().getFullPathName() + " " + juce::String (entry.getFileSize()) + " " +
                     entry.getModificationTime().toISO8601 (true));
    entries.sort (false);
    return entries;
}
} // namespace

TEST (DelayPrefs, TheCurrentFileAnswersWhenItExistsElseTheOlderOne)
{
    struct Row
    {
        const char* label;
        const char* current; // nullptr: no current file
        const char* older;   // nullptr: no older file
        bool reducedMotion;
    };
    const Row rows[] = {
        {"no files: the default", nullptr, nullptr, false},
        {"only the older file, with the key", nullptr, "on", true},
        {"only the older file, without the key", nullptr, "other", false},
        {"the current file with the key", "on", nullptr, true},
        {"both files, the key only in the older: the older is not read", "other", "on", false},
        {"the current file exists but is empty", "", "on", false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        qb::test::TemporaryHome home;
        ASSERT_TRUE (home.ok());
        const auto content = [] (juce::String c) {
            return c == "on" ? kReducedMotionOn : c == "other" ? kOtherKey : juce::String();
        };
        if (row.current != nullptr)
            writePrefs (DelayPrefs::defaultFile(), content (row.current));
        if (row.older != nullptr)
            writePrefs (DelayPrefs::legacyFile(), content (row.older));
        const DelayPrefs prefs (DelayPrefs::defaultFile(), DelayPrefs::legacyFile());
        EXPECT_EQ (prefs.reducedMotion(), row.reducedMotion);
    }
}

TEST (DelayPrefs, LivesInTheBrandFoldersAndIgnoresAnEmptyOlderPath)
{
    qb::test::TemporaryHome home;
    const auto config = home.config();
    EXPECT_EQ (DelayPrefs::defaultFile(), config.getChildFile ("Application Support/Quillbrook/delay.xml"));
    EXPECT_EQ (DelayPrefs::legacyFile(), config.getChildFile ("Quillbrook/delay.xml"));

    writePrefs (DelayPrefs::legacyFile(), kReducedMotionOn);
    EXPECT_FALSE (DelayPrefs (DelayPrefs::defaultFile(), juce::File()).reducedMotion());
    EXPECT_TRUE (
        DelayPrefs (DelayPrefs::defaultFile(), DelayPrefs::legacyFile()).getBool ("reduced_motion", false));
    EXPECT_TRUE (DelayPrefs (DelayPrefs::defaultFile(), DelayPrefs::legacyFile()).getBool ("missing", true));

    // Not XML at all: read as empty.
    writePrefs (DelayPrefs::defaultFile(), "");
    ASSERT_TRUE (DelayPrefs::defaultFile().replaceWithText ("\x01 not a preference file"));
    EXPECT_FALSE (DelayPrefs (DelayPrefs::defaultFile(), DelayPrefs::legacyFile()).reducedMotion());
}

TEST (DelayPrefs, ReadingPrefsAndBuildingTheDisplayAndPanelWriteAndCreateNothing)
{
    qb::test::TemporaryHome home;
    ASSERT_TRUE (home.ok());
    // The application-data folder only: the first window-system use in a process runs JUCE's
    // dark-mode probe (gsettings), whose dconf cache lands in ~/.cache of the temporary HOME.
    const auto snapshot = [&home] { return ::snapshot (home.config()); };
    const auto empty = snapshot();
    {
        DelayPrefs missing (DelayPrefs::defaultFile(), DelayPrefs::legacyFile());
        EXPECT_FALSE (missing.reducedMotion());
    }
    EXPECT_EQ (snapshot(), empty) << "no file or folder for a missing preference file";

    writePrefs (DelayPrefs::legacyFile(), kReducedMotionOn);
    const auto before = snapshot();
    {
        DelayPrefs older (DelayPrefs::defaultFile(), DelayPrefs::legacyFile());
        EXPECT_TRUE (older.reducedMotion());
        ui::DelayDisplay display;
        qb::test::DelayRig rig;
        qb::ui::EmbedContext context;
        context.embedded = true;
        DelayPanel panel (*rig.processor, context);
        ui::DelayPrefs::instance().reducedMotion();
    }
    EXPECT_EQ (snapshot(), before);
}

TEST (DelayFonts, ArchivoGivesTheKitsSemiBoldAndExtraBoldFacesAtTheExactHeight)
{
    const auto semi = ui::archivo (11.5f, false);
    const auto bold = ui::archivo (11.5f, true);
    EXPECT_FLOAT_EQ (semi.getHeight(), 11.5f);
    EXPECT_FLOAT_EQ (bold.getHeight(), 11.5f);
    EXPECT_EQ (semi.getTypefacePtr()->getName(), "Archivo");
    EXPECT_EQ (semi.getTypefacePtr()->getStyle(), "SemiBold");
    EXPECT_EQ (bold.getTypefacePtr()->getStyle(), "ExtraBold");

    // The faces are made once, however many fonts are asked for.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (ui::archivo (9.5f + (float) i, false).getTypefacePtr(), semi.getTypefacePtr());
        EXPECT_EQ (ui::archivo (9.5f + (float) i, true).getTypefacePtr(), bold.getTypefacePtr());
    }
}
