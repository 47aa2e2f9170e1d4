// rack.xml: defaults, read rules, writes that happen before the setter returns, hostile files,
// and two windows sharing the file. HOME points at a temporary folder in every test.

#include "rack/editor/RackPrefs.h"
#include "foundation/ui/BrandFolder.h"
#include "foundation/ui/Theme.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
using qb::rack::ui::RackPrefs;
using qb::ui::ThemeId;

/** What a fresh PropertiesFile reads from the file now (independent of any RackPrefs). */
juce::String storedValue (const juce::String& key)
{
    auto file = qb::ui::openPreferenceFile (qb::ui::brandFolder(), "rack.xml", "Quillbrook Rozu", false);
    return file->getValue (key, "<missing>");
}

void writeFile (const juce::String& text)
{
    ASSERT_TRUE (qb::ui::brandFolder().createDirectory());
    ASSERT_TRUE (qb::ui::brandFolder().getChildFile ("rack.xml").replaceWithText (text));
}

void writeBytes (const std::string& bytes)
{
    ASSERT_TRUE (qb::ui::brandFolder().createDirectory());
    ASSERT_TRUE (
        qb::ui::brandFolder().getChildFile ("rack.xml").replaceWithData (bytes.data(), bytes.size()));
}

juce::String propertiesXml (std::initializer_list<std::pair<const char*, const char*>> values)
{
    juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
    for (const auto& [key, value] : values)
        xml << "  <VALUE name=\"" << key << "\" val=\"" << value << "\"/>\n";
    return xml + "</PROPERTIES>\n";
}

void expectDefaults (const RackPrefs& prefs)
{
    EXPECT_EQ (prefs.themeId(), ThemeId::aqua);
    EXPECT_FALSE (prefs.mutedColours());
    EXPECT_TRUE (prefs.tooltipsEnabled());
    EXPECT_EQ (prefs.analyzerBackground(), "dark");
    EXPECT_FALSE (prefs.instancesVisible());
    EXPECT_FALSE (prefs.eqBandControlsDocked());
    EXPECT_EQ (prefs.sizePreset(), 0);
    EXPECT_EQ (prefs.editorWidth(), -1);
    EXPECT_EQ (prefs.editorHeight(), -1);
}
} // namespace

TEST (RackPrefs, WithoutAFileEveryKeyReadsItsDefaultAndNothingIsCreated)
{
    qb::test::TemporaryHome home;
    ASSERT_TRUE (home.ok());
    RackPrefs prefs (qb::ui::brandFolder());
    expectDefaults (prefs);
    EXPECT_EQ (prefs.file(), home.config().getChildFile ("Quillbrook/rack.xml"));
    EXPECT_FALSE (qb::ui::brandFolder().exists());
}

TEST (RackPrefs, StoredValuesAreReadByTheirRules)
{
    qb::test::TemporaryHome home;
    ASSERT_TRUE (home.ok());
    writeFile (propertiesXml ({{"themeId", "7"},
                               {"mutedColors", "1"},
                               {"tooltipsEnabled", "0"},
                               {"analyzerBackground", "anything"},
                               {"instancesVisible", "1"},
                               {"eqBandControlsDock", "1"},
                               {"sizePreset", "5"},
                               {"editorWidth", "1700"},
                               {"editorHeight", "-3"}}));
    RackPrefs prefs (qb::ui::brandFolder());
    EXPECT_EQ (prefs.themeId(), ThemeId::aqua) << "a theme outside 0 … 4 reads as Aqua";
    EXPECT_TRUE (prefs.mutedColours());
    EXPECT_FALSE (prefs.tooltipsEnabled());
    EXPECT_EQ (prefs.analyzerBackground(), "anything") << "the ground is stored as the EQ wrote it";
    EXPECT_TRUE (prefs.instancesVisible());
    EXPECT_TRUE (prefs.eqBandControlsDocked());
    EXPECT_EQ (prefs.sizePreset(), 5) << "readers clamp, the preferences do not";
    EXPECT_EQ (prefs.editorWidth(), 1700);
    EXPECT_EQ (prefs.editorHeight(), -3);

    writeFile (propertiesXml ({{"themeId", "4"}}));
    EXPECT_EQ (RackPrefs (qb::ui::brandFolder()).themeId(), ThemeId::neutral);
    writeFile (propertiesXml ({{"themeId", "-1"}}));
    EXPECT_EQ (RackPrefs (qb::ui::brandFolder()).themeId(), ThemeId::aqua);
}

TEST (RackPrefs, EverySetterWritesTheFileBeforeItReturnsCreatingTheFolder)
{
    qb::test::TemporaryHome home;
    ASSERT_TRUE (home.ok());
    RackPrefs prefs (qb::ui::brandFolder());

    struct Row
    {
        const char* key;
        std::function<void()> set;
        const char* stored;
    };
    const Row rows[] = {
        {"themeId", [&] { prefs.setThemeId (ThemeId::amber); }, "3"},
        {"mutedColors", [&] { prefs.setMutedColours (true); }, "1"},
        {"tooltipsEnabled", [&] { prefs.setTooltipsEnabled (false); }, "0"},
        {"analyzerBackground", [&] { prefs.setAnalyzerBackground ("lighter"); }, "lighter"},
        {"instancesVisible", [&] { prefs.setInstancesVisible (true); }, "1"},
        {"eqBandControlsDock", [&] { prefs.setEqBandControlsDocked (true); }, "1"},
        {"sizePreset", [&] { prefs.setSizePreset (2); }, "2"},
        {"editorWidth", [&] { prefs.setEditorWidth (1000); }, "1000"},
        {"editorHeight", [&] { prefs.setEditorHeight (800); }, "800"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.key);
        row.set();
        EXPECT_EQ (storedValue (row.key), row.stored);
    }

    RackPrefs again (qb::ui::brandFolder());
    EXPECT_EQ (again.themeId(), ThemeId::amber);
    EXPECT_EQ (again.analyzerBackground(), "lighter");
    EXPECT_EQ (again.editorWidth(), 1000);
}

TEST (RackPrefs, AnUnreadableFileReadsAsDefaultsAndTheNextSetterReplacesIt)
{
    const std::string hostile[] = {
        "",
        "not xml at all",
        "<PROPERTIES><VALUE name=\"themeId\" val=\"3\"",      // truncated
        "<OTHER><VALUE name=\"themeId\" val=\"3\"/></OTHER>", // wrong root
        std::string ("\xff\xfe\x00\x01 binary", 11),
    };
    for (size_t i = 0; i < std::size (hostile); ++i)
    {
        SCOPED_TRACE (i);
        qb::test::TemporaryHome home;
        ASSERT_TRUE (home.ok());
        writeBytes (hostile[i]);
        RackPrefs prefs (qb::ui::brandFolder());
        expectDefaults (prefs);
        prefs.setSizePreset (1);
        EXPECT_EQ (RackPrefs (qb::ui::brandFolder()).sizePreset(), 1);
    }
}

TEST (RackPrefs, ASaveKeepsAnotherWindowsNewerChoiceOfAnotherKey)
{
    qb::test::TemporaryHome home;
    ASSERT_TRUE (home.ok());
    RackPrefs first (qb::ui::brandFolder());
    RackPrefs second (qb::ui::brandFolder()); // read before the first one writes anything

    first.setThemeId (ThemeId::violet);
    second.setMutedColours (true);
    first.setSizePreset (2);

    RackPrefs fresh (qb::ui::brandFolder());
    EXPECT_EQ (fresh.themeId(), ThemeId::violet);
    EXPECT_TRUE (fresh.mutedColours());
    EXPECT_EQ (fresh.sizePreset(), 2);
    EXPECT_EQ (second.themeId(), ThemeId::violet) << "a setter re-reads the file";
}

TEST (RackPrefs, AStoredSizeCarriesThePresetItIsAndLeavesTheNameAloneForOtherSizes)
{
    qb::test::TemporaryHome home;
    ASSERT_TRUE (home.ok());
    RackPrefs prefs (qb::ui::brandFolder());
    prefs.setSizePreset (2);
    struct Row
    {
        const char* what;
        int width, height;
        const char* sizePreset;
    };
    const Row rows[]{
        {"Small's size", 820, 748, "0"},       {"a size between presets keeps the last name", 1000, 800, "0"},
        {"Medium's size", 1120, 868, "1"},     {"Large's size", 1320, 988, "2"},
        {"Small's width only", 820, 988, "2"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        prefs.setEditorSize (row.width, row.height);
        EXPECT_EQ (storedValue ("editorWidth"), juce::String (row.width));
        EXPECT_EQ (storedValue ("editorHeight"), juce::String (row.height));
        EXPECT_EQ (storedValue ("sizePreset"), row.sizePreset);
    }
}
