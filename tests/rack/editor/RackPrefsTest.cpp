// rack.xml: defaults, read rules, writes that happen before the setter returns, hostile files,
// and two windows sharing the file. The rules every preference class shares (the rack's and a
// module editor's, EditorPrefs) run over both. HOME points at a temporary folder in every test.

#include "rack/editor/RackPrefs.h"
#include "foundation/ui/BrandFolder.h"
#include "foundation/ui/EditorPrefs.h"
#include "foundation/ui/Theme.h"
#include "modules/image/ui/ImagePrefs.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
using qb::rack::ui::RackPrefs;
using qb::ui::ThemeId;

/** What a fresh PropertiesFile reads from the file now (independent of any RackPrefs). */
juce::String storedValue (const juce::String& key)
{
    // The file is opened anew on each call, so the answer is what has reached the disk. A key the
    // file lacks gives "<missing>", which lets a test tell a removed key from one stored with its
    // default value.
    auto file = qb::ui::openPreferenceFile (qb::ui::brandFolder(), "rack.xml", "Quillbrook Rozu", false);
    return file->getValue (key, "<missing>");
}

// Replaces rack.xml as a whole. The folder is created first because a RackPrefs creates none until
// a setter writes. A failing ASSERT leaves only this helper, not the test that called it, so the
// test goes on.
void writeFile (const juce::String& text)
{
    ASSERT_TRUE (qb::ui::brandFolder().createDirectory());
    ASSERT_TRUE (qb::ui::brandFolder().getChildFile ("rack.xml").replaceWithText (text));
}

// Writes the bytes as they are, for content that is not text. The length comes from the string
// object, so a zero byte inside it is written too and does not end the data.
void writeBytes (const std::string& bytes)
{
    ASSERT_TRUE (qb::ui::brandFolder().createDirectory());
    ASSERT_TRUE (
        qb::ui::brandFolder().getChildFile ("rack.xml").replaceWithData (bytes.data(), bytes.size()));
}

// Builds the XML form in which JUCE's PropertiesFile stores its values, one VALUE element per pair
// in the given order. Keys and values go in unescaped, so callers must pass none that holds a
// quote, an ampersand or an angle bracket.
juce::String propertiesXml (std::initializer_list<std::pair<const char*, const char*>> values)
{
    juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
    for (const auto& [key, value] : values)
        xml << "  <VALUE name=\"" << key << "\" val=\"" << value << "\"/>\n";
    // The closing tag and its line break are 14 characters; the "huge" case further down cuts off
    // exactly that many to put padding before the end.
    return xml + "</PROPERTIES>\n";
}

// Uses EXPECT rather than ASSERT, so one run reports each default that is wrong. A width or height
// of -1 stands for no stored size, whereas the preset's default 0 is also a real preset, so this
// check cannot tell a missing preset from a stored 0.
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
    // Checked after construction and the reads above, so neither may create the folder as a side
    // effect.
    EXPECT_FALSE (qb::ui::brandFolder().exists());
}

TEST (RackPrefs, StoredValuesAreReadByTheirRules)
{
    qb::test::TemporaryHome home;
    ASSERT_TRUE (home.ok());
    // Apart from the theme, the stored values differ from the defaults, so a key that was not
    // read, or was looked up under another name, fails its check.
    writeFile (propertiesXml ({{"themeId", "7"},
                               {"mutedColors", "1"},
                               {"tooltipsEnabled", "0"},
                               {"analyzerBackground", "anything"},
                               {"instancesVisible", "1"},
                               {"eqBandControlsDock", "1"},
                               {"sizePreset", "5"},
                               {"editorWidth", "1700"},
                               {"editorHeight", "800"}}));
    RackPrefs prefs (qb::ui::brandFolder());
    EXPECT_EQ (prefs.themeId(), ThemeId::aqua) << "a theme outside 0 … 4 reads as Aqua";
    EXPECT_TRUE (prefs.mutedColours());
    EXPECT_FALSE (prefs.tooltipsEnabled());
    EXPECT_EQ (prefs.analyzerBackground(), "anything") << "the ground is stored as the EQ wrote it";
    EXPECT_TRUE (prefs.instancesVisible());
    EXPECT_TRUE (prefs.eqBandControlsDocked());
    EXPECT_EQ (prefs.sizePreset(), 5) << "readers clamp, the preferences do not";
    EXPECT_EQ (prefs.editorWidth(), 1700) << "readers limit it";
    EXPECT_EQ (prefs.editorHeight(), 800);

    // The ends of the valid range: 4 is the last theme and is accepted, -1 lies just below the
    // first. Each check builds a new RackPrefs so that the file just written is the one read.
    writeFile (propertiesXml ({{"themeId", "4"}}));
    EXPECT_EQ (RackPrefs (qb::ui::brandFolder()).themeId(), ThemeId::neutral);
    writeFile (propertiesXml ({{"themeId", "-1"}}));
    EXPECT_EQ (RackPrefs (qb::ui::brandFolder()).themeId(), ThemeId::aqua);
}

TEST (RackPrefs, ASizeBelowTheSmallestRackIsNeverWrittenAndReadsAsNone)
{
    // No user chose a window size below the smallest rack (820 x 748): a host's 1 x 1 as it
    // maps its window is not written, nor read where an older version wrote it.
    qb::test::TemporaryHome home;
    ASSERT_TRUE (home.ok());
    struct Row
    {
        const char *width, *height;
        int readWidth, readHeight;
    };
    // The two dimensions stand or fall together: 1320 x 1 loses its good width and 819 x 988 its
    // good height. The limit itself is accepted, so 820 x 748 reads back as stored.
    const Row stored[]{
        {"1", "1", -1, -1}, {"1320", "1", -1, -1},    {"819", "988", -1, -1},
        {"0", "0", -1, -1}, {"820", "748", 820, 748}, {"1320", "988", 1320, 988},
    };
    for (const auto& row : stored)
    {
        SCOPED_TRACE (juce::String (row.width) + " x " + row.height);
        writeFile (
            propertiesXml ({{"sizePreset", "2"}, {"editorWidth", row.width}, {"editorHeight", row.height}}));
        RackPrefs prefs (qb::ui::brandFolder());
        EXPECT_EQ (prefs.editorWidth(), row.readWidth);
        EXPECT_EQ (prefs.editorHeight(), row.readHeight);
        EXPECT_EQ (prefs.sizePreset(), 2) << "the preset stays";
    }

    writeFile (propertiesXml ({{"sizePreset", "2"}, {"editorWidth", "1320"}, {"editorHeight", "988"}}));
    // The whole text is kept, so the comparison below also notices a lost sizePreset.
    const auto before = qb::ui::brandFolder().getChildFile ("rack.xml").loadFileAsString();
    RackPrefs prefs (qb::ui::brandFolder());
    const std::pair<int, int> written[]{{1, 1}, {1001, 1}, {1, 816}, {819, 748}, {820, 747}, {0, 0}};
    for (const auto& [width, height] : written)
    {
        SCOPED_TRACE (juce::String (width) + " x " + juce::String (height));
        prefs.setEditorSize (width, height);
        // The single setters get a value below their limit in each round: for 820 x 747 the width
        // is replaced by 1 and the height stays 747. Passing 820 itself would be a valid write and
        // change the file.
        prefs.setEditorWidth (width < 820 ? width : 1);
        prefs.setEditorHeight (height < 748 ? height : 1);
        EXPECT_EQ (qb::ui::brandFolder().getChildFile ("rack.xml").loadFileAsString(), before)
            << "nothing written";
        // The object in memory must refuse the size as well, or a later setter's save could carry
        // it into the file.
        EXPECT_EQ (prefs.editorWidth(), 1320);
        EXPECT_EQ (prefs.editorHeight(), 988);
    }
}

TEST (RackPrefs, EverySetterWritesTheFileBeforeItReturnsCreatingTheFolder)
{
    qb::test::TemporaryHome home;
    ASSERT_TRUE (home.ok());
    // Nothing has made the brand folder yet, so the first setter in the table must create it
    // before it can write.
    RackPrefs prefs (qb::ui::brandFolder());

    struct Row
    {
        const char* key;
        std::function<void()> set;
        const char* stored;
    };
    // Each value differs from the key's default, so a setter that wrote nothing or wrote the
    // default would be noticed.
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
        // Read through a separate file object straight after the call, without running the message
        // loop; a save left to a timer would not be on disk yet.
        EXPECT_EQ (storedValue (row.key), row.stored);
    }

    RackPrefs again (qb::ui::brandFolder());
    EXPECT_EQ (again.themeId(), ThemeId::amber);
    EXPECT_EQ (again.analyzerBackground(), "lighter");
    EXPECT_EQ (again.editorWidth(), 1000);
}

TEST (RackPrefs, AnUnreadableFileReadsAsDefaultsAndTheNextSetterReplacesIt)
{
    // Two of these name theme 3, so a reader that salvaged the value would give Amber and fail the
    // default check. The binary entry states its length, 4 bytes plus the 7 of " binary", because
    // the zero byte would otherwise end the string after two.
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
        // 1 is not the default, so reading it back with a new object shows that the bad content
        // was replaced by a file that can be read again.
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

    // The second object still holds the defaults here. If its setter saved that whole state,
    // Violet would be lost, and the first object's next save would drop the muted choice in the
    // same way. Each setter must therefore merge its key into what the file holds now.
    first.setThemeId (ThemeId::violet);
    second.setMutedColours (true);
    first.setSizePreset (2);

    RackPrefs fresh (qb::ui::brandFolder());
    EXPECT_EQ (fresh.themeId(), ThemeId::violet);
    EXPECT_TRUE (fresh.mutedColours());
    EXPECT_EQ (fresh.sizePreset(), 2);
    EXPECT_EQ (second.themeId(), ThemeId::violet) << "a setter re-reads the file";
}

TEST (RackPrefs, AStoredSizeCarriesThePresetItIsAndNamesNoneBesideAnyOtherSize)
{
    // A preset's name beside another size (a grip's 1020 x 838 after Large) would open every
    // later window as "Custom" under a name it is not.
    qb::test::TemporaryHome home;
    ASSERT_TRUE (home.ok());
    RackPrefs prefs (qb::ui::brandFolder());
    // Starts with a stored preset, so the first row has to remove the key and not merely leave it
    // unwritten.
    prefs.setSizePreset (2);
    struct Row
    {
        const char* what;
        int width, height;
        const char* sizePreset;
    };
    // The rows that expect no preset follow one that stored a preset, so the key is there to be
    // removed. The last row has Small's width and Large's height: one matching dimension is not
    // enough.
    const Row rows[]{
        {"a grip's size after Large", 1020, 838, "<missing>"},
        {"Small's size", 820, 748, "0"},
        {"a size between presets", 1000, 800, "<missing>"},
        {"Medium's size", 1120, 868, "1"},
        {"Large's size", 1320, 988, "2"},
        {"Small's width only", 820, 988, "<missing>"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        prefs.setEditorSize (row.width, row.height);
        EXPECT_EQ (storedValue ("editorWidth"), juce::String (row.width));
        EXPECT_EQ (storedValue ("editorHeight"), juce::String (row.height));
        // The raw file is checked because sizePreset() gives 0 both for a missing key and for
        // Small.
        EXPECT_EQ (storedValue ("sizePreset"), row.sizePreset);
    }
}

namespace
{
/** One of the preference classes on its own file in the brand folder, saving on: what the
    shared rules below need of it. */
struct PrefsUnderTest
{
    virtual ~PrefsUnderTest() = default;
    virtual ThemeId theme() const = 0;
    virtual bool tooltips() const = 0;
    virtual void setTheme (ThemeId theme) = 0;
    virtual void setTooltips (bool enabled) = 0;
};

struct RackPrefsUnderTest final : PrefsUnderTest
{
    // Opened when the object is built, so a test must have set up its temporary home before it
    // calls open().
    RackPrefs prefs{qb::ui::brandFolder()};
    ThemeId theme() const override { return prefs.themeId(); }
    bool tooltips() const override { return prefs.tooltipsEnabled(); }
    void setTheme (ThemeId theme) override { prefs.setThemeId (theme); }
    void setTooltips (bool enabled) override { prefs.setTooltipsEnabled (enabled); }
};

struct EditorPrefsUnderTest final : PrefsUnderTest
{
    qb::ui::EditorPrefs prefs{qb::ui::brandFolder(), qb::image::ui::Prefs::kKind, true};
    ThemeId theme() const override { return prefs.theme(); }
    bool tooltips() const override { return prefs.tooltipsEnabled(); }
    void setTheme (ThemeId theme) override { prefs.setTheme (theme); }
    void setTooltips (bool enabled) override { prefs.setTooltipsEnabled (enabled); }
};

struct PrefsClass
{
    const char* name;
    const char* fileName;
    // A factory and not an object: the tests call it several times to act as separate windows, and
    // each call must see the HOME of the running test.
    std::function<std::unique_ptr<PrefsUnderTest>()> open;
};

const PrefsClass kPrefsClasses[] = {
    {"RackPrefs", "rack.xml", [] { return std::make_unique<RackPrefsUnderTest>(); }},
    {"EditorPrefs", qb::image::ui::Prefs::kKind.fileName,
     [] { return std::make_unique<EditorPrefsUnderTest>(); }},
};

void writeFileOf (const PrefsClass& kind, const std::string& bytes)
{
    ASSERT_TRUE (qb::ui::brandFolder().createDirectory());
    ASSERT_TRUE (
        qb::ui::brandFolder().getChildFile (kind.fileName).replaceWithData (bytes.data(), bytes.size()));
}

// Reads past both preference classes, so it also reaches a key that neither of them knows, such as
// laterChoice below.
juce::String storedValueOf (const PrefsClass& kind, const juce::String& key)
{
    qb::ui::PreferenceFile file (qb::ui::brandFolder().getChildFile (kind.fileName), false);
    return file.getValue (key, "<missing>");
}
} // namespace

TEST (PreferenceClasses, AStoredThemeIdReadsByOneRuleInEveryClass)
{
    struct Row
    {
        const char* stored;
        ThemeId expected;
    };
    // The whole text must be a number once the spaces around it are trimmed. JUCE's getIntValue
    // would turn "3abc" into 3 (Amber), "2.5" into 2 (Violet) and "abc" into 0 (Verdant); here all
    // three must give Aqua.
    const Row rows[] = {
        {"0", ThemeId::verdant},       {"4", ThemeId::neutral}, {" 3 ", ThemeId::amber},
        {"3abc", ThemeId::aqua},       {"2.5", ThemeId::aqua},  {"abc", ThemeId::aqua},
        {"-1", ThemeId::aqua},         {"5", ThemeId::aqua},    {"", ThemeId::aqua},
        {"4294967298", ThemeId::aqua}, // wraps to 2 when read into an int
    };
    for (const auto& kind : kPrefsClasses)
        for (const auto& row : rows)
        {
            SCOPED_TRACE (juce::String (kind.name) + " reading \"" + row.stored + "\"");
            qb::test::TemporaryHome home;
            ASSERT_TRUE (home.ok());
            writeFileOf (kind, propertiesXml ({{"themeId", row.stored}}).toStdString());
            EXPECT_EQ (kind.open()->theme(), row.expected);
        }
}

TEST (PreferenceClasses, ASaveInEveryClassKeepsAnotherWindowsNewerChoiceOfAnotherKey)
{
    for (const auto& kind : kPrefsClasses)
    {
        SCOPED_TRACE (kind.name);
        qb::test::TemporaryHome home;
        ASSERT_TRUE (home.ok());
        auto first = kind.open();
        auto second = kind.open(); // read before the first one writes anything

        // The second object was opened before this and still holds Aqua, so its save must take the
        // theme from the file first or it would write the old one back.
        first->setTheme (ThemeId::violet);
        second->setTooltips (false);

        auto fresh = kind.open();
        EXPECT_EQ (fresh->theme(), ThemeId::violet) << "the second window's save kept the first's theme";
        EXPECT_FALSE (fresh->tooltips());
    }
}

TEST (PreferenceClasses, AHostileFileLeavesTheCurrentChoicesAndTheNextSaveWritesThemOver)
{
    // Both values differ from the defaults, so a reader that accepted part of a refused file would
    // show Violet or switched-off tooltips.
    const std::string valid = propertiesXml ({{"themeId", "2"}, {"tooltipsEnabled", "0"}}).toStdString();
    // Half of the valid text ends inside the first entry. The huge one is well-formed, with 70000
    // spaces before its closing tag, so it has to be refused for its size alone.
    const std::pair<const char*, std::string> hostile[] = {
        {"truncated", valid.substr (0, valid.size() / 2)},
        {"huge", valid.substr (0, valid.size() - 14) + std::string (70000, ' ') + "</PROPERTIES>\n"},
        {"another document", "<OTHER><VALUE name=\"themeId\" val=\"3\"/></OTHER>"},
        {"binary", std::string ("\xff\xfe\x00\x01 binary", 11)},
    };
    for (const auto& kind : kPrefsClasses)
        for (const auto& [label, bytes] : hostile)
        {
            SCOPED_TRACE (juce::String (kind.name) + ", " + label);
            qb::test::TemporaryHome home;
            ASSERT_TRUE (home.ok());
            writeFileOf (kind, bytes);
            EXPECT_EQ (kind.open()->theme(), ThemeId::aqua) << "a refused file reads as the defaults";

            // This object stands for a window that stays open; it holds Violet and tooltips off
            // when the file is replaced under it.
            auto prefs = kind.open();
            prefs->setTheme (ThemeId::violet);
            prefs->setTooltips (false);
            writeFileOf (kind, bytes); // replaced behind the open window's back
            // The setter re-reads the file, finds it refused and has to fall back on what it
            // holds. Had the refused read reset the memory to the defaults, tooltips would be on
            // again here.
            prefs->setTheme (ThemeId::amber);
            EXPECT_FALSE (prefs->tooltips()) << "the refused file changed nothing in memory";

            auto fresh = kind.open();
            EXPECT_EQ (fresh->theme(), ThemeId::amber);
            EXPECT_FALSE (fresh->tooltips());
        }
}

TEST (PreferenceClasses, AFileFromALaterVersionIsReadForWhatItKnowsAndKeepsTheRest)
{
    // A later release may add keys, attributes and values in forms this one does not know.
    const auto later = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<PROPERTIES version=\"9\">\n"
                                     "  <VALUE name=\"themeId\" val=\"2\" unit=\"index\"/>\n"
                                     "  <VALUE name=\"laterChoice\" val=\"kept\"/>\n"
                                     "  <LATER name=\"tooltipsEnabled\" val=\"0\"/>\n"
                                     "</PROPERTIES>\n")
                           .toStdString();
    for (const auto& kind : kPrefsClasses)
    {
        SCOPED_TRACE (kind.name);
        qb::test::TemporaryHome home;
        ASSERT_TRUE (home.ok());
        writeFileOf (kind, later);
        auto prefs = kind.open();
        EXPECT_EQ (prefs->theme(), ThemeId::violet);
        EXPECT_TRUE (prefs->tooltips()) << "an entry of an unknown tag is not read";

        // The save has to write back the entries it found, not just the keys this class knows.
        prefs->setTooltips (false);
        EXPECT_EQ (storedValueOf (kind, "laterChoice"), "kept") << "a save keeps the later release's key";
        EXPECT_EQ (kind.open()->theme(), ThemeId::violet);
    }
}
