/*
 * Covers two separate stores of editor settings: the UI state kept as a child tree beside the
 * equaliser's own state, and the preferences kept in an XML file. The UI tests write a state into
 * a tree or build one by hand, read it back, and expect unusable values to turn into defaults. The
 * preference tests put a file into a temporary folder, open it, and check the values, the
 * fallbacks and whether anything was written back. The flag passed on opening decides whether
 * setters may save.
 */
#include "modules/eq/UiState.h"
#include "modules/eq/ui/Prefs.h"

#include <gtest/gtest.h>

namespace
{
using qb::plugin::readUiState;
using qb::plugin::UiState;

// Builds the form the reader expects: the properties sit on a child named UI, not on the parent
// itself. No undo manager is passed, as nothing here is to be undone.
juce::ValueTree parentWith (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree parent ("QuillbrookEQ"), ui ("UI");
    for (const auto& [key, value] : properties)
        ui.setProperty (key, value, nullptr);
    parent.appendChild (ui, nullptr);
    return parent;
}

// `except` recognises only "source"; any other text leaves nothing out. It is for a test that has
// set the analyzer source and wants the remaining fields checked.
void expectDefaults (const UiState& s, const char* except = "")
{
    const UiState d;
    const juce::String skip (except);
    if (skip != "source")
    {
        EXPECT_EQ (s.analyzer.source, d.analyzer.source);
    }
    EXPECT_EQ (s.analyzer.profile, d.analyzer.profile);
    EXPECT_EQ (s.analyzer.channelMode, d.analyzer.channelMode);
    EXPECT_EQ (s.analyzer.slopeComp, d.analyzer.slopeComp);
    EXPECT_EQ (s.analyzer.avgSeconds, d.analyzer.avgSeconds);
    EXPECT_EQ (s.analyzer.frozen, d.analyzer.frozen);
    // Compared with a literal, so a change of the default itself is noticed too.
    EXPECT_EQ (s.analyzer.releaseRangeDb, 90.0);
    EXPECT_EQ (s.traceMode, d.traceMode);
    EXPECT_EQ (s.displayRangeDb, d.displayRangeDb);
    EXPECT_EQ (s.levelRangeDb, d.levelRangeDb);
    EXPECT_EQ (s.analyzerSmoothingOct, d.analyzerSmoothingOct);
    EXPECT_TRUE (s.instanceName.isEmpty());
}

struct TempHome
{
    // The folder member is initialised before this body runs, although it is declared further
    // down. It only names a free path, so the directory has to be created here.
    TempHome() { folder.createDirectory(); }
    ~TempHome() { folder.deleteRecursively(); }
    juce::File folder = juce::File::createTempFile ("eqprefs");
};
} // namespace

TEST (EqUiState, DefaultStateWritesTenPropertiesInOrder)
{
    juce::ValueTree parent ("QuillbrookEQ");
    qb::plugin::appendUiState (parent, UiState{});
    const auto ui = parent.getChildWithName ("UI");
    ASSERT_TRUE (ui.isValid());
    // Ten, because an empty instance name is not written; the named state further down has eleven.
    ASSERT_EQ (ui.getNumProperties(), 10);
    const char* keys[] = {"analyzerProfile",     "analyzerSource",     "analyzerChannelMode",
                          "analyzerSlopeComp",   "analyzerAvgSeconds", "analyzerFrozen",
                          "traceMode",           "displayRangeDb",     "levelRangeDb",
                          "analyzerSmoothingOct"};
    // Properties keep the order they were added in, so this fixes the written form and not just
    // the set of keys.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (ui.getPropertyName (i).toString(), keys[i]);

    UiState named;
    named.instanceName = "Vox";
    juce::ValueTree p2 ("QuillbrookEQ");
    qb::plugin::appendUiState (p2, named);
    EXPECT_EQ (p2.getChild (0).getNumProperties(), 11);
}

TEST (EqUiState, RoundTripsEveryField)
{
    UiState s;
    // Filled by position: profile, source, channel mode, slope, averaging time, frozen, release
    // range. The last one has no key among the written properties and is not compared on the way
    // back.
    s.analyzer = {2, 3, 2, 1, 0.5, true, 90};
    s.traceMode = 2;
    s.displayRangeDb = 60;
    s.levelRangeDb = 30.0f;
    s.analyzerSmoothingOct = 1.0f / 3.0f;
    s.instanceName = "Bus";
    juce::ValueTree parent ("QuillbrookEQ");
    qb::plugin::appendUiState (parent, s);
    // Through the session's binary form, as the rack carries it.
    juce::MemoryOutputStream out;
    parent.writeToStream (out);
    const auto back = readUiState (juce::ValueTree::readFromData (out.getData(), out.getDataSize()));
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->analyzer.profile, 2);
    EXPECT_EQ (back->analyzer.source, 3);
    EXPECT_EQ (back->analyzer.channelMode, 2);
    EXPECT_EQ (back->analyzer.slopeComp, 1);
    EXPECT_EQ (back->analyzer.avgSeconds, 0.5);
    EXPECT_TRUE (back->analyzer.frozen);
    EXPECT_EQ (back->traceMode, 2);
    EXPECT_EQ (back->displayRangeDb, 60);
    EXPECT_EQ (back->levelRangeDb, 30.0f);
    // Exact equality holds because a third is one of the smoothing choices and a float survives
    // being stored as a double.
    EXPECT_EQ (back->analyzerSmoothingOct, 1.0f / 3.0f);
    EXPECT_EQ (back->instanceName, "Bus");
}

TEST (EqUiState, MissingTreeOrPropertiesGiveDefaults)
{
    // No UI child means no stored state at all, which the caller can tell from a tree that is
    // there but incomplete. The latter yields a value with defaults for what is missing.
    EXPECT_FALSE (readUiState (juce::ValueTree ("QuillbrookEQ")).has_value());
    EXPECT_FALSE (readUiState (juce::ValueTree()).has_value());

    const auto onlySource = readUiState (parentWith ({{"analyzerSource", 3}}));
    ASSERT_TRUE (onlySource.has_value());
    EXPECT_EQ (onlySource->analyzer.source, 3);
    expectDefaults (*onlySource, "source");
}

TEST (EqUiState, HostileValuesFallBackToDefaults)
{
    struct Row
    {
        const char* key;
        juce::var value;
    };
    // One bad value per row, covering the wrong sign, zero, infinity, text, an array and numbers
    // outside the choices. 75 is a sensible positive range but not one of the offered ones, so
    // checking the sign alone would let it through.
    const Row rows[] = {
        {"analyzerAvgSeconds", 0.0},
        {"analyzerAvgSeconds", -3.0},
        {"analyzerAvgSeconds", std::numeric_limits<double>::infinity()},
        {"analyzerAvgSeconds", "fast"},
        {"displayRangeDb", 0},
        {"displayRangeDb", 75},
        {"levelRangeDb", 0.0},
        {"levelRangeDb", -12.0},
        {"analyzerProfile", 5},
        {"analyzerProfile", -1},
        {"analyzerSource", 40},
        {"analyzerChannelMode", 3},
        {"analyzerSlopeComp", 99},
        {"traceMode", 7},
        {"analyzerProfile", "1e300"},
        {"traceMode", juce::var (juce::Array<juce::var>{1, 2})},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.key) + " = " + r.value.toString());
        const auto s = readUiState (parentWith ({{r.key, r.value}}));
        // A bad property must not discard the whole state; only the field concerned falls back.
        ASSERT_TRUE (s.has_value());
        expectDefaults (*s);
    }
}

TEST (EqUiState, SmoothingSnapsToTheNearestChoice)
{
    struct Row
    {
        double stored;
        float expected;
    };
    // The choices are 1/12, 1/6 and 1/3. 0.1 is 0.017 away from 1/12 and 0.067 from 1/6, so it
    // becomes 1/12. 5 and 0 lie beyond the ends and take the nearest end instead of the default.
    for (const auto& r :
         {Row{0.1, 1.0f / 12}, Row{0.2, 1.0f / 6}, Row{0.3, 1.0f / 3}, Row{5, 1.0f / 3}, Row{0, 1.0f / 12}})
    {
        SCOPED_TRACE (r.stored);
        const auto s = readUiState (parentWith ({{"analyzerSmoothingOct", r.stored}}));
        EXPECT_EQ (s->analyzerSmoothingOct, r.expected);
    }
}

TEST (EqPrefs, ReadsTheStoredChoicesWithTheirRules)
{
    TempHome home;
    // Theme 7 is out of range and falls back to 1. The background name is matched with case, so
    // "Lighter" is not recognised and gives Dark, while "lighter" in the second file is accepted.
    // The width is given without a height, which then stays at 600.
    home.folder.getChildFile ("eq.xml").replaceWithText (
        "<?xml version=\"1.0\"?><PROPERTIES>"
        "<VALUE name=\"themeId\" val=\"7\"/>"
        "<VALUE name=\"analyzerBackground\" val=\"Lighter\"/>"
        "<VALUE name=\"editorWidth\" val=\"1300\"/>"
        "<VALUE name=\"metersVisible\" val=\"0\"/>"
        "</PROPERTIES>");
    qb::ui::Prefs prefs (home.folder, false);
    EXPECT_EQ (static_cast<int> (prefs.theme()), 1);
    EXPECT_EQ (prefs.analyzerGround(), qb::ui::model::Dark);
    EXPECT_EQ (prefs.editorSize(), juce::Point<int> (1300, 600));
    EXPECT_FALSE (prefs.metersVisible());
    EXPECT_FALSE (prefs.panelVisible());
    EXPECT_FALSE (prefs.bandControlsDock());
    EXPECT_TRUE (prefs.tooltipsEnabled());
    EXPECT_FALSE (prefs.mutedColors());

    home.folder.getChildFile ("eq.xml").replaceWithText (
        "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"themeId\" val=\"-1\"/>"
        "<VALUE name=\"analyzerBackground\" val=\"lighter\"/></PROPERTIES>");
    // A new object is opened for the second file, so its values come from the fresh contents and
    // not from what the first one has loaded.
    qb::ui::Prefs again (home.folder, false);
    EXPECT_EQ (static_cast<int> (again.theme()), 1);
    EXPECT_EQ (again.analyzerGround(), qb::ui::model::Lighter);
}

TEST (EqPrefs, AnEmbeddedEditorNeverWritesTheFile)
{
    TempHome home;
    const auto file = home.folder.getChildFile ("eq.xml");
    const juce::String original =
        "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"themeId\" val=\"3\"/></PROPERTIES>";
    file.replaceWithText (original);
    {
        // The inner scope destroys the preferences before the file is compared, so a write on
        // destruction would be caught as well as one from a setter.
        qb::ui::Prefs prefs (home.folder, false);
        prefs.setTheme (static_cast<qb::ui::ThemeId> (0));
        prefs.setAnalyzerGround (qb::ui::model::Lighter);
        EXPECT_EQ (static_cast<int> (prefs.theme()), 0); // changed in memory
        EXPECT_EQ (prefs.analyzerGround(), qb::ui::model::Lighter);
    }
    EXPECT_EQ (file.loadFileAsString(), original);

    // With saving allowed, each setter writes at once.
    qb::ui::Prefs writer (home.folder, true);
    writer.setPanelVisible (true);
    // Opened while the writer is still alive, so the value can only have come from a write made by
    // the setter itself.
    qb::ui::Prefs reader (home.folder, false);
    EXPECT_TRUE (reader.panelVisible());
    // The earlier theme must survive: saving one setting keeps the others in the file.
    EXPECT_EQ (static_cast<int> (reader.theme()), 3);
}

TEST (EqPrefs, MissingOrGarbledFileGivesDefaults)
{
    TempHome home;
    // The empty entry has to come first: it writes nothing and so stands for the missing file. The
    // later entries leave a file behind in the same folder.
    for (const char* content : {"", "not xml at all", "<PROPERTIES><VALUE name="})
    {
        SCOPED_TRACE (content);
        if (*content != 0)
            home.folder.getChildFile ("eq.xml").replaceWithText (content);
        qb::ui::Prefs prefs (home.folder, false);
        EXPECT_EQ (prefs.editorSize(), juce::Point<int> (1100, 600));
        EXPECT_EQ (static_cast<int> (prefs.theme()), 1);
        EXPECT_TRUE (prefs.metersVisible());
        EXPECT_EQ (prefs.analyzerGround(), qb::ui::model::Dark);
    }
}
